/*
 * Checks decoded samples held in memory: how requests share them, how their buffers are laid out,
 * how an octave-shifted copy is derived and how background loading completes. WAV files with a
 * computable ramp go through the registry, and `rampValue` gives the expected float for any index.
 * The shift tests skip decoding and hand a buffer over through `adopted`. A request with priority
 * 0 and no pending job decodes before it returns, while one with another priority depends on the
 * loader thread, which a test has to start itself.
 */
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/files/SampleLoaderThread.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/sampler/SamplerTestSupport.h"
#include "tests/support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::InMemorySampleData;
using Vor::InMemorySampleDataRegistry;
using Vor::SampleLoaderThread;
using Vor::SampleMetaData;

namespace {

// 16-bit PCM whose sample (frame f, channel c) is (f * channels + c + 1) * 8.
std::string rampWav(std::uint16_t channels, std::size_t frames, int offset = 0)
{
    std::vector<std::int16_t> pcm(frames * channels);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>((static_cast<int>(i) + 1 + offset) * 8);
    return Riff::wave({ Riff::fmt(1, channels, 44100, 16), Riff::chunk("data", Riff::pcm16(pcm)) });
}

// Matches `rampWav` after decoding. Index 3 gives 32 / 32767, and with an offset of 100 it gives
// 832 / 32767, so two versions of a file can be told apart.
float rampValue(std::size_t index, int offset = 0)
{
    return static_cast<float>((static_cast<int>(index) + 1 + offset) * 8) / 32767.0f;
}

class InMemoryData : public SamplerRegistryTest {
protected:
    SampleMetaData* wavRecord(const std::string& name, std::uint16_t channels, std::size_t frames, int offset = 0)
    {
        const auto path = dir.write(name, rampWav(channels, frames, offset));
        return SampleMetaData::getMetadataFromWavFile(nullptr, path.string(), false);
    }

    InMemorySampleDataRegistry& registry() { return InMemorySampleDataRegistry::instance(); }

    TempDir dir;
};

// A mono record of `frames` frames backed by a buffer the test fills.
std::shared_ptr<InMemorySampleData> adopted(SampleMetaData& record, std::uint32_t channels, std::uint32_t frames,
                                            const std::vector<float>& interleaved)
{
    // The channel count comes from the argument, not from the record. The sample is built on the
    // record's address, so the record must outlive it.
    record.numChannels = channels;
    record.numFrames = static_cast<std::int32_t>(frames);
    // Guard frames follow the data and start as zeros: 10 stereo frames need (10 + 4) * 2 = 28
    // values. `interleaved` must not be longer than that.
    std::vector<float> buffer((frames + InMemorySampleData::kGuardFrames) * channels, 0.0f);
    std::copy(interleaved.begin(), interleaved.end(), buffer.begin());
    return InMemorySampleData::wrap(new InMemorySampleData(&record, std::move(buffer), false));
}

} // namespace

