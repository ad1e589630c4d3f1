#include "engine/model/registry/PluginFactory.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/kinds/HeaderModulators.h"
#include "engine/model/registry/PluginFactories.h"

#include <array>

namespace Vor {
namespace {

struct BuiltInCreator {
    const char* tag;
    Vudarar::ModuleFactory::Creator create;
};

// The classes of the built-in kinds, by tag; a kind joins this list with its class.
const std::vector<BuiltInCreator>& builtInCreators()
{
    static const std::vector<BuiltInCreator> creators {
        { VorNoteVelocity::kTag, &Vudarar::GlobalFactory<VorModulator>::createKind<VorNoteVelocity> },
        { VorNoteOffVelocity::kTag, &Vudarar::GlobalFactory<VorModulator>::createKind<VorNoteOffVelocity> },
        { VorValuePulse::kTag, &Vudarar::GlobalFactory<VorModulator>::createKind<VorValuePulse> },
        { VorValueDifferentiator::kTag, &Vudarar::GlobalFactory<VorModulator>::createKind<VorValueDifferentiator> },
    };
    return creators;
}

// Kinds added by libraries above the model (filled before main, read-only afterwards).
std::vector<BuiltInCreator>& addedCreators()
{
    static std::vector<BuiltInCreator> creators;
    return creators;
}

Vudarar::ModuleFactory::Creator findBuiltInCreator(const char* tag)
{
    const std::string_view wanted(tag);
    const std::vector<BuiltInCreator>* const lists[] = { &builtInCreators(), &addedCreators() };
    for (const auto* list : lists) {
        for (const auto& creator : *list) {
            if (wanted == creator.tag)
                return creator.create;
        }
    }
    return nullptr;
}

constexpr std::array<VorPluginKind, 5> kFamilies { VorPluginKind::Oscillator, VorPluginKind::Effect,
                                                   VorPluginKind::Modulator, VorPluginKind::MidiPlayer,
                                                   VorPluginKind::Utility };

Vudarar::ModuleFactory& factoryOf(VorPluginKind kind)
{
    switch (kind) {
    case VorPluginKind::Oscillator:
        return Vudarar::GlobalFactory<VorOsc>::getInstance();
    case VorPluginKind::Effect:
        return Vudarar::GlobalFactory<VorEffect>::getInstance();
    case VorPluginKind::Modulator:
        return Vudarar::GlobalFactory<VorModulator>::getInstance();
    case VorPluginKind::MidiPlayer:
        return Vudarar::GlobalFactory<VorMidiPlayer>::getInstance();
    case VorPluginKind::Utility:
        break;
    }
    return Vudarar::GlobalFactory<VorUtility>::getInstance();
}

} // namespace

PluginFactory::PluginFactory() { registerPluginCreators(); }

void PluginFactory::addBuiltInCreator(const char* tag, VorPlugin* (*create)(IVorInstrument*, const std::string&))
{
    addedCreators().push_back({ tag, create });
}

void PluginFactory::registerPluginCreators()
{
    const BuiltInPluginRecord* records = builtInPluginRecords();
    for (std::size_t i = 0; i < numBuiltInPluginRecords(); ++i) {
        const BuiltInPluginRecord& record = records[i];
        if (Vudarar::ModuleFactory::Creator create = findBuiltInCreator(record.info.key))
            factoryOf(record.kind).registerCreator(record.info.key, create, &record.info);
    }
}

picojson::value PluginFactory::getPanelVersions(bool includeUnversioned)
{
    picojson::object versions;
    for (VorPluginKind kind : kFamilies) {
        for (const auto& entry : factoryOf(kind).getEntries()) {
            const std::int64_t version = entry.second.meta != nullptr ? entry.second.meta->panelVersion : 0;
            if (includeUnversioned || version != 0)
                versions[entry.first] = picojson::value(version);
        }
    }
    return picojson::value(versions);
}

bool PluginFactory::arePanelVersionsSupported(const picojson::value& required)
{
    if (!required.is<picojson::object>())
        return false;
    const picojson::value table = getPanelVersions(true);
    const auto& registered = table.get<picojson::object>();
    for (const auto& member : required.get<picojson::object>()) {
        const auto found = registered.find(member.first);
        if (found == registered.end() || !member.second.is<std::int64_t>())
            return false;
        if (member.second.get<std::int64_t>() > found->second.get<std::int64_t>())
            return false;
    }
    return true;
}

std::vector<std::string> PluginFactory::getRegisteredTags()
{
    std::vector<std::string> tags;
    for (VorPluginKind kind : kFamilies) {
        for (const auto& entry : factoryOf(kind).getEntries())
            tags.push_back(entry.first);
    }
    return tags;
}

const VorPluginInfo* PluginFactory::findRegisteredInfo(VorPluginKind kind, const std::string& tag)
{
    const auto* entry = factoryOf(kind).find(tag);
    return entry != nullptr ? entry->meta : nullptr;
}

} // namespace Vor
