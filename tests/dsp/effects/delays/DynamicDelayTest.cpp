/*
 * Checks a delay whose wet signal and feedback can be steered by the input's envelope, alongside
 * the plain Delay it builds on. Parameter values go in through the rig; the tests then read
 * display texts, computed delay targets and feedback gains, or render audio and look for echoes.
 * The type behind the time parameter depends on the sync setting, so it is looked up again after
 * each change of sync. Targets count two per frame, while echo positions in rendered audio count
 * frames.
 */
#include "dsp/effects/delays/DynamicDelay.h"

#include "dsp/base/FourCharCode.h"
#include "tests/dsp/effects/delays/DelayTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using DynamicDelayRig = DelayKitRig<DynamicDelay>;

namespace DynamicDelayTestHelpers {
// Inverse of ms = 1 + 3999 * v * v, so 1 to 4000 ms map to 0 to 1; 250 ms gives about 0.2495.
// Below 1 ms the root is of a negative number and the result is NaN.
float timeValue(float ms) { return std::sqrt((ms - 1.0f) / 3999.0f); }

// Where each output first hears a unit impulse on both inputs, fully wet, without steering.
std::pair<std::size_t, std::size_t> firstEchoes(DynamicDelayRig& rig, std::size_t length)
{
    // Half a second of silence at 44100 Hz runs first, so the impulse does not meet a freshly
    // prepared module. The new vectors below restart the count at the impulse.
    std::vector<float> warmL(22050, 0.0f), warmR(22050, 0.0f);
    rig.render(warmL, warmR);
    std::vector<float> left(length, 0.0f), right(length, 0.0f);
    left[0] = right[0] = 1.0f;
    rig.render(left, right);
    // Searching from index 1 leaves out the impulse's own frame; a side with no echo reports
    // `length`.
    return { firstAbove(left, 0.05f, 1), firstAbove(right, 0.05f, 1) };
}
} // namespace DynamicDelayTestHelpers

} // namespace

TEST(DynamicDelay, TimesShowInMillisecondsOrSecondsAndTheListInBeats)
{
    using DynamicDelayTestHelpers::timeValue;
    DynamicDelayRig rig;
    const vqParameterType& synced = *rig.module->getParameterInfo(Delay::kTime)->type;
    EXPECT_EQ(delayKitText(synced, 0.3532f), "4");
    rig.module->setParameter(Delay::kSync, 0.0f);
    const vqParameterType& free = *rig.module->getParameterInfo(Delay::kTime)->type;
    // The display changes over at exactly 1000 ms: 999 is still shown in whole milliseconds, 1000
    // as seconds with two decimals.
    EXPECT_EQ(delayKitText(free, timeValue(999.0f)), "999");
    EXPECT_EQ(delayKitUnit(free, timeValue(999.0f)), "ms");
    EXPECT_EQ(delayKitText(free, timeValue(1000.0f)), "1.00");
    EXPECT_EQ(delayKitUnit(free, timeValue(1000.0f)), "s");
    EXPECT_STREQ(rig.module->getParameterInfo(DynamicDelay::kEnvFbk)->name, "Env > Fbk");
    EXPECT_STREQ(rig.module->getParameterInfo(DynamicDelay::kDynamicMix)->id, "Mix");
}

TEST(DynamicDelay, RatioDeadZoneStereoFeedbackAndTheTempo)
{
    DynamicDelayRig rig(44100.0f, 120.0);
    DynamicDelay& delay = *rig.module;
    delay.setParameter(Delay::kTime, 6.0f / 16.0f); // "4": one beat
    // Ratios this close to the centre count as the centre, so both sides keep the full beat of
    // 22050 frames. The right target is one less than the left, yet both echoes are expected on
    // the same frame in the impulse test below.
    for (const float ratio : { 0.495f, 0.5f, 0.504f }) {
        delay.setParameter(Delay::kRatio, ratio);
        EXPECT_EQ(delay.getTargetDelayLeft(), 2 * 22050) << ratio;
        EXPECT_EQ(delay.getTargetDelayRight(), 2 * 22050 - 1) << ratio;
    }
    delay.setParameter(Delay::kMode, 0.5f); // Stereo
    delay.setParameter(Delay::kRatio, 1.0f);
    EXPECT_EQ(delay.getTargetDelayLeft(), 2 * 22050);
    // Full ratio halves the right time: 11025 frames against 22050 on the left.
    EXPECT_EQ(delay.getTargetDelayRight(), 2 * 11025 - 1);
    delay.setParameter(Delay::kFeedback, 0.8f);
    // Feedback 0.8 becomes a gain of 0.76 on the left. The right line is half as long and goes
    // round twice in the same time, so it takes the square root, about 0.872, and both sides die
    // away equally fast.
    EXPECT_FLOAT_EQ(delay.getFeedbackLeft(), 0.76f);
    EXPECT_NEAR(delay.getFeedbackRight(), std::sqrt(0.76f), 1e-5f);
    // At these small feedback values the square root is not applied, although the times still
    // differ.
    for (const float feedback : { 0.05f, 0.02f }) {
        delay.setParameter(Delay::kFeedback, feedback);
        EXPECT_FLOAT_EQ(delay.getFeedbackLeft(), delay.getFeedbackRight()) << feedback;
    }

    delay.setParameter(Delay::kTime, 1.0f); // "8/4"
    rig.info.setTempo(60.0);                // 8 s, halved to the 4 s line
    // Writing the tempo to the record is followed by this call, which tells the delay that the
    // tempo has changed. 8 s is 352800 frames and halves to 176400.
    delay.tempoChanged(TransportChange::kTempo, 0.0);
    EXPECT_EQ(delay.getTargetDelayLeft(), 2 * 176400);
}

