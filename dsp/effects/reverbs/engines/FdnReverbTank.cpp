/*
 * Runs four allpass-chain lines in a feedback loop for stereo reverberation. Each sample mixes the
 * line outputs kept from the previous sample, passes them through feedback(), adds the input and
 * drives the lines; the results wait in lineOutputs for the next sample. Both public process
 * methods share run(), whose template flag only changes which lines reach which output while a
 * fade is on.
 */
#include "dsp/effects/reverbs/engines/FdnReverbTank.h"

namespace Ysk::Z5M {

namespace FdnReverbTankHelpers {

constexpr int kLineBases[4] = { 3407, 3607, 4603, 5179 };
// The sixth tap base of each row equals that line's own base length, 3407 for the first, so the
// two tables have to change together.
constexpr int kTapBases[4][AllpassDiffuserChain::kStages] = {
    { 487, 719, 1069, 1567, 2309, 3407 },
    { 509, 761, 1123, 1657, 2447, 3607 },
    { 659, 971, 1433, 2113, 3119, 4603 },
    { 739, 1093, 1613, 2381, 3511, 5179 },
};
constexpr float kConstructionRate = 44100.0f;

} // namespace FdnReverbTankHelpers

FdnReverbTank::FdnReverbTank() : AllpassTankBase<4>(FdnReverbTankHelpers::kLineBases, &FdnReverbTankHelpers::kTapBases)
{
    setSampleRate(FdnReverbTankHelpers::kConstructionRate);
}

void FdnReverbTank::setSampleRate(float rate)
{
    resize(rate);
}

void FdnReverbTank::process(float* left, float* right, std::int64_t n, bool endsPeriod)
{
    run<false>(left, right, n, endsPeriod);
}

void FdnReverbTank::processCrossOutput(float* left, float* right, std::int64_t n, bool endsPeriod)
{
    run<true>(left, right, n, endsPeriod);
}

template <bool CrossWhileFading>
void FdnReverbTank::run(float* left, float* right, std::int64_t n, bool endsPeriod)
{
    // Read once, so the whole block keeps one path and one output pairing.
    const bool scaled = fading;
    const bool cross = CrossWhileFading && scaled;
    for (std::int64_t i = 0; i < n; ++i) {
        const float o1 = lineOutputs[0], o2 = lineOutputs[1], o3 = lineOutputs[2], o4 = lineOutputs[3];
        // The four mixes are mutually orthogonal, but each has squared length 2: o1 = 1 alone
        // gives 1, 0, 0, 1, twice the energy before feedback() acts.
        const float f1 = feedback(0, o1 - o2);
        const float f2 = feedback(1, o3 - o4);
        const float f3 = feedback(2, -o3 - o4);
        const float f4 = feedback(3, o1 + o2);
        const float inL = left[i];
        const float inR = right[i];
        float y1, y2, y3, y4;
        if (scaled) {
            // Drawn once per sample, so the four lines are scaled by the same gain.
            const float g = nextFadeGain();
            y1 = lines[0].processScaled(f1 + inL, g);
            y2 = lines[1].processScaled(f2 + inR, g);
            y3 = lines[2].processScaled(f3 + inL, g);
            y4 = lines[3].processScaled(f4 + inR, g);
        } else {
            y1 = lines[0].process(f1 + inL);
            y2 = lines[1].process(f2 + inR);
            y3 = lines[2].process(f3 + inL);
            y4 = lines[3].process(f4 + inR);
        }
        // Fetched after the lines have run, whereas o1..o4 were taken before it.
        const float t1 = lines[0].getStage3Output(), t2 = lines[1].getStage3Output();
        const float t3 = lines[2].getStage3Output(), t4 = lines[3].getStage3Output();
        if (cross) {
            left[i] = lineMix * (o1 + o4) + tapMix * (t1 + t4);
            right[i] = lineMix * (o2 + o3) + tapMix * (t2 + t3);
        } else {
            left[i] = lineMix * (o1 + o3) + tapMix * (t1 + t3);
            right[i] = lineMix * (o2 + o4) + tapMix * (t2 + t4);
        }
        lineOutputs[0] = y1;
        lineOutputs[1] = y2;
        lineOutputs[2] = y3;
        lineOutputs[3] = y4;
    }
    if (endsPeriod)
        finishBlock();
}

} // namespace Ysk::Z5M
