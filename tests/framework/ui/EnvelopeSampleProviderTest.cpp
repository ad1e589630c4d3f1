#include "framework/ui/EnvelopeSampleProvider.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A preview with fixed times and levels and straight segments.
class FixedEnvelope : public Vudarar::EnvelopeSampleProvider {
public:
    FixedEnvelope(std::size_t points, SegmentTimes times, float sustain, float peak)
        : EnvelopeSampleProvider(points, 1), times(times), sustain(sustain), peak(peak)
    {
        computeSegmentEnds();
    }

protected:
    SegmentTimes getSegmentTimes() const override { return times; }
    float getSustainLevel() const override { return sustain; }
    float getPeakLevel() const override { return peak; }
    float getSegmentShape(int, float t) const override { return t; }

private:
    SegmentTimes times;
    float sustain;
    float peak;
};

} // namespace

TEST(EnvelopeSampleProvider, SpreadsTheSegmentsOverTheTotalLength)
{
    // 1 s delay, attack, first and second decay and release, a 1 s sustain: 6 s in all.
    Vudarar::EnvelopeSampleProvider::SegmentTimes times { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    FixedEnvelope preview(61, times, 0.5f, 0.8f);
    EXPECT_EQ(preview.getNumChannels(), 0);
    struct Case {
        std::size_t point;
        float value;
    };
    const Case cases[] = { { 5, 0.0f },   { 15, 0.5f }, { 20, 1.0f },  { 25, 0.9f },
                           { 35, 0.65f }, { 45, 0.5f }, { 55, 0.25f }, { 60, 0.0f } };
    for (const Case& c : cases)
        EXPECT_NEAR(preview.getSample(c.point), c.value, 1e-5) << c.point;
    EXPECT_NEAR(preview.getReleaseStart(), 5.0f / 6.0f, 1e-6);
    EXPECT_EQ(preview.getSample(61), 0.0f) << "past the end";
}

TEST(EnvelopeSampleProvider, AnEnvelopeOfNoLengthDrawsFiniteValues)
{
    FixedEnvelope preview(8, Vudarar::EnvelopeSampleProvider::SegmentTimes { 0, 0, 0, 0, 0, 0 }, 0.5f, 1.0f);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_TRUE(std::isfinite(preview.getSample(i))) << i;
    FixedEnvelope single(1, Vudarar::EnvelopeSampleProvider::SegmentTimes {}, 0.5f, 1.0f);
    EXPECT_TRUE(std::isfinite(single.getSample(0)));
}
