/*
 * Runs a four-branch feedback loop one sample at a time: step sends the inputs plus the previous
 * call's feedback through the cascades, mixes their ends, low-passes the result and keeps it for
 * the next call. Unit delays, spreads and the size factor are only stored by their setters and
 * reach the cascades through applyUnitLengths. The loop normalisation is computed without touching
 * any member, so it takes effect only once setLoopNormalisation stores it.
 */
#include "dsp/effects/reverbs/engines/AlgorithmicTailNetwork.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/modulation/DoubleVibrato.h"

#include <algorithm>

namespace Ysk::Z5M {

void AlgorithmicTailNetwork::prepare(float sampleRate)
{
    rate = sampleRate;
    for (TappedAllpassCascade& u : units)
        u.setSampleRate(rate);
    applyUnitLengths();
    // Taps move once per 16 samples and 0.0625 is 1/16, so the cutoff is relative to that update
    // rate: 10 / 3000 at 48 kHz.
    tapSmoothing = Z5Effect::onePoleCoefficient(kTapSmoothingHz / (rate * kTapSmoothingSeconds));
    std::fill(std::begin(feedback), std::end(feedback), 0.0f);
    setLateDamping(lateDampingHz, true);
    snapTap();
}

void AlgorithmicTailNetwork::applyUnitLengths()
{
    for (int k = 0; k < kUnits; ++k)
        units[k].setLength(sizeFactor * unitDelays[k], unitSpreads[k]);
}

void AlgorithmicTailNetwork::setDensity(float d)
{
    for (TappedAllpassCascade& u : units)
        u.setCoefficientRange(0.7f * d, 0.3f * d);
}

void AlgorithmicTailNetwork::setLowCut(float hz)
{
    for (TappedAllpassCascade& u : units)
        u.setLowCut(hz);
}

void AlgorithmicTailNetwork::setHighCut(float hz)
{
    for (TappedAllpassCascade& u : units)
        u.setHighCut(hz);
}

void AlgorithmicTailNetwork::designLateDamping(Biquad& b, float hz, float sampleRate, bool resetState)
{
    if (hz < kMaxLateDamping) {
        b.setFirstOrderLowpass(resetState, hz, sampleRate);
    } else {
        // At 25000 Hz the low-pass is designed for 20000 Hz and opened by 5000 / 10000 = 0.5; from
        // 30000 Hz the amount stays at 1.
        b.setFirstOrderLowpass(resetState, kMaxLateDamping, sampleRate);
        b.smoothTowardsOne(std::min(1.0f, (hz - kMaxLateDamping) / kOpeningSpan));
    }
}

void AlgorithmicTailNetwork::setLateDamping(float hz, bool resetState)
{
    lateDampingHz = hz;
    // Before prepare there is no rate to design for; prepare picks up the stored frequency.
    if (rate <= 0.0f)
        return;
    designLateDamping(lateDamping0, hz, rate, resetState);
    designLateDamping(lateDamping1, hz, rate, resetState);
}

float AlgorithmicTailNetwork::loopNormalisationFor(float sampleRate, float lowCut, float highCut, float lateDamping)
{
    if (!(sampleRate > 0.0f))
        return 1.0f;
    TappedAllpassCascade::Damping damping;
    damping.design(sampleRate, lowCut, highCut);
    Biquad late;
    designLateDamping(late, lateDamping, sampleRate, true);
    float peak = 0.0f;
    // The sweep is geometric: at 48 kHz it climbs in 10 % steps from 1 Hz to just under 23952 Hz.
    for (float f = kProbeStart; kProbeTop * sampleRate > f; f *= kProbeFactor) {
        const float x = f / sampleRate;
        peak = std::max(peak, damping.magnitude(x) * late.getMagnitude(x));
    }
    return peak > 0.0f ? 1.0f / peak : 1.0f;
}

void AlgorithmicTailNetwork::step(float inL, float inR, float modulationMix, float* tailL, float* tailR)
{
    // snapTap leaves the countdown at 1, so the next step passes the tap on at once.
    if (--tapCountdown <= 0) {
        tapCountdown = kTapPeriod;
        tapPosition += (tapTarget - tapPosition) * tapSmoothing;
        for (TappedAllpassCascade& u : units)
            u.setTapPosition(tapPosition);
    }
    float c[kUnits], t[kUnits];
    units[0].process(feedback[0] + inL, &c[0], &t[0]);
    units[1].process(inL + feedback[1], &c[1], &t[1]);
    units[2].process(feedback[2] + inR, &c[2], &t[2]);
    units[3].process(inR + feedback[3], &c[3], &t[3]);
    // The sums and differences below double the energy of each pair; 0.7071 halves it again,
    // leaving the level to the normalisation and decay gain.
    const float g = loopNormalisation * kMatrixScale * decayGain;
    float f0 = g * (c[0] - c[1]);
    float f1 = g * (c[2] - c[3]);
    float f2 = -g * (c[2] + c[3]);
    float f3 = g * (c[0] + c[1]);
    if (vibratoA != nullptr && vibratoB != nullptr) {
        // The vibratos run even while the mix is 0, so that switching on fades in live lines.
        float m[kUnits] = { f0, f1, f2, f3 };
        vibratoA->processStereoSample(m[0], m[1]);
        vibratoB->processStereoSample(m[2], m[3]);
        f0 += modulationMix * (m[0] - f0);
        f1 += modulationMix * (m[1] - f1);
        f2 += modulationMix * (m[2] - f2);
        f3 += modulationMix * (m[3] - f3);
    }
    lateDamping0.processFirstOrderStereo(feedback[0], feedback[1], f0, f1);
    lateDamping1.processFirstOrderStereo(feedback[2], feedback[3], f2, f3);
    *tailL = tapLevels[0] * t[0] + tapLevels[1] * t[1];
    *tailR = tapLevels[2] * t[2] + tapLevels[3] * t[3];
}

} // namespace Ysk::Z5M
