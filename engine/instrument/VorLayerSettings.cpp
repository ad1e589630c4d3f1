#include "engine/instrument/VorLayer.h"

#include "engine/content/VorProject.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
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

// Readers of one member: each leaves the field alone when the member is absent or of another type.
// Integers also take a finite number written with a fraction (truncated, kept in range).
void read(const picojson::value& object, const char* key, bool& field)
{
    Vudarar::SettingsReader(object).readFlag(key, field);
}

void read(const picojson::value& object, const char* key, std::atomic<bool>& field)
{
    bool value = field.load(std::memory_order_relaxed);
    read(object, key, value);
    field.store(value, std::memory_order_relaxed);
}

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

// A number beyond a float's range keeps the field, so that the settings can be written again.
void read(const picojson::value& object, const char* key, float& field)
{
    Vudarar::SettingsReader(object).readNumber(key, field, Vudarar::NumberRule::Finite);
}

picojson::value number(float value) { return picojson::value(static_cast<double>(value)); }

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
    useParametersForPolyAndTrueLegato = false;
    numClones = 0;
    polyphony.store(kDefaultPolyphony, std::memory_order_relaxed);
    polyphonyLinux.store(kDefaultPolyphony, std::memory_order_relaxed);
    monoBehavior = true;
    trueLegato.store(false, std::memory_order_relaxed);
    portamentoRestoredVoices = false;
    portamentoIsLegato = false;
    exclusiveZone.store(0, std::memory_order_relaxed);
    useParameterForExclusiveZone = false;
    maxExclusiveZones = kDefaultMaxExclusiveZones;
    globalPitchShiftRange = kDefaultRange;
    globalTransposeRange = kDefaultRange;
    fineTuneRange50 = true;
    quantizeGlobalPitch = false;
    quantizeGlobalTranspose = false;
    alwaysPlaying = false;
    dontMixIntoOutput = false;
    levelDezipperTimeMs = kDefaultDezipperMs;
    noEnvFadeoutTimeMs = kDefaultFadeMs;
    restoredVoiceFadeinTimeMs = kDefaultFadeMs;
    stealVoiceFadeOutTimeMs = kDefaultFadeMs;
    stealRepeatedVoices = false;
    fastVoiceStealing.store(false, std::memory_order_relaxed);
    dbMode = false;
    dbMin = kDefaultDbMin;
    dbMax = kDefaultDbMax;
    passMidiToGlobalEffects = false;
    passMidiToGlobalModulators = false;
    autoTriggerNoteNum.store(kNoAutoTriggerNote, std::memory_order_relaxed);
    autoTriggerNoteNumChannel.store(0, std::memory_order_relaxed);
    autoTriggerNoteNumSkipMidiPlayers.store(false, std::memory_order_relaxed);
    recomputeInverses();
}

