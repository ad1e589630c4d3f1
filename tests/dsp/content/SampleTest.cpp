/*
 * Checks a single sample as the content system sees it: its built-in zone, the metadata records
 * attached to it, its text description and the conversions that rewrite its audio. The samples are
 * made in memory from a frame count, channel count, rate, bit depth and an optional function
 * giving each value, so the expected results can be worked out by hand. Conversions replace the
 * data together with the frame count or format fields, so a data pointer taken earlier is compared
 * only to prove that nothing was replaced. Mixing, resampling and truncating are tested on 32-bit
 * float data, and integer data has to go through the float conversion first.
 */
#include "dsp/content/Sample.h"

#include "dsp/blocks/spectral/PitchAnalysis.h"

#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace Ysk::Z5M;
using Felu::Test::makeZ5Sample;
using Felu::Test::SamplePtr;

namespace {

constexpr std::uint32_t kPitchAnalysisId = 0x50697441; // 'PitA'

std::string describe(const Sample& sample)
{
    // Must start as null, because Sample::describe() frees the text the pointer already holds
    // before it stores a new array.
    char* text = nullptr;
    sample.describe(&text);
    std::unique_ptr<char[]> owned(text);
    return text;
}

const float* frames(const Sample& sample) { return sample.floatData(); }

} // namespace

TEST(Sample, IsASampleMapOfOneZoneOverTheWholeKeyboard)
{
    SamplePtr sample = makeZ5Sample(10, 1, 44100.0f, 32);
    EXPECT_EQ(sample->isSample, 1u);
    EXPECT_EQ(sample->rootKey, 60);
    // Opposite corners and a middle point of the key and velocity ranges must all give the same
    // zone, the one embedded in the sample.
    for (const auto& [key, velocity] : { std::pair { 0, 0 }, std::pair { 127, 127 }, std::pair { 60, 1 } }) {
        SampleZone* zone = sample->getZone(key, velocity);
        ASSERT_EQ(zone, &sample->zone);
        EXPECT_EQ(zone->sample, sample.get());
    }
    const SampleZone& zone = sample->zone;
    EXPECT_EQ(zone.rootKey, 60);
    EXPECT_EQ(zone.gain, 1.0f);
    EXPECT_EQ(zone.lowKey, 0);
    EXPECT_EQ(zone.highKey, 127);
    EXPECT_EQ(zone.lowVelocity, 0);
    EXPECT_EQ(zone.highVelocity, 127);
    EXPECT_EQ(sample->refCount.load(), 1); // the zone holds no reference to its own sample
}

TEST(Sample, TempoRecordsFillOnlyAMissingTempo)
{
    const float tempo = 120.0f;
    std::uint8_t swapped[4];
    std::memcpy(swapped, &tempo, 4);
    // Same value in the opposite byte order, as a file written on the other kind of machine would
    // hold it.
    std::reverse(swapped, swapped + 4);

    struct Case {
        const char* name;
        float tempoBefore;
        int size;
        const void* bytes;
        bool swap;
        float tempoAfter;
    };
    const Case cases[] = {
        { "missing tempo", 0.0f, 4, &tempo, false, 120.0f },
        { "byte-reversed record", 0.0f, 4, swapped, true, 120.0f },
        { "tempo from the file stays", 98.0f, 4, &tempo, false, 98.0f },
        { "record shorter than 4 bytes", 0.0f, 3, &tempo, false, 0.0f },
        { "no record bytes", 0.0f, 4, nullptr, false, 0.0f },
    };
    for (const Case& c : cases) {
        SamplePtr sample = makeZ5Sample(10, 1, 44100.0f, 32);
        sample->tempo = c.tempoBefore;
        // The record counts only when the tempo is still 0, the bytes are present and there are at
        // least 4 of them.
        sample->setMetadata(Sample::kTempoId, c.size, c.bytes, c.swap);
        EXPECT_EQ(sample->tempo, c.tempoAfter) << c.name;
    }
}

