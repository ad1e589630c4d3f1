/*
 * Loads small, well-defined RIFF, AIFF and CAF images and checks what the loader makes of them:
 * frames, bit depth, loop, tuning, tempo, transients and error text. Most cases go through
 * loadBothModes, which loads the same bytes in memory and streamed, compares the two and returns
 * the in-memory load for the case's own expectations. The helpers build the chunks and read single
 * samples back. An error text can accompany a successful load, where it is a warning. The last
 * case uses a reader that only notes where the data lies.
 */
#include "dsp/content/SampleFile.h"

#include "tests/support/ChunkWalkRecorder.h"
#include "tests/support/SampleFileImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using Kind = AudioChunkImage::Kind;
using Ysk::Z5M::Sample;

namespace {

// Loads in memory mode and in streaming mode; result, error and sample agree.
SampleLoad loadBothModes(const std::string& image, bool allowFloat = true, float maxSeconds = 0.0f)
{
    // The streamed load is compared on result, error, frame count, depth, size and data. Loop,
    // tuning and tempo are not compared, so what a caller checks of those holds for the in-memory
    // load.
    SampleLoad inMemory = loadImage(image, kMemoryModeLimitMB, allowFloat, maxSeconds);
    const SampleLoad streamed = loadImage(image, 0, allowFloat, maxSeconds);
    EXPECT_EQ(inMemory.result, streamed.result);
    EXPECT_EQ(inMemory.error, streamed.error);
    EXPECT_EQ(inMemory.sample->numFrames, streamed.sample->numFrames);
    EXPECT_EQ(inMemory.sample->bits, streamed.sample->bits);
    EXPECT_EQ(inMemory.sample->size, streamed.sample->size);
    // With different sizes memcmp could run past the shorter buffer, and a refused load may have
    // no data, so both are ruled out first. A size mismatch has already been reported above.
    if (inMemory.sample->size == streamed.sample->size && inMemory.sample->data != nullptr && streamed.sample->data != nullptr) {
        EXPECT_EQ(std::memcmp(inMemory.sample->data, streamed.sample->data, inMemory.sample->size), 0);
    }
    return inMemory;
}

std::string wav(const std::string& format, const std::string& data, const std::string& extra = "")
{
    AudioChunkImage image(Kind::Riff);
    image.chunk("fmt ", format);
    if (!extra.empty())
        image.raw(extra);
    return image.chunk("data", data).bytes();
}

// The index counts single values, not frames; the two are the same in the mono files read here.
// The sample must hold 32-bit float data.
float floatAt(const SampleLoad& load, int i) { return load.sample->floatData()[i]; }
std::int16_t int16At(const SampleLoad& load, int i)
{
    // Copies the two bytes at offset 2 * i in host byte order; memcpy needs no alignment of the
    // address and no cast to an int16_t pointer.
    std::int16_t value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(load.sample->data) + 2 * i, 2);
    return value;
}

// Lays out a sampler chunk of 60 bytes: a 36-byte header with the root key at byte 12, the pitch
// fraction at 16 and the loop count at 28, then one 24-byte loop record. `end` is the last frame
// played, not the one after it. The record is written whatever `loops` says.
std::string smpl(unsigned rootKey, unsigned fraction, unsigned loops, unsigned start, unsigned end)
{
    std::string data = std::string(12, '\0') + Bytes::le32(rootKey) + Bytes::le32(fraction) + std::string(8, '\0')
        + Bytes::le32(loops) + Bytes::le32(0);
    data += Bytes::le32(0) + Bytes::le32(0) + Bytes::le32(start) + Bytes::le32(end) + Bytes::le32(0) + Bytes::le32(0);
    return data;
}

} // namespace

