/*
 * Implements a layer's shared pitch, tune and pitch shift as an oscillator module whose voice only
 * holds values. A change to one of the three goes from the voice to the layer, and offsetsFor
 * turns the voice's values into semitone offsets. Values are centred on 0.5, and the spans come
 * from the layer's settings. Between start and stop the module also renames itself along with its
 * layer.
 */
#include "engine/instrument/LayerGlobalOscParameters.h"

#include "engine/host/PluginEvents.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>

#include <cmath>

namespace {

constexpr float kHalf = 0.5f;

// (2v − 1) × range semitones, rounded to the nearest whole one (halves upward) when asked.
float spanOffset(float value, std::int64_t range, bool quantize)
{
    // With range 5, 0.75 gives 2.5 semitones and 0.25 gives −2.5; quantized, they become 3 and −2.
    const float semitones = (2.0f * value - 1.0f) * static_cast<float>(range);
    return quantize ? std::floor(semitones + kHalf) : semitones;
}

} // namespace

const VorPluginInfo VorLayer::LayerGlobalOscParameters::kPluginInfo { kPath, kName, "", kRecordFlags, 0, kLoadWeight };

VorLayer::LayerGlobalOscParameters::LayerGlobalOscParameters(IVorInstrument* instrument, VorLayer* layer)
    : VorOsc(instrument, uidFor(layer->getUid())), layer(layer)
{
    setOwnerLayer(layer);
    applyRanges(layer->getLayerSettings());
    assignProcessingLevel(kPerVoiceLevel);
}

IVorLayer::OscillatorOffsets VorLayer::LayerGlobalOscParameters::offsetsFor(const LayerSettings& settings,
                                                                           const Vudarar::ModulationTarget* values)
{
    const float transpose = values != nullptr ? values->getModulationValue(kPitchParameter) : kCentre;
    const float tune = values != nullptr ? values->getModulationValue(kTuneParameter) : kCentre;
    const float shift = values != nullptr ? values->getModulationValue(kPitchShiftParameter) : kCentre;
    IVorLayer::OscillatorOffsets offsets;
    offsets.transpose = spanOffset(transpose, settings.globalTransposeRange, settings.quantizeGlobalTranspose);
    // Tune is in semitones too and is never quantized: 0.75 gives 0.25 (25 cents) in the narrow
    // range and 0.5 (50 cents) in the wide one.
    offsets.tune = settings.fineTuneRange50 ? tune - kHalf : 2.0f * tune - 1.0f;
    offsets.pitch = spanOffset(shift, settings.globalPitchShiftRange, settings.quantizeGlobalPitch);
    return offsets;
}

void VorLayer::LayerGlobalOscParameters::start()
{
    VorOsc::start();
    if (events != nullptr)
        subscribe(events->pluginRenamed,
                  [this](const std::string& oldUid, const std::string& newUid) { onUidChanged(oldUid, newUid); });
}

void VorLayer::LayerGlobalOscParameters::stop()
{
    // The rename callback captures this module, so it is released before the base class stops.
    releaseCallbacks();
    VorOsc::stop();
}

// Follows a rename of the layer only. The event fired at the end carries this module's own
// previous uid, so the guard ends the handler if that event comes back here.
void VorLayer::LayerGlobalOscParameters::onUidChanged(const std::string& oldUid, const std::string& newUid)
{
    if (oldUid != layer->getUid())
        return;
    // The old uid is read before the move, and the event reports the uid moveToUid returned rather
    // than the one asked for.
    const std::string previous = getUid();
    const std::string taken = moveToUid(uidFor(newUid));
    if (events != nullptr)
        events->pluginRenamed.fire(previous, taken);
}

const VorParameterTable& VorLayer::LayerGlobalOscParameters::getParameterTable()
{
    using Table = VorParameterTable;
    using Self = LayerGlobalOscParameters;
    // kOscRows is indexed from kFadeinParameter, hence the subtraction. The table holds just the
    // tune row, with its text function replaced.
    static constexpr VorParameterRow kRows[] = {
        kOscRows[kTuneParameter - kFadeinParameter].shownBy(&Table::member<Self, &Self::tuneText>),
    };
    static constexpr Table kTable(kTuneParameter, kRows);
    return kTable;
}

// Truncation goes toward zero, so 0.504 in the wide range (0.8 cents) shows 0. The integer cast
// also keeps 0.496 from showing as −0.
std::string VorLayer::LayerGlobalOscParameters::tuneText(int, float value)
{
    const float range = layer->getLayerSettings().fineTuneRange50 ? kNarrowTuneCents : kWideTuneCents;
    return fmt::format("{}", static_cast<long long>(std::trunc((2.0f * value - 1.0f) * range)));
}

std::unique_ptr<Vudarar::IVoiceManager> VorLayer::LayerGlobalOscParameters::createVoiceManager() { return makeVoiceManager<LayerGlobalOscVoice>(); }

// offsetsFor reads the settings directly while the oscillator settings hold copies, so this must
// run again after a range changes. A range of 12 gives −12 to 12.
void VorLayer::LayerGlobalOscParameters::applyRanges(const LayerSettings& settings)
{
    oscSettings->transposeMin = -settings.globalTransposeRange;
    oscSettings->transposeMax = settings.globalTransposeRange;
    oscSettings->pitchMin = -settings.globalPitchShiftRange;
    oscSettings->pitchMax = settings.globalPitchShiftRange;
}

void VorLayer::LayerGlobalOscParameters::LayerGlobalOscVoice::setParameter(int index, float value)
{
    if (index != kPitchParameter && index != kTuneParameter && index != kPitchShiftParameter)
        return;
    // Only the index is passed on, not the value; the listener tells the layer which voice
    // changed.
    if (auto* owner = static_cast<LayerGlobalOscParameters*>(module))
        owner->getLayer()->layerWideValueChanged(getListener(), index);
}

// The qualified call goes straight to IVoice, bypassing OscVoice's handling.
void VorLayer::LayerGlobalOscParameters::LayerGlobalOscVoice::noteOn(int channel, int note, int velocity)
{
    Vudarar::IVoice::noteOn(channel, note, velocity);
}
