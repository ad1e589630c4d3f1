/*
 * Checks how a sample held in memory is read as frames: plain, looped, crossfaded, reversed,
 * padded and in chunks. The fixture fills a buffer whose values name their own frame and channel,
 * so a test can compute what each output position must hold. Tests set the source's range, loop
 * and fade fields, seek, read, and compare with that formula. Ranges differ in their ends:
 * endFrame is the first frame not played, while loopEnd is still played.
 */
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "tests/engine/modules/sampler/SamplerTestSupport.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Felu::Test;
using Vor::InMemoryDataSource;
using Vor::InMemorySampleData;
using Vor::SampleDataSource;
using Vor::SampleMetaData;
using Vor::WavDataSource;

namespace {

// Frame f of channel c holds f + c * 0.5 (+ 1 so that frame 0 is not silence).
class Source : public SamplerRegistryTest {
protected:
    // The record stays with the fixture because the sample data is built on a raw pointer to it.
    // The guard frames after the audio stay zero.
    void make(std::uint32_t channels, std::uint32_t frames)
    {
        record = std::make_unique<SampleMetaData>(nullptr);
        record->dataPath = "memory";
        record->numChannels = channels;
        record->numFrames = static_cast<std::int32_t>(frames);
        std::vector<float> buffer((frames + InMemorySampleData::kGuardFrames) * channels, 0.0f);
        for (std::uint32_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
                buffer[f * channels + c] = value(f, c);
        ASSERT_TRUE(source.open(InMemorySampleData::wrap(new InMemorySampleData(record.get(), std::move(buffer), false))));
    }
    // Frame 10 of channel 1 gives 11.5. Values of this size and their halves are exact in a float,
    // so plain reads can be compared with EXPECT_EQ.
    static float value(std::uint64_t frame, std::uint32_t channel) { return 1.0f + static_cast<float>(frame) + channel * 0.5f; }

    std::unique_ptr<SampleMetaData> record;
    InMemoryDataSource source;
};

} // namespace

TEST_F(Source, PlainReadStopsAtTheEndFrame)
{
    make(1, 2000);
    source.endFrame = 2000;
    source.seek(1000);
    std::vector<float> block(512);
    std::vector<float> got;
    // Three blocks make 1536 frames: 1000 up to the end frame, then 536 zeros.
    for (int i = 0; i < 3; ++i) {
        source.readLooped(block.data(), 512);
        got.insert(got.end(), block.begin(), block.end());
    }
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], i < 1000 ? value(1000 + i, 0) : 0.0f) << i;
    // Padding does not move the position past the end.
    EXPECT_EQ(source.position, 2000u);
}

TEST_F(Source, LoopWrapsToItsStart)
{
    make(1, 2000);
    source.loopStart = 100;
    source.loopEnd = 199;
    source.seek(180);
    std::vector<float> block(64);
    source.readLooped(block.data(), 64);
    // Frames 180 to 199 fill the first 20 places, then frame 100 follows directly.
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], value(i < 20 ? 180 + i : 100 + (i - 20), 0)) << i;
}

TEST_F(Source, ShortLoopsRepeatInPhaseAcrossReads)
{
    make(2, 100);
    // The loop has ten frames, so one block of 512 passes through it more than 51 times. The first
    // read starts at 45 and the second must start at 47, since (5 + 512) % 10 is 7.
    source.loopStart = 40;
    source.loopEnd = 49;
    source.seek(45);
    std::vector<float> block(512 * 2);
    std::uint64_t frame = 45;
    for (int read = 0; read < 2; ++read) {
        {
            // The scope surrounds the read alone, so the comparisons below are not counted.
            CountingAllocator::Scope scope;
            ASSERT_EQ(source.readLooped(block.data(), 512), 512u);
            EXPECT_EQ(scope.allocations(), 0u);
        }
        for (std::size_t i = 0; i < 512; ++i, frame = frame == 49 ? 40 : frame + 1)
            for (std::uint32_t c = 0; c < 2; ++c)
                ASSERT_EQ(block[i * 2 + c], value(frame, c)) << read << " " << i;
    }
}