TEST(SampleFile, WaveFormatChunksChooseTheDepthOrRefuseIt)
{
    // 32 bytes, which is 4 stereo frames when a value takes 4 bytes and 8 frames when it takes 2.
    const std::string frames(4 * 2 * 4, '\0');
    struct Case {
        const char* name;
        std::string format;
        bool allowFloat;
        bool result;
        const char* error;
        // Compared only for files that load; the value in a refused row is not looked at.
        int bits;
    };
    // Tag 1 is integer PCM, 3 is float and 0xFFFE is the extensible form. The 24-bit row stores
    // each value in 4 bytes (block of 8 for 2 channels) and comes out at 32 bits. A refusal names
    // the offending number, except for the 15-byte format, one byte short of the basic 16, which
    // fails without a message.
    const Case cases[] = {
        { "24-bit in 4-byte blocks", ChunkData::waveFormat(1, 2, 44100, 24, 8), true, true, "", 32 },
        { "32-bit integer", ChunkData::waveFormat(1, 2, 44100, 32), true, false, "Unsupported bit depth (32)", 0 },
        { "format tag 2", ChunkData::waveFormat(2, 2, 44100, 16), true, false, "Unsupported format (2)", 0 },
        { "extensible", ChunkData::waveFormat(0xFFFE, 2, 44100, 16), true, true, "", 16 },
        { "32-bit float", ChunkData::waveFormat(3, 2, 44100, 32), true, true, "", 32 },
        { "32-bit float refused", ChunkData::waveFormat(3, 2, 44100, 32), false, false, "Unsupported bit depth (32)", 32 },
        { "short format", ChunkData::waveFormat(1, 2, 44100, 16).substr(0, 15), true, false, "", 0 },
    };
    for (const Case& c : cases) {
        const SampleLoad load = loadBothModes(wav(c.format, frames), c.allowFloat);
        EXPECT_EQ(load.result, c.result) << c.name;
        EXPECT_EQ(load.error, c.error) << c.name;
        if (c.result) {
            EXPECT_EQ(load.sample->bits, c.bits) << c.name;
        }
    }
}

TEST(SampleFile, SamplerChunksSetLoopAndTuning)
{
    const std::string data(1000 * 2, '\0');
    AudioChunkImage image(Kind::Riff);
    // The fraction 0xC0000000 is three quarters of 2^32, so the stored pitch is 60.75. The sampler
    // chunk comes before the data, as a file may have it.
    image.chunk("fmt ", ChunkData::waveFormat(1, 1, 44100, 16)).chunk("smpl", smpl(60, 0xC0000000u, 1, 100, 199)).chunk("data", data);
    const SampleLoad load = loadBothModes(image.bytes());
    ASSERT_TRUE(load.result) << load.error;
    // The stored end 199 is inclusive and becomes 200, so the length is 200 - 100 = 100.
    EXPECT_EQ(load.sample->loopEnd, 200);
    EXPECT_EQ(load.sample->loopLength, 100);
    // 60.75 is kept as the next key up with a negative remainder: 61 - 0.25.
    EXPECT_EQ(load.sample->rootKey, 61);
    EXPECT_FLOAT_EQ(load.sample->fineTune, -0.25f);
    EXPECT_EQ(load.error, "");
}

TEST(SampleFile, LoopsBeyondTheDataAreClampedWithAWarning)
{
    const std::string data(100 * 2, '\0');
    struct Case {
        unsigned start, end;
        const char* warning;
        int loopEnd, loopLength;
    };
    // Both loops meet 100 frames of data. The stored end 499 means 500 and is cut back to 100 with
    // a warning; 49 means 50, which fits and gives none.
    const Case cases[] = { { 10, 499, "Invalid loop end", 100, 90 }, { 0, 49, "", 50, 50 } };
    for (const Case& c : cases) {
        AudioChunkImage image(Kind::Riff);
        image.chunk("fmt ", ChunkData::waveFormat(1, 1, 44100, 16)).chunk("smpl", smpl(60, 0, 1, c.start, c.end)).chunk("data", data);
        const SampleLoad load = loadBothModes(image.bytes());
        // The clamped loop still loads; the text in `error` is a warning here and does not turn
        // the result false.
        EXPECT_TRUE(load.result);
        EXPECT_EQ(load.error, c.warning);
        EXPECT_EQ(load.sample->loopEnd, c.loopEnd);
    }
    // A loop longer than its end: start above end.
    AudioChunkImage longer(Kind::Riff);
    // The stored end becomes 50, and 50 - 0xFFFFFF00 wraps around to 306 in 32 bits, a length
    // greater than the end itself.
    longer.chunk("fmt ", ChunkData::waveFormat(1, 1, 44100, 16)).chunk("smpl", smpl(60, 0, 1, 0xFFFFFF00u, 49)).chunk("data", data);
    const SampleLoad load = loadBothModes(longer.bytes());
    EXPECT_TRUE(load.result);
    // A loop longer than its end would start before frame 0. The exact length is left open.
    EXPECT_LE(load.sample->loopLength, load.sample->loopEnd);
}

