#include "engine/instrument/VorLayer.h"

#include "engine/content/VorProject.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

namespace Key {
constexpr const char* useParametersForPolyAndTrueLegato = "useParametersForPolyAndTrueLegato";
constexpr const char* numClones = "numClones";
constexpr const char* polyphony = "polyphony";
constexpr const char* polyphonyLinux = "polyphonyLinux";
constexpr const char* monoBehavior = "monoBehavior";
constexpr const char* trueLegato = "trueLegato";
constexpr const char* portamentoRestoredVoices = "portamentoRestoredVoices";
constexpr const char* portamentoIsLegato = "portamentoIsLegato";
constexpr const char* exclusiveZone = "exclusiveZone";
constexpr const char* useParameterForExclusiveZone = "useParameterForExclusiveZone";
constexpr const char* maxExclusiveZones = "maxExclusiveZones";
constexpr const char* globalPitchShiftRange = "globalPitchShiftRange";
constexpr const char* globalTransposeRange = "globalTransposeRange";
constexpr const char* fineTuneRange50 = "fineTuneRange50";
constexpr const char* quantizeGlobalPitch = "quantizeGlobalPitch";
constexpr const char* quantizeGlobalTranspose = "quantizeGlobalTranspose";
constexpr const char* alwaysPlaying = "alwaysPlaying";
constexpr const char* dontMixIntoOutput = "dontMixIntoOutput";
constexpr const char* levelDezipperTimeMs = "levelDezipperTimeMs";
constexpr const char* noEnvFadeoutTimeMs = "noEnvFadeoutTimeMs";
constexpr const char* restoredVoiceFadeinTimeMs = "restoredVoiceFadeinTimeMs";
constexpr const char* stealVoiceFadeOutTimeMs = "stealVoiceFadeOutTimeMs";
constexpr const char* stealRepeatedVoices = "stealRepeatedVoices";
constexpr const char* fastVoiceStealing = "fastVoiceStealing";
constexpr const char* dbMode = "dbMode";
constexpr const char* dbMin = "dbMin";
constexpr const char* dbMax = "dbMax";
constexpr const char* passMidiToGlobalEffects = "passMidiToGlobalEffects";
constexpr const char* passMidiToGlobalModulators = "passMidiToGlobalModulators";
constexpr const char* autoTriggerNoteNum = "autoTriggerNoteNum";
constexpr const char* autoTriggerNoteNumChannel = "autoTriggerNoteNumChannel";
constexpr const char* autoTriggerNoteNumSkipMidiPlayers = "autoTriggerNoteNumSkipMidiPlayers";
} // namespace Key

using LayerSettings = VorLayer::LayerSettings;
using LayerTable = Vudarar::SettingsTable<LayerSettings>;

// The flags and the times and levels; a number beyond a float's range keeps the field, so that
// the settings can be written again.
const LayerTable& layerTable()
{
    using S = LayerSettings;
    constexpr auto kFinite = Vudarar::NumberRule::Finite;
    static const LayerTable table = {
        LayerTable::flag(Key::useParametersForPolyAndTrueLegato, &S::useParametersForPolyAndTrueLegato, false),
        LayerTable::flag(Key::monoBehavior, &S::monoBehavior, true),
        LayerTable::flag(Key::trueLegato, &S::trueLegato, false),
        LayerTable::flag(Key::portamentoRestoredVoices, &S::portamentoRestoredVoices, false),
        LayerTable::flag(Key::portamentoIsLegato, &S::portamentoIsLegato, false),
        LayerTable::flag(Key::useParameterForExclusiveZone, &S::useParameterForExclusiveZone, false),
        LayerTable::flag(Key::fineTuneRange50, &S::fineTuneRange50, true),
        LayerTable::flag(Key::quantizeGlobalPitch, &S::quantizeGlobalPitch, false),
        LayerTable::flag(Key::quantizeGlobalTranspose, &S::quantizeGlobalTranspose, false),
        LayerTable::flag(Key::alwaysPlaying, &S::alwaysPlaying, false),
        LayerTable::flag(Key::dontMixIntoOutput, &S::dontMixIntoOutput, false),
        LayerTable::number(Key::levelDezipperTimeMs, &S::levelDezipperTimeMs, S::kDefaultDezipperMs, kFinite),
        LayerTable::number(Key::noEnvFadeoutTimeMs, &S::noEnvFadeoutTimeMs, S::kDefaultFadeMs, kFinite),
        LayerTable::number(Key::restoredVoiceFadeinTimeMs, &S::restoredVoiceFadeinTimeMs, S::kDefaultFadeMs, kFinite),
        LayerTable::number(Key::stealVoiceFadeOutTimeMs, &S::stealVoiceFadeOutTimeMs, S::kDefaultFadeMs, kFinite),
        LayerTable::flag(Key::stealRepeatedVoices, &S::stealRepeatedVoices, false),
        LayerTable::flag(Key::fastVoiceStealing, &S::fastVoiceStealing, false),
        LayerTable::flag(Key::dbMode, &S::dbMode, false),
        LayerTable::number(Key::dbMin, &S::dbMin, S::kDefaultDbMin, kFinite),
        LayerTable::number(Key::dbMax, &S::dbMax, S::kDefaultDbMax, kFinite),
        LayerTable::flag(Key::passMidiToGlobalEffects, &S::passMidiToGlobalEffects, false),
        LayerTable::flag(Key::passMidiToGlobalModulators, &S::passMidiToGlobalModulators, false),
        LayerTable::flag(Key::autoTriggerNoteNumSkipMidiPlayers, &S::autoTriggerNoteNumSkipMidiPlayers, false),
    };
    return table;
}

