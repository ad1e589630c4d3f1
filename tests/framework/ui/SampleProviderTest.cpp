/*
 * Pins down the base behaviour that the displays build on: reducing a span of samples to one peak,
 * interpolating between samples, and reporting a changed data version. The peak mode decides how a
 * sample is measured, and the sample with the largest measure is answered with its own sign. Spans
 * shorter than one sample compare the start sample with an interpolated end instead. A recording
 * provider shows which samples these calculations ask for.
 */
#include "framework/ui/SampleProvider.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Vudarar::SampleProvider;

namespace {

// Samples from a list; records what the peak reduction asks for.
class SampleProviderListProvider : public SampleProvider {
public:
    explicit SampleProviderListProvider(std::vector<float> values) : values(std::move(values)) {}
    std::size_t getNumSamples() const override { return values.size(); }
    float getSample(std::size_t index) const override
    {
        ++sampleReads;
        EXPECT_LT(index, values.size()) << "read past the end";
        // 99 is larger than the samples used in these tests, so a stray read would also show up as
        // a wrong peak.
        return index < values.size() ? values[index] : 99.0f;
    }
    float getInterpolatedSample(float position) const override
    {
        interpolatedAt.push_back(position);
        return SampleProvider::getInterpolatedSample(position);
    }

    std::vector<float> values;
    mutable std::size_t sampleReads = 0;
    mutable std::vector<float> interpolatedAt;
};

} // namespace

TEST(SampleProvider, StartsWithTheDefaultsDisplaysRelyOn)
{
    SampleProviderListProvider provider({ 1.0f });
    EXPECT_EQ(provider.peakMode, 2);
    EXPECT_EQ(provider.dataVersion, 0);
    EXPECT_EQ(provider.getNumChannels(), 1);
    EXPECT_EQ(provider.getChannel(), 0);
    EXPECT_EQ(provider.getPeakPolarities(), 2);
    EXPECT_EQ(provider.shiftSamples(), 0u);
    provider.setPeakMode(1);
    EXPECT_EQ(provider.peakMode, 1);
}

TEST(SampleProvider, ReducesASpanToItsPeakUnderEachMode)
{
    struct Case {
        std::vector<float> values;
        std::size_t start;
        float count;
        int mode;
        float expected;
    };
    const std::vector<float> mixed = { 0.2f, -0.9f, 0.5f };
    // Mode 0 measures how far a sample lies above zero, mode 1 how far below, and mode 2 its
    // distance from zero. In the mixed list -0.9 therefore wins under modes 1 and 2, and 0.5 under
    // mode 0.
    const Case cases[] = {
        { mixed, 0, 3.0f, 2, -0.9f },
        { mixed, 0, 3.0f, 1, -0.9f },
        { mixed, 0, 3.0f, 0, 0.5f },
        { { -0.3f, -0.8f }, 0, 2.0f, 0, 0.0f },       // nothing positive
        { { 0.5f, -0.5f }, 0, 2.0f, 2, 0.5f },        // equal measures: the first wins
        { { 0.1f, 0.2f, 0.9f }, 0, 2.9f, 2, 0.2f },   // 2.9 covers two samples
        { { 0.1f, 0.4f }, 1, 5.0f, 2, 0.4f },         // past the end counts 0
        { { 0.1f, 0.4f }, 2, 5.0f, 2, 0.0f },         // wholly past the end
        { { 0.1f, 0.4f }, 7, 0.5f, 2, 0.0f },         // below one sample, past the end
        { mixed, 0, 3.0f, 3, 0.0f },                  // unknown mode: everything measures 0
        { mixed, 0, std::numeric_limits<float>::quiet_NaN(), 2, 0.0f },
        { mixed, 0, 1e30f, 2, -0.9f },
        { mixed, 1, std::numeric_limits<float>::infinity(), 0, 0.5f },
    };
    for (const auto& c : cases) {
        SampleProviderListProvider provider(c.values);
        provider.setPeakMode(c.mode);
        EXPECT_FLOAT_EQ(provider.getPeak(c.start, c.count), c.expected)
            << "start " << c.start << " count " << c.count << " mode " << c.mode;
    }
}