TEST(SampleFile, EightBitDataConvertsByItsContainersSignedness)
{
    // The same four bytes go into both containers, so a difference in the results can only come
    // from how the container defines them.
    const std::string bytes = std::string("\x80\xFF\x7F\x00", 4);
    const SampleLoad wavLoad = loadBothModes(wav(ChunkData::waveFormat(1, 1, 8000, 8), bytes));
    ASSERT_TRUE(wavLoad.result);
    // Wave files store 8-bit data unsigned around 128: 0x80 is silence, and 0xFF is 127, widened
    // to 0x7F00.
    EXPECT_EQ(int16At(wavLoad, 0), 0);
    EXPECT_EQ(int16At(wavLoad, 1), 0x7F00);

    AudioChunkImage aiff(Kind::Form, "AIFF");
    aiff.chunk("COMM", ChunkData::common(1, 4, 8, 8000)).chunk("SSND", ChunkData::soundData(bytes));
    const SampleLoad aiffLoad = loadBothModes(aiff.bytes());
    ASSERT_TRUE(aiffLoad.result) << aiffLoad.error;
    // AIFF stores signed bytes, so 0x7F is now the maximum, and 0x80, silent in the wave file,
    // becomes -128 * 256 = -32768.
    EXPECT_EQ(int16At(aiffLoad, 2), 0x7F00);
    EXPECT_EQ(int16At(aiffLoad, 0), -32768);
    EXPECT_FLOAT_EQ(aiffLoad.sample->sampleRate, 8000.0f);
}

TEST(SampleFile, FloatDataKeepsSmallTailsAndDropsLargeOnes)
{
    struct Case {
        float last, expected;
    };
    // Only the third and last value varies: 50 is replaced by silence, while 9.5, also above full
    // scale, is kept.
    const Case cases[] = { { 50.0f, 0.0f }, { 9.5f, 9.5f } };
    for (const Case& c : cases) {
        std::string data;
        for (float value : { 0.25f, -0.5f, c.last }) {
            std::uint32_t bits;
            std::memcpy(&bits, &value, 4);
            data += Bytes::le32(bits);
        }
        const SampleLoad load = loadBothModes(wav(ChunkData::waveFormat(3, 1, 44100, 32), data));
        ASSERT_TRUE(load.result);
        // The values before the tail must come through untouched. Exact comparison works because
        // 0.25 and 9.5 have exact float representations.
        EXPECT_EQ(floatAt(load, 0), 0.25f);
        EXPECT_EQ(floatAt(load, 2), c.expected);
    }
    std::string doubles;
    for (double value : { 0.5, -0.125 }) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        doubles += Bytes::le(bits, 8);
    }
    // 64-bit floats are narrowed on loading: 16 bytes of mono input become 2 frames of 32-bit
    // data. 0.5 and -0.125 lose nothing in the conversion.
    const SampleLoad load = loadBothModes(wav(ChunkData::waveFormat(3, 1, 44100, 64), doubles));
    ASSERT_TRUE(load.result);
    EXPECT_EQ(load.sample->bits, 32);
    EXPECT_EQ(load.sample->numFrames, 2);
    EXPECT_EQ(floatAt(load, 1), -0.125f);
}