TEST_F(InMemoryData, RequestsShareOneObjectWhileHeldAndDecodeAgainAfterwards)
{
    SampleMetaData* record = wavRecord("a.wav", 1, 16);
    ASSERT_NE(record, nullptr);
    auto first = registry().getOrCreate(record, nullptr, false, 0);
    auto second = registry().getOrCreate(record, nullptr, false, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_FLOAT_EQ(first->getSample(0, 3), rampValue(3));
    // The registry does not keep a sample alive. Once both holders let go its entry is gone, which
    // is what forces the new decode below.
    first.reset();
    second.reset();
    EXPECT_FALSE(registry().contains(record));

    dir.write("a.wav", rampWav(1, 16, 100)); // a fresh decode reads the new file
    auto third = registry().getOrCreate(record, nullptr, false, 0);
    EXPECT_FLOAT_EQ(third->getSample(0, 3), rampValue(3, 100));
}

TEST_F(InMemoryData, LayoutsAfterDecoding)
{
    SampleMetaData* mono = wavRecord("mono.wav", 1, 8);
    auto monoData = registry().getOrCreate(mono, nullptr, false, 0);
    EXPECT_TRUE(monoData->isPlanar());
    // A copy, so the comparison after setPlanar would notice if the buffer had been rearranged.
    const auto before = monoData->getSamples();
    // With one channel both layouts are the same, so the request to interleave is ignored and the
    // sample still reports planar.
    monoData->setPlanar(false);
    EXPECT_TRUE(monoData->isPlanar());
    EXPECT_EQ(monoData->getSamples(), before);

    SampleMetaData* stereo = wavRecord("stereo.wav", 2, 6);
    auto data = registry().getOrCreate(stereo, nullptr, false, 0);
    ASSERT_FALSE(data->isPlanar());
    const auto& interleaved = data->getSamples();
    // Six frames plus four guard frames for two channels make 20 values: the first 12 hold the
    // ramp and the last 8 are silent.
    ASSERT_EQ(interleaved.size(), (6u + 4u) * 2u);
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(interleaved[i], rampValue(i)) << i;
    for (std::size_t i = 12; i < 20; ++i)
        EXPECT_EQ(interleaved[i], 0.0f) << i;

    data->setPlanar(true);
    const auto& planar = data->getSamples();
    for (std::uint32_t c = 0; c < 2; ++c) {
        const float* run = data->getChannelData(c);
        // Each planar run is 10 values long, its own guard frames included, so channel 1 starts at
        // index 10 and not at 6.
        ASSERT_EQ(run, planar.data() + c * 10);
        for (std::size_t f = 0; f < 6; ++f)
            EXPECT_FLOAT_EQ(run[f], rampValue(f * 2 + c));
        for (std::size_t f = 6; f < 10; ++f)
            EXPECT_EQ(run[f], 0.0f);
    }
    // A channel beyond the last one gives null and not a pointer past the buffer.
    EXPECT_EQ(data->getChannelData(2), nullptr);
    data->setPlanar(false);
    EXPECT_EQ(data->getSamples(), interleaved);
}

TEST_F(InMemoryData, OctaveShiftHalvesFramesLoopsAndRaisesTheRootKey)
{
    SampleMetaData record(nullptr);
    record.dataPath = "samples/x.mvcr";
    // Start and length are halved and rounded down: (4, 6) becomes (2, 3), and the odd (3, 5)
    // becomes (1, 2).
    record.loops = { SampleMetaData::LoopDefinition(4, 6), SampleMetaData::LoopDefinition(3, 5) };
    std::vector<float> frames(20);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(i % 7) * 0.1f;
    auto source = adopted(record, 2, 10, frames);

    auto shifted = InMemorySampleData::octaveShift(source);
    ASSERT_NE(shifted, nullptr);
    const SampleMetaData* derived = shifted->getMetaData();
    EXPECT_EQ(derived->numFrames, 5);
    EXPECT_EQ(shifted->getNumFrames(), 5u);
    EXPECT_EQ(derived->dataPath, "samples/x.mvcr#");
    ASSERT_EQ(derived->loops.size(), 2u);
    EXPECT_EQ(derived->loops[0].start, 2);
    EXPECT_EQ(derived->loops[0].length, 3);
    EXPECT_EQ(derived->loops[1].start, 1);
    EXPECT_EQ(derived->loops[1].length, 2);
    // The source record sets no root key, so this is the default raised by the octave.
    EXPECT_EQ(derived->getRootKey(), 72);
    EXPECT_EQ(derived->tuneCents, 0);
    EXPECT_FLOAT_EQ(shifted->getDecimation(), 2.0f);
    // Frames 0 to 4 are audio. The guard frames 5 to 8 repeat frame 4, unlike those of a decoded
    // file, which are silent.
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint64_t g = 5; g < 9; ++g)
            EXPECT_EQ(shifted->getSample(c, g), shifted->getSample(c, 4)) << c << " " << g;
    // While the first result is held, shifting the same source again returns that object instead
    // of deriving another.
    EXPECT_EQ(InMemorySampleData::octaveShift(source), shifted);
}

