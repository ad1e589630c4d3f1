/*
 * Checks the four-band and three-band tone equalisers by impulse response, drawn curve and block
 * behaviour. Where a test looks at the steady state, it sets parameters before prepare, so no
 * glide is running; a change made afterwards moves the target at once, while the current value
 * follows over the processed blocks. Both classes give their curve and its point count by id
 * through getData. The four-band one cuts lows and highs even with flat gains, whereas the
 * three-band one passes its input almost unchanged.
 */
#include "dsp/effects/eq/FourBandEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"

#include "tests/dsp/effects/eq/EqTestKit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Felu::Test::Eq;
using Ysk::Z5M::FourBandEQ;
using Ysk::Z5M::ThreeBandEQ;
namespace ProcessFlags = Ysk::Z5M::ProcessFlags;

namespace {

// Returns a copy, so a curve survives the next drawing and two can be compared. The length comes
// from the point count and not from the reported bytes, which need not cover the last point:
// ThreeBandEQ reports 0 bytes for a curve of one.
std::vector<float> curveOf(Ysk::Z5M::vqDSP& eq, std::uint32_t id)
{
    std::int64_t bytes = 0;
    const auto* data = static_cast<const float*>(eq.getData(id, &bytes));
    std::int64_t countBytes = 0;
    // Any id other than ThreeBandEQ::kCurveId is taken as one of FourBandEQ's, which covers both
    // ids its curve answers to.
    const std::uint32_t countId = id == ThreeBandEQ::kCurveId ? ThreeBandEQ::kCurvePointsId : FourBandEQ::kCurvePointsId;
    std::int32_t n = 0;
    std::memcpy(&n, eq.getData(countId, &countBytes), sizeof n);
    return {data, data + n};
}

} // namespace

TEST(FourBandEQ, FlatGainsStillCutBelowOneHundredAndAboveTwoThousandHertz)
{
    DspBlockRig rig;
    FourBandEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    const auto ir = rig.impulseResponse(eq, 1 << 16);
    EXPECT_NEAR(levelDbAt(ir, 100.0, 48000.0), -3.0, 0.5);
    EXPECT_NEAR(levelDbAt(ir, 2000.0, 48000.0), -3.0, 0.5);
    // 450 Hz is close to the geometric middle of the two corners, sqrt(100 * 2000) = 447 Hz, where
    // both cuts together take the least.
    EXPECT_NEAR(levelDbAt(ir, 450.0, 48000.0), -0.3, 0.3);
    EXPECT_LT(levelDbAt(ir, 20.0, 48000.0), -12.0);
    EXPECT_LT(levelDbAt(ir, 10000.0, 48000.0), -12.0);
}

TEST(FourBandEQ, MaximumCutAtTheWidestQDoublesTheDamping)
{
    DspBlockRig rig;
    FourBandEQ eq(nullptr, &rig.info);
    eq.setParameter(FourBandEQ::kMidGain, 0.0f);
    eq.setParameter(FourBandEQ::kMidQ, 0.0f);
    eq.prepare(&rig.info);
    // The target can be read without processing a block. At the same Q setting, full cut gives
    // twice the damping of full boost, 3.5 against 1.75.
    EXPECT_FLOAT_EQ(eq.getTarget(FourBandEQ::kMidD), 3.5f);
    eq.setParameter(FourBandEQ::kMidGain, 1.0f);
    EXPECT_FLOAT_EQ(eq.getTarget(FourBandEQ::kMidD), 1.75f);
}

