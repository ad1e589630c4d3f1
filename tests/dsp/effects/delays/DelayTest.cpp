#include "dsp/effects/delays/Delay.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/support/DspTestModules.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

float delayTimeValue(float ms) { return std::sqrt((ms - 1.0f) / 3999.0f); }

} // namespace

TEST(Delay, TheRingAndSyncedOffsetsFollowRateTempoAndRatio)
{
    DelayKitRig<Delay> rig(44100.0f, 120.0);
    Delay& delay = *rig.module;
    EXPECT_EQ(delay.getCapacity(), 352800);
    delay.setParameter(Delay::kTime, 6.0f / 16.0f); // "4"
    EXPECT_EQ(delay.getTargetDelayLeft(), 44100);
    EXPECT_EQ(delay.getTargetDelayRight(), 44099);

    DelayKitRig<Delay> slow(44100.0f, 30.0);
    slow.module->setParameter(Delay::kTime, 1.0f); // "8/4": 705600 frames, halved twice
    EXPECT_EQ(slow.module->getTargetDelayLeft(), 2 * 176400);

    struct RatioCase {
        float ratio;
        int left;  // frames
        int right;
        const char* text;
    };
    const RatioCase cases[] = { { 0.0f, 11025, 22050, "50:100" }, { 1.0f, 22050, 11025, "100:50" },
                                { 0.5f, 22050, 22050, "100:100" } };
    for (const RatioCase& c : cases) {
        delay.setParameter(Delay::kRatio, c.ratio);
        EXPECT_EQ(delay.getTargetDelayLeft(), 2 * c.left) << c.ratio;
        EXPECT_EQ(delay.getTargetDelayRight(), 2 * c.right - 1) << c.ratio;
        EXPECT_EQ(delayKitText(*Z5Effect::typeDelayRatio(), c.ratio), c.text);
    }
}

TEST(Delay, FeedbackMixAndWidthGiveTheirGains)
{
    DelayKitRig<Delay> rig;
    Delay& delay = *rig.module;
    delay.setParameter(Delay::kMode, 0.5f); // Stereo
    delay.setParameter(Delay::kRatio, 1.0f);
    delay.setParameter(Delay::kFeedback, 1.0f);
    EXPECT_FLOAT_EQ(delay.getFeedbackLeft(), 0.95f);
    EXPECT_NEAR(delay.getFeedbackRight(), 0.974679f, 1e-5f);
    delay.setParameter(Delay::kMix, 0.5f);
    EXPECT_FLOAT_EQ(delay.getWet(), 0.75f);
    EXPECT_FLOAT_EQ(delay.getDry(), 0.75f);
    delay.setParameter(Delay::kMix, 1.0f);
    EXPECT_FLOAT_EQ(delay.getWet(), 1.0f);
    EXPECT_FLOAT_EQ(delay.getDry(), 0.0f);
    delay.setParameter(Delay::kWidth, 0.0f);
    EXPECT_FLOAT_EQ(delay.getWidthGain(), 0.5f);

    rig.setAtOnce({});
    std::vector<float> left(44100), right(44100);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = std::sin(0.01f * static_cast<float>(i));
        right[i] = 0.3f * std::cos(0.037f * static_cast<float>(i));
    }
    rig.render(left, right);
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR(left[i], right[i], 1e-6f) << "width 0: both outputs carry the same delayed signal, " << i;
    EXPECT_GT(peakAbs(left), 0.1f);
}

TEST(Delay, TheTimeTextSwitchesToSecondsFromASecond)
{
    const vqParameterType& type = *Delay::typeTime();
    EXPECT_EQ(delayKitText(type, delayTimeValue(999.0f)), "999");
    EXPECT_EQ(delayKitUnit(type, delayTimeValue(999.0f)), "ms");
    EXPECT_EQ(delayKitText(type, delayTimeValue(1500.0f)), "1.50");
    EXPECT_EQ(delayKitUnit(type, delayTimeValue(1500.0f)), "s");
    EXPECT_NEAR(type.toPlain(type.parseValue("1.50 s", 0.0f)), 1500.0f, 0.5f);
    EXPECT_NEAR(type.toPlain(type.parseValue("250 ms", 0.0f)), 250.0f, 0.5f);
    EXPECT_NEAR(type.toPlain(type.parseValue("250", 0.0f)), 250.0f, 0.5f);
}