TEST_F(InMemoryData, DecimatorTapsAppearAtTheEvenTargetFrames)
{
    const std::vector<float>& h = InMemorySampleData::decimatorTaps();
    ASSERT_EQ(h.size(), 35u);
    EXPECT_FLOAT_EQ(h[0], 5.1894494e-05f);
    EXPECT_FLOAT_EQ(h[16], 0.31435624f);
    EXPECT_FLOAT_EQ(h[17], 0.5f);

    struct Case {
        std::size_t impulseFrame;
    };
    // The shift keeps every second output of the filter, so one impulse shows only half the taps.
    // At frame 0 it shows h[0], h[2] up to h[34], and at frame 1 it shows h[1], h[3] up to h[33].
    for (const Case c : { Case { 0 }, Case { 1 } }) {
        SampleMetaData record(nullptr);
        record.dataPath = "impulse" + std::to_string(c.impulseFrame);
        std::vector<float> x(72, 0.0f);
        x[c.impulseFrame] = 1.0f;
        auto shifted = InMemorySampleData::octaveShift(adopted(record, 1, 72, x));
        ASSERT_EQ(shifted->getNumFrames(), 36u);
        for (std::uint64_t n = 0; n < 36; ++n) {
            // The tap that meets the impulse at output n. With the impulse at frame 1, n = 0 gives
            // -1 and thus silence, and n = 17 gives tap 33.
            const std::int64_t j = static_cast<std::int64_t>(2 * n) - static_cast<std::int64_t>(c.impulseFrame);
            const float expected = j >= 0 && j < 35 ? h[static_cast<std::size_t>(j)] : 0.0f;
            EXPECT_FLOAT_EQ(shifted->getSample(0, n), expected) << c.impulseFrame << " " << n;
        }
    }
    // The taps mirror around the centre tap h[17].
    EXPECT_FLOAT_EQ(h[16], h[18]);

    SampleMetaData single(nullptr);
    single.dataPath = "single";
    // A one-frame source is the smallest input, and it must give silence without reading past its
    // data.
    auto tiny = InMemorySampleData::octaveShift(adopted(single, 1, 1, { 1.0f }));
    for (float v : tiny->getSamples())
        EXPECT_EQ(v, 0.0f);
}

TEST_F(InMemoryData, GetForPathPicksTheDecoderByExactExtension)
{
    const std::string wav = rampWav(1, 8);
    // Only the exact spellings count: the mixed-case "Wav" is refused although the content is
    // valid, while "WAV" is accepted.
    EXPECT_EQ(registry().getForPath(nullptr, dir.write("a.Wav", wav).string()), nullptr);
    auto upper = registry().getForPath(nullptr, dir.write("b.WAV", wav).string());
    ASSERT_NE(upper, nullptr);
    EXPECT_TRUE(upper->isReady());
    EXPECT_FLOAT_EQ(upper->getSample(0, 2), rampValue(2));

    const auto pcm = testPcm(64, 2, 16);
    auto flac = registry().getForPath(nullptr, dir.write("c.flac", encodeFlac(pcm, 2, 16, 44100)).string());
    ASSERT_NE(flac, nullptr);
    // Frame 5 of channel 1 is index 5 * 2 + 1 = 11. FLAC samples are scaled by 32768, whereas the
    // WAV ones are scaled by 32767.
    EXPECT_NEAR(flac->getSample(1, 5), pcm[11] / 32768.0f, 1e-6f);
}

TEST_F(InMemoryData, BackgroundRequestsAreReadyOnlyAfterTheLoaderRan)
{
    SampleMetaData* record = wavRecord("bg.wav", 1, 32);
    // Without a started loader the job is dropped.
    auto unqueued = registry().getOrCreate(record, nullptr, false, 7);
    EXPECT_FALSE(unqueued->isReady());
    // Dropped so that the next request creates a new sample. Otherwise it would share this one,
    // which never becomes ready.
    unqueued.reset();

    std::atomic<bool> release { false };
    auto& loader = SampleLoaderThread::instance();
    // Holds the worker before it decodes, so the checks for "not ready" below cannot lose a race
    // against a fast decode.
    loader.setBeforeDecode([&](InMemorySampleData&) {
        while (!release.load())
            std::this_thread::yield();
    });
    loader.start(16);
    auto background = registry().getOrCreate(record, nullptr, false, 7);
    EXPECT_FALSE(background->isReady());
    // A priority 0 request for a sample that is already pending shares it and returns at once,
    // still not ready, instead of decoding it a second time.
    auto synchronous = registry().getOrCreate(record, nullptr, false, 0);
    EXPECT_EQ(synchronous, background);
    EXPECT_FALSE(synchronous->isReady());
    release = true;
    while (!background->isReady())
        std::this_thread::yield();
    EXPECT_FLOAT_EQ(background->getSample(0, 31), rampValue(31));
}