TEST(Sample, UnknownRecordsAreIgnoredAndMetadataIsFoundById)
{
    SamplePtr sample = makeZ5Sample(10, 1, 44100.0f, 32);
    const std::uint8_t bytes[64] = {};
    // The id is a known one, but 10 frames need 10 / 256 + 2 = 2 entries of two floats, or 16
    // bytes, so these 64 bytes do not fit and are dropped.
    sample->setMetadata(kPitchAnalysisId, sizeof bytes, bytes, false);
    sample->setMetadata(0x61626364, sizeof bytes, bytes, false);
    EXPECT_EQ(sample->metadata, nullptr);
    EXPECT_EQ(sample->tempo, 0.0f);

    auto* first = new Sample::Metadata(0x11111111);
    first->next = new Sample::Metadata(0x22222222);
    sample->metadata = first;
    EXPECT_EQ(sample->findMetadata(0x22222222), first->next);
    EXPECT_EQ(sample->findMetadata(0x33333333), nullptr);
    // The size starts at 7 so that the 0 expected below proves getData() wrote it. A plain record
    // has an id but no data.
    std::uint32_t id = 0, size = 7;
    EXPECT_EQ(first->getData(&id, &size), nullptr);
    EXPECT_EQ(id, 0x11111111u);
    EXPECT_EQ(size, 0u);
}

TEST(Sample, DescribesTheFileLengthAndTheKeptFrames)
{
    SamplePtr sample = makeZ5Sample(882000, 2, 44100.0f, 16);
    // The length in seconds includes the frames cut off: (882000 + 1764000) / 44100 = 60.0. The
    // frame count in brackets covers only the 882000 that were kept.
    sample->framesCut = 1764000;
    EXPECT_EQ(describe(*sample), "16 bit, 2 channel, 44100 Hz, 60.0 sec (882000 frames)");
    sample->tempo = 120.0f;
    EXPECT_EQ(describe(*sample), "16 bit, 2 channel, 44100 Hz, 60.0 sec (882000 frames), 120.0 bpm");

    char* text = new char[4] { 'o', 'l', 'd', 0 };
    sample->describe(&text); // the old text is freed
    std::unique_ptr<char[]> owned(text);
    EXPECT_EQ(std::string(text).rfind("16 bit", 0), 0u);
}

TEST(Sample, ConvertsIntegerDataToFloatWithASpareFrame)
{
    // 16-bit values are divided by 32768, so 16384 becomes 0.5 and -32768 becomes exactly -1.
    SamplePtr sample = makeZ5Sample(3, 2, 44100.0f, 16, [](int frame, int channel) { const int left[] = { 0, 16384, -16384 };
        return channel == 0 ? left[frame] : -32768; });
    sample->convertToFloat();
    EXPECT_EQ(sample->bits, 32);
    EXPECT_EQ(sample->size, 4u * 2u * 2u * 2u); // (3 + 1) frames × 2 channels × 4 bytes
    // Interleaved as left, right for each frame. The last pair is the spare frame, which must be
    // silent.
    const float expected[] = { 0.0f, -1.0f, 0.5f, -1.0f, -0.5f, -1.0f, 0.0f, 0.0f };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(frames(*sample)[i], expected[i]) << i;

    // An empty sample serves as a shell for hand-made 24-bit data. Its own buffer is freed before
    // the pointer is replaced, and the frame count and bit depth are then set to match the new
    // bytes.
    SamplePtr packed = makeZ5Sample(0, 1, 44100.0f, 32);
    auto* bytes = new std::uint8_t[6] { 0x80, 0x00, 0x00, 0x40, 0x00, 0x00 };
    freeContentData(packed->data);
    packed->data = bytes;
    packed->numFrames = 2;
    packed->bits = 24; // packed, big-endian
    packed->convertToFloat();
    EXPECT_EQ(packed->bits, 32);
    // 0x800000 is -8388608 as a signed 24-bit number, and dividing by 8388608 gives -1. 0x400000
    // gives 0.5 in the same way.
    EXPECT_EQ(frames(*packed)[0], -1.0f);
    EXPECT_EQ(frames(*packed)[1], 0.5f);

    SamplePtr floats = makeZ5Sample(4, 1, 44100.0f, 32, [](int frame, int) { return frame; });
    const void* before = floats->data;
    floats->convertToFloat();
    // Data that is already float keeps its buffer, so calling the conversion twice does no harm.
    EXPECT_EQ(floats->data, before);
}

