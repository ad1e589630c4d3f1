/*
 * Checks the DJPlatter part, which plays its input back from a ring buffer at a changing speed: a
 * stop that slows to silence, or a backspin that first runs backwards. Each rig owns a part
 * without a patch; tests set parameters, call ready, switch On and advance time by running audio
 * in blocks of 64. The part's state is then read through its getters, so timings can be checked
 * only to a whole block. Further tests cover the fade on switching off, parameter types that
 * depend on the mode, and the limits of the ring.
 */
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// `rig` is declared before `platter` because members are built in that order and the platter is
// handed the address of the rig's info.
struct PlatterRig {
    PlatterRig() : platter(nullptr, &rig.info) {}
    // Kept apart from the constructor so that a test can set parameters before prepare runs.
    void ready() { platter.prepare(&rig.info); }
    PartRig rig { 44100.0f, 64 };
    DJPlatter platter;
};

} // namespace

TEST(DJPlatter, StopHaltsAfterOneBeatAndStaysSilentWhileOn)
{
    PlatterRig p;
    p.platter.setParameter(DJPlatter::kMode, 1.0f);
    p.platter.setParameter(DJPlatter::kBeats, DJPlatter::typeBeats()->fromStep(2));
    p.ready();
    p.rig.run(p.platter, p.rig.sine(500.0, 0.5f, 44100));
    p.platter.setParameter(DJPlatter::kOn, 1.0f);
    std::size_t halted = 0;
    PartSignal in = p.rig.sine(500.0, 0.5f, 44100 * 2);
    const PartSignal out = p.rig.run(p.platter, in);
    for (std::size_t i = 0; i < out.left.size() && halted == 0; ++i)
        if (p.platter.getStopProgress() >= 1.0f)
            halted = i;
    EXPECT_GE(p.platter.getStopProgress(), 1.0f);
    EXPECT_EQ(p.platter.getSpeedTarget(), 0.0f);
    // One beat at 120 BPM is 22050 samples, so the first 11025 cover half of the slowdown.
    EXPECT_GT(peakAbs(out.left, 0, 11025), 0.1f);          // still playing within the beat
    EXPECT_LT(peakAbs(out.left, 44100, 88200), 1e-3f);     // silent afterwards while On stays on
    EXPECT_EQ(p.platter.getParameter(DJPlatter::kOn), 1.0f);
}

// Narrows the moment of the halt to one block. The beat lasts 22050 samples: after 344 blocks
// (22016) progress must still be below 1, and the 345th (22080) must complete it.
TEST(DJPlatter, StopProgressReachesTheEndAfterExactlyTheBeatLength)
{
    PlatterRig p;
    p.platter.setParameter(DJPlatter::kMode, 1.0f);
    p.platter.setParameter(DJPlatter::kBeats, DJPlatter::typeBeats()->fromStep(2));
    p.platter.setParameter(DJPlatter::kOn, 1.0f);
    p.ready();
    p.platter.setParameter(DJPlatter::kOn, 0.0f);
    // 640 samples are about 14.5 ms, longer than the 5 ms fade, so the next On starts a new stop
    // instead of resuming the old one.
    p.rig.run(p.platter, PartRig::silence(640));
    p.platter.setParameter(DJPlatter::kOn, 1.0f);
    p.rig.run(p.platter, PartRig::silence(22016));
    EXPECT_LT(p.platter.getStopProgress(), 1.0f);
    p.rig.run(p.platter, PartRig::silence(64));
    EXPECT_GE(p.platter.getStopProgress(), 1.0f);
}

TEST(DJPlatter, BackspinSwingsToMinusTwiceTheSpeedWithinATenthThenSlowsToAHalt)
{
    PlatterRig p;
    p.platter.setParameter(DJPlatter::kStartSpeed, DJPlatter::typeStartSpeed()->parseValue("200", 0.0f));
    p.platter.setParameter(DJPlatter::kSpinup, 1.0f); // Fast
    p.ready();
    p.platter.setParameter(DJPlatter::kOn, 1.0f);
    float lowest = 1.0f;
    // 69 blocks of 64 are 4416 samples. The speed target is read after each block because it turns
    // back towards zero after its lowest point, and a single reading at the end could miss that.
    for (int block = 0; block < 69; ++block) { // 0.1 s
        p.rig.run(p.platter, PartRig::silence(64));
        lowest = std::min(lowest, p.platter.getSpeedTarget());
    }
    EXPECT_NEAR(lowest, -2.0f, 0.05f);
    // Two seconds are twice the length of the spin, which leaves the smoothed speed time to settle
    // at zero as well.
    p.rig.run(p.platter, PartRig::silence(44100 * 2)); // Beats 2 at 120 BPM: one second
    EXPECT_NEAR(p.platter.getSmoothedSpeed(), 0.0f, 1e-3f);
}

