#pragma once
// The late tail of the algorithmic reverb: four tapped allpass cascades whose ends feed back
// through an orthogonal 4 × 4 matrix, pitch-modulated by two vibratos, low-passed and scaled so that
// the loop's gain at its most transparent frequency follows the decay alone. Held by value by
// AlgorithmicReverb, which owns the vibratos; its audio
// thread runs everything but the loop normalisation, which any thread computes from plain
// frequencies (loopNormalisationFor) and the audio thread takes at a block start.

#include "dsp/filters/sections/Biquad.h"
#include "dsp/effects/reverbs/engines/TappedAllpassCascade.h"

#include <cstdint>

namespace Ysk::Z5M {

class DoubleVibrato;

class AlgorithmicTailNetwork {
public:
    static constexpr int kUnits = 4;
    static constexpr float kMatrixScale = 0.7071f;
    static constexpr int kTapPeriod = 16;
    static constexpr float kTapSmoothingHz = 10.0f;
    static constexpr float kTapSmoothingSeconds = 0.0625f;
    static constexpr float kMinTap = 2.0f;
    static constexpr float kTapSpan = 6.0f;
    static constexpr float kProbeStart = 1.0f;      // Hz
    static constexpr float kProbeFactor = 1.1f;
    static constexpr float kProbeTop = 0.499f;      // of the rate
    static constexpr float kMaxLateDamping = 20000.0f;
    static constexpr float kOpeningSpan = 10000.0f;

    // Rings sized for rate, placements and damping applied, feedback zeroed.
    void prepare(float rate);
    // Places every unit by its delay (seconds at size factor 1), spread and the size factor.
    void applyUnitLengths();
    void setUnit(int k, float delaySeconds, float spread) { unitDelays[k] = delaySeconds, unitSpreads[k] = spread; }
    void setSizeFactor(float f) { sizeFactor = f; }
    void setTapLevel(int k, float level) { tapLevels[k] = level; }
    void setDecayGain(float g) { decayGain = g; }
    void setDensity(float d);
    void setLowCut(float hz);
    void setHighCut(float hz);
    // The late damping after the matrix: below 20 kHz a low-pass, above it opened towards flat.
    void setLateDamping(float hz, bool resetState);
    void setTapTarget(float v) { tapTarget = kMinTap + kTapSpan * v; }
    void snapTap() { tapPosition = tapTarget, tapCountdown = 1; }
    void setLoopNormalisation(float n) { loopNormalisation = n; }
    // The vibratos that modulate the feedback pairs (0, 1) and (2, 3), driven sample by sample;
    // null leaves the feedback unmodulated.
    void setVibratos(DoubleVibrato* a, DoubleVibrato* b) { vibratoA = a, vibratoB = b; }

    // 1 / the peak, over 1 Hz .. 0.499 × rate, of the loop filters' magnitude for these settings.
    static float loopNormalisationFor(float rate, float lowCut, float highCut, float lateDamping);

    // One sample: the tail inputs mixed by the owner in, the tail pair out. modulationMix (0..1) is
    // the share of the vibratos' output in the feedback.
    void step(float inL, float inR, float modulationMix, float* tailL, float* tailR);

    float getLoopNormalisation() const { return loopNormalisation; }
    float getFeedback(int k) const { return feedback[k]; }
    float getTapPosition() const { return tapPosition; }
    const TappedAllpassCascade& unit(int k) const { return units[k]; }

private:
    static void designLateDamping(Biquad& b, float hz, float rate, bool resetState);

    TappedAllpassCascade units[kUnits];
    Biquad lateDamping0, lateDamping1;
    DoubleVibrato* vibratoA = nullptr;
    DoubleVibrato* vibratoB = nullptr;
    float feedback[kUnits] = {};
    float decayGain = 0.0f;
    float loopNormalisation = 1.0f;
    float tapPosition = 5.0f, tapTarget = 5.0f, tapSmoothing = 0.0f;
    std::int32_t tapCountdown = 1;
    float tapLevels[kUnits] = { 1.0f, 1.0f, 1.0f, 1.0f };
    float sizeFactor = 1.0f;
    float unitDelays[kUnits] = {};
    float unitSpreads[kUnits] = { 0.5f, 0.5f, 0.5f, 0.5f };
    float lateDampingHz = kMaxLateDamping;
    float rate = 0.0f;
};

} // namespace Ysk::Z5M
