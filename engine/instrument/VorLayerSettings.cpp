/*
 * Loads, saves and resets the layer's settings as a JSON object. One table ties each key to its
 * field, default and number rule, and reset, read and write all go through it, so the three cannot
 * drift apart. setState resets, reads, limits what was read and then refreshes the inverse fade
 * times. It changes only the settings object; VorLayer::applySettings carries the values on to the
 * voices and parameters.
 */
#include "engine/instrument/VorLayer.h"

#include "engine/content/VorProject.h"
#include "framework/state/SettingsTable.h"

#include <algorithm>
#include <cstdint>

namespace {

namespace Key {
// These strings are the names under which settings are saved. Changing one makes existing states
// lose that value, since its key would no longer be found.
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

// The flags, the integers and the times and levels; a number beyond a float's range keeps the
// field, so that the settings can be written again. The integers take a finite number written
// with a fraction truncated and saturated at the type's ends.
const LayerTable& layerTable()
{
    using S = LayerSettings;
    // Applies to the times and levels: a number too large for a float leaves the field at the
    // value it had, which after a reset is the default.
    constexpr auto kFinite = Vudarar::NumberRule::Finite;
    // Applies to the integers: a polyphony written as 7.9 is read as 7, and a number beyond the
    // type's range becomes its largest or smallest value.
    constexpr auto kSaturated = Vudarar::IntegerRule::Saturated;
    // Built on the first call and shared by all layers; it holds member pointers and no layer's
    // data. A new setting needs its key above and a row here to be reset, read and written.
    static const LayerTable table = {
        LayerTable::flag(Key::useParametersForPolyAndTrueLegato, &S::useParametersForPolyAndTrueLegato, false),
        LayerTable::integer(Key::numClones, &S::numClones, 0, kSaturated),
        LayerTable::integer(Key::polyphony, &S::polyphony, S::kDefaultPolyphony, kSaturated),
        LayerTable::integer(Key::polyphonyLinux, &S::polyphonyLinux, S::kDefaultPolyphony, kSaturated),
        LayerTable::flag(Key::monoBehavior, &S::monoBehavior, true),
        LayerTable::flag(Key::trueLegato, &S::trueLegato, false),
        LayerTable::flag(Key::portamentoRestoredVoices, &S::portamentoRestoredVoices, false),
        LayerTable::flag(Key::portamentoIsLegato, &S::portamentoIsLegato, false),
        LayerTable::integer(Key::exclusiveZone, &S::exclusiveZone, 0, kSaturated),
        LayerTable::flag(Key::useParameterForExclusiveZone, &S::useParameterForExclusiveZone, false),
        LayerTable::integer(Key::maxExclusiveZones, &S::maxExclusiveZones, S::kDefaultMaxExclusiveZones, kSaturated),
        LayerTable::integer(Key::globalPitchShiftRange, &S::globalPitchShiftRange, S::kDefaultRange, kSaturated),
        LayerTable::integer(Key::globalTransposeRange, &S::globalTransposeRange, S::kDefaultRange, kSaturated),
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
        LayerTable::integer(Key::autoTriggerNoteNum, &S::autoTriggerNoteNum, S::kNoAutoTriggerNote, kSaturated),
        LayerTable::integer(Key::autoTriggerNoteNumChannel, &S::autoTriggerNoteNumChannel, 0, kSaturated),
        LayerTable::flag(Key::autoTriggerNoteNumSkipMidiPlayers, &S::autoTriggerNoteNumSkipMidiPlayers, false),
    };
    return table;
}

} // namespace

// The layer may be null; it is used in setState to ask for the size of the voice pool.
VorLayer::LayerSettings::LayerSettings(VorLayer* layer) : layer(layer) {}

// The inverse turns a division per step into a multiplication: 20 ms gives 0.05 per millisecond. A
// time of 0 gives 0 instead of infinity, so users of the inverse have to take 0 as "no fade time".
float VorLayer::LayerSettings::inverseOf(float timeMs) { return timeMs == 0.0f ? 0.0f : 1.0f / timeMs; }

// The inverses are derived values, so this has to run after every change to one of the three
// times; otherwise the fades keep their former length.
void VorLayer::LayerSettings::recomputeInverses()
{
    noEnvFadeoutInverse = inverseOf(noEnvFadeoutTimeMs);
    restoredVoiceFadeinInverse = inverseOf(restoredVoiceFadeinTimeMs);
    stealVoiceFadeOutInverse = inverseOf(stealVoiceFadeOutTimeMs);
}

void VorLayer::LayerSettings::resetToDefaults()
{
    // The reset writes the times only, hence the recomputation that follows.
    layerTable().reset(*this);
    recomputeInverses();
}

bool VorLayer::LayerSettings::setState(const picojson::value& value)
{
    // Anything but an object is refused before the first write, so the current settings survive a
    // failed load.
    if (!value.is<picojson::object>())
        return false;
    // Starting from the defaults keeps values of the previous state from showing through where the
    // new one lacks a key.
    resetToDefaults();
    // The one key whose absence does not mean its default.
    fineTuneRange50 = false;
    // Read after fineTuneRange50 has been cleared, so the key still wins when present. Its table
    // default of true therefore holds for a plain reset, and false for a state without the key.
    layerTable().read(*this, value);

    // A stored polyphony outside the voice pool, or no zone at all, never reaches the layer.
    const std::int64_t pool =
        layer != nullptr ? layer->getPolyphonyPoolSize() : VorProject::kDefaultPolyphonyScaling * VorProject::kDefaultMaxPolyphony;
    // With a pool of 32, a stored 100 becomes 32 and a stored 0 becomes kMinPolyphony. The upper
    // bound is raised to the minimum as well, because std::clamp needs its bounds in order.
    // Without a layer, the pool is worked out from the project's defaults.
    polyphony.store(std::clamp(polyphony.load(std::memory_order_relaxed), kMinPolyphony, std::max(pool, kMinPolyphony)),
                    std::memory_order_relaxed);
    // The exclusive zone parameter uses this count as its number of steps, so it must not drop
    // below the minimum.
    maxExclusiveZones = std::max(maxExclusiveZones, kMinExclusiveZones);
    // Needed a second time, because resetToDefaults derived the inverses from the default times
    // before the stored ones were read.
    recomputeInverses();
    return true;
}

void VorLayer::LayerSettings::getState(picojson::value& value)
{
    // Replaces whatever the caller's value held with an empty object, so no older keys are left
    // among the written ones. The inverses are not saved, as setState derives them again.
    value = picojson::value(picojson::object {});
    layerTable().write(*this, value);
}
