/*
 * Turns libFLAC's callback-driven stream decoder into a reader that hands out interleaved float
 * frames in the amounts asked for. Opening sets the byte source, after which start checks the
 * stream, sizes the fifo and decodes the first block. readFrames copies out of the fifo and calls
 * refill once it is empty; refill steps the library, whose write callback fills the fifo again. A
 * new block replaces the fifo's content, so the library may be stepped only when the fifo is
 * empty. seekToFrame empties it and lets the seek itself deliver the next block.
 */
#include "engine/modules/sampler/files/FlacDecoder.h"

#include "engine/content/ContentConfig.h"
#include "engine/modules/sampler/files/LocalFileHandle.h"
#include "engine/modules/sampler/SamplerLog.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vor {

namespace {

// An Ogg stream begins with these four bytes; a source without them goes to the library's native
// FLAC entry point.
constexpr char kOggMagic[4] = { 'O', 'g', 'g', 'S' };
constexpr std::uint32_t kMinBitsPerSample = 4;
constexpr std::uint32_t kMaxBitsPerSample = 32;

FLAC__StreamDecoder* asDecoder(void* decoder)
{
    return static_cast<FLAC__StreamDecoder*>(decoder);
}

} // namespace

// The library hands back the `this` given at init as clientData, so a FlacDecoder must keep its
// address while open. Its deleted copy operations also rule out moves.
struct FlacDecoder::Callbacks {
    static FlacDecoder& self(void* clientData) { return *static_cast<FlacDecoder*>(clientData); }

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                              void* clientData)
    {
        // A request for no bytes must not reach the read, whose empty result would pass for the
        // end of the stream.
        if (*bytes == 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        *bytes = self(clientData).source->read(buffer, 1, *bytes);
        // A short read continues; only an empty one ends the stream, and a failed read that
        // delivers nothing looks the same.
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* clientData)
    {
        auto& decoder = self(clientData);
        // An offset equal to the length is the end position and is allowed. The length came from a
        // signed value, so the cast below stays in range.
        if (offset > decoder.sourceLength
            || !decoder.source->seek(static_cast<std::int64_t>(offset), FileSystem::kSeekStart))
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* clientData)
    {
        const std::int64_t position = self(clientData).source->tell();
        if (position < 0)
            return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
        *offset = static_cast<FLAC__uint64>(position);
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* clientData)
    {
        *length = self(clientData).sourceLength;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof(const FLAC__StreamDecoder*, void* clientData)
    {
        auto& decoder = self(clientData);
        const std::int64_t position = decoder.source->tell();
        // An unknown position counts as the end, so the library stops asking for data.
        return position < 0 || static_cast<std::uint64_t>(position) >= decoder.sourceLength;
    }

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* clientData)
    {
        auto& decoder = self(clientData);
        const std::uint32_t blockSize = frame->header.blocksize;
        // The fifo was sized from the stream information, so a larger block or another channel
        // count would not fit it. decodeFailed then makes refill stop.
        if (!decoder.streamInfoSeen || frame->header.channels != decoder.channels
            || blockSize > decoder.maxBlockSize) {
            decoder.decodeFailed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // The library gives one integer array per channel; the output alternates them, so stereo
        // becomes L0 R0 L1 R1.
        float* out = decoder.fifo.data();
        for (std::uint32_t i = 0; i < blockSize; ++i)
            for (std::uint32_t channel = 0; channel < decoder.channels; ++channel)
                *out++ = static_cast<float>(buffer[channel][i]) * decoder.sampleScale;
        decoder.fifoStart = 0;
        decoder.fifoFrames = blockSize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* clientData)
    {
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        auto& decoder = self(clientData);
        const auto& info = block->data.stream_info;
        decoder.channels = info.channels;
        decoder.bitsPerSample = info.bits_per_sample;
        decoder.sampleRate = info.sample_rate;
        decoder.maxBlockSize = info.max_blocksize;
        // The library counts samples per channel, which is a frame here. Zero means the length is
        // unknown, and start refuses such a stream.
        decoder.totalFrames = info.total_samples;
        decoder.streamInfoSeen = true;
    }

    // The library demands an error callback. After a damaged frame it looks for the next one by
    // itself, so nothing is done here.
    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
};

FlacDecoder::FlacDecoder() = default;

FlacDecoder::~FlacDecoder()
{
    close();
}

bool FlacDecoder::openFile(const std::string& path)
{
    close();
    ownedSource = LocalFileHandle::openForReading(path);
    if (!ownedSource) {
        logSampleProblem("cannot open FLAC file %s", path.c_str());
        return false;
    }
    source = ownedSource.get();
    // start can fail with the library's decoder already created; the close below releases it.
    if (!start()) {
        logSampleProblem("refused FLAC file %s", path.c_str());
        close();
        return false;
    }
    return true;
}

bool FlacDecoder::open(FileSystem::Handle& handle)
{
    close();
    // Only borrowed: ownedSource stays empty, so close does not release the handle.
    source = &handle;
    if (!start()) {
        logSampleProblem("refused FLAC data");
        close();
        return false;
    }
    return true;
}

bool FlacDecoder::start()
{
    if (!source->seek(0, FileSystem::kSeekEnd))
        return false;
    const std::int64_t length = source->tell();
    char magic[sizeof(kOggMagic)] = {};
    // Reads the first bytes to tell Ogg from native FLAC, then rewinds again, because the library
    // begins at the source's current position. A source shorter than four bytes is refused.
    if (length <= 0 || !source->rewind() || source->read(magic, 1, sizeof(magic)) != sizeof(magic)
        || !source->rewind())
        return false;
    sourceLength = static_cast<std::uint64_t>(length);

    FLAC__StreamDecoder* created = FLAC__stream_decoder_new();
    if (created == nullptr)
        return false;
    // Stored before any further step can fail, so close can delete it after each later return.
    decoder = created;
    const bool ogg = std::memcmp(magic, kOggMagic, sizeof(kOggMagic)) == 0;
    const auto init = ogg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream;
    if (init(created, Callbacks::read, Callbacks::seek, Callbacks::tell, Callbacks::length, Callbacks::eof,
             Callbacks::write, Callbacks::metadata, Callbacks::error, this)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    // The metadata callback fills the fields checked below, so this has to run first.
    if (!FLAC__stream_decoder_process_until_end_of_metadata(created) || !streamInfoSeen)
        return false;

    // FLAC stores the total in 36 bits and the channel count has passed its check by then, so the
    // product cannot overflow.
    if (channels < 1 || channels > kMaxChannels || bitsPerSample < kMinBitsPerSample
        || bitsPerSample > kMaxBitsPerSample || maxBlockSize == 0 || totalFrames == 0
        || totalFrames * channels > ContentConfig::kMaxSampleValues)
        return false;
    if (sampleRate < ContentConfig::kMinSampleFileRate || sampleRate > ContentConfig::kMaxSampleFileRate) {
        logSampleProblem("FLAC sample rate %u Hz is outside %u..%u Hz", static_cast<unsigned>(sampleRate),
                         static_cast<unsigned>(ContentConfig::kMinSampleFileRate),
                         static_cast<unsigned>(ContentConfig::kMaxSampleFileRate));
        return false;
    }
    // For 16 bits this is 2^-15: -32768 becomes -1.0 and 32767 becomes about 0.99997.
    sampleScale = std::ldexp(1.0f, -static_cast<int>(bitsPerSample - 1));
    fifo.assign(static_cast<std::size_t>(maxBlockSize) * channels, 0.0f);
    fifoStart = 0;
    fifoFrames = 0;
    currentFrame = 0;
    // The first frame is decoded here: the library makes its decoding buffers at the first frame
    // it decodes, which then is no read's.
    return refill();
}

void FlacDecoder::close()
{
    // The library's decoder goes before the source, since its callbacks read from that source. The
    // null test makes a repeated close harmless.
    if (decoder != nullptr) {
        FLAC__stream_decoder_finish(asDecoder(decoder));
        FLAC__stream_decoder_delete(asDecoder(decoder));
        decoder = nullptr;
    }
    ownedSource.reset();
    source = nullptr;
    sourceLength = 0;
    channels = bitsPerSample = sampleRate = maxBlockSize = 0;
    totalFrames = currentFrame = 0;
    sampleScale = 0.0f;
    streamInfoSeen = false;
    decodeFailed = false;
    fifoStart = fifoFrames = 0;
}

bool FlacDecoder::refill()
{
    // One step may yield no block, for example after damaged data, so it is repeated until frames
    // arrive or decoding ends.
    while (fifoFrames == 0) {
        // In the library's enum the error states follow the end of stream, so one comparison
        // covers them all. Stepping at the end still reports success, so without this test the
        // loop would never finish.
        if (decodeFailed || FLAC__stream_decoder_get_state(asDecoder(decoder)) >= FLAC__STREAM_DECODER_END_OF_STREAM)
            return false;
        if (!FLAC__stream_decoder_process_single(asDecoder(decoder)))
            return false;
    }
    return true;
}

std::uint64_t FlacDecoder::readFrames(float* buffer, std::uint64_t frames)
{
    if (decoder == nullptr)
        return 0;
    std::uint64_t delivered = 0;
    while (delivered < frames && refill()) {
        // With full blocks of 4096 frames and an empty fifo, a request for 5000 copies 4096,
        // refills, then copies 904 and leaves 3192 for the next call.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(frames - delivered, fifoFrames));
        const float* from = fifo.data() + fifoStart * channels;
        std::copy(from, from + take * channels, buffer + delivered * channels);
        fifoStart += take;
        fifoFrames -= take;
        delivered += take;
    }
    currentFrame += delivered;
    return delivered;
}

bool FlacDecoder::seekToFrame(std::uint64_t frame)
{
    if (decoder == nullptr || frame >= totalFrames)
        return false;
    // Must come before the seek: the library delivers the block holding the target through the
    // write callback during that call, starting at the target frame. Emptying the fifo afterwards
    // would lose it.
    fifoStart = fifoFrames = 0;
    decodeFailed = false;
    if (!FLAC__stream_decoder_seek_absolute(asDecoder(decoder), frame)) {
        // A failed seek leaves the decoder in its seek-error state until flushed.
        FLAC__stream_decoder_flush(asDecoder(decoder));
        // Drops whatever the failed attempt may have left, so a later read does not deliver it.
        fifoStart = fifoFrames = 0;
        return false;
    }
    currentFrame = frame;
    return true;
}

} // namespace Vor
