/*
 * Checks how an envelope given as six segment times becomes a curve over a fixed number of points.
 * The segment ends are stored as fractions of the total length, and a point's place between the
 * first and last point picks the segment and the position in it. A straight-line subclass makes
 * the expected levels easy to work out by hand. Times of zero, a negative sustain and a single
 * point cover the cases where a length or a point distance vanishes.
 */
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
        // Runs here and not in the base constructor, because virtual calls made there would not
        // reach the overrides below, and the members they return would not be set yet.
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
    // With 61 points over 6 s a point is 0.1 s. Point 25 is 2.5 s, halfway through the first decay
    // from 1 to the peak level 0.8, hence 0.9; point 35 is halfway from 0.8 to the sustain level
    // 0.5, hence 0.65.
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

TEST(EnvelopeSampleProvider, SegmentEndsAndCurveOfTimedAndSharedSustains)
{
    // Delay 0, attack 1, hold 0, decay 1, sustain 2, release 1 s; sustain level 0.5: 5 s in all.
    FixedEnvelope timed(11, Vudarar::EnvelopeSampleProvider::SegmentTimes { 0, 1, 0, 1, 2, 1 }, 0.5f, 1.0f);
    // Entry 1 is the end of the attack, 1 s of 5 s. The hold has no length, so entry 2 repeats
    // 0.2, and the decay ends at 2 s, which is 0.4.
    const auto& ends = timed.getSegmentEnds();
    EXPECT_NEAR(ends[1], 0.2f, 1e-6f);
    EXPECT_NEAR(ends[2], 0.2f, 1e-6f);
    EXPECT_NEAR(ends[3], 0.4f, 1e-6f);
    EXPECT_NEAR(timed.getReleaseStart(), 0.8f, 1e-6f);
    EXPECT_NEAR(timed.getSample(6), 0.5f, 1e-6f) << "x = 0.6 holds the sustain level";
    EXPECT_NEAR(timed.getSample(10), 0.0f, 1e-6f);

    // A negative sustain time gets 0.2 × (1 + 2 + 1) = 0.8 s: 3.8 s in all.
    FixedEnvelope shared(11, Vudarar::EnvelopeSampleProvider::SegmentTimes { 0, 1, 0, 1, -1, 1 }, 0.5f, 1.0f);
    EXPECT_NEAR(shared.getReleaseStart(), (3.8f - 1.0f) / 3.8f, 1e-6f);
    EXPECT_NEAR(shared.getSegmentEnds()[3], 2.0f / 3.8f, 1e-6f);
}

TEST(EnvelopeSampleProvider, DegenerateTimesGiveDefinedValues)
{
    FixedEnvelope flat(8, Vudarar::EnvelopeSampleProvider::SegmentTimes { 0, 0, 0, 0, 0, 0 }, 0.5f, 1.0f);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(flat.getSample(i), 0.5f) << "no length: a flat line at the sustain level, point " << i;

    FixedEnvelope single(1, Vudarar::EnvelopeSampleProvider::SegmentTimes { 0, 1, 0, 1, 2, 1 }, 0.5f, 1.0f);
    EXPECT_EQ(single.getSample(0), 0.0f) << "one point shows the start";

    // The envelope lasts 4 s over 5 points. Point 4 is at x = 1, where sustain and release both
    // end, and the release wins with 0; point 3 is at 0.75, still inside the sustain.
    FixedEnvelope noRelease(5, Vudarar::EnvelopeSampleProvider::SegmentTimes { 0, 1, 0, 1, 2, 0 }, 0.5f, 1.0f);
    EXPECT_EQ(noRelease.getSample(4), 0.0f) << "a release of no length shows its end";
    EXPECT_EQ(noRelease.getSample(3), 0.5f);
}
