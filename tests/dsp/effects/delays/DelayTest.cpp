/*
 * Checks the stereo delay from the outside: where its echoes land, how loud they are, what its
 * time parameter shows and whether a time change clicks. Most tests set parameters on a rig,
 * render a buffer in place and measure what replaced the input; the rest query getters and
 * descriptors. Expected frames and gains are worked out by hand from rate, tempo, ratio and
 * feedback. Several tests lean on the state of a fresh rig, where Sync is on, so a changed default
 * can fail them.
 */
#include "dsp/effects/delays/Delay.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/support/DspTestModules.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace DelayTestHelpers {
// Inverts ms = 1 + 3999 * v * v to get the normalised value of a free time. 1 ms gives 0, 4000 ms
// gives 1 and 1000.75 ms gives 0.5; below 1 ms the root is NaN.
float timeValue(float ms) { return std::sqrt((ms - 1.0f) / 3999.0f); }

// Where an impulse on both inputs comes out of each output, with the wet signal alone, no
// feedback and both cuts open: the delay each side plays, in frames, as the power centroid of
// the echo (a delay between two frames splits the impulse across them).
struct EchoFrames {
    double left;
    double right;
};

constexpr double kEchoTolerance = 0.05; // frames
constexpr std::size_t kEchoHalfWidth = 4; // frames each side of the loudest that the centroid weighs

// `longest` must be no less than the longer side's delay, or the echo falls outside the buffer.
// The extra block also lets the echo leave before the call returns, so the next call on the same
// rig does not pick up the old impulse. The four settings made here stay on the rig.
EchoFrames echoFrames(DelayKitRig<Delay>& rig, std::size_t longest)
{
    constexpr float kImpulse = 1.0f;
    constexpr std::size_t kPastTheEcho = kDelayKitBlock;
    rig.module->setParameter(Delay::kMix, 1.0f);
    rig.module->setParameter(Delay::kFeedback, 0.0f);
    rig.module->setParameter(Delay::kLowCut, 0.0f);
    rig.module->setParameter(Delay::kHighCut, 1.0f);
    rig.setAtOnce({});
    std::vector<float> left(longest + kPastTheEcho, 0.0f), right(longest + kPastTheEcho, 0.0f);
    left[0] = right[0] = kImpulse;
    rig.render(left, right);
    const auto centroid = [](const std::vector<float>& x) {
        // Compares magnitudes so that an inverted echo would be found too; on a tie the first
        // frame wins.
        const auto peak = static_cast<std::size_t>(
            std::max_element(x.begin(), x.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
            x.begin());
        double weighted = 0.0, power = 0.0;
        // Both ends are clamped to the buffer. The indices are unsigned, so a plain peak - 4 would
        // wrap round for a peak in the first four frames.
        for (std::size_t i = peak - std::min(peak, kEchoHalfWidth); i <= std::min(peak + kEchoHalfWidth, x.size() - 1);
             ++i) {
            const double p = static_cast<double>(x[i]) * x[i];
            // An impulse split equally over frames 100 and 101 gives two powers of 0.25 and a
            // centroid of 100.5.
            weighted += p * static_cast<double>(i);
            power += p;
        }
        // Silence has no centroid; the 0 returned for it is far from every expected delay, so a
        // missing echo fails the test.
        return power > 0.0 ? weighted / power : 0.0;
    };
    return { centroid(left), centroid(right) };
}
} // namespace DelayTestHelpers

} // namespace

namespace {

} // namespace