TEST(SampleProvider, BelowOneSampleComparesTheStartWithTheInterpolatedEnd)
{
    std::vector<float> values(12, 0.0f);
    values[10] = 0.2f;
    values[11] = -0.8f;
    SampleProviderListProvider provider(values);
    // Interpolated value at 10.5 is -0.3, larger in measure than 0.2.
    EXPECT_FLOAT_EQ(provider.getPeak(10, 0.5f), -0.3f);
    ASSERT_EQ(provider.interpolatedAt.size(), 1u);
    EXPECT_FLOAT_EQ(provider.interpolatedAt[0], 10.5f);

    provider.setPeakMode(0); // -0.3 measures 0, 0.2 wins
    EXPECT_FLOAT_EQ(provider.getPeak(10, 0.5f), 0.2f);
    // Under an unknown mode both ends measure 0. This tie goes to the interpolated end, whereas in
    // a whole span the first sample wins a tie.
    provider.setPeakMode(3); // equal measures answer the interpolated value
    EXPECT_FLOAT_EQ(provider.getPeak(10, 0.5f), -0.3f);
    EXPECT_FLOAT_EQ(provider.getPeak(10, 0.25f), 0.2f + 0.25f * (-0.8f - 0.2f));
}

TEST(SampleProvider, AHugeCountVisitsOnlyTheExistingSamples)
{
    SampleProviderListProvider provider({ 0.2f, -0.9f, 0.5f });
    provider.getPeak(0, 1e30f);
    EXPECT_EQ(provider.sampleReads, 3u);
}

TEST(SampleProvider, InterpolatesLinearlyAndReadsZeroPastTheEnd)
{
    SampleProviderListProvider provider({ 1.0f, 3.0f });
    EXPECT_FLOAT_EQ(provider.getInterpolatedSample(0.25f), 1.5f);
    // Position 1.5 lies between the last sample and a missing one that counts as 0 without being
    // read: 3 + 0.5 * (0 - 3) = 1.5.
    EXPECT_FLOAT_EQ(provider.getInterpolatedSample(1.5f), 1.5f); // toward 0 past the end
    EXPECT_FLOAT_EQ(provider.getInterpolatedSample(2.0f), 0.0f);
    EXPECT_FLOAT_EQ(provider.getInterpolatedSample(-1.0f), 0.0f);
}

TEST(SampleProvider, RefreshesOnlyWhenTheDataVersionMoves)
{
    SampleProviderListProvider provider({});
    int refreshes = 0;
    SampleProvider* seen = nullptr;
    provider.onChange = [&](SampleProvider* p) {
        ++refreshes;
        seen = p;
    };
    // The version starts at 0, so 5 is a change. Setting 5 again is not, and it must not call
    // onChange.
    EXPECT_TRUE(provider.setDataVersion(5));
    EXPECT_FALSE(provider.setDataVersion(5));
    EXPECT_TRUE(provider.setDataVersion(6));
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(seen, &provider);
    EXPECT_EQ(provider.dataVersion, 6);
}

TEST(SampleProvider, PeakReductionAllocatesNothing)
{
    SampleProviderListProvider provider(std::vector<float>(4096, 0.25f));
    // Each call below one sample records a position, one for each of the three modes. Room is
    // reserved up front, as growth of the recorder itself would be counted as an allocation.
    provider.interpolatedAt.reserve(4);
    Felu::Test::CountingAllocator::Scope scope;
    float sum = 0.0f;
    for (int mode = 0; mode < 3; ++mode) {
        provider.setPeakMode(mode);
        sum += provider.getPeak(0, 4096.0f) + provider.getPeak(100, 0.5f);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_GT(sum, 0.0f);
}
