/*
 * Checks the FLAC decoder against streams encoded in the test itself, so the expected PCM is known
 * exactly. A case table drives the tests through native, Ogg and ID3-prefixed streams:
 * `fixtureBytes` encodes the PCM, the bytes go to a temporary file, and `expectMatches` compares
 * what the decoder returns from its current frame onward. Reading advances that position, so the
 * order of seeks and reads within a test matters. The last test feeds damaged or unsupported
 * streams, which must leave the decoder closed.
 */
#include "engine/modules/sampler/files/FlacDecoder.h"

#include "engine/content/PhysicalFileSystem.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::FlacDecoder;

namespace {

constexpr std::size_t kFrames = 10000;

struct FlacCase {
    const char* name;
    unsigned channels;
    unsigned bits;
    bool ogg;
    bool id3;
};

const FlacCase kCases[] = {
    { "native 16-bit stereo", 2, 16, false, false },
    { "Ogg 24-bit mono", 1, 24, true, false },
    { "ID3v2-prefixed 16-bit mono", 1, 16, false, true },
};

std::string fixtureBytes(const FlacCase& c, const std::vector<std::int32_t>& pcm)
{
    std::string bytes = encodeFlac(pcm, c.channels, c.bits, 48000, c.ogg);
    // The tag goes in front of the whole stream, so the decoder has to skip it before it reaches
    // the FLAC data.
    return c.id3 ? id3Tag(300) + bytes : bytes;
}

// Compares the decoder's output from its current frame with the PCM from `firstFrame`.
void expectMatches(FlacDecoder& decoder, const std::vector<std::int32_t>& pcm, const FlacCase& c,
                   std::size_t firstFrame, std::size_t frames)
{
    // Filled with a value outside the normalised range, so a sample the decoder never wrote fails
    // the comparison instead of passing as silence.
    std::vector<float> out(frames * c.channels, -9.0f);
    ASSERT_EQ(decoder.readFrames(out.data(), frames), frames) << c.name;
    // Full scale is 2^(bits - 1): for 16 bits the factor is 2^-15, so 16384 becomes 0.5. Samples
    // of up to 24 bits fit a float exactly and the factor is a power of two, which is why the
    // comparison can demand equality.
    const float scale = std::ldexp(1.0f, -static_cast<int>(c.bits - 1));
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], static_cast<float>(pcm[firstFrame * c.channels + i]) * scale) << c.name << " sample " << i;
}

// The stream with the 20-bit sample rate of its STREAMINFO block replaced.
std::string withStreamInfoRate(std::string bytes, std::uint32_t rate)
{
    constexpr std::size_t kRateOffset = 4 + 4 + 10; // "fLaC", the block header, then 10 bytes of block sizes
    bytes[kRateOffset] = static_cast<char>((rate >> 12) & 0xFFu);
    bytes[kRateOffset + 1] = static_cast<char>((rate >> 4) & 0xFFu);
    // The rate spans two bytes and the upper half of this one. For 1040000 (0xFDE80) they become
    // 0xFD, 0xE8 and an upper half of 0. The lower half belongs to the channel and bit-depth
    // fields and must be kept.
    bytes[kRateOffset + 2] = static_cast<char>(((rate & 0x0Fu) << 4) | (static_cast<std::uint8_t>(bytes[kRateOffset + 2]) & 0x0Fu));
    return bytes;
}

} // namespace

