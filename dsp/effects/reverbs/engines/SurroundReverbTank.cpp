/*
 * Runs five allpass-chain lines in place, one per channel, with a feedback mix built from the
 * first four. Each channel feeds its own line and hears only that line's output and stage-3 tap;
 * the mix is what spreads sound between channels.
 */
#include "dsp/effects/reverbs/engines/SurroundReverbTank.h"

namespace Ysk::Z5M {

namespace SurroundReverbTankHelpers {

constexpr int kLineBases[5] = { 3407, 3607, 4603, 5179, 5227 };
constexpr int kTapBases[5][AllpassDiffuserChain::kStages] = {
    { 479, 719, 1061, 1567, 2309, 3407 },
    { 503, 761, 1123, 1657, 2447, 3607 },
    { 659, 971, 1433, 2113, 3119, 4603 },
    { 739, 1093, 1613, 2381, 3511, 5179 },
    { 751, 1103, 1627, 2399, 3541, 5227 },
};
constexpr float kConstructionRate = 44100.0f;

} // namespace SurroundReverbTankHelpers

SurroundReverbTank::SurroundReverbTank()
    : AllpassTankBase<5>(SurroundReverbTankHelpers::kLineBases, &SurroundReverbTankHelpers::kTapBases)
{
    setSampleRate(SurroundReverbTankHelpers::kConstructionRate);
}

void SurroundReverbTank::setSampleRate(float rate)
{
    resize(rate);
}

void SurroundReverbTank::process(float* c1, float* c2, float* c3, float* c4, float* c5, std::int64_t n)
{
    float* channels[5] = { c1, c2, c3, c4, c5 };
    const bool scaled = fading;
    for (std::int64_t i = 0; i < n; ++i) {
        const float o1 = lineOutputs[0], o2 = lineOutputs[1], o3 = lineOutputs[2], o4 = lineOutputs[3];
        const float mixed[5] = { o1 - o2, o3 - o4, -o3 - o4, o1 + o2, -o1 - o2 };
        const float g = scaled ? nextFadeGain() : 1.0f;
        float y[5];
        for (int k = 0; k < 5; ++k) {
            const float x = feedback(k, mixed[k]) + channels[k][i];
            y[k] = scaled ? lines[k].processScaled(x, g) : lines[k].process(x);
        }
        for (int k = 0; k < 5; ++k) {
            // Uses the output kept from the previous sample, so it must come before the overwrite
            // below.
            channels[k][i] = lineMix * lineOutputs[k] + tapMix * lines[k].getStage3Output();
            lineOutputs[k] = y[k];
        }
    }
    // Runs after every call, so the length of n sets how often it happens.
    finishBlock();
}

} // namespace Ysk::Z5M
