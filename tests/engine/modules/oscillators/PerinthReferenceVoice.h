/*
 * A voice's sound is built here one sample at a time. Each block picks up pending pitch changes
 * and filter settings, chooses a quality and an oversampling factor, then runs one sample loop
 * compiled for that pair. Inside the loop the second oscillator modulates the first, both are
 * brought down to the output rate, ring modulation and noise are added, and the mix runs through
 * two filters in series. Phases, feedback, smoothers, decimators and filters live in the inherited
 * voice and carry over between blocks, so blocks have to be rendered in order. The module class
 * only swaps the voice type in the pool.
 */
#pragma once
// The Perinth voice as it rendered one voice at a time, kept as the reference the grouped
// voices are compared with, and a module whose pool holds such voices. Test thread.

#include "dsp/base/math/DspMath.h"
#include "engine/modules/oscillators/PerinthOsc.h"
#include "framework/voices/VoiceManager.h"

#include <memory>

namespace Felu::Test {

// The per-voice generator, written as it was before the voices rendered in lanes.
namespace PerinthReference {

using Vor::Osc::PerinthOsc;

// Folds a phase into -1 to 1, a cycle two units wide. Both ends are kept as they are, which is
// harmless because shape() is zero at either end.
inline float wrap(float u)
{
    constexpr float kFarOut = 7.0f;
    // The negated test also catches NaN, which fails every comparison. Up to 7 the loops below
    // need at most three turns (7, 5, 3, 1).
    if (!(std::fabs(u) <= kFarOut)) {
        if (!std::isfinite(u))
            return 0.0f;
        // Removes whole cycles in one go: 9.5 gives floor(5.25) = 5, so 10 is subtracted and -0.5
        // remains. The loops then pick up any rounding overshoot.
        u -= 2.0f * std::floor((u + 1.0f) * 0.5f);
    }
    while (u > 1.0f)
        u -= 2.0f;
    while (u < -1.0f)
        u += 2.0f;
    return u;
}

// An odd polynomial standing in for a sine over one cycle, zero at -1, 0 and 1. It grows without
// bound outside that range, so callers wrap the argument first. The high quality form has equal
// and opposite slopes at 0 and 1, as a sine does; the cheap one is twice as steep at the ends.
template <bool HighQuality>
inline float shape(float u)
{
    const float u2 = u * u;
    if constexpr (HighQuality)
        return PerinthOsc::kShaperGain * u * (1.0f - 1.5f * u2 + 0.5f * u2 * u2);
    else
        return PerinthOsc::kShaperGain * u * (1.0f - u2);
}

inline void setIncrements(PerinthOsc::OscillatorState& osc, float g)
{
    osc.sawIncrement = osc.squareIncrement = std::min(g, PerinthOsc::kMaxIncrement);
    // Clamped separately from the saw and square, so the sine can reach the ceiling at a different
    // pitch.
    osc.sineIncrement = std::min(PerinthOsc::kSineIncrementRatio * g, PerinthOsc::kMaxIncrement);
}

// Advances the parts by one subsample. q is added to the stored phases and so accumulates, while p
// only shifts the lookup and leaves no trace. The sine is handed back before its level is applied.
template <bool HighQuality>
inline float step(PerinthOsc::OscillatorState& osc, float& triangle, float p, float q, float k,
                  const PerinthOsc::PartLevels& levels, float& sine)
{
    osc.sinePhase = wrap(osc.sinePhase + q + osc.sineIncrement);
    sine = shape<HighQuality>(wrap(p + osc.sinePhase));
    osc.squarePhase = wrap(osc.squarePhase + q + osc.squareIncrement);
    const float square = shape<HighQuality>(wrap(osc.squareFeedback + p + osc.squarePhase));
    // Feedback is a one-pole average read on the next subsample. Squaring makes the square part's
    // term a negative offset: with k = 0.25, a feedback of 0 and a square of 0.8, it becomes
    // -0.16.
    osc.squareFeedback = (1.0f - k) * osc.squareFeedback - k * square * square;
    osc.sawPhase = wrap(osc.sawPhase + q + osc.sawIncrement);
    const float saw = shape<HighQuality>(wrap(p + osc.sawFeedback + osc.sawPhase));
    osc.sawFeedback = k * saw + (1.0f - k) * osc.sawFeedback;
    // A leaky integrator of the square. Its coefficient is the pitch increment, so the cutoff
    // follows the note.
    triangle = (1.0f - osc.squareIncrement) * triangle + osc.squareIncrement * square;
    return levels.sine * sine + levels.square * square + levels.saw * saw + levels.triangle * triangle;
}

} // namespace PerinthReference

// A Perinth voice that renders itself alone, sample by sample, through the scalar filter kernels.
class PerinthReferenceVoice : public Vor::Osc::PerinthOsc::Voice {
public:
    using PerinthOsc = Vor::Osc::PerinthOsc;

