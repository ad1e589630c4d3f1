/*
 * Runs an effect's voices in place, lets a silent effect sleep and turns a container's bypass into
 * a fade. Both sub-block entry points lead to renderAwake, which skips the voices while asleep;
 * parameter changes, notes and suspend lead to requestWake, which ends that. For containers
 * setBypassed usually only starts the fade-out, and completeBypassFade stores the flag later, when
 * the voices have carried the fade to silence. The latency voice at the end buffers its input in
 * rings and processes one full block at a time.
 */
#include "engine/model/kinds/VorEffect.h"

#include "engine/host/PluginEvents.h"
#include "engine/model/IVorLayer.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The fade length in whole samples: 48000 Hz × 0.2 s gives 9600. A rate that is zero, negative or
// NaN fails the comparison and gives 0, which keeps the cast to unsigned defined.
std::uint32_t bypassFadeLength(float sampleRate)
{
    const double samples = static_cast<double>(sampleRate) * static_cast<double>(VorEffect::kBypassFadeSeconds);
    return samples > 0.0 ? static_cast<std::uint32_t>(samples) : 0u;
}

} // namespace

VorEffect::VorEffect(IVorInstrument* instrument, const std::string& uid)
    : VorPlugin(instrument, uid), bypassFade(bypassFadeLength(getSampleRate()))
{
    resizeParameters(kNumEffectParameters);
}

const VorParameterTable& VorEffect::getBaseParameterTable()
{
    static constexpr VorParameterRow kEffectRows[] = {
        row(kDryWetName).byDefault(kDefaultDryWet),
        row(kUnusedName).byDefault(kDefaultUnused),
    };
    static_assert(std::size(kEffectRows) == kNumEffectParameters - kDryWetParameter, "a row per effect parameter");
    static constexpr auto kRows = joinRows(kBaseRows, kEffectRows);
    // The joined rows include the module base's, so the table starts at the bypass index and not
    // at Dry/Wet.
    static constexpr VorParameterTable kTable(kBypassParameter, kRows.rows);
    return kTable;
}

void VorEffect::filterParameterValue(int index, float& value)
{
    VorPlugin::filterParameterValue(index, value);
    // Runs for each parameter, before the bypass check returns, because a change can matter to an
    // effect that is asleep.
    requestWake();
    if (index != kBypassParameter || !usesBypassFade())
        return;
    // Un-bypassing while a fade-out runs: the flag is still clear, so the base saw no change.
    const bool active = value > kSwitchThreshold;
    if (active && !isBypassed() && bypassFade.getTarget() == BypassFadeRamp::kSilent)
        setBypassed(false);
}

void VorEffect::renderSubBlockReplacing(float** inputs, float** outputs, int start, int length)
{
    renderAwake(inputs, outputs, start, length);
}

void VorEffect::renderSubBlock(float** inputs, float** outputs, int start, int length)
{
    renderAwake(inputs, outputs, start, length);
}

// Climbs from this effect to its layer and through nested containers, and ends at an owner that is
// not an effect. Waking only this effect would not help while something above it skips its spans.
void VorEffect::requestWake()
{
    silenceSleep.requestWake();
    if (IVorLayer* layer = getOwnerLayer())
        layer->wakeFromSleep();
    // A child of a container: the container renders it, so the container wakes.
    if (auto* container = dynamic_cast<VorEffect*>(getFeedbackOwner()))
        container->requestWake();
}

void VorEffect::fallAsleep()
{
    // Leaves no remains of the tail in the voices, so the effect later wakes from a cleared state.
    forEachVoice([](VorVoice* voice) { voice->clear(); });
}

void VorEffect::renderAwake(float** inputs, float** outputs, int start, int length)
{
    // In place means the same pointer array, which includes both being null, or the same buffers
    // for the first two channels.
    const bool inPlace = inputs == outputs
        || (inputs != nullptr && outputs != nullptr && inputs[0] == outputs[0] && inputs[1] == outputs[1]);
    if (!inPlace) {
        renderVoices(inputs, outputs, start, length, false);
        return;
    }
    // The shared buffers still hold the input here and hold the effect's output after
    // renderVoices, which is why one sleep check stands before the voices and the other after
    // them.
    if (silenceSleep.skipsSpan(outputs, start, length)) {
        advanceAsleep(start, length);
        return;
    }
    renderVoices(inputs, outputs, start, length, false);
    if (silenceSleep.fallsAsleep(outputs, start, length, getSilenceHoldFrames()))
        fallAsleep();
}

