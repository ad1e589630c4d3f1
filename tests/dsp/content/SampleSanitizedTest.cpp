#include "dsp/content/Sample.h"

#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;
using Felu::Test::makeZ5Sample;
using Felu::Test::SamplePtr;

// Conversions that end exactly at or past the input's last frame stay inside
// their buffers (run under AddressSanitizer).
TEST(SampleSanitized, ResamplingReadsNothingPastTheInput)
{
    struct Case {
        int frames, channels;
        float from, to;
    };
    const Case cases[] = { { 100, 1, 44100.0f, 22050.0f }, { 100, 2, 44100.0f, 22050.0f }, { 7, 2, 48000.0f, 44100.0f },
        { 1, 1, 44100.0f, 96000.0f }, { 3, 3, 96000.0f, 8000.0f }, { 0, 2, 44100.0f, 22050.0f } };
    for (const Case& c : cases) {
        SamplePtr sample = makeZ5Sample(c.frames, c.channels, c.from, 32, [](int frame, int) { return frame + 1; });
        sample->resample(c.to);
        const float* out = sample->floatData();
        for (int i = 0; i < sample->numFrames * c.channels; ++i)
            ASSERT_LE(out[i], static_cast<float>(c.frames)) << c.frames << " frames at " << i;
    }
    // 100 frames at half the rate: frame 50 reads at 100, past the input, and is silent.
    SamplePtr half = makeZ5Sample(100, 1, 44100.0f, 32, [](int frame, int) { return frame + 1; });
    half->resample(22050.0f);
    ASSERT_EQ(half->numFrames, 51);
    EXPECT_EQ(half->floatData()[50], 0.0f);
}

TEST(SampleSanitized, TruncatingAndConvertingStayInsideTheirBuffers)
{
    for (int channels = 1; channels <= 3; ++channels) {
        SamplePtr sample = makeZ5Sample(1001, channels, 1000.0f, 32, [](int, int) { return 1.0; });
        sample->truncate(1.0f, 2.0f);
        EXPECT_EQ(sample->numFrames, 1001);

        SamplePtr integers = makeZ5Sample(5, channels, 1000.0f, 16, [](int frame, int) { return frame; });
        integers->convertToFloat();
        EXPECT_EQ(integers->floatData()[5 * channels], 0.0f); // the spare frame is silent
    }
}