TEST(Delay, EachInstanceShowsTheTimeOfItsOwnSyncAndTellsItsObserver)
{
    DelayKitRig<Delay> synced, free;
    std::vector<DspObserverEvent> events;
    int idle = 0;
    bool gone = false;
    free.module->setObserver(new RecordingDspObserver(events, idle, gone));
    free.module->setParameter(Delay::kSync, 0.0f);
    EXPECT_TRUE(free.module->isParameterInfoDynamic(Delay::kTime));
    EXPECT_FALSE(free.module->isParameterInfoDynamic(Delay::kFeedback));
    EXPECT_EQ(synced.module->getParameterInfo(Delay::kTime)->type, Delay::typeSyncList());
    EXPECT_EQ(free.module->getParameterInfo(Delay::kTime)->type, Delay::typeTime());
    bool told = false;
    for (const DspObserverEvent& e : events)
        told = told || (e.event == ObserverEvent::kDescriptorChanged && e.index == Delay::kTime);
    EXPECT_TRUE(told);
    free.module->setParameter(Delay::kSync, 1.0f);
    EXPECT_EQ(free.module->getParameterInfo(Delay::kTime)->type, Delay::typeSyncList());
    EXPECT_STREQ(free.module->getParameterInfo(Delay::kTime)->name, "Delay");
    free.module->setObserver(nullptr);
}

TEST(Delay, ATimeChangeCrossfadesWithoutAStep)
{
    DelayKitRig<Delay> rig;
    rig.setAtOnce({ { Delay::kSync, 0.0f }, { Delay::kTime, delayTimeValue(300.0f) }, { Delay::kMix, 1.0f },
                    { Delay::kFeedback, 0.0f } });
    const float omega = 2.0f * 3.14159265f * 440.0f / 44100.0f;
    std::size_t t = 0;
    const auto sine = [&](std::size_t n) {
        std::vector<float> v(n);
        for (float& x : v)
            x = 0.5f * std::sin(omega * static_cast<float>(t++));
        return v;
    };
    std::vector<float> left = sine(44100), right = left;
    rig.render(left, right);
    rig.module->setParameter(Delay::kTime, delayTimeValue(500.0f));
    std::vector<float> l2 = sine(8192), r2 = l2;
    rig.render(l2, r2);
    const float worst = largestSampleStep(l2, left.back());
    const float ownStep = 0.5f * omega;
    EXPECT_LT(worst, 1.1f * ownStep + 2e-3f);
    EXPECT_FALSE(rig.module->isCrossfading());
}

// Cross mode writes each side's input and feedback into the other side's line: an impulse on
// the left comes back on the right after the right time, then on the left after the left time
// more, and so on, each echo on one side only and each lower by the feedback (0.95 x Feedback).
TEST(Delay, CrossModeAlternatesTheEchoesBetweenTheSidesAtTheirTimes)
{
    constexpr float kRate = 48000.0f;
    constexpr float kFeedback = 0.6f;
    constexpr std::size_t kImpulseAt = 24000; // past the fade-in of what is written
    struct CrossCase {
        float ratio;
        double leftMs; // the left and right times at Delay 100 ms
        double rightMs;
    };
    const CrossCase cases[] = { { 0.5f, 100.0, 100.0 }, { 0.0f, 50.0, 100.0 }, { 1.0f, 100.0, 50.0 } };
    for (const CrossCase& c : cases) {
        DelayKitRig<Delay> rig(kRate);
        rig.setAtOnce({ { Delay::kMode, 1.0f }, { Delay::kSync, 0.0f }, { Delay::kTime, delayTimeValue(100.0f) },
                        { Delay::kFeedback, kFeedback }, { Delay::kRatio, c.ratio }, { Delay::kMix, 1.0f },
                        { Delay::kWidth, 1.0f } });
        std::vector<float> left(kImpulseAt + static_cast<std::size_t>(kRate), 0.0f), right(left.size(), 0.0f);
        left[kImpulseAt] = 1.0f;
        rig.render(left, right);
        double at = 0.0;
        float expected = 1.0f;
        for (int echo = 0; echo < 5; ++echo) {
            const bool onRight = echo % 2 == 0;
            at += (onRight ? c.rightMs : c.leftMs) * 0.001 * kRate;
            const std::size_t frame = kImpulseAt + static_cast<std::size_t>(at);
            const std::vector<float>& heard = onRight ? right : left;
            const std::vector<float>& other = onRight ? left : right;
            EXPECT_EQ(firstAbove(heard, 0.5f * expected, frame - 48), frame) << "echo " << echo << ", ratio " << c.ratio;
            EXPECT_NEAR(heard[frame], expected, 0.02f * expected) << "echo " << echo << ", ratio " << c.ratio;
            EXPECT_LT(std::fabs(other[frame]), 1e-3f) << "echo " << echo << " on one side only, ratio " << c.ratio;
            expected *= 0.95f * kFeedback;
        }
    }
}
