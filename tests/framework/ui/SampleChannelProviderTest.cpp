/*
 * Checks a view that shows one channel of interleaved samples as if it were a provider of its own.
 * A read of a frame becomes a read of the source at frame times stride plus channel, and peak mode
 * changes go on to the source. The later tests put a display adapter on top of the view, so that a
 * column passes through both layers before it reaches the strict source.
 */
#include "framework/ui/SampleChannelProvider.h"
#include "framework/ui/SampleDisplayAdapter.h"
#include "tests/support/ui/StrictSampleProvider.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Felu::Test::StrictSampleProvider;
using Vudarar::SampleChannelProvider;
using Vudarar::SampleDisplayAdapter;
using Vudarar::SampleProvider;

TEST(SampleChannelProvider, ShowsOneChannelOfInterleavedFrames)
{
    StrictSampleProvider stereo({ 0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f }, 2);
    SampleChannelProvider view;
    view.setSource(&stereo, 2);
    // Seven samples make three whole stereo frames; the lone 0.4 belongs to no full frame and is
    // not shown.
    EXPECT_EQ(view.getNumSamples(), 3u) << "whole frames only";
    struct Case {
        std::int32_t channel;
        std::size_t frame;
        float expected;
    };
    // Frame 2 of channel 1 is source sample 2 * 2 + 1 = 5, which is -0.3.
    const Case cases[] = { { 0, 0, 0.1f }, { 0, 2, 0.3f }, { 1, 1, -0.2f }, { 1, 2, -0.3f }, { 1, 3, 0.0f },
                           { 0, 99, 0.0f } };
    for (const auto& c : cases) {
        view.setChannel(c.channel);
        EXPECT_FLOAT_EQ(view.getSample(c.frame), c.expected) << c.channel << " " << c.frame;
    }
}

TEST(SampleChannelProvider, AcceptsOnlyItsOwnChannelsAndCountsWithoutASource)
{
    StrictSampleProvider stereo({ 1.0f, 2.0f }, 2);
    SampleChannelProvider view;
    EXPECT_EQ(view.getNumSamples(), 0u);
    EXPECT_EQ(view.getSample(0), 0.0f);
    view.setSource(&stereo, 2);
    view.setChannel(1);
    // Channels outside 0 to 1 are ignored and not limited to the nearest one, so the earlier
    // choice of 1 stays.
    for (std::int32_t wrong : { -1, 2, 7 }) {
        view.setChannel(wrong);
        EXPECT_EQ(view.getChannel(), 1) << wrong;
    }
    view.setSource(&stereo, 0);
    EXPECT_EQ(view.getNumSamples(), 1u) << "no channels: one frame";
    EXPECT_EQ(view.getSample(0), 0.0f);
    view.extraSamples = 3;
    EXPECT_EQ(view.getNumSamples(), 4u);
}

TEST(SampleChannelProvider, ShowsTheFirstChannelAloneWithTheSourcesStride)
{
    StrictSampleProvider stereo({ 0.1f, -0.1f, 0.2f, -0.2f }, 2);
    SampleChannelProvider view;
    // Shows one channel but steps by two samples per frame, so the four samples still count as two
    // frames.
    view.setSource(&stereo, 1, 2);
    EXPECT_EQ(view.getNumChannels(), 1);
    EXPECT_EQ(view.getNumSamples(), 2u);
    EXPECT_FLOAT_EQ(view.getSample(1), 0.2f) << "frame 1 of channel 0, not the interleaved sample 1";
    view.setChannel(1);
    EXPECT_EQ(view.getChannel(), 0);
}

TEST(SampleChannelProvider, PassesPeakModeAndDisplayHooksOn)
{
    StrictSampleProvider mono({ 1.0f }, 1);
    SampleChannelProvider view;
    view.setSource(&mono, 1);
    view.setPeakMode(SampleProvider::kPeakNegative);
    EXPECT_EQ(mono.peakMode, SampleProvider::kPeakNegative);
    EXPECT_EQ(view.peakMode, SampleProvider::kPeakNegative);
}

// Columns whose first sample lies before the content or past it read 0 and never
// reach the source: the strict provider fails the test on any such read.
TEST(SampleChannelProvider, DisplayColumnsOutsideTheContentReadZeroWithoutAsking)
{
    StrictSampleProvider mono(StrictSampleProvider::ramp(100), 1);
    SampleChannelProvider view;
    view.setSource(&mono, 1);
    struct Case {
        float samplesPerPoint;
        float offset;
    };
    // The fractional steps matter near zero: with a step of 0.5 and an offset of -30, column 29
    // lies at -0.5, which would become sample 0 if it were cut to an integer before the range
    // check. With a step of 10 and an offset of 5, column 5 is already at 100, just past the end.
    const Case cases[] = { { 1.0f, -50.0f }, { 0.5f, -30.0f }, { 0.75f, -10.0f }, { 10.0f, 5.0f }, { 1.0f, 0.0f } };
    for (const auto& c : cases) {
        SampleDisplayAdapter adapter(view, 200);
        adapter.setLayout(200, c.samplesPerPoint, c.offset);
        for (std::size_t i = 0; i < 200; ++i) {
            const float position = (static_cast<float>(i) + c.offset) * c.samplesPerPoint;
            // Every column is read, also those inside the content, because the strict source does
            // its own checking on each read.
            const float value = adapter.getSample(i);
            if (position < 0.0f || position >= 100.0f) {
                EXPECT_EQ(value, 0.0f) << c.samplesPerPoint << " " << c.offset << " column " << i;
            }
        }
    }
    SampleDisplayAdapter adapter(view, 200);
    adapter.setLayout(200, 1.0f, -50.0f);
    EXPECT_FLOAT_EQ(adapter.getSample(50), 0.0f) << "column 50 is sample 0";
    EXPECT_FLOAT_EQ(adapter.getSample(51), mono.values[1]);
    adapter.setLayout(200, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(adapter.getSamplesPerPoint(), 1.0f) << "never 0 samples per point";
}
