/*
 * Checks the stereo equaliser in two ways: by reading the set-up of its sections, and by measuring
 * what it does to impulses and silent blocks. Parameters are normalised from 0 to 1 and reach the
 * sections through the range of their descriptor, which can depend on the band's shape or on the
 * three-band mode. Most tests set parameters and then call prepare, which leaves no glide to
 * disturb the measurement. Curves, meters and mode switches go through getData and setData by id.
 */
#include "dsp/effects/eq/ParametricEQ.h"

#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5VoiceManager.h"
#include "tests/dsp/effects/eq/EqTestKit.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Felu::Test::Eq;
using Felu::Test::CountingAllocator;
using Ysk::Z5M::EQBand;
using Ysk::Z5M::ParametricEQ;
namespace ProcessFlags = Ysk::Z5M::ProcessFlags;
using P = Ysk::Z5M::ParametricSections;

namespace {

// Normalised value of hz on an exponential range.
float expValue(float hz, float low, float high)
{
    // Inverse of low * (high / low)^v. For 100 Hz on 20 to 8000 Hz this is ln 5 / ln 400, about
    // 0.269. All three frequencies must be positive, and low and high must differ.
    return std::log(hz / low) / std::log(high / low);
}

// Sections hold their frequency as a fraction of Nyquist, so 0.00833 at 48 kHz comes back as 200
// Hz.
float sectionHz(const ParametricEQ& eq, int section, float rate)
{
    return eq.getSections().bands[section].getFrequency() * rate / 2.0f;
}

// A read is not neutral: it lowers the meter for the next one and switches metering on, so the
// number and order of calls matter to the tests.
float readMeter(ParametricEQ& eq, std::uint32_t id)
{
    std::int64_t size = 0;
    const void* data = eq.getData(id, &size);
    EXPECT_EQ(size, 4);
    float v = 0.0f;
    std::memcpy(&v, data, sizeof v);
    return v;
}

} // namespace

TEST(ParametricEQ, TwentyFourDecibelLowCutIsAFourthOrderButterworth)
{
    DspBlockRig rig;
    ParametricEQ eq(nullptr, &rig.info);
    eq.setParameter(P::kLowCutFreq, expValue(100.0f, 20.0f, 8000.0f));
    eq.setParameter(P::kLowCutType, 1.0f);
    eq.setParameter(P::kLowCutIn, 1.0f);
    eq.prepare(&rig.info);
    // A fourth-order Butterworth splits into two second-order sections with Q 0.541 and 1.307.
    // Their product is 0.707, which gives the -3 dB at the corner; damping is 1/Q.
    EXPECT_NEAR(1.0f / eq.getSections().bands[P::kLowCutA].getDamping(), 0.541f, 1e-3f);
    EXPECT_NEAR(1.0f / eq.getSections().bands[P::kLowCutB].getDamping(), 1.307f, 1e-3f);
    const auto ir = rig.impulseResponse(eq, 1 << 16);
    EXPECT_NEAR(levelDbAt(ir, 100.0, 48000.0), -3.0, 0.1);
    // One octave below the corner the loss is 10 * log10(1 + 2^8), about 24.1 dB.
    EXPECT_NEAR(levelDbAt(ir, 50.0, 48000.0), -24.0, 1.0);
    EXPECT_NEAR(levelDbAt(ir, 2000.0, 48000.0), 0.0, 0.05);
}