TEST(SampleFile, AiffCompressionTypesAndRates)
{
    struct Case {
        const char* compression;
        int bits;
        bool result;
        const char* error;
    };
    // "sowt" marks little-endian integers. It is accepted at 16 bits and refused at 8, where the
    // message carries the depth as -8. An unknown type is quoted in its message by its four
    // characters.
    const Case cases[] = { { "sowt", 8, false, "Unsupported bit depth (-8)" }, { "abcd", 16, false, "Unsupported data format (abcd)" },
        { "fl32", 32, true, "" }, { "NONE", 16, true, "" }, { "sowt", 16, true, "" } };
    for (const Case& c : cases) {
        AudioChunkImage aifc(Kind::Form, "AIFC");
        // The sound data is zero throughout, so this checks which types are accepted and the
        // sample rate, not the byte order.
        aifc.chunk("COMM", ChunkData::common(1, 2, c.bits, 44100, c.compression)).chunk("SSND", ChunkData::soundData(std::string(8, '\0')));
        const SampleLoad load = loadBothModes(aifc.bytes());
        EXPECT_EQ(load.result, c.result) << c.compression;
        EXPECT_EQ(load.error, c.error) << c.compression;
        if (c.result) {
            EXPECT_FLOAT_EQ(load.sample->sampleRate, 44100.0f);
        }
    }
}

TEST(SampleFile, AiffInstrumentMarkersMakeTheLoop)
{
    // Marker 1 lies at frame 10 and marker 2 at frame 30. Names are length-prefixed and padded to
    // an even size: "lp" needs a padding byte, "end" does not. The literal "\x03" is kept apart
    // from "end" because the hex escape would otherwise swallow the e.
    const std::string marks = Bytes::be16(2) + Bytes::be16(1) + Bytes::be32(10) + std::string("\x02lp\0", 4) + Bytes::be16(2)
        + Bytes::be32(30) + std::string("\x03" "end", 4);
    // After 8 bytes of key, velocity and gain settings comes the sustain loop: play mode 1, start
    // at marker 1, end at marker 2. The 6 zero bytes are the unused release loop.
    const std::string inst = std::string("\x3C\x00\x00\x7F\x00\x7F\x00\x00", 8) + Bytes::be16(1) + Bytes::be16(1) + Bytes::be16(2)
        + std::string(6, '\0');
    for (bool withInst : { true, false }) {
        AudioChunkImage aiff(Kind::Form, "AIFF");
        // 50 mono 16-bit frames match the 100 bytes of sound data below, so marker 30 is inside
        // the file.
        aiff.chunk("COMM", ChunkData::common(1, 50, 16, 44100)).chunk("MARK", marks);
        if (withInst)
            aiff.chunk("INST", inst);
        aiff.chunk("SSND", ChunkData::soundData(std::string(100, '\0')));
        const SampleLoad load = loadBothModes(aiff.bytes());
        ASSERT_TRUE(load.result) << load.error;
        // The end marker is taken as it is, with no + 1 as for a wave loop, and the length is 30 -
        // 10 = 20. Markers that no instrument chunk refers to make no loop.
        EXPECT_EQ(load.sample->loopEnd, withInst ? 30 : 0);
        EXPECT_EQ(load.sample->loopLength, withInst ? 20 : 0);
    }
}

