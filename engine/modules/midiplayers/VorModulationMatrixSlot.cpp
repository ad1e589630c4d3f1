/*
 * Ties one modulation link to a set of parameters. Source and target are choices from lists in a
 * configuration file, resolved through the uid registry to a modulator output and a module
 * parameter. A change of either end removes the slot's old link and requests a new one through the
 * plugin events, while the other parameters edit the existing link in place. The slot remembers
 * both ends and the link's index in the source's list, and must follow removals by others, as
 * these shift the index or end the link. While state is being applied, parameter changes are
 * ignored.
 */
#include "engine/modules/midiplayers/VorModulationMatrixSlot.h"

#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/modules/midiplayers/PlayerValues.h"
#include "framework/state/JsonHelpers.h"
#include "framework/voices/ModulationArithmetic.h"
#include "framework/voices/ModulationLinkModel.h"
#include "framework/voices/VoiceManager.h"

#include <iterator>
#include <limits>

namespace Vor {
namespace {

constexpr std::uint64_t kLow32Bits = 0xffffffffu;

// A missing project, expansion or file text and a parse error all give an empty object. Both lists
// then count 0 entries, and every choice resolves to none.
picojson::value readConfiguration(VorProject* project)
{
    VorExpansion* main = project != nullptr && project->getNumExpansions() > 0 ? project->getExpansion(0) : nullptr;
    if (main == nullptr)
        return picojson::value(picojson::object {});
    const std::string text = main->readFile(VorModulationMatrixSlot::kConfigFile);
    picojson::value parsed;
    // picojson's parse returns its error text, so an empty result means success.
    if (text.empty() || !picojson::parse(parsed, text).empty())
        return picojson::value(picojson::object {});
    return parsed;
}

} // namespace

VorModulationMatrixSlot::VorModulationMatrixSlot(IVorInstrument* instrument, const std::string& uid)
    : VorUtility(instrument, uid), config(readConfiguration(project))
{
    resizeParameters(kNumParameters);
}

const VorParameterTable& VorModulationMatrixSlot::getParameterTable()
{
    using Table = VorParameterTable;
    using Slot = VorModulationMatrixSlot;
    // Rows follow the order of the parameter constants from kSourceParameter on. The assertion
    // below catches a wrong number of rows but not a wrong order.
    static constexpr VorParameterRow kRows[] = {
        row("Source").shownBy(&Table::member<Slot, &Slot::sourceText>),
        row("Target").shownBy(&Table::member<Slot, &Slot::targetText>),
        row("Mode").shownAs(&Slot::modeText),
        row("Min"),
        row("Max").byDefault(1.0f),
        row("Amount").byDefault(1.0f),
        row("Enabled").byDefault(1.0f).shownAs(&PlayerValues::switchText),
        row("Shaper").shownAs(&Slot::shaperText),
        row("Shaper Amount").byDefault(1.0f),
    };
    static_assert(std::size(kRows) == kNumParameters - kSourceParameter, "a row per parameter after the base's");
    static constexpr Table kTable(kSourceParameter, kRows);
    return kTable;
}

std::string VorModulationMatrixSlot::sourceText(int, float value)
{
    // Choice 0 is "none", so the value spans one step more than the list has entries. With 4
    // sources, 0.5 gives trunc(2.5) = 2, the second entry.
    const auto [source, output] = findSource(PlayerValues::choiceOf(value, getNumSources()));
    if (source == nullptr)
        return kNoneText;
    if (source->getNumModulationOutputs() == 1)
        return source->getInstanceName();
    return source->getInstanceName() + ":" + source->getDefaultOutputName(static_cast<int>(output));
}

std::string VorModulationMatrixSlot::targetText(int, float value)
{
    const auto [target, parameter] = findTarget(PlayerValues::choiceOf(value, getNumTargets()));
    if (target == nullptr)
        return kNoneText;
    return target->getInstanceName() + ":" + target->getParameterName(static_cast<int>(parameter));
}

std::string VorModulationMatrixSlot::modeText(float value)
{
    // kHighestMode is the top index and not a count, so 1.0 selects exactly that mode. The link
    // gets its mode by the same conversion, which keeps text and link in step.
    return Vudarar::getModulationPolarityName(PlayerValues::choiceOf(value, kHighestMode));
}

std::string VorModulationMatrixSlot::shaperText(float value)
{
    return Vudarar::getModulationShaperName(PlayerValues::choiceOf(value, kHighestShaper));
}

void VorModulationMatrixSlot::start()
{
    VorUtility::start();
    if (events == nullptr)
        return;
    // A removal by anyone can shift or end the slot's link, and a removed module would leave a
    // stale pointer, so the slot listens for both.
    subscribe(events->modulationLinkRemoved,
              [this](VorModulator* modulator, unsigned long index) { onLinkRemoved(modulator, index); });
    subscribe(events->pluginRemoved, [this](const std::string& uid) { onPluginRemoved(uid); });
}

void VorModulationMatrixSlot::getState(picojson::value& object)
{
    VorUtility::getState(object);
    // The parameters tell which ends are joined but not which of the source's links belongs to
    // this slot, so the index is saved as well.
    if (object.is<picojson::object>())
        object.get<picojson::object>()[kLinkNumberKey] = picojson::value(static_cast<std::int64_t>(linkIndex));
}

bool VorModulationMatrixSlot::setState(const picojson::value& value)
{
    // The flag makes handleParameterChange ignore values restored by the base, which would
    // otherwise remove or create links in the middle of a load.
    applyingState = true;
    const std::int64_t restored = Vudarar::jsonHasInt64(value, kLinkNumberKey)
        ? Vudarar::jsonMember(value, kLinkNumberKey)->get<std::int64_t>()
        : kNoLink;
    // Only the link number is kept for now; the modules stay null until refreshParameterValues
    // resolves them. Negative numbers all become kNoLink.
    remember(nullptr, 0, nullptr, 0, restored < 0 ? kNoLink : restored);
    const bool result = VorUtility::setState(value);
    applyingState = false;
    return result;
}

// Reattaches the slot to a link that already exists and creates none. The stored number survives
// only if both ends resolve and it lies within the source's current links; otherwise the slot
// holds no link.
void VorModulationMatrixSlot::refreshParameterValues(bool resolve)
{
    applyingState = true;
    VorUtility::refreshParameterValues(resolve);
    const auto [source, output] = findSource(PlayerValues::choiceOf(getParameter(kSourceParameter), getNumSources()));
    const auto [target, parameter] = findTarget(PlayerValues::choiceOf(getParameter(kTargetParameter), getNumTargets()));
    std::int64_t link = linkIndex;
    if (source == nullptr || target == nullptr || link < 0 || link >= source->getNumLinks())
        link = kNoLink;
    remember(source, output, target, parameter, link);
    applyingState = false;
}

std::unique_ptr<Vudarar::IVoiceManager> VorModulationMatrixSlot::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* VorModulationMatrixSlot::getPluginInfo() { return builtInRecord<VorModulationMatrixSlot>(); }

// ---- Configuration

int VorModulationMatrixSlot::getNumSources() const
{
    return Vudarar::jsonHasArray(config, kSourcesKey)
        ? static_cast<int>(Vudarar::jsonMember(config, kSourcesKey)->get<picojson::array>().size())
        : 0;
}

int VorModulationMatrixSlot::getNumTargets() const
{
    return Vudarar::jsonHasArray(config, kTargetsKey)
        ? static_cast<int>(Vudarar::jsonMember(config, kTargetsKey)->get<picojson::array>().size())
        : 0;
}

// Choices count from 1, so choice 3 reads element 2. Choice 0, a choice past the end and an entry
// that is not an object all give null.
const picojson::object* VorModulationMatrixSlot::entryOf(const char* listKey, int choice) const
{
    if (choice < 1 || !Vudarar::jsonHasArray(config, listKey))
        return nullptr;
    const auto& list = Vudarar::jsonMember(config, listKey)->get<picojson::array>();
    if (static_cast<std::size_t>(choice) > list.size())
        return nullptr;
    const picojson::value& entry = list[static_cast<std::size_t>(choice - 1)];
    return entry.is<picojson::object>() ? &entry.get<picojson::object>() : nullptr;
}

std::pair<VorPlugin*, std::uint32_t> VorModulationMatrixSlot::findEntry(const char* listKey, const char* indexKey,
                                                                         int choice) const
{
    const picojson::object* entry = entryOf(listKey, choice);
    if (entry == nullptr)
        return { nullptr, 0 };
    const auto uid = entry->find(kUidKey);
    if (uid == entry->end() || !uid->second.is<std::string>())
        return { nullptr, 0 };
    // A missing index means 0, but one of the wrong type rejects the whole entry. Only the low 32
    // bits are kept, so -1 becomes 4294967295.
    std::uint32_t index = 0;
    const auto indexMember = entry->find(indexKey);
    if (indexMember != entry->end()) {
        if (!indexMember->second.is<std::int64_t>())
            return { nullptr, 0 };
        index = static_cast<std::uint32_t>(static_cast<std::uint64_t>(indexMember->second.get<std::int64_t>()) & kLow32Bits);
    }
    // The uid is looked up at each call, so the result follows modules as they come and go. When
    // none is found the index is returned as 0, which lets callers compare unresolved results as
    // equal.
    IVorInstrument::UidRegistry* registry = getUidRegistry();
    const auto found = registry != nullptr ? registry->find(uid->second.get<std::string>()) : std::nullopt;
    if (!found || *found == nullptr)
        return { nullptr, 0 };
    auto* module = dynamic_cast<VorPlugin*>(*found);
    return { module, module != nullptr ? index : 0 };
}

std::pair<VorModulator*, std::uint32_t> VorModulationMatrixSlot::findSource(int choice) const
{
    const auto [module, output] = findEntry(kSourcesKey, kOutputKey, choice);
    // A source must be a modulator; any other module counts as none.
    auto* modulator = dynamic_cast<VorModulator*>(module);
    return { modulator, modulator != nullptr ? output : 0 };
}

std::pair<VorPlugin*, std::uint32_t> VorModulationMatrixSlot::findTarget(int choice) const
{
    return findEntry(kTargetsKey, kParamKey, choice);
}

// ---- Links

void VorModulationMatrixSlot::remember(VorModulator* source, std::uint32_t output, VorPlugin* target,
                                       std::uint32_t parameter, std::int64_t link)
{
    // The five values describe one link and change together while processing is suspended, so the
    // audio thread cannot meet a new source with an old index. Changes to them should go through
    // here.
    ScopedProcessingSuspension suspension(ownerInstrument);
    sourceModulator = source;
    sourceOutput = output;
    targetModule = target;
    targetParameter = parameter;
    linkIndex = link;
}

// The voice forwards its parameter values here. A new source or target means replacing the link,
// whereas the remaining parameters are written straight to the link the slot holds.
void VorModulationMatrixSlot::handleParameterChange(int index, float value)
{
    if (applyingState || index < kSourceParameter || index >= kNumParameters)
        return;
    if (index == kSourceParameter || index == kTargetParameter) {
        // During a load the link is rebuilt at once; otherwise the work goes to the UI thread. The
        // message carries no value, since recreateLink reads both parameters afresh when it runs.
        if (ownerInstrument != nullptr && ownerInstrument->isLoadingState())
            recreateLink();
        else
            ModuleUiMessages::post<&VorModulationMatrixSlot::recreateOnUiThread>(this, liveEntry.getSerial(), 0);
        return;
    }
    VorModulator* source = sourceModulator;
    const std::int64_t link = linkIndex;
    // Without a valid link the value is not lost: recreateLink reads every parameter when it
    // builds the next one.
    if (source == nullptr || link < 0 || link >= source->getNumLinks())
        return;
    const int at = static_cast<int>(link);
    switch (index) {
    case kModeParameter:
        source->setLinkMode(at, PlayerValues::choiceOf(value, kHighestMode));
        break;
    case kMinParameter:
        source->setLinkMin(at, value);
        break;
    case kMaxParameter:
        source->setLinkMax(at, value);
        break;
    case kAmountParameter:
        source->setLinkAmount(at, value);
        break;
    case kEnabledParameter:
        source->enableLink(at, PlayerValues::isOn(value));
        break;
    case kShaperParameter:
        source->setLinkShaper(at, PlayerValues::choiceOf(value, kHighestShaper));
        break;
    case kShaperAmountParameter:
        source->setLinkShaperAmount(at, value);
        break;
    default:
        break;
    }
}

void VorModulationMatrixSlot::recreateOnUiThread(VorPlugin* module, std::uint32_t)
{
    static_cast<VorModulationMatrixSlot*>(module)->recreateLink();
}

// Brings the link in line with the chosen ends: drops the old one if an end changed, stops if an
// end is missing or the link already fits, and otherwise asks for a new one.
void VorModulationMatrixSlot::recreateLink()
{
    const auto [source, output] = findSource(PlayerValues::choiceOf(getParameter(kSourceParameter), getNumSources()));
    const auto [target, parameter] = findTarget(PlayerValues::choiceOf(getParameter(kTargetParameter), getNumTargets()));
    const bool unchanged =
        source == sourceModulator && output == sourceOutput && target == targetModule && parameter == targetParameter;

    if (!unchanged && linkIndex != kNoLink) {
        VorModulator* previous = sourceModulator;
        const std::int64_t previousLink = linkIndex;
        if (events != nullptr && previous != nullptr)
            events->removeModulationLinkRequested.fire(previous, static_cast<unsigned long>(previousLink));
        // Forgets the old link whether or not a handler took the request, so later parameter
        // changes cannot edit it.
        remember(nullptr, 0, nullptr, 0, kNoLink);
    }
    if (source == nullptr || target == nullptr) {
        // A half-chosen pair is remembered without a link, so the next call can tell what changed.
        remember(source, output, target, parameter, kNoLink);
        return;
    }
    // Stopping here prevents a second, identical link. An unchanged pair without a link goes on,
    // so a failed creation can be tried again.
    if (unchanged && linkIndex != kNoLink)
        return;

    // The new link starts with the slot's current parameter values, converted as
    // handleParameterChange converts them.
    Vudarar::ModulationLinkModel model;
    model.setEnabled(PlayerValues::isOn(getParameter(kEnabledParameter)));
    model.setXFlag(false);
    model.setApplyOnce(false);
    model.setAmount(getParameter(kAmountParameter));
    model.setMin(getParameter(kMinParameter));
    model.setMax(getParameter(kMaxParameter));
    model.setPolarity(static_cast<std::uint32_t>(PlayerValues::choiceOf(getParameter(kModeParameter), kHighestMode)));
    model.setShaper(static_cast<std::uint32_t>(PlayerValues::choiceOf(getParameter(kShaperParameter), kHighestShaper)));
    model.setShaperAmount(getParameter(kShaperAmountParameter));
    model.setTargetUid(target->getUid());
    model.setTargetParameter(parameter);
    model.setSourceOutput(output);
    model.setSourceUid(source->getUid());

    // The count shows whether the request worked: with 3 links before and 4 after, the new one has
    // index 3. If the count is still 3, the slot holds no link. The handler receives a pointer to
    // a local model, valid only during the call.
    const int before = source->getNumLinks();
    if (events != nullptr && events->addModulationLinkFromModelRequested.isEnabled())
        events->addModulationLinkFromModelRequested.fire(&model);
    // Only a link the handler really appended becomes the slot's.
    const std::int64_t link = source->getNumLinks() == before + 1 ? before : kNoLink;
    remember(source, output, target, parameter, link);
}

// Removing an earlier link moves the later ones down by one. If the slot holds index 2, removing 0
// makes it 1, removing 2 clears the slot, and removing 3 changes nothing.
void VorModulationMatrixSlot::onLinkRemoved(VorModulator* modulator, unsigned long index)
{
    if (modulator == nullptr || modulator != sourceModulator || linkIndex < 0)
        return;
    const auto removed = static_cast<std::int64_t>(index);
    if (removed == linkIndex)
        remember(nullptr, 0, nullptr, 0, kNoLink);
    else if (removed < linkIndex)
        remember(sourceModulator, sourceOutput, targetModule, targetParameter, linkIndex - 1);
}

// Losing either end clears both pointers and the link number, so later calls do not reach a
// removed module. The parameters keep their values, so the choice can resolve again later.
void VorModulationMatrixSlot::onPluginRemoved(const std::string& uid)
{
    const bool source = sourceModulator != nullptr && sourceModulator->getUid() == uid;
    const bool target = targetModule != nullptr && targetModule->getUid() == uid;
    if (source || target)
        remember(nullptr, 0, nullptr, 0, kNoLink);
}

// The voice keeps nothing of its own here; the module decides whether to edit the link or rebuild
// it.
void VorModulationMatrixSlot::Voice::setParameter(int index, float value)
{
    static_cast<VorModulationMatrixSlot*>(module)->handleParameterChange(index, value);
}

} // namespace Vor