TEST(DynamicDelay, ImpulsesEchoAtTheComputedFrames)
{
    struct EchoCase {
        float sync, time, ratio;
        // Expected echo positions in frames after the impulse.
        std::size_t left, right;
    };
    const EchoCase cases[] = { { 0.0f, DynamicDelayTestHelpers::timeValue(250.0f), 0.5f, 11025, 11025 },
                               { 0.0f, DynamicDelayTestHelpers::timeValue(250.0f), 0.504f, 11025, 11025 },
                               { 1.0f, 3.0f / 16.0f, 0.5f, 11025, 11025 }, // "8" at 120 BPM
                               { 1.0f, 6.0f / 16.0f, 1.0f, 22050, 11025 } };
    // Each case has its own rig, so no echo from an earlier case can be found. Feedback 0 leaves a
    // single echo, and 30000 frames are enough for the latest one at 22050.
    for (const EchoCase& c : cases) {
        DynamicDelayRig rig(44100.0f, 120.0);
        rig.setAtOnce({ { Delay::kMode, 0.5f }, { Delay::kSync, c.sync }, { Delay::kTime, c.time },
                        { Delay::kRatio, c.ratio }, { Delay::kFeedback, 0.0f }, { DynamicDelay::kEnvMix, 0.5f },
                        { DynamicDelay::kDynamicMix, 1.0f } });
        const auto echoes = DynamicDelayTestHelpers::firstEchoes(rig, 30000);
        EXPECT_EQ(echoes.first, c.left) << c.sync << ' ' << c.ratio;
        EXPECT_EQ(echoes.second, c.right) << c.sync << ' ' << c.ratio;
    }
}

TEST(DynamicDelay, ALoudInputMutesTheWetSignalAtEnvMixMinus100)
{
    // The centre value 0.5 is the counterpart without steering: its loud tail shows that the
    // silence at 0 comes from the envelope and not from a missing echo.
    for (const float envMix : { 0.0f, 0.5f }) {
        DynamicDelayRig rig;
        rig.setAtOnce({ { Delay::kSync, 0.0f }, { Delay::kTime, DynamicDelayTestHelpers::timeValue(50.0f) },
                        { Delay::kFeedback, 0.0f }, { DynamicDelay::kEnvMix, envMix },
                        { DynamicDelay::kDynamicMix, 1.0f } });
        // A steady 0.2 square wave: its envelope settles above 0.1 and its echo equals it.
        std::vector<float> left(44100), right(44100);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = (i / 50) % 2 == 0 ? 0.2f : -0.2f;
        rig.render(left, right);
        // Only the last half second is measured, once the envelope has settled and the 50 ms echo
        // has long been sounding.
        const float tail = peakAbs(left, 22050);
        if (envMix == 0.0f) {
            EXPECT_GE(rig.module->getSteering().smoothed, 0.1f);
            EXPECT_LT(tail, 1e-6f);
        } else {
            EXPECT_GT(tail, 0.1f);
        }
    }
}

TEST(DynamicDelay, PtccTurnsSyncOffAndOtherIdsAreRefused)
{
    DynamicDelayRig rig;
    EXPECT_FALSE(rig.module->setData(fourCharCode("Z5zz"), nullptr, 0));
    EXPECT_FALSE(rig.module->setData(11, nullptr, 0));
    // The refused ids must leave sync as it was.
    EXPECT_FLOAT_EQ(rig.module->getParameter(Delay::kSync), 1.0f);
    // The id alone does the work, with null data and size 0. FilterTapDelay treats these ids the
    // other way round: it accepts "Z5zz" and refuses "PTCC".
    EXPECT_TRUE(rig.module->setData(fourCharCode("PTCC"), nullptr, 0));
    EXPECT_FLOAT_EQ(rig.module->getParameter(Delay::kSync), 0.0f);
    EXPECT_EQ(rig.module->getParameterInfo(Delay::kTime)->type, Delay::typeTime());
}

TEST(DynamicDelay, TheBaseDelayKeepsItsOwnTable)
{
    DelayKitRig<Delay> plain;
    DynamicDelayRig dynamic;
    EXPECT_EQ(plain.module->getNumParameters(1), Delay::kNumParameters);
    EXPECT_EQ(dynamic.module->getNumParameters(1), DynamicDelay::kNumDynamicParameters);
    dynamic.module->setParameter(DynamicDelay::kEnvFbk, 1.0f); // not the base's Mix
    // Wet stays at 0.75 although 1 was written; had the index been handled as the base's Mix, wet
    // would have moved.
    EXPECT_FLOAT_EQ(dynamic.module->getWet(), 0.75f);
    dynamic.module->setParameter(DynamicDelay::kDynamicMix, 1.0f);
    EXPECT_FLOAT_EQ(dynamic.module->getWet(), 1.0f);
    EXPECT_FLOAT_EQ(dynamic.module->getDry(), 0.0f);
}
