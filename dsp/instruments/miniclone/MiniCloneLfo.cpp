/*
 * Computes the LFO's rate, random draws and waveform values, and builds the pitch-modulation
 * table. The header's tick() advances the phase, calls drawRandom() at a wrap for the two random
 * shapes, then passes both random values to shapeValue(), which itself keeps no state.
 */
#include "dsp/instruments/miniclone/MiniClone.h"

#include "dsp/base/math/RandomGenerators.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {

// (a, b) of the stepped shapes, the same for Steps1..6 and Steps7..12.
struct MiniCloneStepLevels {
    float a;
    float b;
};
constexpr MiniCloneStepLevels kMiniCloneSteps[6] = {
    { 0.0f, 1.0f },
    { 1.0f / 3.0f, 5.0f / 6.0f },
    { 5.0f / 12.0f, 17.0f / 24.0f },
    { 5.0f / 12.0f, 13.0f / 24.0f },
    { 1.0f / 3.0f, 5.0f / 8.0f },
    { 3.0f / 8.0f, 2.0f / 3.0f },
};
constexpr int kMiniCloneFirstSteps = 7;
constexpr int kMiniCloneSecondSteps = 13;
constexpr int kMiniCloneShapeCount = 19;

struct MiniClonePitchTableBuilder {
    float entries[MiniClone::PitchModTable::kSize];
    MiniClonePitchTableBuilder()
    {
        for (int i = 0; i < MiniClone::PitchModTable::kSize; ++i) {
            // Inverse of the index mapping in lookup(): entry 0 is M = −1, entry 488 is M = 0 with
            // ratio exactly 1, entry 976 is M = 1.
            const double m = 2.0 * i / (2.0 * MiniClone::PitchModTable::kCentre) - 1.0;
            entries[i] = static_cast<float>(std::exp2(m * MiniClone::PitchModTable::kSemitoneSpan / 12.0));
        }
    }
};

} // namespace

void MiniClone::Lfo::setCyclesPerSample(float cycles)
{
    // The cap keeps the increment at most 1, half the span, so tick() needs only one subtraction
    // per wrap.
    const float c = cycles > 0.0f ? (cycles < kMaxCyclesPerSample ? cycles : kMaxCyclesPerSample) : 0.0f;
    increment = kSpan * c;
}

void MiniClone::Lfo::drawRandom()
{
    // Saved before the overwrite, so shape 6 starts its next glide where the last one ended.
    randomPrevious = randomCurrent;
    randomCurrent = randomUnipolar();
}

float MiniClone::Lfo::shapeValue(int shape, float p, float current, float previous)
{
    switch (shape) {
    case 0: return (p + 1.0f) * 0.5f;
    case 1: return 1.0f - (p + 1.0f) * 0.5f;
    case 2: return std::fabs(p);
    // Parabolic sine: 0 at p = −0.5, 1 at p = 0.5, and 0.5 at both ends, so the wrap is seamless.
    case 3: return 0.5f + 2.0f * p * (1.0f - std::fabs(p));
    case 4: return p < 0.0f ? 0.0f : 1.0f;
    case kRnd1: return current;
    case kRnd2: return current + (previous - current) * (1.0f - p) * 0.5f;
    default: break;
    }
    if (shape >= kMiniCloneFirstSteps && shape < kMiniCloneSecondSteps) {
        const MiniCloneStepLevels& s = kMiniCloneSteps[shape - kMiniCloneFirstSteps];
        // Four quarters: a, 0.5, b, 0.5.
        return p < -0.5f ? s.a : (p < 0.0f ? 0.5f : (p < 0.5f ? s.b : 0.5f));
    }
    if (shape >= kMiniCloneSecondSteps && shape < kMiniCloneShapeCount) {
        const MiniCloneStepLevels& s = kMiniCloneSteps[shape - kMiniCloneSecondSteps];
        return p < -1.0f / 3.0f ? s.a : (p < 1.0f / 3.0f ? 0.5f : s.b);
    }
    return 0.5f;
}

const float* MiniClone::PitchModTable::entries()
{
    // Built on the first call, which computes all 1024 entries.
    static const MiniClonePitchTableBuilder table;
    return table.entries;
}

} // namespace Ysk::Z5M