TEST(FourBandEQ, CurveAnswersUnderBothIdsAndSkipsAFlatBand)
{
    DspBlockRig rig;
    FourBandEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    const auto flat = curveOf(eq, FourBandEQ::kCurveId);
    EXPECT_EQ(curveOf(eq, FourBandEQ::kCurveCodeId), flat);
    eq.setParameter(FourBandEQ::kMidGain, 0.502f); // gain term about 0.0035: not drawn
    EXPECT_EQ(curveOf(eq, FourBandEQ::kCurveId), flat);
    eq.setParameter(FourBandEQ::kMidGain, 1.0f);
    const auto boosted = curveOf(eq, FourBandEQ::kCurveId);
    // Works out to point 273 of 0 to 511. On the scale used by pointOf below, that is about 800
    // Hz.
    const int centre = static_cast<int>((0.867f * 0.5f + 0.1f) * 511.0f + 0.5f);
    // Taking off the flat curve removes the two cuts, which leaves the 15 dB of the mid band
    // alone.
    EXPECT_NEAR(boosted[static_cast<std::size_t>(centre)] - flat[static_cast<std::size_t>(centre)], 15.0f, 0.1f);
    // The cuts are drawn as they act: about 3 dB down at their corners, 100 Hz and 2 kHz.
    const auto pointOf = [](double hz) {
        // Maps 20 Hz to 20 kHz logarithmically onto points 0 to 511, as 20000 / 20 = 1000. 100 Hz
        // falls on point 119 and 2 kHz on point 341.
        return static_cast<std::size_t>(std::lround(511.0 * std::log(hz / 20.0) / std::log(1000.0)));
    };
    for (const double corner : {100.0, 2000.0})
        EXPECT_NEAR(flat[pointOf(corner)], -3.0, 0.5) << corner;
}

TEST(FourBandEQ, ChangesGlideWithinBlocksAndSettleOnTheTarget)
{
    DspBlockRig rig;
    FourBandEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    EXPECT_FALSE(eq.isGliding());
    eq.setParameter(FourBandEQ::kOutput, 1.0f);
    // The exponent is 2.3026, so full output is a factor of 10, or +20 dB.
    EXPECT_FLOAT_EQ(eq.getTarget(FourBandEQ::kOutputGain), std::exp(4.6052f - 2.3026f));
    std::vector<std::vector<float>> buffers(2, std::vector<float>(kBlock, 0.0f));
    rig.render(eq, buffers, nullptr);
    EXPECT_TRUE(eq.isGliding());
    // After one block the gain has left 1.0 but is still far from its target of 10, so the change
    // is spread over many blocks.
    EXPECT_GT(eq.getCurrent(FourBandEQ::kOutputGain), 1.0f);
    EXPECT_LT(eq.getCurrent(FourBandEQ::kOutputGain), 2.0f);
    // Bounded, so a glide that never settles fails the check below instead of hanging.
    for (int i = 0; i < 400 && eq.isGliding(); ++i)
        rig.render(eq, buffers, nullptr);
    EXPECT_FALSE(eq.isGliding());
    // Exact equality: the glide must end on the target itself and not merely near it.
    EXPECT_EQ(eq.getCurrent(FourBandEQ::kOutputGain), eq.getTarget(FourBandEQ::kOutputGain));
}

TEST(FourBandEQ, SilentInputAfterTheTailLeavesTheOutputUntouched)
{
    DspBlockRig rig;
    FourBandEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    std::vector<std::vector<float>> in(2, std::vector<float>(kBlock, 0.0f));
    std::vector<std::vector<float>> out(2, std::vector<float>(kBlock, 2.0f));
    // Nothing has sounded since prepare, so there is no tail and the marker of 2.0 stays in the
    // output.
    rig.render(eq, in, &out, ProcessFlags::kInputSilent);
    EXPECT_EQ(out[0][0], 2.0f);
    eq.setParameter(FourBandEQ::kLowGain, 0.7f); // a glide keeps it working
    std::vector<float*> ins = {in[0].data(), in[1].data()}, outs = {out[0].data(), out[1].data()};
    std::uint64_t flags = ProcessFlags::kInputSilent;
    eq.process(ins.data(), outs.data(), kBlock, &flags, 0);
    // A running glide needs the block processed even though the input is silent, so the output is
    // written and not reported as silent.
    EXPECT_EQ(flags & ProcessFlags::kOutputSilent, 0u);
    EXPECT_NE(out[0][0], 2.0f);
}