TEST(Sample, MixesOnlyStereoFloatDataToMono)
{
    SamplePtr integers = makeZ5Sample(4, 2, 44100.0f, 16, [](int frame, int channel) { return frame * 10 + channel; });
    // Copied with an explicit size because the audio contains zero bytes, which would end a C
    // string early.
    const std::string before(static_cast<const char*>(integers->data), integers->size);
    EXPECT_FALSE(integers->mixToMono());
    EXPECT_EQ(integers->numChannels, 2);
    EXPECT_EQ(std::string(static_cast<const char*>(integers->data), integers->size), before);

    // The right channel falls while the left rises, so taking just one channel would fail. Frame 2
    // mixes 2 and 0 to (2 + 0) × 0.5 = 1.
    SamplePtr stereo = makeZ5Sample(4, 2, 44100.0f, 32, [](int frame, int channel) { return channel == 0 ? frame : 1.0 - frame * 0.5; });
    EXPECT_TRUE(stereo->mixToMono());
    EXPECT_EQ(stereo->numChannels, 1);
    for (int frame = 0; frame < 4; ++frame)
        EXPECT_FLOAT_EQ(frames(*stereo)[frame], (frame + 1.0f - frame * 0.5f) * 0.5f) << frame;

    SamplePtr mono = makeZ5Sample(4, 1, 44100.0f, 32);
    // Mono input counts as success since there is nothing to mix, while three channels are
    // refused.
    EXPECT_TRUE(mono->mixToMono());
    EXPECT_FALSE(makeZ5Sample(4, 3, 44100.0f, 32)->mixToMono());
}

TEST(Sample, ResamplesFloatDataByLinearInterpolation)
{
    SamplePtr same = makeZ5Sample(100, 1, 44100.0f, 32, [](int frame, int) { return frame; });
    const void* before = same->data;
    same->resample(44100.0f);
    // An equal rate must return early: even a copy with the same values would fail here.
    EXPECT_EQ(same->data, before);
    EXPECT_EQ(same->numFrames, 100);

    SamplePtr half = makeZ5Sample(100, 2, 44100.0f, 32, [](int frame, int channel) { return channel == 0 ? frame : -frame; });
    half->resample(22050.0f);
    // The new count is trunc(1 + 100 × 0.5) = 51.
    EXPECT_EQ(half->numFrames, 51);
    EXPECT_EQ(half->sampleRate, 22050.0f);
    // Output frame i reads input frame 2i. The loop ends before frame 50, which would read input
    // frame 100, past the last one.
    for (int i = 0; i < 50; ++i) {
        EXPECT_FLOAT_EQ(frames(*half)[2 * i], 2.0f * i) << i;
        EXPECT_FLOAT_EQ(frames(*half)[2 * i + 1], -2.0f * i) << i;
    }

    SamplePtr doubled = makeZ5Sample(10, 1, 22050.0f, 32, [](int frame, int) { return frame; });
    doubled->resample(44100.0f);
    EXPECT_EQ(doubled->numFrames, 21);
    // At twice the rate, output frame 3 reads position 1.5, halfway between the values 1 and 2.
    EXPECT_FLOAT_EQ(frames(*doubled)[3], 1.5f);
    EXPECT_FLOAT_EQ(frames(*doubled)[18], 9.0f);
    // Position 9.5 mixes half of frame 9 with half of nothing, which gives 4.5.
    EXPECT_FLOAT_EQ(frames(*doubled)[19], 9.5f * 0.0f + 9.0f * 0.5f); // no frame after the last one

    SamplePtr integers = makeZ5Sample(10, 1, 44100.0f, 16);
    integers->resample(22050.0f);
    // Integer data is left as it was, with no error reported.
    EXPECT_EQ(integers->numFrames, 10);
}

