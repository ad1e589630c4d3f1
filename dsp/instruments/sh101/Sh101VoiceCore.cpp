/*
 * Renders one voice sample by sample and keeps the pitch memory that lets one note glide from
 * another. A start sets pitch, glide, envelope and gate and puts the smoothed filter controls
 * straight on their targets; render then mixes oscillators and noise, filters them and scales them
 * by envelope and gate. The controls struct is shared both ways: the voice reads settings from it,
 * and the voice holding the newest note writes its current pitch back for the next glide.
 */
#include "dsp/instruments/sh101/Sh101VoiceCore.h"

#include "dsp/instruments/sh101/Sh101Curves.h"
#include "dsp/instruments/sh101/Sh101PitchTable.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M::SH101 {

namespace {
constexpr float kSh101VoiceSemitones = 12.0f;
} // namespace

// Equal temperament around the reference: note 69 gives 440 Hz, 81 gives 880 and 57 gives 220.
float Sh101VoiceCore::frequencyOf(float n)
{
    return kReferencePitch * std::exp2((n - static_cast<float>(kReferenceNote)) / kSh101VoiceSemitones);
}

float Sh101VoiceCore::cutoffHz(float control)
{
    return Sh101Curves::cutoff().toPlain(control); // 10 × 2000^control, from its table
}

void Sh101VoiceCore::setPitch(std::int32_t newNote, std::int32_t keyOffset, bool glide, Sh101VoiceControls& c)
{
    note = newNote;
    // Claims the pitch memory: render writes it back from a voice whose note equals this number.
    c.lastNoteNumber = newNote;
    frequency = frequencyOf(static_cast<float>(newNote + keyOffset));
    const auto samples = static_cast<std::int32_t>(c.portamentoSeconds * c.sampleRate);
    // A glide of no length would divide by zero: it is no glide.
    if (!glide || samples <= 0 || !(frequency > 0.0f)) {
        glideOffset = 0.0f;
        glideRatio = 1.0f;
        glideOffsetStep = 0.0f;
        glideRatioStep = 0.0f;
        glideSamples = 0;
        return;
    }
    // The glide runs as a frequency ratio for the oscillators and a semitone offset for key
    // tracking. From note 57 (220 Hz) to 69 (440 Hz) over 100 samples they start at 0.5 and -12,
    // with steps of 0.005 and 0.12.
    glideRatio = c.lastFrequency / frequency;
    glideRatioStep = (1.0f - glideRatio) / static_cast<float>(samples);
    glideOffset = c.lastNote - static_cast<float>(newNote);
    glideOffsetStep = -glideOffset / static_cast<float>(samples);
    glideSamples = samples;
}

void Sh101VoiceCore::start(std::int32_t newNote, std::int32_t keyOffset, int heldKeys, float random,
                           Sh101VoiceControls& c)
{
    // A last frequency of 0 means there is nothing to glide from. Legato also needs a second held
    // key, so a lone key starts on its own pitch.
    const bool glide = c.lastFrequency != 0.0f && c.portamentoMode != Sh101VoiceControls::kPortamentoOff &&
                       !(c.portamentoMode == Sh101VoiceControls::kPortamentoLegato && heldKeys < 2);
    setPitch(newNote, keyOffset, glide, c);
    oscillators.resetPhases(kRandomPhaseSpan * random);
    envelope.setup(c.attackSeconds, c.decaySeconds, c.sustainLevel, c.releaseSeconds, c.sampleRate);
    envelope.trigger(false);
    gate.state = 1.0f;
    gate.offset = 1.0f;
    gate.scale = -1.0f;
    gate.k = Sh101GateVca::riseCoefficient(c.sampleRate);
    readControls(c);
    // A new voice begins on its filter targets instead of sweeping there from the values of the
    // note it played before.
    for (int lane = 0; lane < kLanes; ++lane)
        smoothed[lane] = targets[lane];
    smoothing = false;
    filter.reset();
    lastOutput = 0.0f;
    // The first rendered sample counts this down to 0 and so reads the controls at once.
    controlCounter = 1;
    keyDown = true;
}

void Sh101VoiceCore::changePitch(std::int32_t newNote, std::int32_t keyOffset, Sh101VoiceControls& c)
{
    const bool glide = c.lastFrequency != 0.0f && c.portamentoMode != Sh101VoiceControls::kPortamentoOff;
    setPitch(newNote, keyOffset, glide, c);
}

void Sh101VoiceCore::retrigger(const Sh101VoiceControls& c)
{
    // Picks up the current envelope times but leaves pitch, oscillator phases and filter state
    // alone, so the sound carries on through the new attack.
    envelope.setup(c.attackSeconds, c.decaySeconds, c.sustainLevel, c.releaseSeconds, c.sampleRate);
    envelope.reattack();
    gate.rise(Sh101GateVca::riseCoefficient(c.sampleRate));
    keyDown = true;
}

void Sh101VoiceCore::release(const Sh101VoiceControls& c)
{
    envelope.release(false);
    gate.fall(Sh101GateVca::fallCoefficient(c.sampleRate));
    keyDown = false;
}

void Sh101VoiceCore::fastRelease(const Sh101VoiceControls& c)
{
    // The fade length is given in samples: 0.05 s at 44100 Hz is 2205.
    envelope.fastRelease(static_cast<std::int64_t>(c.sampleRate * kFastReleaseSeconds));
    gate.fall(Sh101GateVca::fallCoefficient(c.sampleRate));
    keyDown = false;
}

