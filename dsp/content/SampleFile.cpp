/*
 * Turns the chunks of WAVE, AIFF, AIFC and CAF files into a sample's frames, format, loop, tuning
 * and tempo. load() clears what an earlier file left and runs parse(); onChunk() picks the handler
 * that suits the container and chunk. Format handlers set the channel count and bit depth, which
 * readData() needs before it can size and convert the frames. Facts that depend on several chunks
 * wait in members such as markers and beats until load() combines them after parsing, and
 * finishLoop() then fits the loop to the final frame count.
 */
#include "dsp/content/SampleFile.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/base/files/ByteOrder.h"
#include "dsp/base/FourCharCode.h"
#include "dsp/content/Z5ContentItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace Ysk::Z5M {

namespace SampleFileHelpers {

constexpr ChunkId kWave = fourCharCode("WAVE");
constexpr ChunkId kWave64 = fourCharCode("wave");
constexpr ChunkId kAiff = fourCharCode("AIFF");
constexpr ChunkId kAifc = fourCharCode("AIFC");
constexpr ChunkId kCaff = fourCharCode("caff");

constexpr int kFormatChunkBytes = 16;
constexpr int kFormatPcm = 1;
constexpr int kFormatFloat = 3;
constexpr int kFormatExtensible = 0xFFFE;
constexpr int kBitsPerByte = 8;
constexpr double kTwoPow32 = 4294967296.0;
constexpr std::uint32_t kAcidTempoFlag = 0x4;
constexpr std::uint32_t kAcidRootFlag = 0x2;
constexpr float kAcidTempoMin = 20.0f;
constexpr float kAcidTempoMax = 1000.0f;
constexpr int kMidiNoteMask = 127;
// Only the top 24 of the 64 mantissa bits are used, so this is the 80-bit format's bias of 16383
// plus 23.
constexpr int kExtendedExponentBias = 16406;
constexpr int kSustainForward = 1;
constexpr float kCentsToSemitones = 0.01f;
constexpr int kOctave = 12;
constexpr int kBeatsPerWhole = 4;
constexpr int kTransientCountAt = 74;
constexpr int kTransientFirstAt = 80;
constexpr int kTransientStride = 24;
constexpr int kCafEditCountBytes = 4;
constexpr int kCafMarkerStride = 28;
constexpr int kCafMarkersAt = 8;
constexpr std::uint32_t kCafFloatFlag = 0x1;
constexpr std::uint32_t kCafLittleEndianFlag = 0x2;
constexpr float kFloatTailLimit = 10.0f;
constexpr ChunkId kStoredPitch = fourCharCode("StPi");
constexpr ChunkId kPitchAnalysis = fourCharCode("PitA");
constexpr int kRecordHeaderBytes = 8;
// Messages are formatted here, then cut to the error text's capacity.
constexpr int kMessageScratchBytes = 64;

// Assembles the value by shifts, so neither host byte order nor alignment matters. The bytes 12 34
// (hex) give 0x1234 when big-endian and 0x3412 otherwise. Width may be at most 8.
std::uint64_t fieldBytes(const std::uint8_t* p, int width, bool bigEndian)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(p[bigEndian ? width - 1 - i : i]) << (kBitsPerByte * i);
    return value;
}