TEST(SampleFile, CafFlagsChooseByteOrderAndFloat)
{
    // 24-bit value 0x010203 as little- or big-endian bytes.
    struct Case {
        unsigned flags;
        std::string bytes;
    };
    // Bit 1 of the flags (value 2) means little-endian; without it the bytes are big-endian. Both
    // rows must give the same value.
    const Case cases[] = { { 2, std::string("\x03\x02\x01", 3) }, { 0, std::string("\x01\x02\x03", 3) } };
    for (const Case& c : cases) {
        AudioChunkImage caf(Kind::Caf);
        caf.chunk("desc", ChunkData::cafDescription(48000.0, "lpcm", c.flags, 1, 24)).chunk("data", ChunkData::cafData(c.bytes));
        const SampleLoad load = loadBothModes(caf.bytes());
        ASSERT_TRUE(load.result) << load.error;
        // A 24-bit value is scaled by 2^23: 66051 / 8388608, about 0.00787.
        EXPECT_FLOAT_EQ(floatAt(load, 0), static_cast<float>(0x010203) / 8388608.0f) << c.flags;
    }
    // Bit 0 of the flags means float. At 32 bits it decides between loading and refusal, since
    // 32-bit integers are not supported here either.
    for (unsigned flags : { 1u, 0u }) {
        AudioChunkImage caf(Kind::Caf);
        caf.chunk("desc", ChunkData::cafDescription(48000.0, "lpcm", flags, 1, 32)).chunk("data", ChunkData::cafData(std::string(8, '\0')));
        const SampleLoad load = loadBothModes(caf.bytes());
        EXPECT_EQ(load.result, flags == 1u);
        EXPECT_EQ(load.error, flags == 1u ? "" : "Unsupported bit depth (32)");
    }
    AudioChunkImage other(Kind::Caf);
    other.chunk("desc", ChunkData::cafDescription(48000.0, "aac ", 0, 1, 16)).chunk("data", ChunkData::cafData(std::string(8, '\0')));
    const SampleLoad refused = loadBothModes(other.bytes());
    EXPECT_FALSE(refused.result);
    // The format name is quoted with its trailing blank, as the field is four characters wide.
    EXPECT_EQ(refused.error, "Unsupported data format (aac )");
}

TEST(SampleFile, LengthLimitTruncationAndLatticaFiles)
{
    // 60 s at 100 Hz, limit 20 s.
    const SampleLoad limited = loadBothModes(wav(ChunkData::waveFormat(1, 1, 100, 16), std::string(6000 * 2, '\0')), true, 20.0f);
    ASSERT_TRUE(limited.result);
    // 20 s at 100 Hz are 2000 frames, and framesCut holds the remaining 6000 - 2000 = 4000.
    EXPECT_EQ(limited.sample->numFrames, 2000);
    EXPECT_EQ(limited.sample->framesCut, 4000);

    AudioChunkImage cut(Kind::Riff);
    const std::string whole = cut.chunk("fmt ", ChunkData::waveFormat(1, 1, 44100, 16)).chunk("data", std::string(200, '\x01')).chunk("cue ", std::string(40, '\0')).bytes();
    // The 10 missing bytes belong to the last chunk, the 40-byte cue. The data chunk before it is
    // complete, so the load succeeds with its 200 / 2 = 100 frames and reports the damage as a
    // warning.
    const SampleLoad truncated = loadBothModes(whole.substr(0, whole.size() - 10));
    EXPECT_TRUE(truncated.result);
    EXPECT_EQ(truncated.error, "File is corrupt");
    EXPECT_EQ(truncated.sample->numFrames, 100);

    AudioChunkImage lattica(Kind::Riff);
    // A yski chunk in front of the data is enough to refuse a file that is otherwise a valid wave
    // file.
    lattica.chunk("fmt ", ChunkData::waveFormat(1, 1, 44100, 16)).chunk("yski", "abcd").chunk("data", "abcd");
    const SampleLoad refused = loadBothModes(lattica.bytes());
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.error, "Unsupported Lattica file");
}

