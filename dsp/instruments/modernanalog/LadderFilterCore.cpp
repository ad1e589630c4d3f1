/*
 * Prepares the values that tick() needs to run four one-pole stages with feedback solved inside
 * the same sample. setMode() loads a mode's constants and raises dirty. setCoefficients() has to
 * follow, because k and outputGain depend on that row, and it lowers dirty again. preCharge()
 * overwrites the stage memories, so it must come after setMode(), which zeroes them.
 */
#include "dsp/instruments/modernanalog/LadderFilterCore.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

struct LadderModeRow {
    float inputGain;
    float tap[LadderFilterCore::kTaps];
    float modeGain;
    float resonanceCompensation;
    float clipLevel;
    float maxResonance;
    bool softClip;
};

// "Ladder LP24 ", "Ladder LP18", "Ladder LP12", "Ladder LP6", "Ladder HP24", "Ladder HP12",
// "Ladder BP24", "Ladder BP12".
constexpr LadderModeRow kLadderModes[LadderFilterCore::kModeCount] = {
    { 0.7f, { 0, 0, 0, 0, 1 }, 1.6f, 0.7f, 1.5f, 4.1f, true },
    { 0.7f, { 0, 0, 0, 1, 0 }, 1.3142857f, 0.65f, 1.5f, 4.1f, true },
    { 0.7f, { 0, 0, 1, 0, 0 }, 1.0857143f, 0.6f, 1.5f, 4.0f, true },
    { 0.7f, { 0, 1, 0, 0, 0 }, 0.9142857f, 0.5f, 1.5f, 3.7f, false },
    { 0.3f, { 1, -4, 6, -4, 1 }, 2.1333334f, 0.0f, 3.0f, 3.5f, false },
    { 0.3f, { 1, -2, 1, 0, 0 }, 2.1333334f, 0.0f, 3.0f, 3.5f, false },
    { 0.5f, { 0, 0, 4, -8, 4 }, 1.2f, 0.0f, 3.0f, 3.5f, false },
    { 0.5f, { 0, 2, -2, 0, 0 }, 1.2f, 0.0f, 3.0f, 3.5f, false },
};

// The tangent below has its pole at 0.5, so this limit keeps t finite.
constexpr float kLadderMaxCutoff = 0.49f;

} // namespace

void LadderFilterCore::setMode(std::uint32_t newMode)
{
    mode = newMode;
    std::fill(stage, stage + kStages, 0.0f);
    dirty = 1;
    if (newMode >= kModeCount)
        return;
    const LadderModeRow& row = kLadderModes[newMode];
    inputGain = row.inputGain;
    std::copy(row.tap, row.tap + kTaps, tap);
    modeGain = row.modeGain;
    resonanceCompensation = row.resonanceCompensation;
    clipLevel = row.clipLevel;
    maxResonance = row.maxResonance;
    softClip = row.softClip ? 1 : 0;
}

void LadderFilterCore::setCoefficients(float fc, float resonance)
{
    const float f = std::min(fc, kLadderMaxCutoff);
    const float t = std::tan(DspMath::kPi * f);
    // For fc = 0.25, t is 1, g and beta are 0.5, and feedbackWeight becomes 0.0625, 0.125, 0.25,
    // 0.5.
    g = t / (t + 1.0f);
    const float beta = 1.0f / (t + 1.0f);
    feedbackWeight[3] = beta;
    feedbackWeight[2] = g * beta;
    feedbackWeight[1] = g * g * beta;
    feedbackWeight[0] = g * g * g * beta;
    k = maxResonance * resonance;
    // The four stages pass g⁴ of the new input straight to the output, so this factor solves the
    // loop without a delay: k = 4.1 and g = 0.5 give about 0.796.
    solveGain = 1.0f / (k * g * g * g * g + 1.0f);
    outputGain = k * resonanceCompensation + 1.0f;
    cutoff = f;
    dirty = 0;
}

void LadderFilterCore::preCharge(float p)
{
    for (int i = 0; i < kStages; ++i)
        stage[i] = p * kPreCharge[i];
}

} // namespace Ysk::Z5M