    explicit PerinthReferenceVoice(Vudarar::VoiceOwner* owner) : PerinthOsc::Voice(owner) {}

    bool render(float**, float** outputs, int start, int length) override
    {
        // Returning here leaves the pitch flags set for the next block that has samples.
        if (length <= 0)
            return true;
        float gainLeft = 0.0f;
        float gainRight = 0.0f;
        getPanGains(gainLeft, gainRight);
        if (pitchChanged1) {
            updateTransposition(PerinthOsc::kSemitones1, ratio1, baseFrequency1, smoothers[kFrequency1]);
            pitchChanged1 = false;
        }
        if (pitchChanged2) {
            updateTransposition(PerinthOsc::kSemitones2, ratio2, baseFrequency2, smoothers[kFrequency2]);
            pitchChanged2 = false;
        }
        filter1.setFilterParams(filter1Parameters);
        filter2.setFilterParams(filter2Parameters);
        float* left = outputs[0] + start;
        float* right = outputs[1] + start;
        // Any factor other than 2 or 4 renders without oversampling.
        const int factor = oversampling == 2 || oversampling == 4 ? oversampling : 1;
        if (highQuality)
            dispatch<true>(factor, left, right, length, gainLeft, gainRight);
        else
            dispatch<false>(factor, left, right, length, gainLeft, gainRight);
        for (PerinthOsc::Smoother& smoother : smoothers)
            smoother.settleIfClose();
        return true;
    }

private:
    // Turns the runtime factor into a template argument, fixing the inner loop length and the
    // decimator path at compile time.
    template <bool HighQuality>
    void dispatch(int factor, float* left, float* right, int count, float gainLeft, float gainRight)
    {
        if (factor == 4)
            renderBlock<HighQuality, 4>(left, right, count, gainLeft, gainRight);
        else if (factor == 2)
            renderBlock<HighQuality, 2>(left, right, count, gainLeft, gainRight);
        else
            renderBlock<HighQuality, 1>(left, right, count, gainLeft, gainRight);
    }

