/*
 * Connects the seven-saw oscillator to the synth engine's voices. Parameter values are kept on the
 * instrument; a starting voice copies detune and the pitch base, while shape and sub are read from
 * the instrument at control ticks. Between ticks each frame runs oscillator, filter and ramped
 * stereo gains, and adds the result to the output buffers.
 */
#include "dsp/instruments/superanalog/SuperAnalog.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/instruments/superanalog/SevenSawImpulseTable.h"

#include <cmath>

namespace Ysk::Z5M {

namespace SuperAnalogHelpers {

const vqParameterInfo* ownTable()
{
    const vqParameterType* percent = Z5Effect::typePercent();
    static const auto table = parameterTable<SuperAnalog::kOwnTotal>({
        param("Detune").type(percent).help("Oscillator detune").byDefault(0.5f),
        param("Shape").type(percent).help("Saw to Square wave"),
        param("Sub").type(percent).help("Sub-oscillator mix"),
        textParam("PrivateParameterPlaceholder"),
    });
    return table.data();
}

} // namespace SuperAnalogHelpers

SuperAnalog::SuperAnalog(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Synth(parent, info)
{
    // The oscillators' impulse table is built here, never on the audio thread.
    SevenSawImpulseTable::entries();
    // startVoice refuses to run unless this check passed, so no voice memory is used for a state
    // that does not fit.
    if (patch != nullptr)
        poolFits = VoiceState::fits(patch, "SuperAnalog");
    declareSynthParameters(SuperAnalogHelpers::ownTable(), kOwnVisible, kOwnTotal);
    prepare(info);
    // prepare returns early without stream info and skips reapplying the parameters, so that is
    // done here.
    if (info == nullptr)
        reapplyParameters();
}

SuperAnalog::~SuperAnalog()
{
    // Runs while this class's overrides are still in place; in the base destructor virtual calls
    // would no longer reach them.
    releaseAll();
}

void SuperAnalog::setParameter(int index, float value)
{
    if (index < 0 || index >= numTotal)
        return;
    Z5Synth::setParameter(index, value);
    switch (index) {
    case kDetune: detune = value; break;
    case kShape: shape = value; break;
    // Squared for finer control at low settings: 0.5 gives a sub level of 0.25.
    case kSub: sub = value * value; break;
    default: break;
    }
}

float* SuperAnalog::getSubclassDestination(Z5Voice* voice, int index)
{
    // Each index from kSubclassDestination on leads to the same field, the voice's working detune,
    // not to detuneCopy.
    return voice != nullptr && index >= kSubclassDestination ? &VoiceState::of(voice)->detune : nullptr;
}

bool SuperAnalog::prepare(vqStreamInfo* info)
{
    Z5Synth::prepare(info);
    if (info == nullptr)
        return true;
    // Natural logarithm of the reference frequency in cycles per sample. It depends on the sample
    // rate, so it is renewed on each prepare with stream info.
    pitchBase = std::log(kPitchReference / sampleRate);
    reapplyParameters();
    return true;
}

void SuperAnalog::startVoice(const Z5MidiEvent& note, bool glide)
{
    if (!poolFits)
        return;
    Z5Voice* voice = allocateVoice(0, nullptr);
    if (voice == nullptr)
        return;
    Voice* v = VoiceState::reset(voice);
    voice->level = Z5Voice::kNewVoiceLevel;
    v->synth.start(voice, note, this, glide);
    v->synth.pitchBase = pitchBase;
    v->detuneCopy = detune;
    // Pooled state is reused, so the oscillator gets its starting signs and fresh random side
    // phases here.
    v->oscillator.reset();
}

bool SuperAnalog::renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames)
{
    Voice& v = *VoiceState::of(voice);
    Z5SynthVoice& s = v.synth;
    std::int64_t from = 0;
    if (s.waitsOutDelay(frames, from))
        return true;
    // A changed counter means settings moved since this voice last copied them; the unmodulated
    // detune is renewed along with the engine's copies.
    if (s.changeCopy != getChangeCounter()) {
        s.refresh();
        v.detuneCopy = detune;
    }
    float y = 0.0f;
    for (std::int64_t i = from; i < frames; ++i) {
        if (--s.controlCountdown <= 0) {
            s.controlCountdown = kControlPeriod;
            // Restores the base before the tick lets modulation act on it; otherwise offsets would
            // pile up from tick to tick. The increment and oscillator controls follow the tick
            // because they use its results.
            v.detune = v.detuneCopy;
            s.controlTick();
            v.increment = SevenSawOscillator::limitIncrement(s.pitch);
            v.oscillator.setControls(v.detune, shape, sub);
            Z5SynthVoice::updateFilter(v.filter, s.cutoff, s.resonance);
        }
        const float x = kOutputScale * v.oscillator.sample(v.increment);
        y = Z5SynthVoice::filterSample(v.filter, x);
        left[i] += y * s.leftGain;
        // Gains move a little every frame, which avoids steps in level between control ticks.
        s.leftGain += s.leftIncrement;
        right[i] += y * s.rightGain;
        s.rightGain += s.rightIncrement;
    }
    voice->lastLeft = y * s.leftGain;
    voice->lastRight = y * s.rightGain;
    voice->level = static_cast<float>(voice->state) + voice->priority + s.amplitude;
    // True keeps the voice: it ends once the amplitude envelope is off.
    return !s.ampEnvelope.isOff();
}

} // namespace Ysk::Z5M