TEST_F(Source, LinearCrossfadeReachesTheLoopStart)
{
    make(1, 2000);
    source.endFrame = 2000;
    source.loopStart = 500;
    source.loopEnd = 1000;
    source.crossfadeLength = 50;
    source.crossfadeShape = SampleDataSource::kShapeLinear;
    source.seek(900);
    std::vector<float> block(101);
    source.readLooped(block.data(), 101);
    // The block begins at frame 900, so index 100 is frame 1000. There the fade has fully reached
    // the loop start, and the jump back to it is seamless.
    EXPECT_FLOAT_EQ(block[100], value(500, 0));    // frame loopEnd
    EXPECT_FLOAT_EQ(block[50], value(950, 0));     // frame loopEnd - 50
    // Frame 975 is halfway through the fade and mixes with frame 475, one loop distance of 500
    // earlier: 476 * 0.5 + 976 * 0.5 = 726.
    EXPECT_FLOAT_EQ(block[75], value(475, 0) * 0.5f + value(975, 0) * 0.5f);
}

TEST_F(Source, EqualPowerWeights)
{
    struct Case {
        std::int64_t frameFromEnd;
        float endWeight;
        float startWeight;
    };
    // Halfway through the fade both weights are near 0.707. At loopEnd the end weight is not quite
    // 0 and the start weight slightly above 1, so frame 1000 gives about 1001 * 0.01997 + 501 *
    // 1.00452 = 523.25.
    for (const Case c : { Case { 50, 0.70743f, 0.70714f }, Case { 0, 0.01997f, 1.00452f } }) {
        make(1, 2000);
        source.endFrame = 2000;
        source.loopStart = 500;
        source.loopEnd = 1000;
        source.crossfadeLength = 100;
        source.crossfadeShape = SampleDataSource::kShapeEqualPower;
        source.seek(850);
        std::vector<float> block(151);
        source.readLooped(block.data(), 151);
        const std::int64_t frame = 1000 - c.frameFromEnd;
        const float expected = value(static_cast<std::uint64_t>(frame), 0) * c.endWeight
            + value(static_cast<std::uint64_t>(frame - 500), 0) * c.startWeight;
        EXPECT_NEAR(block[static_cast<std::size_t>(frame - 850)], expected, 2e-3f) << c.frameFromEnd;
    }
}

// A reverse read starts one frame below the seek position and includes startFrame. From 1000 down
// to 200 there are 800 frames: 512 in the first block and 288 in the second.
TEST_F(Source, ReverseWalksDownToTheStartFrame)
{
    make(2, 2000);
    source.reverse = true;
    source.startFrame = 200;
    source.seek(1000);
    std::vector<float> block(512 * 2);
    ASSERT_EQ(source.readLooped(block.data(), 512), 512u);
    for (std::size_t i = 0; i < 512; ++i) {
        EXPECT_EQ(block[i * 2], value(999 - i, 1)) << i; // right first
        EXPECT_EQ(block[i * 2 + 1], value(999 - i, 0)) << i;
    }
    ASSERT_EQ(source.readLooped(block.data(), 512), 288u);
    // The first block ended at frame 488, so this one goes on with 487.
    EXPECT_EQ(block[0], value(487, 1));
    EXPECT_EQ(block[287 * 2 + 1], value(200, 0));
    EXPECT_EQ(block[288 * 2], 0.0f);
}

// setLoop limits a loop by the source's startFrame and endFrame as they are at the call, so both
// are set before it.
TEST_F(Source, SetLoopKeepsLoopsInsideTheSample)
{
    make(1, 1000);
    record->loops = { SampleMetaData::LoopDefinition(100, 2000), SampleMetaData::LoopDefinition(10, 50),
                      SampleMetaData::LoopDefinition(-100, 300) };
    record->loops[1].crossfade = 100;
    source.endFrame = 1000;
    source.setLoop(0);
    EXPECT_EQ(source.loopStart, 100);
    // The loop's end of 2000 is cut to the last playable frame, endFrame - 1.
    EXPECT_EQ(source.loopEnd, 999);
    source.setLoop(1);
    EXPECT_EQ(source.crossfadeLength, 10); // no frames before 0
    source.setLoop(2);
    EXPECT_EQ(source.loopStart, 0);
    EXPECT_EQ(source.crossfadeLength, 0);
    // Only indices 0 to 2 exist; an index past them or below 0 clears both bounds.
    source.setLoop(7);
    EXPECT_EQ(source.loopStart, 0);
    EXPECT_EQ(source.loopEnd, 0);
    source.setLoop(-1);
    EXPECT_EQ(source.loopEnd, 0);
    // The loop 10 to 50 now lies wholly before the start frame, so it collapses to equal bounds
    // and loses its fade.
    source.startFrame = 500;
    source.setLoop(1);
    EXPECT_EQ(source.loopEnd, source.loopStart);
    EXPECT_EQ(source.crossfadeLength, 0);
    source.startFrame = 0;
    source.endFrame = 0;
    source.setLoop(1);
    EXPECT_EQ(source.loopEnd, source.loopStart);
}

