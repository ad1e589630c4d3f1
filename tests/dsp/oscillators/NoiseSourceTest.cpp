/*
 * Checks the white, pink and red noise against a second copy of the random generator. The
 * generator is shared state outside the source, so the fixture saves and restores it, and the
 * tests set it to a known value when they need a known draw. Both the values and the number of
 * draws per sample matter, because one draw too many shifts everything after it.
 */
#include "dsp/oscillators/NoiseSource.h"

#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using Vudarar::sharedRandomState;
using Vudarar::Dsp::NoiseSource;

namespace {

// The generator written out: state × 1664525 + 1013904223 (mod 2^64), draw from bits 16 … 31.
struct NoiseSourceReferenceGenerator {
    std::uint64_t state;
    // Advances first and then reads, so the seed itself is never output. The 16 bits map to -1 up
    // to just below 1: 0 gives -1 and 0xC000 gives 0.5.
    double next()
    {
        state = state * 1664525ull + 1013904223ull;
        const std::uint32_t low = static_cast<std::uint32_t>(state & 0xffffffffull);
        return (static_cast<double>(low >> 16) - 32768.0) / 32768.0;
    }
};

// The state whose successor is `target` (the multiplier is odd, so it has an inverse mod 2^64).
std::uint64_t predecessorOf(std::uint64_t target)
{
    // An odd number is its own inverse in the lowest three bits, and each round doubles the number
    // of correct bits. Five rounds already exceed 64, and the sixth costs nothing.
    std::uint64_t inverse = 1664525ull;
    for (int i = 0; i < 6; ++i)
        inverse *= 2ull - 1664525ull * inverse;
    // Undoes the two operations in reverse order, the addition first.
    return (target - 1013904223ull) * inverse;
}

// Puts the shared generator back where each test found it.
class NoiseSourceTest : public ::testing::Test {
protected:
    void SetUp() override { saved = sharedRandomState.getState(); }
    void TearDown() override { sharedRandomState.setState(saved); }
    std::uint64_t saved = 0;
};

} // namespace

TEST_F(NoiseSourceTest, WhiteAndPinkFollowTheGeneratorFromItsSeed)
{
    sharedRandomState.setState(568731);
    NoiseSourceReferenceGenerator reference { 568731 };
    NoiseSource source;
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(NoiseSource::next(source, NoiseSource::kWhite), 0.999 * reference.next(), 1e-7) << i;

    // The filter states start at zero although the same source has just made white noise, so white
    // must leave them alone.
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (int i = 0; i < 8; ++i) {
        // Pink takes four draws per sample in this order: three feed the filters and the fourth is
        // added directly.
        const double r1 = reference.next(), r2 = reference.next(), r3 = reference.next(), r4 = reference.next();
        b0 = 0.99765 * b0 + 0.0990460 * r1;
        b1 = 0.963 * b1 + 0.2965164 * r2;
        b2 = 0.57 * b2 + 1.0526913 * r3;
        EXPECT_NEAR(NoiseSource::next(source, NoiseSource::kPink), b0 + b1 + b2 + 0.1848 * r4, 1e-5) << i;
    }
}

TEST_F(NoiseSourceTest, RedStepsAreReflectedAtTheLimits)
{
    // A draw of 0.5: bits 16 … 31 hold 0xC000.
    sharedRandomState.setState(predecessorOf(0x12345678C0001234ull));
    NoiseSource source;
    // A draw of 0.5 makes a step of 0.05. From 0.98 that would reach 1.03, so the step is
    // subtracted and gives 0.93.
    source.red = 0.98f;
    EXPECT_FLOAT_EQ(NoiseSource::next(source, NoiseSource::kRed), 0.93f);
    EXPECT_FLOAT_EQ(source.red, 0.93f);

    sharedRandomState.setState(predecessorOf(0xC0000000ull));
    source.red = 0.2f;
    EXPECT_FLOAT_EQ(NoiseSource::next(source, NoiseSource::kRed), 0.25f) << "inside the limits the step adds";

    source.red = 0.0f;
    for (int i = 0; i < 200000; ++i) {
        const float y = NoiseSource::next(source, NoiseSource::kRed);
        ASSERT_LE(std::fabs(y), 1.0f) << i;
    }
}

TEST_F(NoiseSourceTest, UnknownColoursAnswerSilenceWithoutDrawing)
{
    sharedRandomState.setState(4242);
    NoiseSource source;
    for (int colour : { 3, -1, 100 }) {
        EXPECT_EQ(NoiseSource::next(source, colour), 0.0f) << colour;
        // An unknown colour must not use up a draw, or it would alter the noise of every other
        // user of the generator.
        EXPECT_EQ(sharedRandomState.getState(), 4242u) << colour;
    }
}

TEST_F(NoiseSourceTest, TenSecondsOfEachColourStayBoundedAndFinite)
{
    struct Case {
        int colour;
        float limit;
    };
    // Pink's slowest state carries far more than one draw.
    const Case cases[] = { { NoiseSource::kWhite, 0.999f }, { NoiseSource::kPink, 10.0f }, { NoiseSource::kRed, 1.0f } };
    for (const auto& [colour, limit] : cases) {
        NoiseSource source;
        std::vector<float> values(480000);
        for (float& value : values)
            value = NoiseSource::next(source, colour);
        EXPECT_TRUE(Felu::Test::allFiniteAndNormal(values)) << colour;
        // The upper limit alone would accept silence, so the peak must also pass 0.5.
        float peak = 0.0f;
        for (float value : values)
            peak = std::max(peak, std::fabs(value));
        EXPECT_LE(peak, limit) << colour;
        EXPECT_GT(peak, 0.5f) << colour;
    }
}