TEST(ParametricEQ, LowGainReadsThroughTheShapeOfItsBand)
{
    DspBlockRig rig;
    ParametricEQ eq(nullptr, &rig.info);
    eq.setParameter(P::kLowGain, 0.75f);
    eq.prepare(&rig.info);
    // As a shelf the gain runs from -12 to +12 dB, so 0.75 gives -12 + 0.75 * 24 = 6 dB.
    EXPECT_FLOAT_EQ(eq.getSections().bands[P::kLowBand].getGainDb(), 6.0f);
    EXPECT_FLOAT_EQ(eq.getParameterInfo(P::kLowGain)->type->toPlain(1.0f), 12.0f);
    const auto shelf = rig.impulseResponse(eq, 1 << 16);
    EXPECT_NEAR(levelDbAt(shelf, 5.0, 48000.0), 6.0, 0.2);

    eq.setParameter(P::kLowType, 1.0f);
    // The normalised 0.75 stays as it is, but the bell's range is -18 to +18 dB: -18 + 0.75 * 36 =
    // 9 dB. The section takes the new gain at once, without a block in between.
    EXPECT_FLOAT_EQ(eq.getSections().bands[P::kLowBand].getGainDb(), 9.0f);
    EXPECT_NEAR(1.0f / eq.getSections().bands[P::kLowBand].getDamping(), 2.5f, 0.01f);
    EXPECT_TRUE(eq.isParameterInfoDynamic(P::kLowGain));
    // Fetched after the shape change, because the descriptor now has to show the bell's range
    // under the same id.
    const Ysk::Z5M::vqParameterInfo* info = eq.getParameterInfo(P::kLowGain);
    EXPECT_FLOAT_EQ(info->type->toPlain(0.0f), -18.0f);
    EXPECT_FLOAT_EQ(info->type->toPlain(1.0f), 18.0f);
    EXPECT_STREQ(info->id, "LowGain");
    EXPECT_FLOAT_EQ(eq.getParameter(P::kLowGain), 0.75f);

    eq.prepare(&rig.info); // glide-free
    const auto bell = rig.impulseResponse(eq, 1 << 16);
    EXPECT_NEAR(levelDbAt(bell, 100.0, 48000.0), 9.0, 0.2);
    EXPECT_FLOAT_EQ(P::table(false)[P::kLowGain].type->toPlain(1.0f), 12.0f) << "the shared table stays";
}