TEST(Sample, TruncatesLongFloatDataWithAFadeThatEndsAtZero)
{
    // 100 frames at 1000 Hz last 0.1 seconds, which is under the limit of 0.5, so nothing is cut
    // or faded.
    SamplePtr shorter = makeZ5Sample(100, 2, 1000.0f, 32, [](int, int) { return 1.0; });
    const void* before = shorter->data;
    shorter->truncate(0.5f, 0.1f);
    EXPECT_EQ(shorter->data, before);
    EXPECT_EQ(shorter->numFrames, 100);

    SamplePtr stereo = makeZ5Sample(1000, 2, 1000.0f, 32, [](int, int channel) { return channel == 0 ? 1.0 : -0.5; });
    stereo->truncate(0.5f, 0.1f);
    ASSERT_EQ(stereo->numFrames, 501); // trunc(1 + 1000 × 0.5)
    EXPECT_EQ(stereo->sampleRate, 1000.0f);
    const float* out = frames(*stereo);
    // The fade of 0.1 seconds takes the last 100 frames before the cut, so the frames below 400
    // must be unchanged.
    for (int frame = 0; frame < 400; ++frame) {
        ASSERT_EQ(out[2 * frame], 1.0f) << frame;
        ASSERT_EQ(out[2 * frame + 1], -0.5f) << frame;
    }
    float previous = 1.0f;
    for (int frame = 400; frame < 501; ++frame) {
        const float gain = out[2 * frame];
        // The fade may stay level but never rise, and both channels must get the same gain or the
        // stereo image would shift.
        ASSERT_LE(gain, previous) << frame;
        ASSERT_GE(gain, 0.0f) << frame;
        ASSERT_FLOAT_EQ(out[2 * frame + 1], -0.5f * gain) << frame;
        previous = gain;
    }
    EXPECT_EQ(out[2 * 500], 0.0f);
    // Silence is reached one frame before the end, so the last two frames are both zero.
    EXPECT_EQ(out[2 * 499], 0.0f);

    SamplePtr noFade = makeZ5Sample(1000, 1, 1000.0f, 32, [](int, int) { return 0.25; });
    noFade->truncate(0.5f, 0.0f);
    EXPECT_EQ(noFade->numFrames, 501);
    // With a fade length of 0 the cut is hard and the last kept frame has its full value.
    EXPECT_EQ(frames(*noFade)[500], 0.25f);
}

TEST(Sample, StoredPitchTrackIsAttachedOnceAtTheHeadOfTheList)
{
    SamplePtr sample = makeZ5Sample(600, 1, 44100.0f, 32); // 600 / 256 + 2 = 4 entries
    auto* earlier = new Sample::Metadata(0x11111111);
    sample->metadata = earlier;

    // Six floats make 3 entries, one short of the 4 this sample needs.
    const float rejected[6] = {};
    sample->setMetadata(kPitchAnalysisId, sizeof rejected, rejected, false);
    EXPECT_EQ(sample->metadata, earlier) << "a track of the wrong length is dropped";

    // Each entry is a pair of floats, and the pitch comes first.
    const float track[8] = {100.0f, 0.5f, 110.0f, 0.5f, 120.0f, 0.5f, 120.0f, 0.5f};
    sample->setMetadata(kPitchAnalysisId, sizeof track, track, false);
    auto* analysis = dynamic_cast<PitchAnalysis*>(sample->metadata);
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->next, earlier);
    EXPECT_EQ(sample->findMetadata(kPitchAnalysisId), analysis);
    // Entries lie 256 frames apart, so frame 128 is halfway between 100 and 110.
    EXPECT_FLOAT_EQ(analysis->pitchAt(128.0), 105.0f);

    const float second[8] = {50.0f, 0.5f, 50.0f, 0.5f, 50.0f, 0.5f, 50.0f, 0.5f};
    sample->setMetadata(kPitchAnalysisId, sizeof second, second, false);
    EXPECT_EQ(sample->metadata, analysis) << "a second track is ignored";
    // Still the first track's value. The second would have given 50.
    EXPECT_FLOAT_EQ(analysis->pitchAt(0.0), 100.0f);
}