void VorEffect::suspend()
{
    VorPlugin::suspend();
    requestWake();
}

void VorEffect::noteOn(int channel, int note, int velocity)
{
    requestWake();
    VorPlugin::noteOn(channel, note, velocity);
}

// True while this module or its whole instrument loads; a module without an instrument counts only
// its own loading.
bool VorEffect::isRestoringState() const
{
    const IVorInstrument* instrument = getOwnerInstrument();
    return isLoadingState() || (instrument != nullptr && instrument->isLoadingState());
}

void VorEffect::setBypassed(bool bypass)
{
    if (!usesBypassFade()) {
        VorPlugin::setBypassed(bypass);
        return;
    }
    if (isRestoringState()) {
        // A restored bypass holds at once, with the fade settled where it belongs.
        bypassFade.jumpTo(bypass ? BypassFadeRamp::kSilent : BypassFadeRamp::kAudible);
        VorPlugin::setBypassed(bypass);
        return;
    }
    const float target = bypass ? BypassFadeRamp::kSilent : BypassFadeRamp::kAudible;
    // The fade already heads for this state, so only the flag is left to store. completeBypassFade
    // relies on this branch: the target is silent by then, and its setBypassed(true) lands here
    // instead of starting another fade.
    if (target == bypassFade.getTarget()) {
        VorPlugin::setBypassed(bypass);
        return;
    }
    if (!hasSoundingVoice()) {
        // Only a rendering voice moves the fade: without one it would never finish.
        bypassFade.jumpTo(target);
        VorPlugin::setBypassed(bypass);
        return;
    }
    bypassFade.startTowards(target);
    // Un-bypassing clears the flag at once, so the fade-in runs un-bypassed. Bypassing leaves it
    // clear until the fade-out has ended, unless the fade still stands at silence, as when an
    // un-bypass is taken back before a voice has moved it.
    if (!bypass || bypassFade.getCurrent() == BypassFadeRamp::kSilent)
        VorPlugin::setBypassed(bypass);
}

bool VorEffect::hasSoundingVoice() const
{
    Vudarar::VoiceManagerLease lease(this);
    // A lease without a manager counts as no sounding voice.
    return lease && lease->getNumActiveVoices() != 0;
}

void VorEffect::completeBypassFade()
{
    // The second test keeps later calls from storing the bypass again once it is set.
    if (bypassFade.hasFadedOut() && !isBypassed())
        setBypassed(true);
}

void VorEffect::voicesRestarted()
{
    if (PluginEvents* hub = getEngineEvents())
        hub->effectVoicesRestarted.fire(this);
}

void VorEffect::setProcessingLevel(int level)
{
    assignProcessingLevel(level);
    // Follows the assignment, so the voices restart under the new level.
    restartVoices(true, true);
}

// ---- Voice with latency

VorEffect::EffectVoiceWithLatency::EffectVoiceWithLatency(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

bool VorEffect::EffectVoiceWithLatency::render(float** inputs, float** outputs, int start, int length)
{
    // Without sized rings there is nothing to process with, so the input passes through unchanged.
    // Channels that share a buffer need no copy, and memmove allows buffers that overlap.
    if (rings.size() == 0) {
        if (inputs != nullptr && inputs != outputs) {
            for (int c = 0; c < LatencyRings::kNumChannels; ++c) {
                if (inputs[c] != outputs[c])
                    std::memmove(outputs[c] + start, inputs[c] + start, sizeof(float) * static_cast<std::size_t>(length));
            }
        }
        return true;
    }
    // Each piece is mixed with the wet rings before a full block refills them, which is where the
    // delay of one ring size comes from. With rings of 64 just rewound, a span of 100 runs as 64
    // samples, one processBlock, then 36 samples.
    rings.walk(
        start, length,
        [&](int pieceStart, std::size_t pieceLength) {
            mixDryWet(inputs, outputs, pieceStart, static_cast<int>(pieceLength));
        },
        [&] { processBlock(rings.inputRings(), rings.outputRings(), rings.size()); });
    return true;
}

void VorEffect::EffectVoiceWithLatency::mixDryWet(float** inputs, float** outputs, int start, int length)
{
    // Dry/Wet is read once per piece, so it is constant within a piece.
    rings.storeAndMix(inputs, outputs, start, static_cast<std::size_t>(length), getModulationValue(kDryWetParameter),
                      compensateLatency);
}

void VorEffect::EffectVoiceWithLatency::clear()
{
    VorPlugin::VorVoice::clear();
    rings.clear();
}