TEST(FlacDecoder, DecodesNativeOggAndTaggedStreamsOverAHandleAndByPath)
{
    TempDir dir;
    PhysicalFileSystem folder(dir.path());
    for (const auto& c : kCases) {
        const auto pcm = testPcm(kFrames, c.channels, c.bits);
        const std::string name = std::string(c.ogg ? "s.oga" : "s.flac");
        dir.write(name, fixtureBytes(c, pcm));

        auto handle = folder.openHandle(name, FileSystem::kModeRead);
        ASSERT_TRUE(handle) << c.name;
        FlacDecoder overHandle;
        ASSERT_TRUE(overHandle.open(*handle)) << c.name;
        EXPECT_EQ(overHandle.getNumChannels(), c.channels) << c.name;
        EXPECT_EQ(overHandle.getBitsPerSample(), c.bits) << c.name;
        EXPECT_EQ(overHandle.getSampleRate(), 48000u) << c.name;
        EXPECT_EQ(overHandle.getTotalFrames(), kFrames) << c.name;
        expectMatches(overHandle, pcm, c, 0, kFrames);
        float extra[4] = {};
        EXPECT_EQ(overHandle.readFrames(extra, 1), 0u) << c.name << ": nothing after the end";

        FlacDecoder byPath;
        ASSERT_TRUE(byPath.openFile((dir / name).string())) << c.name;
        // Stops partway, so the position check below sees a count that is neither zero nor the
        // stream's length.
        expectMatches(byPath, pcm, c, 0, 777);
        EXPECT_EQ(byPath.getCurrentFrame(), 777u) << c.name;
    }
}

TEST(FlacDecoder, SeeksToAFrameAndRecoversFromASeekToTheEnd)
{
    TempDir dir;
    for (const auto& c : kCases) {
        const auto pcm = testPcm(kFrames, c.channels, c.bits);
        dir.write("s.flac", fixtureBytes(c, pcm));
        FlacDecoder decoder;
        ASSERT_TRUE(decoder.openFile((dir / "s.flac").string())) << c.name;

        ASSERT_TRUE(decoder.seekToFrame(1000)) << c.name;
        EXPECT_EQ(decoder.getCurrentFrame(), 1000u) << c.name;
        expectMatches(decoder, pcm, c, 1000, 5000);

        // Valid frames run from 0 to 9999, so seeking to the frame count is refused. The seeks
        // after it show that the refusal leaves the decoder usable, up to the very last frame.
        EXPECT_FALSE(decoder.seekToFrame(kFrames)) << c.name;
        ASSERT_TRUE(decoder.seekToFrame(5)) << c.name;
        expectMatches(decoder, pcm, c, 5, 100);
        ASSERT_TRUE(decoder.seekToFrame(kFrames - 1)) << c.name;
        expectMatches(decoder, pcm, c, kFrames - 1, 1);
    }
}

TEST(FlacDecoder, RefusesGarbageAndCutHeaders)
{
    TempDir dir;
    const std::string whole = encodeFlac(testPcm(4096, 2, 16), 2, 16, 44100);
    std::string garbage(5000, '\0');
    // A fixed formula (7, 138, 13, …) rather than random bytes, so a failure can be repeated.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 131u + 7u) & 0xFFu);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cut at 21 bytes falls inside STREAMINFO, since the magic, block header and block take 4
    // + 4 + 34 = 42 bytes.
    const Case cases[] = {
        { "empty", "" },
        { "garbage", garbage },
        { "magic then garbage", "fLaC" + garbage },
        { "header cut in half", whole.substr(0, 21) },
        { "Ogg magic only", "OggS" },
        { "3 channels", encodeFlac(testPcm(100, 3, 16), 3, 16, 44100) },
        { "sample rate 0", withStreamInfoRate(whole, 0) },
        { "sample rate above 1 MHz", withStreamInfoRate(whole, 1040000) },
    };
    for (const auto& c : cases) {
        dir.write("bad.flac", c.bytes);
        FlacDecoder decoder;
        EXPECT_FALSE(decoder.openFile((dir / "bad.flac").string())) << c.name;
        EXPECT_FALSE(decoder.isOpen()) << c.name;
        float buffer[4] = {};
        // A decoder that failed to open must still answer reads with 0 frames and refuse seeks.
        EXPECT_EQ(decoder.readFrames(buffer, 1), 0u) << c.name;
        EXPECT_FALSE(decoder.seekToFrame(0)) << c.name;
    }
    // Control for the two rate cases: writing the original rate back must still open, so those are
    // refused for their rate and not for the patching.
    dir.write("rate.flac", withStreamInfoRate(whole, 44100));
    FlacDecoder unchanged;
    EXPECT_TRUE(unchanged.openFile((dir / "rate.flac").string())) << "the rate rewrite itself keeps the stream valid";
    EXPECT_EQ(unchanged.getSampleRate(), 44100u);
}
