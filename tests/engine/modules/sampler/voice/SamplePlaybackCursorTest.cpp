/*
 * Checks the playback cursor alone, without a voice or a host, by rendering ramps whose sample
 * values reveal which position was read. Setup goes in the order sample, start, loop, and then
 * render() advances the cursor. The cases cover the backward wrap, the crossfade weights, a full
 * linear crossfade and a missing sample.
 */
#include "engine/modules/sampler/voice/SamplePlaybackCursor.h"

#include <gtest/gtest.h>

#include <vector>

using Vor::SamplePlaybackCursor;

namespace {

// Mono frames holding their index, with guard frames after the end.
std::vector<float> ramp(int frames)
{
    std::vector<float> data(static_cast<std::size_t>(frames) + 4, 0.0f);
    for (int i = 0; i < frames; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<float>(i);
    return data;
}

// The buffers start at zero and both gains are 1, so the left channel shows the cursor's values
// unscaled.
std::vector<float> renderWritten(SamplePlaybackCursor& cursor, int frames)
{
    std::vector<float> left(static_cast<std::size_t>(frames), 0.0f);
    std::vector<float> right(static_cast<std::size_t>(frames), 0.0f);
    cursor.render(left.data(), right.data(), frames, 1.0f, 1.0f, true);
    return left;
}

} // namespace

TEST(SamplePlaybackCursor, ABackwardLoopWrapsWithoutReachingItsLastFrameAsAWholePosition)
{
    const auto data = ramp(400);
    SamplePlaybackCursor cursor;
    cursor.setSample(data.data(), 400, false, true);
    cursor.setStart(105.0, 0.0);
    cursor.setLoop(100, 199, 0, 0);
    const auto out = renderWritten(cursor, 10);
    // One step below 100 is 99, and adding the span of 99 gives 198, so frame 199 is skipped at
    // the wrap.
    const float expected[] = { 105, 104, 103, 102, 101, 100, 198, 197, 196, 195 };
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST(SamplePlaybackCursor, EqualPowerWeightsFollowTheirPolynomials)
{
    struct Case {
        float w;
        float fadeOut;
        float fadeIn;
    };
    // The expected values are those of the approximation, not of exact sine and cosine: at w = 1
    // the outgoing weight is still 0.01997 and the incoming one slightly above 1.
    const Case cases[] = { { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.70743f, 0.70714f }, { 1.0f, 0.01997f, 1.00452f } };
    for (const auto& c : cases) {
        float fadeOut = 0.0f;
        float fadeIn = 0.0f;
        SamplePlaybackCursor::equalPowerWeights(c.w, fadeOut, fadeIn);
        EXPECT_NEAR(fadeOut, c.fadeOut, 1e-5f) << c.w;
        EXPECT_NEAR(fadeIn, c.fadeIn, 1e-5f) << c.w;
    }
}

TEST(SamplePlaybackCursor, ALinearCrossfadeBlendsTheLoopEndIntoTheMaterialAfterItsStart)
{
    const auto data = ramp(400);
    SamplePlaybackCursor cursor;
    cursor.setSample(data.data(), 400, false, false);
    cursor.setStart(180.0, 0.0);
    // A crossfade of 40 over a span of 100 gives 20 frames.
    cursor.setLoop(100, 200, 40, 1);
    // The expectations below rely on this length, which puts the start of the zone at 200 - 20 =
    // 180.
    ASSERT_EQ(cursor.crossfadeLength, 20);
    const auto out = renderWritten(cursor, 40);
    // Before the zone: plain frames.
    EXPECT_FLOAT_EQ(out[0], 180.0f);
    // In the zone at d: v + (d / 20) × (u − v), v = 180 + d, u = 100 + d.
    for (int d = 1; d <= 20; ++d) {
        // At d = 10, v = 190 and u = 110 give 150. At d = 20, v = 200 and u = 120 give 120, so 120
        // is heard twice in a row across the wrap.
        const float v = 180.0f + static_cast<float>(d);
        const float u = 100.0f + static_cast<float>(d);
        EXPECT_NEAR(out[static_cast<std::size_t>(d)], v + static_cast<float>(d) / 20.0f * (u - v), 1e-3f) << d;
    }
    // The wrap lands where the blend ended: 20 frames after the loop start.
    EXPECT_FLOAT_EQ(out[21], 120.0f);
}

TEST(SamplePlaybackCursor, WithoutSamplesTheKernelEndsAtOnce)
{
    SamplePlaybackCursor cursor;
    // The length of 100 must not matter when the data pointer is null.
    cursor.setSample(nullptr, 100, false, false);
    cursor.setStart(0.0, 0.0);
    float left[4] = {};
    float right[4] = {};
    EXPECT_FALSE(cursor.render(left, right, 4, 1.0f, 1.0f, false));
}
