/*
 * Writes small WAV, FLAC and headerless PCM files into a temporary folder and checks what the two
 * sample providers expose from them. The inputs have known contents, so a test can predict the
 * sample count, the channel count and single values. Counts run across channels: 1000 stereo
 * frames are 2000 samples, and an index steps through left and right in turn. Damaged files and
 * absent data are covered too, where the result must be silence, finite values or nothing.
 */
#include "engine/content/FileSystem.h"
#include "engine/modules/sampler/files/AutodetectSampleProvider.h"
#include "engine/modules/sampler/files/RawSampleProvider.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "tests/engine/modules/sampler/SamplerTestSupport.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::AutodetectSampleProvider;
using Vor::RawSampleProvider;
using Vor::SampleMetaData;

namespace {

// Frame f holds f + 1 on the left and its negative on the right, so two frames give 1, -1, 2, -2.
// A swapped channel or shifted index therefore changes the value read. The left value fits 16 bits
// up to 32767 frames.
std::vector<std::int16_t> stereoPcm(std::size_t frames)
{
    std::vector<std::int16_t> pcm(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        pcm[2 * f] = static_cast<std::int16_t>(f + 1);
        pcm[2 * f + 1] = static_cast<std::int16_t>(-static_cast<int>(f) - 1);
    }
    return pcm;
}

std::string stereoWavSampleProviders(std::size_t frames)
{
    return Riff::wave({ Riff::fmt(1, 2, 44100, 16), Riff::chunk("data", Riff::pcm16(stereoPcm(frames))) });
}

// GoogleTest builds a new fixture object for each test, so file names can be reused between tests.
class Providers : public SamplerRegistryTest {
protected:
    TempDir dir;
};

} // namespace

TEST_F(Providers, AutodetectChoosesByExactExtension)
{
    struct Case {
        const char* name;
        std::size_t samples;
    };
    // The three files hold the same bytes, so only the name can change the result: all-lower and
    // all-upper extensions load, while the mixed-case one yields 0 samples.
    for (const Case c : { Case { "a.wav", 2000 }, Case { "b.WAV", 2000 }, Case { "c.Wav", 0 } }) {
        AutodetectSampleProvider provider(dir.write(c.name, stereoWavSampleProviders(1000)).string());
        EXPECT_EQ(provider.getNumSamples(), c.samples) << c.name;
    }
    AutodetectSampleProvider provider(dir.write("d.wav", stereoWavSampleProviders(1000)).string());
    EXPECT_EQ(provider.getNumChannels(), 2);
    // Index 1 is the right channel of frame 0, stored as -1; WAV samples of 16 bits are scaled by
    // 32767.
    EXPECT_FLOAT_EQ(provider.getSample(1), -1.0f / 32767.0f);
    // With 2000 samples the last index is 1999; reading one past it must answer 0.
    EXPECT_EQ(provider.getSample(2000), 0.0f);
    {
        // Reading samples must not touch the heap, so the loop runs inside a counting scope.
        CountingAllocator::Scope scope;
        float sum = 0.0f;
        for (std::size_t i = 0; i < 2000; ++i)
            sum += provider.getSample(i);
        EXPECT_EQ(scope.allocations(), 0u);
        // Left and right cancel in each frame, so the sum ends at 0; the comparison just keeps the
        // loop's result in use.
        EXPECT_NE(sum, 1.0f);
    }

    const auto pcm = testPcm(300, 2, 16);
    AutodetectSampleProvider flac(dir.write("e.flac", encodeFlac(pcm, 2, 16, 44100)).string());
    ASSERT_EQ(flac.getNumSamples(), 600u);
    // FLAC values are expected over 32768, not the 32767 used for WAV above. Index 7 is the right
    // channel of frame 3.
    EXPECT_NEAR(flac.getSample(7), pcm[7] / 32768.0f, 1e-6f);
}

TEST_F(Providers, AutodetectReadsContentThroughItsFileSystemOnly)
{
    const auto pcm = testPcm(300, 2, 16);
    dir.write("content/impulses/a.wav", stereoWavSampleProviders(1000));
    dir.write("content/impulses/b.flac", encodeFlac(pcm, 2, 16, 44100));
    dir.write("outside.wav", stereoWavSampleProviders(1000));
    // The file system is rooted at the content folder, which leaves outside.wav one level above
    // it.
    const auto files = FileSystem::open(dir.path() / "content");
    ASSERT_NE(files, nullptr);
    struct Case {
        const char* path;
        bool loads;
        std::size_t samples;
    };
    // Climbing out with ".." must fail although that file exists, and so must a path with a
    // leading slash.
    const Case cases[] = { { "impulses/a.wav", true, 2000 }, { "impulses/b.flac", true, 600 },
                           { "impulses/missing.wav", false, 0 }, { "../outside.wav", false, 0 },
                           { "/outside.wav", false, 0 }, { "impulses/a.Wav", false, 0 } };
    for (const Case& c : cases) {
        // A new provider for each case matters, because a failed load keeps earlier samples and
        // would hide the expected count of 0.
        AutodetectSampleProvider provider;
        EXPECT_EQ(provider.loadFile(*files, c.path), c.loads) << c.path;
        EXPECT_EQ(provider.getNumSamples(), c.samples) << c.path;
    }
    AutodetectSampleProvider flac;
    ASSERT_TRUE(flac.loadFile(*files, "impulses/b.flac"));
    EXPECT_EQ(flac.getNumChannels(), 2);
    EXPECT_NEAR(flac.getSample(7), pcm[7] / 32768.0f, 1e-6f);
    // A file that does not open keeps what the provider had.
    EXPECT_FALSE(flac.loadFile(*files, "impulses/missing.wav"));
    EXPECT_EQ(flac.getNumSamples(), 600u);
}