TEST(ParametricEQ, CurveOfAHundredPointsSpansTwentyHertzToTwentyKilohertzFlatAtTheDefaults)
{
    DspBlockRig rig;
    ParametricEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    const std::int32_t hundred = 100;
    ASSERT_TRUE(eq.setData(ParametricEQ::kCurvePointsId, &hundred, 4));
    std::int64_t size = 0;
    const auto* curve = static_cast<const float*>(eq.getData(ParametricEQ::kCurveId, &size));
    ASSERT_NE(curve, nullptr);
    EXPECT_NEAR(eq.getCurveGrid()[0] * 24000.0f, 20.0f, 1e-3f);
    EXPECT_NEAR(eq.getCurveGrid()[99] * 24000.0f, 20000.0f, 1.0f);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(curve[i], 0.0f) << i; // flat at the defaults
    // An unknown id gives a null pointer and also sets the size to 0.
    EXPECT_EQ(eq.getData(Ysk::Z5M::fourCharCode("none"), &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(ParametricEQ, CurveShowsTheCutAndEndsBelowNyquist)
{
    // At 32 kHz Nyquist is 16 kHz, so the grid cannot reach 20 kHz; its last point is at 0.999 of
    // Nyquist, 15984 Hz.
    DspBlockRig rig(32000.0f);
    ParametricEQ eq(nullptr, &rig.info);
    eq.setParameter(P::kLowCutFreq, expValue(100.0f, 20.0f, 8000.0f));
    eq.setParameter(P::kLowCutType, 1.0f);
    eq.setParameter(P::kLowCutIn, 1.0f);
    eq.prepare(&rig.info);
    std::int64_t size = 0;
    const auto* curve = static_cast<const float*>(eq.getData(ParametricEQ::kCurveId, &size));
    EXPECT_NEAR(eq.getCurveGrid()[511] * 16000.0f, 15984.0f, 0.5f);
    int at100 = 0;
    // Finds the first point at or above 100 Hz. It may lie slightly past the corner, hence the
    // wider tolerance than for the impulse response. The search ends because the grid goes on to
    // almost 16 kHz.
    while (eq.getCurveGrid()[at100] * 16000.0f < 100.0f)
        ++at100;
    EXPECT_NEAR(curve[at100], -3.0f, 0.3f);
    EXPECT_NEAR(curve[511], 0.0f, 0.01f);
    // At 20 Hz, a fifth of the corner, a fourth-order cut loses 10 * log10(1 + 5^8), about 56 dB.
    EXPECT_LT(curve[0], -50.0f);
}

TEST(ParametricEQ, OutputMeterFallsSixDecibelsPerRead)
{
    DspBlockRig rig;
    ParametricEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    // This read has to come before the render: it switches metering on, and without it the peaks
    // below would not be recorded.
    EXPECT_FLOAT_EQ(readMeter(eq, ParametricEQ::kMeterLeftId), 0.0f);
    std::vector<std::vector<float>> buffers(2, std::vector<float>(kBlock, 0.0f));
    buffers[0][17] = 1.0f;
    buffers[1][3] = -0.5f;
    rig.render(eq, buffers, nullptr);
    // The reading is 1 + 0.2 * log10(peak / 5), so a peak of 1.0 shows as about 0.860. The value
    // is returned before it falls: the next read sees half the peak, 1 + 0.2 * log10(0.1) = 0.8.
    EXPECT_NEAR(readMeter(eq, ParametricEQ::kMeterLeftId), 1.0 + 0.2 * std::log10(0.2), 1e-5);
    EXPECT_NEAR(readMeter(eq, ParametricEQ::kMeterLeftId), 0.8, 1e-5);
    // The right meter is read here for the first time, so it has not fallen yet. The sample of
    // -0.5 counts by its magnitude, and the reads of the left side have left this one alone.
    EXPECT_NEAR(readMeter(eq, ParametricEQ::kMeterRightId), 1.0 + 0.2 * std::log10(0.1), 1e-5);
}

TEST(ParametricEQ, ThreeBandModeWidensOnlyItsOwnLowMidRange)
{
    DspBlockRig rig;
    ParametricEQ switched(nullptr, &rig.info);
    ParametricEQ other(nullptr, &rig.info);
    switched.prepare(&rig.info);
    other.prepare(&rig.info);
    const auto* shared = P::table(false);
    // A copy of the shared entry, compared at the end to show that one instance's switch does not
    // write into the table that others read.
    const Ysk::Z5M::vqParameterInfo before = shared[P::kLowMidFreq];

    EXPECT_TRUE(switched.setData(ParametricEQ::kThreeBandModeId, nullptr, 0));
    EXPECT_FALSE(switched.isThreeBand()) << "the next block switches the mode";
    std::vector<std::vector<float>> silence(2, std::vector<float>(kBlock, 0.0f));
    // The request is only noted by setData; it takes a processed block, even a silent one, to
    // carry it out.
    rig.render(switched, silence);
    EXPECT_TRUE(switched.isThreeBand());
    // The frequency was never set. Its default lands at 200 Hz while the range ends at 8 kHz, and
    // moves to 247 Hz once the range ends at 16 kHz.
    EXPECT_NEAR(sectionHz(switched, P::kLowMidBand, 48000.0f), 247.0f, 1.0f);
    EXPECT_FLOAT_EQ(switched.getParameterInfo(P::kLowMidFreq)->type->toPlain(1.0f), 16000.0f);

    other.setParameter(P::kLowMidGain, 0.6f); // any later set-up still reads its own range
    EXPECT_NEAR(sectionHz(other, P::kLowMidBand, 48000.0f), 200.0f, 0.5f);
    EXPECT_FLOAT_EQ(other.getParameterInfo(P::kLowMidFreq)->type->toPlain(1.0f), 8000.0f);
    EXPECT_FALSE(other.isThreeBand());
    EXPECT_EQ(std::memcmp(&before, &shared[P::kLowMidFreq], sizeof before), 0);
}

TEST(ParametricEQ, ThreeBandModeRunsThreeSectionsInPlaceOnTheOutputs)
{
    DspBlockRig rig;
    ParametricEQ eq(nullptr, &rig.info);
    eq.setParameter(P::kGain, 1.0f);     // not run in this mode
    eq.setParameter(P::kLowCutIn, 1.0f); // nor this
    eq.setParameter(P::kLowMidGain, 0.8f);
    // Requested before prepare, so the mode is already in force for the first block.
    eq.setData(ParametricEQ::kThreeBandModeId, nullptr, 0);
    eq.prepare(&rig.info);
    // The inputs hold huge values and the impulse sits in the outputs. If this mode read its
    // inputs, the levels below would be far off.
    std::vector<std::vector<float>> garbage(2, std::vector<float>(1 << 15, 1e6f));
    std::vector<std::vector<float>> out(2, std::vector<float>(1 << 15, 0.0f));
    out[0][0] = out[1][0] = 1.0f;
    rig.render(eq, garbage, &out);
    // Only the low-mid bell acts: +10.8 dB at its centre, unity far from it.
    EXPECT_NEAR(levelDbAt(out[0], 246.9, 48000.0), 10.8, 0.2);
    EXPECT_NEAR(levelDbAt(out[1], 10000.0, 48000.0), 0.0, 0.1);
}

TEST(ParametricEQ, SilentInputStopsAfterTheTailUnlessAChangeIsPending)
{
    DspBlockRig rig;
    ParametricEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    std::vector<float> l(kBlock, 0.0f), r(kBlock, 0.0f);
    float* in[] = {l.data(), r.data()};
    std::vector<float> ol(kBlock, 7.0f), orr(kBlock, 7.0f);
    float* out[] = {ol.data(), orr.data()};
    std::uint64_t flags = 0;
    // The flags say the input is not silent, although it holds zeros; that is what loads the tail
    // for the loop to use up.
    eq.process(in, out, kBlock, &flags, 0); // loads the tail
    int blocks = 0;
    while ((flags & ProcessFlags::kOutputSilent) == 0 && blocks < 1000) {
        // The flags are set afresh for each pass because process also writes its answer into them.
        // The limit of 1000 blocks keeps a tail that never ends from hanging the test.
        flags = ProcessFlags::kInputSilent;
        eq.process(in, out, kBlock, &flags, 0);
        ++blocks;
    }
    // The tail lasts 0.2 s, 9600 samples at 48 kHz. It is counted in whole blocks, so the total
    // may be off by about one block.
    EXPECT_NEAR(blocks * kBlock, 0.2 * 48000.0, kBlock + 1);
    // A marker value that silent processing would not produce, so a write to the left output
    // shows.
    std::fill(ol.begin(), ol.end(), 7.0f);
    flags = ProcessFlags::kInputSilent;
    eq.process(in, out, kBlock, &flags, 0);
    EXPECT_NE(flags & ProcessFlags::kOutputSilent, 0u);
    EXPECT_EQ(ol[5], 7.0f) << "outputs untouched";

    // A pending change wakes the equaliser: the block is processed, the marker is overwritten with
    // zeros and the output is no longer reported as silent.
    eq.setParameter(P::kHighMidGain, 0.9f);
    flags = ProcessFlags::kInputSilent;
    eq.process(in, out, kBlock, &flags, 0);
    EXPECT_EQ(flags & ProcessFlags::kOutputSilent, 0u);
    EXPECT_EQ(ol[5], 0.0f);
}

TEST(ParametricEQ, DisplayTwinIsMadeAtPrepareUnderAPatchAndReadWithoutAllocating)
{
    DspBlockRig rig;
    ParametricEQ plain(nullptr, &rig.info);
    plain.prepare(&rig.info);
    // Starts at a value that is wrong on purpose, so the 0 below must come from getData.
    std::int64_t size = 99;
    EXPECT_EQ(plain.getData(ParametricEQ::kDisplayCurveId, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(plain.hasDisplayTwin());

    Ysk::Z5M::Z5VoiceManager voices(16, 16);
    Ysk::Z5M::Z5Patch patch(nullptr, &rig.info, nullptr, &voices, nullptr);
    ParametricEQ eq(&patch, &rig.info);
    eq.setParameter(P::kHighCutIn, 1.0f);
    // Having a patch is not enough; the twin appears in prepare, not in the constructor.
    EXPECT_FALSE(eq.hasDisplayTwin());
    eq.prepare(&rig.info);
    ASSERT_TRUE(eq.hasDisplayTwin());
    // Changed after prepare, so the twin must pick up the new gain, and then the new point count,
    // when its curve is read, without allocating.
    eq.setParameter(P::kHighMidGain, 1.0f);
    const std::int32_t points = 64;
    eq.setData(ParametricEQ::kCurvePointsId, &points, 4);
    const float* twinCurve = nullptr;
    {
        CountingAllocator::Scope scope;
        twinCurve = static_cast<const float*>(eq.getData(ParametricEQ::kDisplayCurveId, &size));
        EXPECT_EQ(scope.allocations(), 0u);
    }
    ASSERT_NE(twinCurve, nullptr);
    // The reported size counts one point fewer than the curve holds: 252 bytes for 64 values.
    EXPECT_EQ(size, 4 * 63);
    // Copied out before the next getData, so the comparison does not depend on what that call does
    // to the returned storage.
    std::vector<float> twinValues(twinCurve, twinCurve + 64);
    const auto* own = static_cast<const float*>(eq.getData(ParametricEQ::kCurveId, &size));
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(twinValues[static_cast<std::size_t>(i)], own[i], 1e-4f) << i;
}
