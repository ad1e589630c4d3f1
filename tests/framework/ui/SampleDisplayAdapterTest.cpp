/*
 * Tests the adapter that fits a sample provider to a number of display points. Each point stands
 * for a span of inner samples and shows the peak of that span, with an offset that moves the view
 * along. Display, channel and peak mode calls pass through to the inner provider, which the
 * adapter either refers to or owns.
 */
#include "framework/ui/SampleDisplayAdapter.h"

#include <gtest/gtest.h>

#include <vector>

using Vudarar::SampleDisplayAdapter;
using Vudarar::SampleProvider;

namespace {

// Samples from a list; records the calls the adapter passes on.
class ListProvider : public SampleProvider {
public:
    explicit ListProvider(std::vector<float> list) : values(std::move(list)) {}
    std::size_t getNumSamples() const override { return values.size(); }
    float getSample(std::size_t index) const override { return index < values.size() ? values[index] : 0.0f; }
    void beginDisplay() override { ++begun; }
    void endDisplay() override { ++ended; }
    int32_t getNumChannels() const override { return 2; }
    void setChannel(int32_t value) override { channel = value; }
    int32_t getChannel() const override { return channel; }

    std::vector<float> values;
    int begun = 0, ended = 0;
    int32_t channel = 0;
};

} // namespace

TEST(SampleDisplayAdapter, PointIsThePeakOfItsSpanOfSamples)
{
    ListProvider inner({ 0.1f, -0.9f, 0.3f, 0.2f, 0.5f, -0.4f, 0.0f, 0.7f });
    SampleDisplayAdapter adapter(inner, 4, 2.0f);
    EXPECT_EQ(adapter.getNumSamples(), 4u);
    // The peak keeps its sign: the first pair 0.1 and -0.9 shows as -0.9, not 0.9.
    const float expected[] = { -0.9f, 0.3f, 0.5f, 0.7f };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(adapter.getSample(i), expected[i]) << i;
}

TEST(SampleDisplayAdapter, OffsetShiftsThePointsBySpans)
{
    ListProvider inner({ 1.0f, 2.0f, 3.0f, 4.0f });
    // The offset counts points: point i starts at sample (i + 2) * 1, so point 2 would start at
    // sample 4, past the end, and reads 0.
    SampleDisplayAdapter adapter(inner, 2, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(adapter.getSample(0), 3.0f);
    EXPECT_FLOAT_EQ(adapter.getSample(1), 4.0f);
    EXPECT_FLOAT_EQ(adapter.getSample(2), 0.0f);
}

TEST(SampleDisplayAdapter, StepIsSourceSamplesPerPointAndOneWithoutPoints)
{
    struct Case {
        std::size_t samples, points;
        float step;
    };
    // A step below 1 means more points than samples. Without points or without samples there is no
    // useful ratio, and the step falls back to 1.
    const Case cases[] = { { 2048, 512, 4.0f }, { 2048, 4096, 0.5f }, { 2048, 0, 1.0f }, { 0, 16, 1.0f } };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SampleDisplayAdapter::stepFor(c.samples, c.points), c.step) << c.samples << "/" << c.points;
}

TEST(SampleDisplayAdapter, PassesDisplayAndChannelCallsToTheInnerProvider)
{
    ListProvider inner({ 1.0f });
    SampleDisplayAdapter adapter(inner, 1);
    adapter.beginDisplay();
    adapter.endDisplay();
    adapter.setChannel(1);
    adapter.setPeakMode(SampleProvider::kPeakNegative);
    EXPECT_EQ(inner.begun, 1);
    EXPECT_EQ(inner.ended, 1);
    EXPECT_EQ(adapter.getChannel(), 1);
    EXPECT_EQ(adapter.getNumChannels(), 2);
    EXPECT_EQ(inner.peakMode, SampleProvider::kPeakNegative);
    EXPECT_EQ(adapter.peakMode, SampleProvider::kPeakNegative);
}

TEST(SampleDisplayAdapter, OwnsAnInnerProviderHandedOver)
{
    auto owned = std::make_unique<ListProvider>(std::vector<float> { 0.25f, 0.5f });
    // Taken before the move, which leaves the unique_ptr empty; the adapter must hold this same
    // object.
    ListProvider* inner = owned.get();
    SampleDisplayAdapter adapter(std::move(owned), 2);
    EXPECT_EQ(&adapter.getInner(), inner);
    EXPECT_FLOAT_EQ(adapter.getSample(1), 0.5f);
}