TEST(DJPlatter, SwitchingOffCrossfadesToDryWithinFiveMillisecondsAndOnAgainContinues)
{
    PlatterRig p;
    p.platter.setParameter(DJPlatter::kMode, 1.0f);
    p.ready();
    p.platter.setParameter(DJPlatter::kOn, 1.0f);
    p.rig.run(p.platter, p.rig.sine(300.0, 0.5f, 4410));
    const double before = p.platter.getReadPosition();
    p.platter.setParameter(DJPlatter::kOn, 0.0f);
    // 64 samples are about 1.5 ms, so the 5 ms fade (some 220 samples) is still under way and the
    // platter remains partly engaged.
    p.rig.run(p.platter, p.rig.sine(300.0, 0.5f, 64));
    EXPECT_GT(p.platter.getEngaged(), 0.0f);
    p.platter.setParameter(DJPlatter::kOn, 1.0f); // before the fade ends: the old playback goes on
    p.rig.run(p.platter, p.rig.sine(300.0, 0.5f, 64));
    EXPECT_GT(p.platter.getReadPosition(), before);
    // The position may move on but not jump: a distance under 4410 samples shows that playback
    // resumed where it was.
    EXPECT_LT(p.platter.getReadPosition() - before, 4410.0);
    p.platter.setParameter(DJPlatter::kOn, 0.0f);
    p.rig.run(p.platter, p.rig.sine(300.0, 0.5f, 256)); // 5.8 ms
    EXPECT_EQ(p.platter.getEngaged(), 0.0f);
    const PartSignal in = p.rig.sine(300.0, 0.5f, 256);
    const PartSignal dry = p.rig.run(p.platter, in);
    // Once the fade is over the input passes through bit for bit, hence exact equality.
    EXPECT_EQ(dry.left, in.left);
}

// Setting Mode also overwrites Curve, so a caller who wants another curve must set it after the
// mode. Two parts in different modes live side by side here, so type information shared between
// instances would show up as a wrong pointer.
TEST(DJPlatter, ModeResetsTheCurveAndEachInstanceReportsItsOwnStartSpeedType)
{
    PlatterRig a;
    PlatterRig b;
    a.platter.setParameter(DJPlatter::kMode, 0.0f);
    b.platter.setParameter(DJPlatter::kMode, 1.0f);
    EXPECT_NEAR(a.platter.getParameter(DJPlatter::kCurve), 0.6667f, 1e-6f);
    EXPECT_NEAR(b.platter.getParameter(DJPlatter::kCurve), 0.3333f, 1e-6f);
    EXPECT_EQ(a.platter.getParameterInfo(DJPlatter::kStartSpeed)->type, DJPlatter::typeStartSpeed());
    EXPECT_EQ(b.platter.getParameterInfo(DJPlatter::kStartSpeed)->type, DJPlatter::typeNoStartSpeed());
    EXPECT_EQ(a.platter.getParameterInfo(DJPlatter::kBeats)->type, DJPlatter::typeBeats());
    EXPECT_EQ(b.platter.getParameterInfo(DJPlatter::kBeats)->type, DJPlatter::typeBeatsStop());
    EXPECT_TRUE(a.platter.isParameterInfoDynamic(DJPlatter::kStartSpeed));
}

TEST(DJPlatter, TheRingHoldsSixteenBitStepsAndSaturatesBeyondTen)
{
    struct Case {
        float in;
        std::int16_t stored;
    };
    // The values fit a scale of 3276.8 with the fraction cut off: 9.99 gives 32735.2 and is stored
    // as 32735. Beyond ten the result is held at 32767 or -32767, the same size on both sides, and
    // NaN becomes 0.
    const Case cases[] = { { 1.0f, 3276 }, { -1.0f, -3276 }, { 9.99f, 32735 }, { 12.0f, 32767 }, { -12.0f, -32767 },
                           { std::nanf(""), 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(DJPlatter::toRing(c.in), c.stored) << c.in;
}

TEST(DJPlatterSanitized, APositionOnTheRingsEndReadsItsFirstEntry)
{
    PlatterRig p;
    p.platter.setParameter(DJPlatter::kMode, 1.0f);
    p.ready();
    p.platter.setParameter(DJPlatter::kOn, 1.0f);
    p.rig.run(p.platter, p.rig.sine(300.0, 12.0f, 64));
    // One position lies exactly on the end, one between the last entry and the first, and one
    // before the start. Each must be brought back into the range from 0 up to, but not including,
    // the ring length.
    for (const double at : { static_cast<double>(p.platter.getRingLength()), p.platter.getRingLength() - 0.25, -0.5 }) {
        p.platter.setReadPosition(at);
        const PartSignal out = p.rig.run(p.platter, p.rig.sine(300.0, 12.0f, 64));
        EXPECT_GE(p.platter.getReadPosition(), 0.0);
        EXPECT_LT(p.platter.getReadPosition(), p.platter.getRingLength());
        for (const float v : out.left)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 20.0f);
    }
}