// The integers take a finite number written with a fraction truncated and saturated at the
// type's ends, which no reading rule does: they are reset, written and read by this list.
template <typename Settings, typename Visit>
void forEachInteger(Settings& s, Visit visit)
{
    visit(Key::numClones, s.numClones, std::int64_t { 0 });
    visit(Key::polyphony, s.polyphony, LayerSettings::kDefaultPolyphony);
    visit(Key::polyphonyLinux, s.polyphonyLinux, LayerSettings::kDefaultPolyphony);
    visit(Key::exclusiveZone, s.exclusiveZone, std::int64_t { 0 });
    visit(Key::maxExclusiveZones, s.maxExclusiveZones, LayerSettings::kDefaultMaxExclusiveZones);
    visit(Key::globalPitchShiftRange, s.globalPitchShiftRange, LayerSettings::kDefaultRange);
    visit(Key::globalTransposeRange, s.globalTransposeRange, LayerSettings::kDefaultRange);
    visit(Key::autoTriggerNoteNum, s.autoTriggerNoteNum, LayerSettings::kNoAutoTriggerNote);
    visit(Key::autoTriggerNoteNumChannel, s.autoTriggerNoteNumChannel, std::int64_t { 0 });
}

std::int64_t load(std::int64_t field) { return field; }
std::int64_t load(const std::atomic<std::int64_t>& field) { return field.load(std::memory_order_relaxed); }
void store(std::int64_t& field, std::int64_t value) { field = value; }
void store(std::atomic<std::int64_t>& field, std::int64_t value) { field.store(value, std::memory_order_relaxed); }

// Leaves the field alone when the member is absent or not a finite number.
void read(const picojson::value& object, const char* key, std::int64_t& field)
{
    const picojson::value* member = Vudarar::jsonMember(object, key);
    if (member == nullptr)
        return;
    if (member->is<std::int64_t>()) {
        field = member->get<std::int64_t>();
        return;
    }
    double number = 0.0;
    if (!Vudarar::jsonReadNumber(*member, number) || !std::isfinite(number))
        return;
    constexpr double kLow = static_cast<double>(std::numeric_limits<std::int64_t>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    field = number <= kLow ? std::numeric_limits<std::int64_t>::min()
        : number >= kHigh  ? std::numeric_limits<std::int64_t>::max()
                           : static_cast<std::int64_t>(number);
}

void read(const picojson::value& object, const char* key, std::atomic<std::int64_t>& field)
{
    std::int64_t value = field.load(std::memory_order_relaxed);
    read(object, key, value);
    field.store(value, std::memory_order_relaxed);
}

} // namespace

VorLayer::LayerSettings::LayerSettings(VorLayer* layer) : layer(layer) {}

float VorLayer::LayerSettings::inverseOf(float timeMs) { return timeMs == 0.0f ? 0.0f : 1.0f / timeMs; }

void VorLayer::LayerSettings::recomputeInverses()
{
    noEnvFadeoutInverse = inverseOf(noEnvFadeoutTimeMs);
    restoredVoiceFadeinInverse = inverseOf(restoredVoiceFadeinTimeMs);
    stealVoiceFadeOutInverse = inverseOf(stealVoiceFadeOutTimeMs);
}

void VorLayer::LayerSettings::resetToDefaults()
{
    layerTable().reset(*this);
    forEachInteger(*this, [](const char*, auto& field, std::int64_t value) { store(field, value); });
    recomputeInverses();
}

bool VorLayer::LayerSettings::setState(const picojson::value& value)
{
    if (!value.is<picojson::object>())
        return false;
    resetToDefaults();
    // The one key whose absence does not mean its default.
    fineTuneRange50 = false;
    layerTable().read(*this, value);
    forEachInteger(*this, [&](const char* key, auto& field, std::int64_t) { read(value, key, field); });

    // A stored polyphony outside the voice pool, or no zone at all, never reaches the layer.
    const std::int64_t pool =
        layer != nullptr ? layer->getPolyphonyPoolSize() : VorProject::kDefaultPolyphonyScaling * VorProject::kDefaultMaxPolyphony;
    polyphony.store(std::clamp(polyphony.load(std::memory_order_relaxed), kMinPolyphony, std::max(pool, kMinPolyphony)),
                    std::memory_order_relaxed);
    maxExclusiveZones = std::max(maxExclusiveZones, kMinExclusiveZones);
    recomputeInverses();
    return true;
}

void VorLayer::LayerSettings::getState(picojson::value& value)
{
    value = picojson::value(picojson::object {});
    layerTable().write(*this, value);
    auto& members = value.get<picojson::object>();
    forEachInteger(*this, [&](const char* key, const auto& field, std::int64_t) {
        members[key] = picojson::value(load(field));
    });
}