bool VorLayer::LayerSettings::setState(const picojson::value& value)
{
    if (!value.is<picojson::object>())
        return false;
    resetToDefaults();
    read(value, Key::useParametersForPolyAndTrueLegato, useParametersForPolyAndTrueLegato);
    read(value, Key::numClones, numClones);
    read(value, Key::polyphony, polyphony);
    read(value, Key::polyphonyLinux, polyphonyLinux);
    read(value, Key::monoBehavior, monoBehavior);
    read(value, Key::trueLegato, trueLegato);
    read(value, Key::portamentoRestoredVoices, portamentoRestoredVoices);
    read(value, Key::portamentoIsLegato, portamentoIsLegato);
    read(value, Key::exclusiveZone, exclusiveZone);
    read(value, Key::useParameterForExclusiveZone, useParameterForExclusiveZone);
    read(value, Key::maxExclusiveZones, maxExclusiveZones);
    read(value, Key::globalPitchShiftRange, globalPitchShiftRange);
    read(value, Key::globalTransposeRange, globalTransposeRange);
    // The one key whose absence does not mean its default.
    fineTuneRange50 = false;
    read(value, Key::fineTuneRange50, fineTuneRange50);
    read(value, Key::quantizeGlobalPitch, quantizeGlobalPitch);
    read(value, Key::quantizeGlobalTranspose, quantizeGlobalTranspose);
    read(value, Key::alwaysPlaying, alwaysPlaying);
    read(value, Key::dontMixIntoOutput, dontMixIntoOutput);
    read(value, Key::levelDezipperTimeMs, levelDezipperTimeMs);
    read(value, Key::noEnvFadeoutTimeMs, noEnvFadeoutTimeMs);
    read(value, Key::restoredVoiceFadeinTimeMs, restoredVoiceFadeinTimeMs);
    read(value, Key::stealVoiceFadeOutTimeMs, stealVoiceFadeOutTimeMs);
    read(value, Key::stealRepeatedVoices, stealRepeatedVoices);
    read(value, Key::fastVoiceStealing, fastVoiceStealing);
    read(value, Key::dbMode, dbMode);
    read(value, Key::dbMin, dbMin);
    read(value, Key::dbMax, dbMax);
    read(value, Key::passMidiToGlobalEffects, passMidiToGlobalEffects);
    read(value, Key::passMidiToGlobalModulators, passMidiToGlobalModulators);
    read(value, Key::autoTriggerNoteNum, autoTriggerNoteNum);
    read(value, Key::autoTriggerNoteNumChannel, autoTriggerNoteNumChannel);
    read(value, Key::autoTriggerNoteNumSkipMidiPlayers, autoTriggerNoteNumSkipMidiPlayers);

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
    picojson::object members;
    members[Key::useParametersForPolyAndTrueLegato] = picojson::value(useParametersForPolyAndTrueLegato);
    members[Key::numClones] = picojson::value(numClones);
    members[Key::polyphony] = picojson::value(static_cast<std::int64_t>(polyphony.load(std::memory_order_relaxed)));
    members[Key::polyphonyLinux] = picojson::value(static_cast<std::int64_t>(polyphonyLinux.load(std::memory_order_relaxed)));
    members[Key::monoBehavior] = picojson::value(monoBehavior);
    members[Key::trueLegato] = picojson::value(trueLegato.load(std::memory_order_relaxed));
    members[Key::portamentoRestoredVoices] = picojson::value(portamentoRestoredVoices);
    members[Key::portamentoIsLegato] = picojson::value(portamentoIsLegato);
    members[Key::exclusiveZone] = picojson::value(static_cast<std::int64_t>(exclusiveZone.load(std::memory_order_relaxed)));
    members[Key::useParameterForExclusiveZone] = picojson::value(useParameterForExclusiveZone);
    members[Key::maxExclusiveZones] = picojson::value(maxExclusiveZones);
    members[Key::globalPitchShiftRange] = picojson::value(globalPitchShiftRange);
    members[Key::globalTransposeRange] = picojson::value(globalTransposeRange);
    members[Key::fineTuneRange50] = picojson::value(fineTuneRange50);
    members[Key::quantizeGlobalPitch] = picojson::value(quantizeGlobalPitch);
    members[Key::quantizeGlobalTranspose] = picojson::value(quantizeGlobalTranspose);
    members[Key::alwaysPlaying] = picojson::value(alwaysPlaying);
    members[Key::dontMixIntoOutput] = picojson::value(dontMixIntoOutput);
    members[Key::levelDezipperTimeMs] = number(levelDezipperTimeMs);
    members[Key::noEnvFadeoutTimeMs] = number(noEnvFadeoutTimeMs);
    members[Key::restoredVoiceFadeinTimeMs] = number(restoredVoiceFadeinTimeMs);
    members[Key::stealVoiceFadeOutTimeMs] = number(stealVoiceFadeOutTimeMs);
    members[Key::stealRepeatedVoices] = picojson::value(stealRepeatedVoices);
    members[Key::fastVoiceStealing] = picojson::value(fastVoiceStealing.load(std::memory_order_relaxed));
    members[Key::dbMode] = picojson::value(dbMode);
    members[Key::dbMin] = number(dbMin);
    members[Key::dbMax] = number(dbMax);
    members[Key::passMidiToGlobalEffects] = picojson::value(passMidiToGlobalEffects);
    members[Key::passMidiToGlobalModulators] = picojson::value(passMidiToGlobalModulators);
    members[Key::autoTriggerNoteNum] =
        picojson::value(static_cast<std::int64_t>(autoTriggerNoteNum.load(std::memory_order_relaxed)));
    members[Key::autoTriggerNoteNumChannel] =
        picojson::value(static_cast<std::int64_t>(autoTriggerNoteNumChannel.load(std::memory_order_relaxed)));
    members[Key::autoTriggerNoteNumSkipMidiPlayers] =
        picojson::value(autoTriggerNoteNumSkipMidiPlayers.load(std::memory_order_relaxed));
    value = picojson::value(std::move(members));
}