TEST(SampleFile, AppleLoopsGetTempoWholeFileLoopAndTransientBeats)
{
    // 2 seconds at 44100 Hz. The beat count of 8 in the next chunk then gives 240 beats per
    // minute.
    const unsigned frames = 88200;
    // The pairs of 16-bit zeros and numbers form the header fields: the beat count 8 ends at byte
    // 8, and the last two values are the 4/4 time signature.
    const std::string basc = std::string(4, '\0') + Bytes::be16(0) + Bytes::be16(8) + Bytes::be16(0) + Bytes::be16(0)
        + Bytes::be16(4) + Bytes::be16(4) + std::string(68, '\0');
    // The record count sits at byte 74 and the records start at byte 80. Each has 24 bytes,
    // beginning with its frame number.
    std::string trns = std::string(74, '\0') + Bytes::be16(2) + std::string(4, '\0');
    for (unsigned frame : { 0u, 44100u })
        trns += Bytes::be32(frame) + std::string(20, '\0');
    AudioChunkImage aiff(Kind::Form, "AIFF");
    aiff.chunk("COMM", ChunkData::common(1, frames, 16, 44100)).chunk("basc", basc).chunk("trns", trns)
        .chunk("SSND", ChunkData::soundData(std::string(frames * 2, '\0')));
    const SampleLoad load = loadBothModes(aiff.bytes());
    ASSERT_TRUE(load.result) << load.error;
    EXPECT_FLOAT_EQ(load.sample->tempo, 60.0f * 8.0f * 44100.0f / frames);
    // No loop is stored in this file; the beat count makes the entire length the loop.
    EXPECT_EQ(load.sample->loopEnd, static_cast<int>(frames));
    EXPECT_EQ(load.sample->loopLength, static_cast<int>(frames));
    ASSERT_EQ(load.sample->numTransients, 2);
    // Frame 44100 is half of the 8 beats, hence beat 4.
    EXPECT_FLOAT_EQ(load.sample->transients[1].beat, 4.0f);
    // The entry after the last counted transient marks the end of the file, frame 88200 at beat 8,
    // so the array holds one entry more than numTransients says.
    EXPECT_EQ(load.sample->transients[2].frame, static_cast<int>(frames));
    EXPECT_FLOAT_EQ(load.sample->transients[2].beat, 8.0f);
}

TEST(SampleFile, ReadDataLaterRecordsWhereTheDataLies)
{
    struct Case {
        std::string image;
        int position, size;
        // True for big-endian data: the AIFF rows, not the wave file.
        bool order;
    };
    AudioChunkImage aiff(Kind::Form, "AIFF");
    aiff.chunk("COMM", ChunkData::common(1, 4, 24, 44100)).chunk("SSND", ChunkData::soundData(std::string(12, '\0')));
    AudioChunkImage aiff16(Kind::Form, "AIFF");
    aiff16.chunk("COMM", ChunkData::common(1, 4, 16, 44100)).chunk("SSND", ChunkData::soundData(std::string(8, '\0')));
    // The positions add up the bytes ahead of the samples. Wave: 12 for the file header, 24 for
    // the format chunk and 8 for the data header, together 44. AIFF: 12, then 8 + 18 for COMM, 8
    // for the SSND header and 8 for its offset and block size, together 54.
    const Case cases[] = { { wav(ChunkData::waveFormat(1, 1, 44100, 16), std::string(8, '\0')), 12 + 24 + 8, 8, false },
        { aiff.bytes(), 12 + 8 + 18 + 8 + 8, 12, true }, { aiff16.bytes(), 12 + 8 + 18 + 8 + 8, 8, true } };
    for (const Case& c : cases) {
        for (int limitMB : { kMemoryModeLimitMB, 0 }) {
            MemoryZ5File file(c.image);
            Ysk::Z5M::SampleFileReadDataLater reader;
            SamplePtr sample(new Sample("later", nullptr, 0, nullptr));
            // This reader returns false even for a good file, as nothing has been loaded yet; the
            // outcome is in its fields, and the sample stays without data.
            EXPECT_FALSE(reader.load(sample.get(), &file, limitMB, 0, true, 0.0f));
            EXPECT_EQ(reader.dataPosition, c.position);
            EXPECT_EQ(reader.dataSize, c.size);
            EXPECT_EQ(reader.dataOrder, c.order);
            EXPECT_EQ(sample->data, nullptr);
        }
    }
}