TEST(Delay, EchoesComeAtTheSyncedOffsetsOfRateTempoAndRatio)
{
    using DelayTestHelpers::EchoFrames;
    using DelayTestHelpers::echoFrames;
    using DelayTestHelpers::kEchoTolerance;
    DelayKitRig<Delay> rig(44100.0f, 120.0);
    Delay& delay = *rig.module;
    // 352800 frames are eight seconds at 44100 Hz.
    EXPECT_EQ(delay.getCapacity(), 352800);
    delay.setParameter(Delay::kTime, 6.0f / 16.0f); // "4": a beat at 120 BPM, 22050 frames
    EchoFrames echo = echoFrames(rig, 22050);
    EXPECT_NEAR(echo.left, 22050.0, kEchoTolerance);
    // The right side's target is half a frame shorter; the ring reads whole frames, so both
    // sides echo on the same frame.
    EXPECT_NEAR(echo.right, 22050.0, kEchoTolerance);

    DelayKitRig<Delay> slow(44100.0f, 30.0);
    slow.module->setParameter(Delay::kTime, 1.0f); // "8/4": 352800 frames at 30 BPM, halved twice
    EXPECT_NEAR(echoFrames(slow, 176400).left, 176400.0, kEchoTolerance);

    struct RatioCase {
        float ratio;
        double left; // frames
        double right;
        const char* text;
    };
    // Ratio shortens one side and leaves the other at the full beat: at 0 the left plays 50 % of
    // 22050 frames, which is 11025, and at 1 the right does. The longer side is always 22050, so
    // that length suits all three renders.
    const RatioCase cases[] = { { 0.0f, 11025.0, 22050.0, "50:100" }, { 1.0f, 22050.0, 11025.0, "100:50" },
                                { 0.5f, 22050.0, 22050.0, "100:100" } };
    for (const RatioCase& c : cases) {
        delay.setParameter(Delay::kRatio, c.ratio);
        echo = echoFrames(rig, 22050);
        EXPECT_NEAR(echo.left, c.left, kEchoTolerance) << c.ratio;
        EXPECT_NEAR(echo.right, c.right, kEchoTolerance) << c.ratio;
        EXPECT_EQ(delayKitText(*Z5Effect::typeDelayRatio(), c.ratio), c.text);
    }
}

TEST(Delay, FeedbackMixAndWidthGiveTheirGains)
{
    DelayKitRig<Delay> rig;
    Delay& delay = *rig.module;
    delay.setParameter(Delay::kMode, 0.5f); // Stereo
    // Makes the right time half the left, which is what sets the two feedback gains below apart.
    delay.setParameter(Delay::kRatio, 1.0f);
    delay.setParameter(Delay::kFeedback, 1.0f);
    EXPECT_FLOAT_EQ(delay.getFeedbackLeft(), 0.95f);
    // This is the square root of 0.95. The right side repeats twice in the time the left repeats
    // once, and 0.974679 squared is 0.95, so both sides die away at the same speed.
    EXPECT_NEAR(delay.getFeedbackRight(), 0.974679f, 1e-5f);
    delay.setParameter(Delay::kMix, 0.5f);
    // Halfway, both gains are 0.75 and not 0.5, so a plain linear crossfade would fail here.
    EXPECT_FLOAT_EQ(delay.getWet(), 0.75f);
    EXPECT_FLOAT_EQ(delay.getDry(), 0.75f);
    delay.setParameter(Delay::kMix, 1.0f);
    EXPECT_FLOAT_EQ(delay.getWet(), 1.0f);
    EXPECT_FLOAT_EQ(delay.getDry(), 0.0f);
    delay.setParameter(Delay::kWidth, 0.0f);
    EXPECT_FLOAT_EQ(delay.getWidthGain(), 0.5f);

    rig.setAtOnce({});
    std::vector<float> left(44100), right(44100);
    // The sides get unrelated signals, so equal outputs can only come from the zero width and not
    // from equal inputs.
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = std::sin(0.01f * static_cast<float>(i));
        right[i] = 0.3f * std::cos(0.037f * static_cast<float>(i));
    }
    rig.render(left, right);
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR(left[i], right[i], 1e-6f) << "width 0: both outputs carry the same delayed signal, " << i;
    // Two silent outputs would also match, so this proves that there was a signal to compare.
    EXPECT_GT(peakAbs(left), 0.1f);
}

TEST(Delay, TheTimeTextSwitchesToSecondsFromASecond)
{
    using DelayTestHelpers::timeValue;
    const vqParameterType& type = *Delay::typeTime();
    EXPECT_EQ(delayKitText(type, timeValue(999.0f)), "999");
    EXPECT_EQ(delayKitUnit(type, timeValue(999.0f)), "ms");
    EXPECT_EQ(delayKitText(type, timeValue(1500.0f)), "1.50");
    EXPECT_EQ(delayKitUnit(type, timeValue(1500.0f)), "s");
    // parseValue returns a normalised value, so toPlain turns it back into milliseconds. A number
    // without a unit is read as milliseconds.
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
    // Attached before Sync changes, since the notification is sent during that change.
    free.module->setObserver(new RecordingDspObserver(events, idle, gone));
    free.module->setParameter(Delay::kSync, 0.0f);
    EXPECT_TRUE(free.module->isParameterInfoDynamic(Delay::kTime));
    EXPECT_FALSE(free.module->isParameterInfoDynamic(Delay::kFeedback));
    // `synced` is never touched, so it shows that the descriptor switch stays within one instance.
    EXPECT_EQ(synced.module->getParameterInfo(Delay::kTime)->type, Delay::typeSyncList());
    EXPECT_EQ(free.module->getParameterInfo(Delay::kTime)->type, Delay::typeTime());
    bool told = false;
    // Other events may be recorded as well, so the test looks for one match and does not expect an
    // exact list.
    for (const DspObserverEvent& e : events)
        told = told || (e.event == ObserverEvent::kDescriptorChanged && e.index == Delay::kTime);
    EXPECT_TRUE(told);
    free.module->setParameter(Delay::kSync, 1.0f);
    EXPECT_EQ(free.module->getParameterInfo(Delay::kTime)->type, Delay::typeSyncList());
    EXPECT_STREQ(free.module->getParameterInfo(Delay::kTime)->name, "Delay");
    // The recorded events live in a local declared after the rigs and so destroyed before them;
    // detaching here keeps the module from reporting into a dead vector.
    free.module->setObserver(nullptr);
}

