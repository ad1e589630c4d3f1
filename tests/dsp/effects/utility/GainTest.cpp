/*
 * Checks a gain module: how its volume parameter becomes a gain and a text, its meters, and how it
 * falls silent. Each test describes the stream in a record, prepares a module from it, sets
 * parameters and runs blocks through runUtility. Gain targets can be read as soon as a parameter
 * is set, without processing. Meters are read through getData, and since each read also lowers the
 * meter, the number and order of reads matter.
 */
#include "tests/dsp/effects/utility/UtilityRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace GainTestHelpers {
constexpr float kRate = 44100.0f;
constexpr int kBlock = 128;

// Answers a std::string so that comparison with the expected text looks at the characters and not
// at two pointers.
std::string textOf(vqDSP& module, float v)
{
    char text[64] = {};
    module.getParameterInfo(Gain::kVol)->type->formatValue(text, sizeof text, v);
    return text;
}
} // namespace GainTestHelpers

// Reading has a side effect: the meter falls a little after it answers. Call this once for each
// value wanted. A null pointer reads as 0.
float readGainMeter(Gain& gain, std::uint32_t id)
{
    std::int64_t size = 0;
    const void* data = gain.getData(id, &size);
    EXPECT_EQ(size, static_cast<std::int64_t>(sizeof(float)));
    float value = 0.0f;
    if (data != nullptr)
        std::memcpy(&value, data, sizeof value);
    return value;
}

} // namespace

TEST(Gain, TheMixerFaderLawAndItsTexts)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, GainTestHelpers::kRate, 2);
    struct Case {
        float v;
        float gain;
        const char* text;
    };
    // The top of the fader is 24 dB, and 10^(24/20) = 15.8489. Near the bottom the gain is exactly
    // zero, already at 0.0009, and the text becomes -inf.
    const Case cases[] = {
        { Gain::kUnityValue, 1.0f, "0.00" },
        { 1.0f, 15.8489f, "24.00" },
        { 0.0009f, 0.0f, "-inf" },
        { 0.0f, 0.0f, "-inf" },
    };
    for (const Case& c : cases) {
        auto gain = preparedUtility<Gain>(info);
        gain->setParameter(Gain::kVol, c.v);
        // The tolerance scales with the gain, and the small constant keeps it above zero when the
        // expected gain is zero.
        EXPECT_NEAR(gain->getGainTarget(), c.gain, c.gain * 1e-4f + 1e-9f) << c.v;
        EXPECT_EQ(GainTestHelpers::textOf(*gain, c.v), c.text) << c.v;
    }
    auto gain = preparedUtility<Gain>(info);
    ExactChannels in(2, 4096);
    in.fill(0.25f);
    ExactChannels out(2, 4096);
    runUtility(*gain, in, out, GainTestHelpers::kBlock);
    EXPECT_NEAR(out[0][4095], 0.25f, 1e-5f);
    // The first sample is checked too: a newly prepared module must start at its gain, not glide
    // up to it.
    EXPECT_NEAR(out[1][0], 0.25f, 1e-5f);
}

TEST(Gain, TheQuadraticLawSwitchesThisInstanceOnly)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, GainTestHelpers::kRate, 2);
    auto plain = preparedUtility<Gain>(info);
    auto quadratic = preparedUtility<Gain>(info);
    // The id alone switches the law, so no data is needed. An unknown id is refused with false.
    EXPECT_TRUE(quadratic->setData(Gain::kQuadraticLawId, nullptr, 0));
    EXPECT_FALSE(quadratic->setData(fourCharCode("smaL"), nullptr, 0));
    for (const float v : { 0.25f, 0.5f, 0.806452f, 1.0f }) {
        quadratic->setParameter(Gain::kVol, v);
        // A value of 0.5 gives 4 × 0.25 = 1, and 1.0 gives 4, about 12 dB, which agrees with the
        // range maximum below.
        EXPECT_NEAR(quadratic->getGainTarget(), 4.0f * v * v, 1e-6f) << v;
    }
    const auto* shown = dynamic_cast<const vqParameterTypeFloat*>(quadratic->getParameterInfo(Gain::kVol)->type);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getMin(), -100.0f);
    EXPECT_EQ(shown->getMax(), 12.0f);
    // The other instance still points at the shared fader type, so the switch has not touched it.
    // Indices outside the range answer null.
    EXPECT_EQ(plain->getParameterInfo(Gain::kVol)->type, Gain::typeMixerFader());
    EXPECT_EQ(plain->getParameterInfo(1), nullptr);
    EXPECT_EQ(quadratic->getParameterInfo(-1), nullptr);
}