    template <bool HighQuality, int Oversampling>
    void renderBlock(float* left, float* right, int count, float gainLeft, float gainRight)
    {
        using namespace PerinthReference;
        const float depth = valueOr(PerinthOsc::kFmDepth, 0.0f) * Ysk::Z5M::DspMath::kPi;
        // Modulation goes either to the phase offset or to the increment, so at least one of these
        // depths is zero.
        const float phaseDepth = linearFm ? depth : 0.0f;
        const float incrementDepth = linearFm ? 0.0f : depth;
        const float bandLevel = valueOr(PerinthOsc::kBandpassInvert, 0.0f) > PerinthOsc::kSwitchThreshold
            ? -valueOr(PerinthOsc::kBandpass1Out, 0.0f)
            : valueOr(PerinthOsc::kBandpass1Out, 0.0f);
        const float osc1Out = valueOr(PerinthOsc::kOsc1Out, 0.0f);
        const float osc2Out = valueOr(PerinthOsc::kOsc2Out, 0.0f);
        const float ringOut = valueOr(PerinthOsc::kRingModOut, 0.0f);
        const double lowpass1Out = valueOr(PerinthOsc::kLowpass1Out, 0.0f);
        const double hipass1Out = valueOr(PerinthOsc::kHipass1Out, 0.0f);
        const double lowpass2Out = valueOr(PerinthOsc::kLowpass2Out, 0.0f);
        const float sine1Out = valueOr(PerinthOsc::kPreFilterSine1, 0.0f);
        const float sine2Out = valueOr(PerinthOsc::kPreFilterSine2, 0.0f);
        const float ringDirect = valueOr(PerinthOsc::kPreFilterRingMod, 0.0f);
        const double preMixIn = valueOr(PerinthOsc::kFilter2PreMixIn, 0.0f);
        const double bandIn = valueOr(PerinthOsc::kFilter2BandPassIn, 0.0f);
        const double notchIn = valueOr(PerinthOsc::kFilter2NotchIn, 0.0f);
        const float noiseIn = valueOr(PerinthOsc::kPreFilterNoise, 0.0f);
        const float k = feedback;

        float sine1 = 0.0f;
        float sine2 = 0.0f;
        for (int i = 0; i < count; ++i) {
            for (int s = 0; s < Oversampling; ++s) {
                setIncrements(oscillator1, smoothers[kFrequency1].step());
                setIncrements(oscillator2, smoothers[kFrequency2].step());
                const PerinthOsc::PartLevels levels1 { smoothers[kSquare1].step(), sawSign1 * smoothers[kSaw1].step(),
                                                       PerinthOsc::kTriangleLevelGain * smoothers[kTriangle1].step(),
                                                       smoothers[kSine1].step() };
                // The first oscillator runs before the second, so it hears the second's previous
                // subsample. At factor 4, s = 0 reads slot 3, still holding the last output
                // sample's value.
                const float m = s == 0 ? output2[Oversampling - 1] : output2[s - 1];
                output1[s] = step<HighQuality>(oscillator1, triangle1, m * phaseDepth, m * incrementDepth, k, levels1,
                                               sine1);
                const PerinthOsc::PartLevels levels2 { smoothers[kSquare2].step(), sawSign2 * smoothers[kSaw2].step(),
                                                       PerinthOsc::kTriangleLevelGain * smoothers[kTriangle2].step(),
                                                       smoothers[kSine2].step() };
                output2[s] = step<HighQuality>(oscillator2, triangle2, 0.0f, 0.0f, k, levels2, sine2);
            }
            float o1;
            float o2;
            if constexpr (Oversampling == 1) {
                o1 = output1[0];
                o2 = output2[0];
            } else if constexpr (Oversampling == 2) {
                o1 = decimator1First.process(output1[0], output1[1]);
                o2 = decimator2First.process(output2[0], output2[1]);
            } else {
                // The first stage takes the pairs in time order and the second joins its results,
                // going from four values to two to one.
                const float a1 = decimator1First.process(output1[0], output1[1]);
                const float b1 = decimator1First.process(output1[2], output1[3]);
                o1 = decimator1Second.process(a1, b1);
                const float a2 = decimator2First.process(output2[0], output2[1]);
                const float b2 = decimator2First.process(output2[2], output2[3]);
                o2 = decimator2Second.process(a2, b2);
            }
            const float ring = o1 * o2;
            // Drawn once per output sample even when its level is zero, so the sequence does not
            // depend on the level.
            const float n = Vudarar::Dsp::NoiseSource::next(noise, noiseColour);
            const float pre = o1 * osc1Out + o2 * osc2Out + ring * ringOut + n * noiseIn;
            const Ruvaze::KernelOutputs& f1 = filter1.process(PerinthOsc::kFilterInputGain * pre);
            const double lp1 = f1[Ruvaze::matchedLowPass2];
            const double hp1 = f1[Ruvaze::highPass2];
            const double bp1 = f1[Ruvaze::bandPass2];
            const double mix1 = lp1 * lowpass1Out + hp1 * hipass1Out;
            // The second filter gets the mix without the first filter's input gain. Its notch feed
            // already carries the low-pass and high-pass output levels, but its band feed ignores
            // the band level and its inversion.
            const double lp2 =
                filter2.process(pre * preMixIn + mix1 * notchIn + bp1 * bandIn)[Ruvaze::matchedLowPass2];
            // The sines and the direct ring signal bypass both filters. Each sine is the last
            // subsample's value, neither decimated nor scaled by its smoothed level.
            const float y = static_cast<float>(mix1 + bp1 * bandLevel + lp2 * lowpass2Out) + sine1 * sine1Out +
                sine2 * sine2Out + ring * ringDirect;
            // Adds to the buffers, so voices can share them.
            left[i] += gainLeft * y;
            right[i] += gainRight * y;
        }
    }
};

// A Perinth module whose voices are reference voices.
class PerinthReferenceOsc : public Vor::Osc::PerinthOsc {
public:
    using Vor::Osc::PerinthOsc::PerinthOsc;

    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<PerinthReferenceVoice>>(this, getNumOutputs(),
                                                                              getVoicePoolSize());
    }
};

} // namespace Felu::Test
