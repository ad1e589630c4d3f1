/*
 * Runs one side's samples through either a feedback comb or a swept allpass chain. prepare sets
 * the rate-dependent coefficients at a voice start, setComb or setPhaser then sets the loop, and
 * processComb or processPhaser runs per sample. Both sample paths send their loop signal through
 * follow, so they share feedback, dc and gain.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2CombPhaser.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {
} // namespace

void ModernAnalogV2CombPhaser::prepare(float rate, bool keepLine)
{
    riseCoefficient = Z5Effect::onePoleCoefficient(kFollowerRiseHz / rate);
    fallCoefficient = Z5Effect::onePoleCoefficient(kFollowerFallHz / rate);
    dcCoefficient = Z5Effect::onePoleCoefficient(kDcHz / rate);
    gain = 1.0f;
    // The early return keeps dc and last along with the line and stages; only the coefficients and
    // gain are renewed.
    if (keepLine)
        return;
    for (float& v : line)
        v = 0.0f;
    for (int i = 0; i < kStages; ++i)
        stageOut[i] = stageIn[i] = 0.0f;
    writeIndex = 0;
    last = 0.0f;
    dc = 0.0f;
}

void ModernAnalogV2CombPhaser::setComb(float fc, float reso, float rate)
{
    // A cutoff at or below zero takes the longest delay instead of dividing by zero. An fc of 0.01
    // gives 100 samples.
    const float d = fc > 0.0f ? 1.0f / fc : static_cast<float>(kMaxDelay);
    // The floor of one sample matters because processComb reads before it writes: a shorter delay
    // would blend in the slot at writeIndex, which still holds the oldest sample.
    delay = d < static_cast<float>(kMaxDelay) ? (d > 1.0f ? d : 1.0f) : static_cast<float>(kMaxDelay);
    feedback = reso * kFeedbackScale;
    dcCoefficient = Z5Effect::onePoleCoefficient(kDcHz / rate);
}

void ModernAnalogV2CombPhaser::setPhaser(float n, float reso, float rate)
{
    n = n > 0.0f ? (n < 1.0f ? n : 1.0f) : 0.0f;
    // One minus e to the minus-free exponent: the exponential is the radian frequency per sample,
    // about 100 Hz at n = 0 and 10 kHz at n = 1. At a rate of 48000 the coefficient runs from
    // about 0.987 down to -0.309.
    allpass = 1.0f - std::exp(std::log(DspMath::kTwoPi / rate) + kSweepBase + kSweepSpan * n);
    feedback = reso * kFeedbackScale;
    dcCoefficient = Z5Effect::onePoleCoefficient(kDcHz / rate);
}

float ModernAnalogV2CombPhaser::follow(float e)
{
    e -= dc;
    dc += dcCoefficient * e;
    const float m = std::fabs(e);
    if (m <= 1.0f) {
        onePoleStep(gain, riseCoefficient, 1.0f);
    } else {
        // Above 1 the gain heads for the reciprocal, so a level of 2 aims at 0.5. It drops with
        // the faster fall coefficient and recovers with the slower rise coefficient.
        const float target = 1.0f / m;
        gain += (target - gain) * (target < gain ? fallCoefficient : riseCoefficient);
    }
    return e * gain;
}

float ModernAnalogV2CombPhaser::processComb(float x)
{
    // Adding the line length keeps the position from going negative: writeIndex 0 with delay 100
    // reads at 3900.
    float read = static_cast<float>(writeIndex) - delay + static_cast<float>(kLineLength);
    if (read >= static_cast<float>(kLineLength))
        read -= static_cast<float>(kLineLength);
    const int i0 = static_cast<int>(read);
    const int i1 = i0 + 1 < kLineLength ? i0 + 1 : 0;
    const float t = read - static_cast<float>(i0);
    const float delayed = line[i0] + (line[i1] - line[i0]) * t;
    const float f = follow(delayed * feedback);
    line[writeIndex] = x + f;
    writeIndex = writeIndex + 1 < kLineLength ? writeIndex + 1 : 0;
    return x + f;
}

float ModernAnalogV2CombPhaser::processPhaser(float x)
{
    float a = x;
    for (int i = 0; i < kStages; ++i) {
        // The feedback is the previous sample's last, so the loop never needs the output it is
        // still computing.
        if (i == kStages / 2)
            a += feedback * last;
        const float y = allpass * (stageOut[i] - a) + stageIn[i];
        stageIn[i] = a;
        stageOut[i] = y;
        a = y;
    }
    last = follow(a);
    return a;
}

} // namespace Ysk::Z5M