TEST(Gain, MetersReadTheirValueThenRelaxBySixDecibelsPerRead)
{
    using GainTestHelpers::kBlock;
    using GainTestHelpers::kRate;
    vqStreamInfo info;
    setUpUtilityRecord(info, kRate, 2);
    auto gain = preparedUtility<Gain>(info);
    ExactChannels in(2, kBlock);
    ExactChannels out(2, kBlock);
    in[0][10] = 1.0f;
    in[1][20] = -0.5f; // a negative peak reads its magnitude
    runUtility(*gain, in, out, kBlock);
    EXPECT_NEAR(readGainMeter(*gain, Gain::kPeakLeftId), 1.0f, 1e-4f);
    // The second read finds the meter 0.06 lower although no audio ran in between, so the read
    // itself drives the fall. The right meter, read for the first time afterwards, still stands at
    // its full value.
    EXPECT_NEAR(readGainMeter(*gain, Gain::kPeakLeftId), 0.94f, 1e-3f);
    EXPECT_NEAR(readGainMeter(*gain, Gain::kPeakRightId), Gain::meterScale(0.5f), 1e-4f);
    EXPECT_GT(readGainMeter(*gain, Gain::kRmsId), 0.0f);
    // Starts at -1 so that the zero written for an unknown id can be seen.
    std::int64_t size = -1;
    EXPECT_EQ(gain->getData(fourCharCode("omtx"), &size), nullptr);
    EXPECT_EQ(size, 0);

    // A signal whose every sample is negative still lifts the peak to its magnitude.
    auto fresh = preparedUtility<Gain>(info);
    in.fill(-0.5f);
    runUtility(*fresh, in, out, kBlock);
    EXPECT_NEAR(readGainMeter(*fresh, Gain::kPeakLeftId), Gain::meterScale(0.5f), 1e-4f);
}

TEST(Gain, SilentInputKeepsProcessingForItsWindowThenReportsSilenceWithTheMetersAtZero)
{
    using GainTestHelpers::kBlock;
    using GainTestHelpers::kRate;
    vqStreamInfo info;
    setUpUtilityRecord(info, kRate, 2);
    auto gain = preparedUtility<Gain>(info);
    EXPECT_EQ(gain->getTailLength(), static_cast<std::int64_t>(0.7f * kRate));
    ExactChannels loud(2, kBlock);
    loud.fill(0.5f);
    ExactChannels out(2, kBlock);
    // A loud block first gives the meters something to lose and starts the silent window from real
    // signal.
    runUtility(*gain, loud, out, kBlock);
    ExactChannels quiet(2, kBlock);
    std::int64_t worked = 0;
    for (int block = 0; block < 1000; ++block) {
        // The block that reports silence is not counted. The window is about 30870 frames, which
        // is not a whole number of blocks, so 242 blocks (30976 frames) or 243 satisfy both limits
        // below.
        const std::uint64_t flags = runUtility(*gain, quiet, out, kBlock, nullptr, ProcessFlags::kInputSilent);
        if ((flags & ProcessFlags::kOutputSilent) != 0)
            break;
        worked += kBlock;
    }
    EXPECT_GE(worked, static_cast<std::int64_t>(0.7f * kRate));
    EXPECT_LT(worked, static_cast<std::int64_t>(0.7f * kRate) + 2 * kBlock);
    for (const std::uint32_t id : { Gain::kPeakLeftId, Gain::kPeakRightId, Gain::kRmsId })
        EXPECT_EQ(readGainMeter(*gain, id), 0.0f) << id;
}

TEST(Gain, TenMinutesOfLoudThenSilentSignalNeverGiveANonFiniteRms)
{
    vqStreamInfo info;
    // The record's block size is raised to 4096 to match the blocks passed to runUtility.
    setUpUtilityRecord(info, GainTestHelpers::kRate, 2, 4096);
    auto gain = preparedUtility<Gain>(info);
    constexpr int kLong = 4096;
    ExactChannels in(2, kLong);
    ExactChannels out(2, kLong);
    std::uint32_t seed = 5;
    const auto blocks = static_cast<int>(600.0f * GainTestHelpers::kRate / kLong);
    for (int block = 0; block < blocks; ++block) {
        const bool loud = block < blocks / 2;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kLong; ++i) {
                // Unsigned arithmetic wraps by definition, so the sequence is repeatable. The
                // upper 24 bits fit a float exactly; divided by 2^24, centred and scaled, they
                // give noise within ±0.9.
                seed = seed * 1664525u + 1013904223u;
                in[c][i] = loud ? (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 1.8f : 0.0f;
            }
        runUtility(*gain, in, out, kLong);
        // A NaN is caught near the block where it arises, and the loud half, 3229 of 6459 blocks,
        // is checked as well as the silent one.
        if (block % 64 == 0) {
            std::int64_t size = 0;
            const float rms = *static_cast<const float*>(gain->getData(Gain::kRmsId, &size));
            ASSERT_TRUE(std::isfinite(rms)) << block;
        }
    }
    // The second half is zeros sent without the silent flag, so the level must reach exact zero
    // through ordinary processing.
    EXPECT_EQ(readGainMeter(*gain, Gain::kRmsId), 0.0f);
}
