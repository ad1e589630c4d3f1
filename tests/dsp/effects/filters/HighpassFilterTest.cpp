/*
 * Checks HighpassFilter as a part inside a patch: its cutoff mapping, its sound, its input meters
 * and its handling of silence. Parameters go in through the patch, while audio is rendered by
 * calling the filter directly, so both routes meet in the same part. Meter reads change what they
 * read, so the number and order of the reads matter in these tests.
 */
#include "dsp/effects/filters/HighpassFilter.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>


using namespace Felu::Test;
using Ysk::Z5M::HighpassFilter;

namespace {

constexpr float kHighpassRate = 44100.0f;

// A patch holding one HighpassFilter created by its type name.
struct HighpassPatch : Drive::PartPatch {
    HighpassPatch() : Drive::PartPatch("HighpassFilter", kHighpassRate) {}
    HighpassFilter* filter() { return part<HighpassFilter>(); }
    DspChannels render(const DspChannels& in) { return rig.rendered(*filter(), in); }
};

// Reads one meter and checks that it is four bytes long. A missing meter gives -99, a value that
// none of the checks expects, instead of a null dereference.
float highpassMeter(HighpassFilter& filter, std::uint32_t id)
{
    std::int64_t size = 0;
    const auto* value = static_cast<const float*>(filter.getData(id, &size));
    EXPECT_EQ(size, 4);
    return value != nullptr ? *value : -99.0f;
}

} // namespace

TEST(HighpassFilter, ThroughAPatchTheBottomOpensTheFilterShowsZeroAndPassesDcButNotNyquist)
{
    HighpassPatch host;
    ASSERT_NE(host.filter(), nullptr);
    host.patch.setPartParameter(0, HighpassFilter::kCutoff, 0.0005f);
    host.prepare();
    // The scale behaves like 1000 to the power of the value: 0.5 gives 31.6, shown as 32. At
    // 0.0005 that would be about 1 Hz, but the bottom of the range counts as fully open and gives
    // exactly zero.
    EXPECT_EQ(host.filter()->getCutoffTarget(), 0.0f);
    char text[32];
    HighpassFilter::typeCutoff()->formatValue(text, sizeof text, 0.0005f);
    EXPECT_STREQ(text, "0");
    HighpassFilter::typeCutoff()->formatValue(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "32");

    const std::size_t frames = 4096;
    const DspChannels dc = host.render(Drive::stereo(std::vector<float>(frames, 1.0f), std::vector<float>(frames, 1.0f)));
    EXPECT_NEAR(dc[0][frames - 1], 1.0f, 1e-5f);
    std::vector<float> nyquist(frames);
    // Alternating signs make a tone at half the sample rate. It must vanish even with the cutoff
    // at zero.
    for (std::size_t i = 0; i < frames; ++i)
        nyquist[i] = i % 2 == 0 ? 1.0f : -1.0f;
    const DspChannels top = host.render(Drive::stereo(nyquist, nyquist));
    EXPECT_LT(Drive::peak(top[0], frames / 2), 1e-4f);

    host.patch.setPartParameter(0, HighpassFilter::kCutoff, 1.0f);
    // The target is the cutoff as a fraction of the sample rate, and it follows the parameter
    // without a render in between.
    EXPECT_FLOAT_EQ(host.filter()->getCutoffTarget(), 1000.0f / kHighpassRate);
    host.patch.idle();
}

TEST(HighpassFilter, ACutoffGlidesAtTheControlRateAndCutsTheLows)
{
    HighpassPatch host;
    host.patch.setPartParameter(0, HighpassFilter::kCutoff, 1.0f);
    host.prepare();
    // 44 frames is one millisecond at 44.1 kHz (44.1), cut to a whole number.
    EXPECT_EQ(host.filter()->getControlPeriod(), 44);
    const std::size_t frames = 44100;
    const auto low = Drive::sine(50.0, 0.5f, frames, kHighpassRate);
    const auto high = Drive::sine(5000.0, 0.5f, frames, kHighpassRate);
    // One render tests both bands, the low tone on the left and the high one on the right. Only
    // the second half is measured, so the cutoff's glide at the start does not count.
    const DspChannels out = host.render(Drive::stereo(low, high));
    EXPECT_LT(rmsLinear(out[0], frames / 2, frames), 0.1 * rmsLinear(low, frames / 2, frames));
    EXPECT_NEAR(rmsLinear(out[1], frames / 2, frames), rmsLinear(high, frames / 2, frames), 0.05);
}

TEST(HighpassFilter, MetersReadZeroForSilenceThenOneAndHalfThePeak)
{
    HighpassPatch host;
    host.prepare();
    HighpassFilter& filter = *host.filter();
    EXPECT_FLOAT_EQ(highpassMeter(filter, Ysk::Z5M::MeterId::kInputLeft), 0.0f);
    std::vector<float> pulse(128, 0.0f);
    pulse[5] = 1.0f;
    host.render(Drive::stereo(pulse, std::vector<float>(128, 0.0f)));
    EXPECT_FLOAT_EQ(highpassMeter(filter, Ysk::Z5M::MeterId::kInputLeft), 1.0f);
    // The read above returned the held peak of 1 and lowered it, so this second read finds 0.94
    // with no audio in between.
    EXPECT_NEAR(highpassMeter(filter, Ysk::Z5M::MeterId::kInputLeft), 0.94f, 0.001f);
    EXPECT_FLOAT_EQ(highpassMeter(filter, Ysk::Z5M::MeterId::kInputRight), 0.0f);
    // Starting from a nonzero size shows that an unsupported meter writes zero there and also
    // returns null.
    std::int64_t size = 3;
    EXPECT_EQ(filter.getData(Ysk::Z5M::MeterId::kReduction, &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(HighpassFilter, ASilentInputPastTheTailSetsTheFlagAndClearsThePeaks)
{
    HighpassPatch host;
    host.prepare();
    HighpassFilter& filter = *host.filter();
    host.render(Drive::stereo(std::vector<float>(128, 0.8f), std::vector<float>(128, 0.8f)));
    // 10240 frames are about 232 ms of silence, which must outlast the filter's tail before the
    // output may be flagged silent.
    const std::size_t frames = 128 * 80;
    DspChannels silent = Drive::stereo(std::vector<float>(frames), std::vector<float>(frames));
    host.rig.render(filter, silent, nullptr, Ysk::Z5M::ProcessFlags::kInputSilent);
    EXPECT_NE(host.rig.lastFlags & Ysk::Z5M::ProcessFlags::kOutputSilent, 0u);
    // The 0.8 peak was not read before this, so it was the silent stretch that cleared it, and not
    // the fall that comes with reading.
    EXPECT_FLOAT_EQ(highpassMeter(filter, Ysk::Z5M::MeterId::kInputLeft), 0.0f);
}