TEST_F(Source, RootKeyAndDefaults)
{
    make(1, 10);
    // make() sets no root key, so the record's default shows until an override replaces it.
    EXPECT_EQ(source.getRootKey(), 60);
    source.rootKeyOverride = 64;
    EXPECT_EQ(source.getRootKey(), 64);
    WavDataSource wav;
    EXPECT_EQ(wav.getNumChannels(), 2u);
    EXPECT_EQ(wav.getSampleRate(), 44100.0f);
}

TEST_F(Source, StereoPaddedAndChunkedReads)
{
    make(2, 100);
    std::vector<float> left(120), right(120);
    source.endFrame = 100;
    source.seek(10);
    // Interleaved frames are split into one array per channel: frames 10 to 29 land at indices 0
    // to 19.
    EXPECT_EQ(Vor::readStereo(source, left.data(), right.data(), 20, false), 20u);
    EXPECT_EQ(left[0], value(10, 0));
    EXPECT_EQ(right[19], value(29, 1));

    std::vector<float> padded(20, -1.0f);
    source.seek(95);
    // Five frames are left from 95, which fill ten floats; the other ten must be zeroed.
    Vor::readPadded(source, padded.data(), 10);
    EXPECT_EQ(padded[9], value(99, 1));
    EXPECT_EQ(padded[10], 0.0f);

    // The fill of -1 proves that a zero found later was written by the read.
    std::vector<float> chunked(2 * 64, -1.0f);
    source.seek(60);
    {
        CountingAllocator::Scope scope;
        // The chunks bring 16, 16 and 8 frames. The result counts these 40 and leaves out the
        // padding.
        EXPECT_EQ(source.readLoopedInChunks(chunked.data(), 64, 16), 40u);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    EXPECT_EQ(chunked[2 * 39], value(99, 0));
    EXPECT_EQ(chunked[2 * 40], 0.0f);
    EXPECT_EQ(chunked[2 * 63 + 1], 0.0f);
}

// No endFrame is set by this test. Five frames remain from frame 5, so index 4 is frame 9 and
// zeros follow.
TEST_F(Source, ReadsPastTheDataAreZeroSanitized)
{
    make(2, 10);
    std::vector<float> block(2 * 64, -1.0f);
    source.seek(5);
    source.readFrames(block.data(), 64);
    EXPECT_EQ(block[2 * 4 + 1], value(9, 1));
    EXPECT_EQ(block[2 * 5], 0.0f);
    EXPECT_EQ(block[2 * 63 + 1], 0.0f);
}

TEST_F(Source, WideStereoCrossfadeMatchesAPiecewiseReferenceSanitized)
{
    constexpr std::uint32_t kFade = 3000;
    make(2, 10000);
    source.endFrame = 10000;
    source.loopStart = 4000;
    source.loopEnd = 9000;
    source.crossfadeLength = kFade;
    source.crossfadeShape = SampleDataSource::kShapeLinear;
    source.seek(9000 - kFade);
    std::vector<float> block(2 * (kFade + 1));
    source.readLooped(block.data(), kFade + 1);
    for (std::uint32_t j = 0; j <= kFade; j += 7)
        for (std::uint32_t c = 0; c < 2; ++c) {
            const float t = static_cast<float>(j) * (1.0f / kFade);
            // Frame 6000 + j fades into frame 1000 + j. At j = 2100, t is 0.7 and channel 0 gives
            // 3101 * 0.7 + 8101 * 0.3 = 4601.
            const float expected = value(4000 - kFade + j, c) * t + value(9000 - kFade + j, c) * (1.0f - t);
            ASSERT_NEAR(block[j * 2 + c], expected, 1e-2f) << j;
        }
}