TEST_F(Providers, CraftedAndBrokenFilesGiveZerosOrNothing)
{
    // A data chunk declaring 0xFFFFFFF0 bytes in a 100-byte file.
    const std::string huge = Riff::wave({ Riff::fmt(1, 2, 44100, 16), Riff::chunk("data", std::string(56, '\x01'), 0xFFFFFFF0ll) });
    AutodetectSampleProvider crafted(dir.write("huge.wav", huge).string());
    // The 56 data bytes present hold 28 samples of 16 bits; the declared size must not raise the
    // count above that.
    EXPECT_LE(crafted.getNumSamples(), 28u);

    const std::string flac = encodeFlac(testPcm(300, 2, 16), 2, 16, 44100);
    std::string bigTotal = flac;
    // STREAMINFO's total-samples field (36 bits) set to 2^35.
    const std::size_t info = 4 + 4 + 13;
    // The upper four bits of this byte belong to the sample-width field and are kept. The lower
    // four are the top of the 36-bit total, so 0x08 sets bit 35, and clearing the next four bytes
    // leaves exactly 2^35.
    bigTotal[info] = static_cast<char>((bigTotal[info] & 0xF0) | 0x08);
    for (std::size_t i = 1; i <= 4; ++i)
        bigTotal[info + i] = 0;
    AutodetectSampleProvider total(dir.write("total.flac", bigTotal).string());
    EXPECT_LE(total.getNumSamples(), std::size_t { 1 } << 28);

    // One input is a real stream cut in half, the other has no FLAC marker. How many samples
    // survive is left open; those exposed must be finite.
    for (const auto& broken : { flac.substr(0, flac.size() / 2), std::string(64, 'x') }) {
        AutodetectSampleProvider provider(dir.write("broken.flac", broken).string());
        for (std::size_t i = 0; i < provider.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(provider.getSample(i)));
    }
    // Thirty bytes cover the 12-byte RIFF header, the 8-byte chunk header and 10 of the 16 format
    // bytes, so the data chunk is never reached.
    AutodetectSampleProvider truncated(dir.write("t.wav", stereoWavSampleProviders(100).substr(0, 30)).string());
    EXPECT_EQ(truncated.getNumSamples(), 0u);
}

TEST_F(Providers, RawShowsNormalisedSamplesAtFullScale)
{
    // Headerless, unscrambled 16-bit frames, as a user's raw file.
    SampleMetaData raw(nullptr);
    raw.dataPath = dir.write("n.mvcr", Riff::pcm16(stereoPcm(10))).string();
    raw.setLocalFile(true);
    // The file has no header, so its shape comes from these fields: 10 frames of 2 channels give
    // 20 samples.
    raw.numChannels = 2;
    raw.numFrames = 10;
    SampleMetaData* record = &raw;
    struct Case {
        bool normalize;
        float peak;
        float gain;
    };
    // Normalising multiplies by 1 / peak, so 0.25 gives 4. A peak of 0 must fall back to a gain of
    // 1 instead of dividing by zero.
    for (const Case c : { Case { true, 0.25f, 4.0f }, Case { false, 0.25f, 1.0f }, Case { true, 0.0f, 1.0f } }) {
        record->normalize = c.normalize;
        record->peak = c.peak;
        RawSampleProvider provider;
        EXPECT_EQ(provider.loadFromMetaData(nullptr, record), 10u);
        EXPECT_EQ(provider.getNumSamples(), 20u);
        EXPECT_EQ(provider.getNumChannels(), 2);
        EXPECT_FLOAT_EQ(provider.getSample(2), 2.0f / 32767.0f * c.gain) << c.normalize << " " << c.peak;
    }
}

TEST_F(Providers, RawWithoutFramesOrFileShowsSilence)
{
    RawSampleProvider empty;
    EXPECT_EQ(empty.loadFromMetaData(nullptr, nullptr), 0u);
    EXPECT_EQ(empty.getNumSamples(), 0u);
    EXPECT_EQ(empty.getNumChannels(), 0);

    SampleMetaData none(nullptr);
    none.dataPath = "samples/missing.mvcr";
    none.numFrames = 0;
    RawSampleProvider zeroFrames;
    EXPECT_EQ(zeroFrames.loadFromMetaData(nullptr, &none), 0u);
    EXPECT_EQ(zeroFrames.getNumSamples(), 0u);

    // Loading reports 0 frames read, yet the provider still exposes the declared 50 x 2 = 100
    // samples, as silence.
    none.numFrames = 50;
    none.numChannels = 2;
    RawSampleProvider missing;
    EXPECT_EQ(missing.loadFromMetaData(nullptr, &none), 0u);
    ASSERT_EQ(missing.getNumSamples(), 100u);
    EXPECT_EQ(missing.getSample(99), 0.0f);
}