// A chunk's data with every field read checked against its size.
struct Fields {
    const std::uint8_t* data;
    int size;
    bool bigEndian;
    // The readers below do not check for themselves: callers ask here first, often just for the
    // furthest field they need, which covers those before it. The sum is 64-bit so that a large
    // offset cannot wrap.
    bool has(int offset, int width) const { return offset >= 0 && static_cast<std::int64_t>(offset) + width <= size; }
    std::uint32_t u32(int offset) const { return static_cast<std::uint32_t>(fieldBytes(data + offset, 4, bigEndian)); }
    std::uint16_t u16(int offset) const { return static_cast<std::uint16_t>(fieldBytes(data + offset, 2, bigEndian)); }
    std::int16_t i16(int offset) const { return static_cast<std::int16_t>(u16(offset)); }
    float f32(int offset) const
    {
        const std::uint32_t bits = u32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    double f64(int offset) const
    {
        const std::uint64_t bits = fieldBytes(data + offset, 8, bigEndian);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

// Odd depths are stored in whole bytes: 12 becomes 16 and 20 becomes 24, while 16 stays as it is.
int roundUpToByte(int bits)
{
    return (bits + kBitsPerByte - 1) / kBitsPerByte * kBitsPerByte;
}

} // namespace SampleFileHelpers

SampleFile::~SampleFile()
{
    delete[] markers;
}

bool SampleFile::load(Sample* target, Z5File* source, int wholeFileLimitMB, int length, bool floatAllowed, float maxLengthSeconds)
{
    sample = target;
    allowFloat = floatAllowed;
    maxSeconds = maxLengthSeconds;
    // The object can load one file after another, so marker ids, beats and flags of the last one
    // must not leak into this one.
    delete[] markers;
    markers = nullptr;
    markersSize = 0;
    loopStartMarker = loopEndMarker = 0;
    beats = 0.0f;
    framesDeclared = false;
    signedBytes = false;
    if (sample == nullptr)
        return false;

    const bool parsed = parse(source, wholeFileLimitMB, length);
    // Waits for the end of parsing because the loop's marker ids and the marker table sit in
    // different chunks, which may come in either order.
    applyMarkers();
    // A file reported as corrupt can still have delivered usable frames, so it goes on to the
    // checks below; other failures end here. The test depends on this exact wording of the error.
    if (!parsed && std::strcmp(errorText(), "File is corrupt") != 0)
        return false;

    // 4 beats over 88200 frames at 44100 Hz give 120 bpm, replacing a tempo set while parsing. A
    // transient at frame 44100 then lies at beat 2.
    if (beats * sample->sampleRate > 0.0f && sample->numFrames > 0) {
        sample->tempo = 60.0f * beats * sample->sampleRate / static_cast<float>(sample->numFrames);
        if (sample->transients != nullptr) {
            for (int i = 0; i < sample->numTransients; ++i)
                sample->transients[i].beat = static_cast<float>(static_cast<double>(sample->transients[i].frame) * beats / sample->numFrames);
            // The extra entry after the last transient marks the end of the sample, so the last
            // slice has an end as well.
            sample->transients[sample->numTransients].frame = sample->numFrames;
            sample->transients[sample->numTransients].beat = beats;
        }
    }
    // Sliced material without a loop of its own loops over its whole length.
    if (sample->transients != nullptr && sample->loopLength == 0)
        sample->loopEnd = sample->loopLength = sample->numFrames;

    // Decided before finishLoop(), so a loop that had to be corrected leaves an error text but
    // does not fail the load. A depth still negative here means that no frames were converted.
    const bool valid = sample->data != nullptr && sample->numFrames > 0 && sample->bits > 0 && sample->numChannels > 0;
    finishLoop();
    return valid;
}

void SampleFile::finishLoop()
{
    // The end is limited first because the length is then measured against it: with 1000 frames,
    // an end of 1200 and a length of 1100 both become 1000. An error already set is kept.
    if (sample->loopEnd > sample->numFrames) {
        sample->loopEnd = sample->numFrames;
        if (error[0] == '\0')
            setError("Invalid loop end");
    }
    if (sample->loopLength > sample->loopEnd) {
        sample->loopLength = sample->loopEnd;
        if (error[0] == '\0')
            setError("Invalid loop length");
    }
    if (sample->loopLength < 0)
        sample->loopLength = 0;
}

void SampleFile::applyMarkers()
{
    using namespace SampleFileHelpers;
    // Both ids are 0 after a reset, so equal ids mean that no marker loop was given.
    if (markers != nullptr && loopStartMarker != loopEndMarker) {
        const Fields f { markers, markersSize, true };
        int start = 0;
        if (f.has(0, 2)) {
            const int count = f.u16(0);
            int at = 2;
            // Seven bytes are the fixed part of a marker: a 2-byte id, a 4-byte position and the
            // length byte of the name.
            for (int i = 0; i < count && f.has(at, 7); ++i) {
                const std::uint16_t id = f.u16(at);
                const std::uint32_t framePosition = f.u32(at + 2);
                const int nameBytes = 1 + markers[at + 6];
                // The name with its length byte is padded to an even size: 4 letters take 5 bytes
                // plus 1 of padding, so the next marker starts 12 bytes on.
                at += 6 + nameBytes + (nameBytes & 1);
                // Limited while still unsigned, since a position above INT32_MAX would turn
                // negative in the cast.
                const int clamped = static_cast<int>(std::min<std::uint32_t>(framePosition, INT32_MAX));
                if (id == loopEndMarker)
                    sample->loopEnd = clamped;
                if (id == loopStartMarker)
                    start = clamped;
            }
        }
        // A start marker that was not found counts as frame 0. An end at or before the start
        // leaves the loop length alone.
        if (sample->loopEnd > start)
            sample->loopLength = sample->loopEnd - start;
    }
    delete[] markers;
    markers = nullptr;
    markersSize = 0;
}

bool SampleFile::onChunk(ChunkId container, ChunkId chunk, int size, int dataPosition)
{
    using namespace SampleFileHelpers;
    const bool wav = container == SampleFileHelpers::kWave || container == kWave64;
    const bool aiff = container == kAiff || container == kAifc;
    const bool caf = container == kCaff;
    // Chunks and containers without a handler answer true, which passes them over without an
    // error.
    if (!wav && !aiff && !caf)
        return true;

    if (chunk == fourCharCode("data") && !aiff) {
        if (caf) {
            if (size < kCafEditCountBytes) {
                setError("Unknown data format");
                return false;
            }
            // CAF puts a 4-byte edit count before the frames, so both the read position and the
            // size skip it.
            position = dataPosition + kCafEditCountBytes;
            return readData(size - kCafEditCountBytes);
        }
        return readData(size);
    }
    if (chunk == fourCharCode("SSND") && aiff)
        return onSoundData(size, dataPosition);
    if (chunk == fourCharCode("minf")) {
        sample->hasMinf = 1;
        return true;
    }
    if (chunk == fourCharCode("Vqek"))
        return onLibraryChunk(size);
    if (chunk == fourCharCode("yski")) {
        setError("Unsupported Lattica file");
        return false;
    }
    if (chunk == fourCharCode("MARK") && aiff) {
        // The first table is kept and later ones are passed over. This copy belongs to the object
        // until applyMarkers() frees it.
        if (markers == nullptr) {
            markers = readBytes(size, true);
            markersSize = markers == nullptr ? 0 : size;
            return markers != nullptr;
        }
        return true;
    }

    using Handler = bool (SampleFile::*)(const std::uint8_t*, int);
    Handler handler = nullptr;
    bool aifc = false;
    if (wav && chunk == fourCharCode("fmt "))
        handler = &SampleFile::onWaveFormat;
    else if (wav && chunk == fourCharCode("smpl"))
        handler = &SampleFile::onSampler;
    else if (wav && chunk == fourCharCode("acid"))
        handler = &SampleFile::onAcid;
    else if (aiff && chunk == fourCharCode("COMM"))
        aifc = container == kAifc;
    else if (aiff && chunk == fourCharCode("INST"))
        handler = &SampleFile::onInstrument;
    else if (aiff && chunk == fourCharCode("basc"))
        handler = &SampleFile::onAppleBeats;
    else if (aiff && chunk == fourCharCode("trns"))
        handler = &SampleFile::onTransients;
    else if (caf && chunk == fourCharCode("desc"))
        handler = &SampleFile::onCafDescription;
    else if (caf && chunk == fourCharCode("inst"))
        handler = &SampleFile::onCafInstrument;
    else if (caf && chunk == fourCharCode("mark"))
        handler = &SampleFile::onCafMarkers;
    // COMM needs to know whether the container is AIFC, an argument the shared handler signature
    // lacks, so it is called apart from the table.
    const bool common = aiff && chunk == fourCharCode("COMM");
    if (handler == nullptr && !common)
        return true;
    const std::uint8_t* field = readBytes(size, false);
    if (field == nullptr)
        return false;
    return common ? onCommon(field, size, aifc) : (this->*handler)(field, size);
}

bool SampleFile::onWaveFormat(const std::uint8_t* field, int size)
{
    using namespace SampleFileHelpers;
    if (size < kFormatChunkBytes)
        return false;
    const Fields f { field, size, false };
    int tag = f.u16(0);
    if (tag != kFormatPcm && tag != kFormatFloat && tag != kFormatExtensible) {
        char text[kMessageScratchBytes];
        std::snprintf(text, sizeof text, "Unsupported format (%d)", static_cast<int>(static_cast<std::int16_t>(tag)));
        setError(text);
        return false;
    }
    const int channels = f.u16(2);
    sample->numChannels = channels;
    sample->sampleRate = static_cast<float>(f.u32(4));
    const int blockAlign = f.u16(12);
    // Takes the low byte of the little-endian depth field, then rounds it up to the size stored.
    int bits = roundUpToByte(field[14]);
    // 24 bits declared in four bytes per channel, such as a block of 8 for stereo, are read as
    // 32-bit floats. The tag changes as well, or the check below would refuse 32 bits under a PCM
    // tag.
    if (bits == 24 && blockAlign == 4 * channels) {
        bits = 32;
        tag = kFormatFloat;
    }
    const bool accepted = bits == 8 || bits == 16 || bits == 24 || ((bits == 32 || bits == 64) && tag != kFormatPcm);
    if (!accepted) {
        char text[kMessageScratchBytes];
        std::snprintf(text, sizeof text, "Unsupported bit depth (%d)", bits);
        setError(text);
        return false;
    }
    sample->bits = static_cast<std::int8_t>(bits);
    // 8-bit WAVE data is unsigned, with silence at 0x80; readData() uses this flag to recentre it.
    signedBytes = false;
    return true;
}

bool SampleFile::onSampler(const std::uint8_t* field, int size)
{
    using namespace SampleFileHelpers;
    const Fields f { field, size, false };
    if (f.has(12, 4))
        // Held one below the largest value so that the fraction's + 1 cannot overflow.
        sample->rootKey = static_cast<std::int32_t>(std::min<std::uint32_t>(f.u32(12), INT32_MAX - 1));
    if (f.has(16, 4)) {
        // The fraction is read as signed, so its upper half becomes a negative offset from the
        // next key: key 60 with 0xC0000000, three quarters of a semitone, becomes key 61 with a
        // fine tune of -0.25.
        const auto fraction = static_cast<std::int32_t>(f.u32(16));
        sample->fineTune = static_cast<float>(fraction / kTwoPow32);
        if (fraction < 0)
            sample->rootKey += 1;
    }
    // Reads the first loop alone, and only if its last field fits the chunk.
    if (f.has(28, 4) && f.u32(28) != 0 && f.has(52, 4)) {
        const std::int64_t start = f.u32(44);
        const std::int64_t end = f.u32(48);
        // The stored end is the last frame played, while loopEnd is one past it: start 100 and end
        // 199 give an end of 200 and a length of 100. 64-bit arithmetic keeps the + 1 from
        // wrapping.
        sample->loopEnd = static_cast<std::int32_t>(std::min<std::int64_t>(end + 1, INT32_MAX));
        sample->loopLength = static_cast<std::int32_t>(std::clamp<std::int64_t>(end - start + 1, 0, INT32_MAX));
        sample->loopFraction = static_cast<float>(f.u32(52) / kTwoPow32);
    }
    return true;
}

bool SampleFile::onAcid(const std::uint8_t* field, int size)
{
    using namespace SampleFileHelpers;
    const Fields f { field, size, false };
    if (!f.has(0, 4))
        return true;
    const std::uint32_t flags = f.u32(0);
    if ((flags & kAcidTempoFlag) != 0 && f.has(20, 4)) {
        const float tempo = f.f32(20);
        // Both bounds are exclusive and NaN fails them, so a doubtful tempo leaves the sample's
        // value unchanged.
        if (tempo > kAcidTempoMin && tempo < kAcidTempoMax)
            sample->tempo = tempo;
    }
    // When both chunks are present, the later of this one and the sampler chunk decides the root
    // key and fine tune.
    if ((flags & kAcidRootFlag) != 0 && f.has(8, 4)) {
        sample->rootKey = static_cast<std::int32_t>(f.u32(4) & kMidiNoteMask);
        sample->fineTune = f.f32(8);
    }
    return true;
}

bool SampleFile::onCommon(const std::uint8_t* field, int size, bool aifc)
{
    using namespace SampleFileHelpers;
    const Fields f { field, size, true };
    // Thirteen bytes reach as far as the part of the sample rate used here; a shorter chunk is
    // passed over and sets no format.
    if (!f.has(8, 5))
        return true;
    const int channels = f.i16(0);
    if (channels <= 0) {
        setError("Unknown data format");
        return false;
    }
    sample->numChannels = channels;
    sample->numFrames = static_cast<std::int32_t>(std::min<std::uint32_t>(f.u32(2), INT32_MAX));
    // Tells readData() that numFrames comes from the file, to be weighed against the bytes
    // present.
    framesDeclared = true;
    int bits = roundUpToByte(field[7]);
    const int exponent = f.u16(8);
    const std::uint32_t mantissa = (static_cast<std::uint32_t>(field[10]) << 16) | (static_cast<std::uint32_t>(field[11]) << 8) | field[12];
    // 44100 Hz is stored with exponent 16398 and a top mantissa of 0xAC4400, or 11289600; scaled
    // by 2 to the power of -8 that is 44100.
    sample->sampleRate = static_cast<float>(std::ldexp(static_cast<double>(mantissa), exponent - kExtendedExponentBias));
    signedBytes = true;
    // The compression type follows the ten bytes of the sample rate. Float types override the
    // declared depth, the others accept just 16 or 24 bits.
    if (aifc && f.has(18, 4)) {
        const std::uint32_t type = f.u32(18);
        char text[kMessageScratchBytes];
        if (type == fourCharCode("fl32") || type == fourCharCode("FL32"))
            bits = 32;
        else if (type == fourCharCode("fl64") || type == fourCharCode("FL64"))
            bits = 64;
        else if (type == fourCharCode("sowt")) {
            if (bits != 16 && bits != 24) {
                std::snprintf(text, sizeof text, "Unsupported bit depth (%d)", -bits);
                setError(text);
                return false;
            }
            // The negative depth marks little-endian samples inside a big-endian container;
            // readData() turns its byte swapping round for it.
            bits = -bits;
        } else if (type == fourCharCode("NONE") || type == fourCharCode("twos") || type == fourCharCode("raw ")
            || type == fourCharCode("in24")) {
            if (bits != 16 && bits != 24) {
                std::snprintf(text, sizeof text, "Unsupported bit depth (%d)", bits);
                setError(text);
                return false;
            }
        } else {
            std::snprintf(text, sizeof text, "Unsupported data format (%c%c%c%c)", field[18], field[19], field[20], field[21]);
            setError(text);
            return false;
        }
    }
    sample->bits = static_cast<std::int8_t>(bits);
    return true;
}

bool SampleFile::onSoundData(int size, int dataPosition)
{
    using namespace SampleFileHelpers;
    const std::uint8_t* header = readBytes(std::min(size, 8), false);
    // A chunk too short for its header is passed over, while a failed read is a failure.
    if (header == nullptr || size < 8)
        return header != nullptr;
    const Fields f { header, 8, true };
    const std::int64_t offset = f.u32(0);
    // Compared in 64 bits, because the offset is an unsigned 32-bit value from the file.
    if (offset + 8 > size)
        return false;
    // Frames begin after the 8-byte header and the stored offset: a 1000-byte chunk with offset 16
    // has its frames 24 bytes in and 976 bytes of them.
    position = static_cast<int>(dataPosition + 8 + offset);
    return readData(static_cast<int>(size - offset - 8));
}

bool SampleFile::onInstrument(const std::uint8_t* field, int size)
{
    using namespace SampleFileHelpers;
    const Fields f { field, size, true };
    if (f.has(0, 2)) {
        // Key and detune are signed bytes, the detune in cents: 25 becomes 0.25 semitones.
        sample->rootKey = static_cast<std::int8_t>(field[0]);
        sample->fineTune = static_cast<float>(static_cast<std::int8_t>(field[1])) * kCentsToSemitones;
    }
    // Only the marker ids are noted here, since the marker table may not have been read yet.
    if (f.has(12, 2) && f.i16(8) == kSustainForward) {
        loopStartMarker = f.u16(10);
        loopEndMarker = f.u16(12);
    }
    return true;
}

bool SampleFile::onAppleBeats(const std::uint8_t* field, int size)
{
    using namespace SampleFileHelpers;
    const Fields f { field, size, true };
    if (!f.has(14, 2))
        return true;
    const int root = f.i16(8);
    // Fills in the root just where it is 0, so a key already set by another chunk stands.
    if (root != 0 && sample->rootKey == 0)
        sample->rootKey = root + kOctave;
    const int denominator = f.i16(14);
    // Beats are converted to quarter notes: 6 beats over a denominator of 8 count as 3.
    if (denominator != 0)
        beats = static_cast<float>(f.i16(6)) * kBeatsPerWhole / static_cast<float>(denominator);
    return true;
}

bool SampleFile::onTransients(const std::uint8_t* field, int size)
{
    using namespace SampleFileHelpers;
    const Fields f { field, size, true };
    if (sample->transients != nullptr || !f.has(kTransientCountAt, 2))
        return true;
    const int declared = f.i16(kTransientCountAt);
    // Counts the entries whose 4-byte frame position fits, without needing the rest of the last
    // entry: 84 bytes hold one and 108 hold two. The smaller of this and the declared count is
    // used, so a negative declaration gives none.
    const int fitting = size < kTransientFirstAt + 4 ? 0 : (size - kTransientFirstAt - 4) / kTransientStride + 1;
    const int count = std::min(declared, fitting);
    if (count <= 0)
        return true;
    // One entry more than counted, for the end mark that load() fills in. Without memory the
    // sample simply goes on without transients.
    sample->transients = new (std::nothrow) Sample::Transient[static_cast<std::size_t>(count) + 1];
    if (sample->transients == nullptr)
        return true;
    sample->numTransients = count;
    for (int i = 0; i < count; ++i)
        sample->transients[i].frame = static_cast<std::int32_t>(std::min<std::uint32_t>(f.u32(kTransientFirstAt + kTransientStride * i), INT32_MAX));
    return true;
}

bool SampleFile::onCafDescription(const std::uint8_t* field, int size)
{
    using namespace SampleFileHelpers;
    const Fields f { field, size, true };
    if (!f.has(28, 4))
        return true;
    sample->sampleRate = static_cast<float>(f.f64(0));
    char text[kMessageScratchBytes];
    if (f.u32(8) != fourCharCode("lpcm")) {
        std::snprintf(text, sizeof text, "Unsupported data format (%c%c%c%c)", field[8], field[9], field[10], field[11]);
        setError(text);
        return false;
    }
    const std::uint32_t flags = f.u32(12);
    const std::uint32_t channels = f.u32(24);
    if (channels == 0 || channels > INT16_MAX) {
        setError("Unknown data format");
        return false;
    }
    sample->numChannels = static_cast<std::int32_t>(channels);
    // The low byte of the big-endian depth field at offset 28. No rounding happens here, so a
    // depth of 20 is refused.
    int bits = field[31];
    const bool isFloat = (flags & kCafFloatFlag) != 0;
    if (!(bits == 16 || bits == 24 || ((bits == 32 || bits == 64) && isFloat))) {
        std::snprintf(text, sizeof text, "Unsupported bit depth (%d)", bits);
        setError(text);
        return false;
    }
    // The container itself is big-endian, so little-endian samples are marked by a negative depth,
    // as for AIFC.
    if ((flags & kCafLittleEndianFlag) != 0)
        bits = -bits;
    sample->bits = static_cast<std::int8_t>(bits);
    return true;
}

bool SampleFile::onCafInstrument(const std::uint8_t* field, int size)
{
    using namespace SampleFileHelpers;
    const Fields f { field, size, true };
    if (!f.has(0, 4))
        return true;
    const float note = f.f32(0);
    // Turns away NaN, infinities and notes beyond 254 either way, which keeps the integer
    // conversion below in range.
    if (!std::isfinite(note) || std::fabs(note) > kMidiNoteMask * 2)
        return true;
    sample->rootKey = static_cast<std::int32_t>(note);
    sample->fineTune = note - static_cast<float>(sample->rootKey);
    // Moves to the nearer key: 60.7 splits into 60 and 0.7, then becomes 61 with a fine tune of
    // -0.3.
    if (sample->fineTune > 0.5f) {
        sample->rootKey += 1;
        sample->fineTune -= 1.0f;
    }
    return true;
}

bool SampleFile::onCafMarkers(const std::uint8_t* field, int size)
{
    using namespace SampleFileHelpers;
    const Fields f { field, size, true };
    if (!f.has(4, 4))
        return true;
    // The declared count is held to the whole markers present: 64 bytes leave 56 after the header,
    // room for two.
    const std::int64_t fitting = size < kCafMarkersAt ? 0 : (size - kCafMarkersAt) / kCafMarkerStride;
    const std::int64_t count = std::min<std::int64_t>(f.u32(4), fitting);
    std::int32_t start = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const int at = static_cast<int>(kCafMarkersAt + kCafMarkerStride * i);
        const std::uint32_t type = f.u32(at);
        const double framePosition = f.f64(at + 4);
        // Negative, NaN or oversized positions become frame 0, since converting them to an integer
        // would be undefined.
        const std::int32_t frame = framePosition >= 0.0 && framePosition < INT32_MAX ? static_cast<std::int32_t>(framePosition) : 0;
        if (type == fourCharCode("slbg"))
            start = frame;
        else if (type == fourCharCode("slen"))
            sample->loopEnd = frame;
    }
    if (sample->loopEnd > start)
        sample->loopLength = sample->loopEnd - start;
    return true;
}

bool SampleFile::onLibraryChunk(int size)
{
    using namespace SampleFileHelpers;
    std::uint8_t* copy = readBytes(size, true);
    if (copy == nullptr)
        return false;
    delete[] sample->libraryChunk;
    sample->libraryChunk = copy;
    int at = 0;
    while (static_cast<std::int64_t>(at) + kRecordHeaderBytes <= size) {
        const std::uint32_t id = static_cast<std::uint32_t>(fieldBytes(copy + at, 4, true));
        // Record ids are big-endian but sizes little-endian, whatever the container's order.
        const std::uint32_t bytes = static_cast<std::uint32_t>(fieldBytes(copy + at + 4, 4, false));
        // Checking that the record ends inside the chunk also keeps the next header position from
        // passing the end. An id of 0 ends the walk.
        if (id == 0 || static_cast<std::int64_t>(at) + kRecordHeaderBytes + bytes > size)
            break;
        std::uint8_t* record = copy + at + kRecordHeaderBytes;
        if (id == kStoredPitch && bytes >= 16) {
            // Changes the copy itself, so the three fields in the kept chunk are in host order
            // afterwards.
            fromLittleEndian(record, 8);
            fromLittleEndian(record + 8, 4);
            fromLittleEndian(record + 12, 4);
        } else if (id == kPitchAnalysis) {
            sample->setMetadata(id, static_cast<int>(bytes), record, hostIsBigEndian);
            // The pitch record points into this chunk, so the walk has to stop once it is freed.
            // Other chunks stay with the sample.
            delete[] sample->libraryChunk;
            sample->libraryChunk = nullptr;
            break;
        }
        at += kRecordHeaderBytes + static_cast<int>(bytes);
    }
    return true;
}

bool SampleFile::readData(int dataBytes)
{
    using namespace SampleFileHelpers;
    if (sample->numChannels <= 0 || sample->bits == 0) {
        setError("Unknown data format");
        return false;
    }
    if (dataBytes < 0)
        return false;
    // Says whether samples need reversing on this host. A negative depth flips it: -16 in a
    // big-endian file needs no swap on a little-endian host.
    bool swap = fileIsBigEndian != hostIsBigEndian;
    int bits = sample->bits;
    const bool negated = bits < 0;
    if (negated) {
        bits = -bits;
        swap = !swap;
    }
    const std::int64_t frameBytes = static_cast<std::int64_t>(sample->numChannels) * (bits / kBitsPerByte);
    if (frameBytes <= 0) {
        setError("Unknown data format");
        return false;
    }
    const std::int64_t framesPresent = dataBytes / frameBytes;
    // A declared count is trusted only as far as the data goes: 1000 declared with 800 present
    // gives 800. Without a declaration, or with 0, the data alone decides.
    if (sample->numFrames == 0 || !framesDeclared)
        sample->numFrames = static_cast<std::int32_t>(framesPresent);
    else
        sample->numFrames = static_cast<std::int32_t>(std::min<std::int64_t>(sample->numFrames, framesPresent));
    // Kept before conversion, so the description still gives the file's own depth once bits has
    // changed.
    sample->fileBits = static_cast<std::int8_t>(bits);
    if (bits >= 32 && !allowFloat) {
        char text[kMessageScratchBytes];
        std::snprintf(text, sizeof text, "Unsupported bit depth (%d)", bits);
        setError(text);
        return false;
    }
    // Ten seconds at 44100 Hz keep 441000 frames; from 500000 that leaves 59000 in framesCut, from
    // which describe() recovers the full duration.
    if (maxSeconds > 0.0f && sample->sampleRate != 0.0f) {
        const double limit = std::trunc(static_cast<double>(maxSeconds) * sample->sampleRate);
        if (limit >= 0.0 && sample->numFrames > limit) {
            sample->framesCut = sample->numFrames - static_cast<std::int32_t>(limit);
            sample->numFrames = static_cast<std::int32_t>(limit);
        }
    }
    const std::int64_t values = static_cast<std::int64_t>(sample->numChannels) * sample->numFrames;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64)
        return true;
    const std::uint8_t* source = readBytes(dataBytes, false);
    if (source == nullptr)
        return false;
    std::uint8_t* converted = nullptr;
    std::int64_t convertedSize = 0;
    // Only the frames kept are converted; data past them is never read.
    const std::int64_t sourceValues = std::min<std::int64_t>(values, dataBytes / (bits / kBitsPerByte));
    if (bits == 8) {
        convertedSize = 2 * sourceValues;
        // Asks for at least one byte, so a file without frames still gets a block of its own.
        converted = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(std::max<std::int64_t>(convertedSize, 1))];
        if (converted == nullptr)
            return false;
        auto* out = reinterpret_cast<std::int16_t*>(converted);
        for (std::int64_t i = 0; i < sourceValues; ++i) {
            const std::uint32_t widened = static_cast<std::uint32_t>(source[i]) << 8;
            // Unsigned 0x80 widens to 0x8000 and the flip makes it 0; 0xFF becomes 32512. Signed
            // bytes need the shift alone.
            out[i] = static_cast<std::int16_t>(signedBytes ? widened : (widened ^ 0x8000u));
        }
        sample->bits = 16;
    } else if (bits == 16 || bits == 32) {
        convertedSize = sourceValues * (bits / kBitsPerByte);
        converted = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(std::max<std::int64_t>(convertedSize, 1))];
        if (converted == nullptr)
            return false;
        std::memcpy(converted, source, static_cast<std::size_t>(convertedSize));
        if (bits == 16) {
            if (swap)
                swapBytes16(reinterpret_cast<std::uint16_t*>(converted), sourceValues);
            sample->bits = 16;
        } else {
            if (swap)
                swapBytes32(reinterpret_cast<std::uint32_t*>(converted), sourceValues);
            auto* out = reinterpret_cast<float*>(converted);
            // Looks at the last value only. The negated test also catches NaN, and anything at or
            // beyond 10 either way is silenced.
            if (sourceValues > 0 && !(out[sourceValues - 1] > -kFloatTailLimit && out[sourceValues - 1] < kFloatTailLimit))
                out[sourceValues - 1] = 0.0f;
            sample->bits = 32;
        }
    } else {
        // 24-bit integers and 64-bit floats both end as 32-bit floats, hence four bytes per value.
        convertedSize = 4 * sourceValues;
        converted = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(std::max<std::int64_t>(convertedSize, 1))];
        if (converted == nullptr)
            return false;
        auto* out = reinterpret_cast<float*>(converted);
        if (bits == 24) {
            // The 24-bit converter takes the order of the source rather than a swap flag, so the
            // negative depth is applied here again.
            const bool bigEndianSource = fileIsBigEndian && !negated;
            int24ToFloat(out, source, static_cast<int>(sourceValues), bigEndianSource, 1);
        } else {
            for (std::int64_t i = 0; i < sourceValues; ++i) {
                std::uint8_t bytes[8];
                std::memcpy(bytes, source + 8 * i, 8);
                if (swap)
                    reverseBytes(bytes, 8);
                double value;
                std::memcpy(&value, bytes, sizeof value);
                out[i] = static_cast<float>(value);
            }
        }
        sample->bits = 32;
    }
    // The old block goes only after a successful conversion, so the failures above leave the
    // sample's data in place.
    freeContentData(sample->data);
    sample->data = converted;
    sample->size = static_cast<std::uint32_t>(convertedSize);
    return true;
}

// Notes where the frames lie and how many bytes they take, without reading or converting any, so
// numFrames and bits stay as the format chunk left them.
bool SampleFileReadDataLater::readData(int dataBytes)
{
    dataSize = dataBytes;
    dataPosition = position;
    const int bits = sample->bits < 0 ? -sample->bits : sample->bits;
    // The flag has two meanings: for 24 bits it says that the file is big-endian, for other depths
    // that the bytes need swapping on this host.
    dataOrder = bits == 24 ? fileIsBigEndian : fileIsBigEndian != hostIsBigEndian;
    return true;
}

} // namespace Ysk::Z5M
