/*
 * Shapes one spectrum frame at a time by giving each bin a gain from its band, level, drop-out and
 * harmonic tests. processSpectrum measures the powers, redraws the drop-outs when due and then
 * scales the bins with their mirrors. The smoothed gains and redraw state carry over between
 * frames until reset.
 */
#include "dsp/effects/filters/SpectralOverlapFFT.h"

#include "dsp/base/math/RandomGenerators.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {
// Has to equal the scale Spectral uses for the band edges, since both are compared with j = 2 * k.
constexpr float kSpectralFloatIndexScale = 4096.0f; // float indices across the sample rate
constexpr int kSpectralFirstHarmonic = 2;
} // namespace

void SpectralOverlapFFT::reset(float sampleRate)
{
    for (auto& pair : pairs)
        pair = { 1.0f, 1.0f };
    drops.fill(0);
    redrawPhase = 0.0f;
    invSampleRate = sampleRate > 0.0f ? 1.0f / sampleRate : 0.0f;
    divisionKnown = false;
    firstFrame = true;
}

// Distance from j to the nearest multiple of f, counted from the second: f = 10 and j = 27 compare
// 20 with 30 and give 3. The negated tests also catch NaN.
float SpectralOverlapFFT::harmonicDistance(float f, float j)
{
    if (!(j > f) || !(f > 0.0f))
        return kNoHarmonicDistance;
    const float ratio = j / f;
    const float below = std::max(static_cast<float>(kSpectralFirstHarmonic), std::floor(ratio));
    const float above = std::max(static_cast<float>(kSpectralFirstHarmonic), std::ceil(ratio));
    return std::min(std::fabs(below * f - j), std::fabs(above * f - j));
}

void SpectralOverlapFFT::redraw()
{
    for (std::uint8_t& drop : drops)
        drop = randomUnipolar() < dissolve ? 1 : 0;
    ++redrawCount;
}

void SpectralOverlapFFT::processSpectrum(float* frame, int size)
{
    if (size != kFrameSize)
        return;
    // The first frame after a reset jumps straight to its target gains instead of gliding.
    const float rise = firstFrame ? 1.0f : attack;
    const float fall = firstFrame ? 1.0f : release;
    firstFrame = false;

    for (int k = 0; k < kBins; ++k) {
        const float re = frame[2 * k];
        const float im = frame[2 * k + 1];
        pairs[static_cast<std::size_t>(k)][0] = re * re + im * im;
    }

    if (sync) {
        // One redraw per division, in the first frame after the division began.
        if (!divisionKnown) {
            // The first synced frame just notes the division, so switching sync on causes no
            // redraw.
            divisionSeen = redrawDivision;
            divisionKnown = true;
        } else if (redrawDivision != divisionSeen) {
            divisionSeen = redrawDivision;
            redraw();
        }
    } else {
        divisionKnown = false;
        redrawPhase += redrawIncrement;
        if (redrawPhase > 1.0f) {
            // Keeping the remainder holds the average rate: steps of 0.4 redraw at 1.2 and go on
            // from 0.2.
            redrawPhase -= 1.0f;
            redraw();
        }
    }

    const float harmonicBin = fundamental * kSpectralFloatIndexScale * invSampleRate;
    // Crossed edges turn the band into a notch: low 800 and high 200 keep indices up to 200 and
    // from 800.
    const bool inverted = lowEdge > highEdge;
    for (int k = 0; k < kBins; ++k) {
        const int j = 2 * k;
        auto& pair = pairs[static_cast<std::size_t>(k)];
        const bool inside = inverted ? (j <= highEdge || j >= lowEdge) : (j >= lowEdge && j <= highEdge);
        float gain = 0.0f;
        if (inside) {
            const float power = pair[0];
            float target = 1.0f;
            if (power < powerFloor)
                target = kClosedGain;
            else if (power > powerCeiling)
                target = powerCeiling / power;
            if (drops[static_cast<std::size_t>(k)] != 0)
                target = kClosedGain;
            float& g = pair[1];
            g += (target - g) * (g < target ? rise : fall);
            gain = g;
        }
        if (harmonize && gain != 0.0f) {
            const float jf = static_cast<float>(j);
            // Multiplying by the index tightens the test with frequency: a tolerance of 7290
            // allows 72.9 at index 100 but 7.29 at 1000.
            if (harmonizeTolerance < harmonicDistance(harmonicBin, jf) * jf)
                gain = 0.0f;
        }
        frame[2 * k] *= gain;
        frame[2 * k + 1] *= gain;
        // Equal gain on the mirror bin keeps the pair's symmetry; bin 0 has no mirror inside the
        // frame.
        if (k > 0) {
            frame[2 * (kFrameSize - k)] *= gain;
            frame[2 * (kFrameSize - k) + 1] *= gain;
        }
    }
}

} // namespace Ysk::Z5M