TEST(ThreeBandEQ, ShelvesAndBandReachTheirGains)
{
    DspBlockRig rig;
    ThreeBandEQ eq(nullptr, &rig.info);
    eq.setParameter(ThreeBandEQ::kLowGain, 1.0f);
    eq.setParameter(ThreeBandEQ::kHighGain, 0.0f);
    eq.prepare(&rig.info);
    const auto shelves = rig.impulseResponse(eq, 1 << 16);
    EXPECT_NEAR(levelDbAt(shelves, 5.0, 48000.0), 15.0, 0.3);
    // Measured just below Nyquist, 24 kHz, where the high shelf has reached its full cut.
    EXPECT_NEAR(levelDbAt(shelves, 23900.0, 48000.0), -15.0, 0.5);

    // A second equaliser with flat shelves, so that the bell is measured on its own: strong at 800
    // Hz and back to unity at 20 Hz.
    ThreeBandEQ mid(nullptr, &rig.info);
    mid.setParameter(ThreeBandEQ::kMidGain, 1.0f);
    mid.prepare(&rig.info);
    const auto bell = rig.impulseResponse(mid, 1 << 16);
    EXPECT_GT(levelDbAt(bell, 800.0, 48000.0), 12.0);
    EXPECT_NEAR(levelDbAt(bell, 20.0, 48000.0), 0.0, 0.5);
}

TEST(ThreeBandEQ, MarkersFollowThePointCount)
{
    DspBlockRig rig;
    ThreeBandEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    std::int64_t size = 0;
    const auto* markers = static_cast<const std::int32_t*>(eq.getData(ThreeBandEQ::kMarkersId, &size));
    // Six 32-bit integers; here the size covers all of them.
    EXPECT_EQ(size, 24);
    EXPECT_EQ(std::vector<std::int32_t>(markers, markers + 6), (std::vector<std::int32_t>{0, 289, 51, 494, 341, 511}));
    const std::int32_t hundred = 100;
    EXPECT_TRUE(eq.setData(ThreeBandEQ::kCurvePointsId, &hundred, 4));
    markers = static_cast<const std::int32_t*>(eq.getData(ThreeBandEQ::kMarkersId, &size));
    // The last marker sits on the last point, so it moves from 511 to 99 when the count drops from
    // 512 to 100.
    EXPECT_EQ(markers[5], 99);
}

TEST(ThreeBandEQ, MonoModeFiltersTheFirstOutputIntoBoth)
{
    DspBlockRig rig;
    ThreeBandEQ mono(nullptr, &rig.info);
    ThreeBandEQ stereo(nullptr, &rig.info);
    for (ThreeBandEQ* eq : {&mono, &stereo}) {
        eq->setParameter(ThreeBandEQ::kLowGain, 0.8f);
        eq->setParameter(ThreeBandEQ::kMidGain, 0.3f);
        eq->prepare(&rig.info);
    }
    // Switched after prepare, because the test also has to show that this parameter, unlike the
    // others, sets off no glide.
    mono.setParameter(ThreeBandEQ::kMonoMode, 1.0f);
    EXPECT_TRUE(mono.isMono());
    EXPECT_FALSE(mono.isGliding()) << "a mode switch starts no glide";
    const auto signal = noiseChannels(1, 1024)[0];
    // Mono mode must not read the inputs, so they are filled with values that would swamp the
    // result. The signal waits in the first output instead, where it is filtered in place.
    std::vector<std::vector<float>> ignored(2, std::vector<float>(1024, 1e9f));
    std::vector<std::vector<float>> out = {signal, std::vector<float>(1024, 0.0f)};
    rig.render(mono, ignored, &out);
    // The stereo run gets the same signal on both sides, so its left channel shows what mono must
    // produce on both outputs, sample for sample.
    std::vector<std::vector<float>> reference = {signal, signal};
    rig.render(stereo, reference, nullptr);
    EXPECT_EQ(out[0], reference[0]);
    EXPECT_EQ(out[1], reference[0]);

    // Starts a glide first, so the switch on the next line has one running that it must leave
    // alone.
    stereo.setParameter(ThreeBandEQ::kOutput, 0.9f);
    stereo.setParameter(ThreeBandEQ::kMonoMode, 1.0f);
    EXPECT_TRUE(stereo.isGliding()) << "a mode switch does not stop a glide";
}

TEST(ThreeBandEQ, FlatMidBandIsSkippedAndCleared)
{
    DspBlockRig rig;
    ThreeBandEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    const auto in = noiseChannels(2, 512);
    std::vector<std::vector<float>> out(2, std::vector<float>(512, 0.0f));
    // The render works on a copy, so the original noise remains for the comparison.
    auto copy = in;
    rig.render(eq, copy, &out);
    // Flat shelves and a skipped band: only the shelves' rounding and the output factor act.
    for (std::size_t i = 0; i < 512; ++i)
        ASSERT_NEAR(out[0][i], in[0][i], 1e-5f) << i;
}