void Sh101VoiceCore::readControls(const Sh101VoiceControls& c)
{
    const float engine[kLanes] = {c.cutoffControl, c.resonanceControl, 0.0f, 0.0f};
    for (int lane = 0; lane < kLanes; ++lane) {
        // The rate grows with the fourth power of the target's move since the last read: a move of
        // 1 gives about 1, no move about 0.0099. It must be taken before the target is
        // overwritten.
        const float d = targets[lane] - engine[lane];
        rates[lane] = (d * d * d * d + kRateFloor) * kRateScale;
        targets[lane] = engine[lane];
    }
    // Lanes 2 and 3 are fed a constant 0, so the first two decide whether there is anything to
    // smooth.
    smoothing = smoothed[0] != targets[0] || smoothed[1] != targets[1];
}

bool Sh101VoiceCore::render(float* left, float* right, int n, float* envelopeBuffer, const float* lfo,
                            const float* noise, Sh101VoiceControls& c)
{
    envelope.render(envelopeBuffer, n);
    // pitchFactor already contains the division by the sample rate, so 440 Hz at 44100 gives about
    // 0.00998 when the other factors are 1.
    const float incrementBase = frequency * c.pitchFactor * c.rangeMultiplier * c.transposeRatio;
    const float modDepth = kFilterModScale * c.filterModAmount;
    const float smoothingStep = kSmoothingPerSecond / c.sampleRate;
    float gain = 0.0f;
    float out = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float l = lfo[i];
        const float e = envelopeBuffer[i];
        if (--controlCounter <= 0) {
            controlCounter = kControlInterval;
            readControls(c);
            // The exponential approach never quite arrives by itself; snapping the last millionth
            // lets smoothing switch off.
            for (int lane = 0; lane < kLanes; ++lane)
                if (std::fabs(smoothed[lane] - targets[lane]) < kSnapDistance)
                    smoothed[lane] = targets[lane];
            smoothing = smoothed[0] != targets[0] || smoothed[1] != targets[1];
        }
        // The LFO's -1..1 is moved to 0..1 before its depth applies. A modulation sum of 0 gives
        // width 0.5, a sum of 1 gives 0.9603.
        const float width =
            kPulseCentre + kPulseSpan * (c.manualWidth + c.lfoWidthDepth * (l + 1.0f) * 0.5f + c.envelopeWidthDepth * e);
        // Both values are computed from the samples left, not accumulated, so the count of 0 lands
        // exactly on offset 0 and ratio 1; then -1 ends the glide. With the key up and no sustain
        // the glide stays where it stands.
        if ((keyDown || sustained) && glideSamples >= 0) {
            glideOffset = -static_cast<float>(glideSamples) * glideOffsetStep;
            glideRatio = 1.0f - static_cast<float>(glideSamples) * glideRatioStep;
            --glideSamples;
        }
        const float pitch = Sh101PitchTable::lookup(c.lfoPitchDepth * l);
        const float dt = glideRatio * pitch * incrementBase;
        const float o = oscillators.render(dt, width, c.mix);
        const float noiseSample = noise[i] * c.noiseLevel;
        if (smoothing)
            for (int lane = 0; lane < kLanes; ++lane)
                smoothed[lane] += (targets[lane] - smoothed[lane]) * smoothingStep * rates[lane];
        // Semitones become cutoff control here: at amount 1 an octave adds 12 / 131.589 = 0.0912,
        // which doubles the cutoff on the 2000-fold curve.
        const float key = c.keyboardAmount *
                          (glideOffset + static_cast<float>(note) + c.transposeSemitones - kKeyTrackOffset + c.bendSemitones) /
                          kCutoffSpanSemitones;
        const float control = std::clamp(c.filterEnvelopeDepth * e + modDepth * l + smoothed[0] + key, 0.0f, 1.0f);
        filter.setCoefficients(cutoffHz(control), c.sampleRate, smoothed[1]);
        const float f = filter.process((noiseSample + o) * Sh101Filter::kInputGain);
        gain = e * c.envelopeWeight + gate.value() * c.gateWeight;
        out = f * Sh101Filter::kOutputGain * gain;
        left[i] += out;
        right[i] += out;
        gate.tick();
    }
    // An empty block keeps the previous last output, as out would still be 0.
    if (n > 0)
        lastOutput = out;
    gate.flushDenormal();
    // The envelope decides the end whenever it contributes to the gain, otherwise the gate does.
    bool ended = c.envelopeWeight != 0.0f ? envelope.isFinished() : gate.hasEnded();
    if (c.lfoTrigger)
        ended = ended && !keyDown;
    // A held key adds 1, so a silent held voice reads as high as a released one at gain 1.
    level = gain + (keyDown ? 1.0f : 0.0f);
    // The pitch is stored as it stands mid-glide: at ratio 0.75 of 440 Hz the next note glides
    // from 330 Hz.
    if (note == c.lastNoteNumber) {
        c.lastFrequency = glideRatio * frequency;
        c.lastNote = static_cast<float>(note) + glideOffset;
    }
    return !ended;
}

} // namespace Ysk::Z5M::SH101