TEST(Delay, ATimeChangeCrossfadesWithoutAStep)
{
    DelayKitRig<Delay> rig;
    rig.setAtOnce({ { Delay::kSync, 0.0f }, { Delay::kTime, DelayTestHelpers::timeValue(300.0f) }, { Delay::kMix, 1.0f },
                    { Delay::kFeedback, 0.0f } });
    const float omega = 2.0f * 3.14159265f * 440.0f / 44100.0f;
    // Counts on across both calls of `sine`, so the input has no phase jump of its own at the
    // seam.
    std::size_t t = 0;
    const auto sine = [&](std::size_t n) {
        std::vector<float> v(n);
        for (float& x : v)
            x = 0.5f * std::sin(omega * static_cast<float>(t++));
        return v;
    };
    // 44100 frames reach back further than both 300 ms and 500 ms, so the line holds sine at the
    // old and the new read position.
    std::vector<float> left = sine(44100), right = left;
    rig.render(left, right);
    rig.module->setParameter(Delay::kTime, DelayTestHelpers::timeValue(500.0f));
    std::vector<float> l2 = sine(8192), r2 = l2;
    rig.render(l2, r2);
    // Passing the last sample of the first render includes the step across the seam, where the
    // time change takes effect.
    const float worst = largestSampleStep(l2, left.back());
    // The steepest step of the sine itself, about 0.0313; the limit below comes to about 0.0365,
    // so a click of any real size exceeds it.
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
        rig.setAtOnce({ { Delay::kMode, 1.0f }, { Delay::kSync, 0.0f }, { Delay::kTime, DelayTestHelpers::timeValue(100.0f) },
                        { Delay::kFeedback, kFeedback }, { Delay::kRatio, c.ratio }, { Delay::kMix, 1.0f },
                        { Delay::kWidth, 1.0f } });
        // One second after the impulse is ample: the slowest case needs 500 ms for its five
        // echoes.
        std::vector<float> left(kImpulseAt + static_cast<std::size_t>(kRate), 0.0f), right(left.size(), 0.0f);
        left[kImpulseAt] = 1.0f;
        rig.render(left, right);
        double at = 0.0;
        float expected = 1.0f;
        for (int echo = 0; echo < 5; ++echo) {
            const bool onRight = echo % 2 == 0;
            // The sum runs on from echo to echo. At ratio 0 the echoes come 100, 150, 250, 300 and
            // 400 ms after the impulse, starting on the right.
            at += (onRight ? c.rightMs : c.leftMs) * 0.001 * kRate;
            const std::size_t frame = kImpulseAt + static_cast<std::size_t>(at);
            const std::vector<float>& heard = onRight ? right : left;
            const std::vector<float>& other = onRight ? left : right;
            // The search starts 48 frames, or 1 ms, early so that an echo that comes too soon is
            // caught, while the side's previous echo stays out of range.
            EXPECT_EQ(firstAbove(heard, 0.5f * expected, frame - 48), frame) << "echo " << echo << ", ratio " << c.ratio;
            EXPECT_NEAR(heard[frame], expected, 0.02f * expected) << "echo " << echo << ", ratio " << c.ratio;
            EXPECT_LT(std::fabs(other[frame]), 1e-3f) << "echo " << echo << " on one side only, ratio " << c.ratio;
            // Lowered only after the checks, because the first echo has not yet passed through the
            // feedback: the levels run 1, 0.57, 0.325, 0.185, 0.106.
            expected *= 0.95f * kFeedback;
        }
    }
}
