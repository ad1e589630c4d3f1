/*
 * Builds audio files in memory as byte strings, with no state kept between calls. In Riff, the
 * chunk builders pass their body through chunk(), which adds the header and padding, and wave()
 * joins the finished chunks behind the RIFF header. testPcm makes repeatable integers that
 * encodeFlac compresses through callbacks writing to a string. The declared size and count
 * arguments change only the number stored, so a header can disagree with the data behind it.
 */
#pragma once
// Sample file fixtures built in the test: RIFF/WAVE bytes chunk by chunk, FLAC
// streams encoded with libFLAC from known PCM (native or Ogg, optionally behind an
// ID3v2 tag). Header-only: suites that include it link libFLAC (through vor_sampler).

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Felu::Test {

inline void appendLe(std::string& out, std::uint64_t value, int bytes)
{
    // Low byte first, and bits above the requested width are dropped: 0x12345 in 2 bytes becomes
    // 45 23. The width must not exceed 8, or the shift would leave the 64-bit range.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

inline std::string le16(std::uint32_t value)
{
    std::string out;
    appendLe(out, value, 2);
    return out;
}

inline std::string le32(std::uint32_t value)
{
    std::string out;
    appendLe(out, value, 4);
    return out;
}

// RIFF/WAVE files from chunks.
struct Riff {
    // A chunk with its header; `declaredSize` replaces the true size in the header,
    // and an odd body gets its pad byte unless `pad` is false.
    static std::string chunk(const std::string& id, const std::string& body, long long declaredSize = -1,
                             bool pad = true)
    {
        std::string out = id;
        // Any negative size means the real one, so 0 is a valid override. The pad byte is not
        // counted: a 3-byte body stores 3 but takes 12 bytes with header and pad.
        out += le32(static_cast<std::uint32_t>(declaredSize >= 0 ? declaredSize : static_cast<long long>(body.size())));
        out += body;
        if (pad && body.size() % 2 != 0)
            out.push_back('\0');
        return out;
    }

    static std::string wave(const std::vector<std::string>& chunks)
    {
        std::string body = "WAVE";
        for (const auto& c : chunks)
            body += c;
        // The size covers "WAVE" and the chunks but not the 8 bytes before them, so one 24-byte
        // chunk stores 28.
        return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
    }

    static std::string fmt(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
    {
        // The division drops a remainder, so bits should be a multiple of 8; 16-bit stereo gives
        // 4.
        const std::uint32_t align = channels * (bits / 8u);
        return chunk("fmt ", le16(format) + le16(channels) + le32(rate) + le32(rate * align)
                                 + le16(static_cast<std::uint16_t>(align)) + le16(bits));
    }

    // The 40-byte extensible form naming `subFormat` in its GUID.
    static std::string fmtExtensible(std::uint16_t subFormat, std::uint16_t channels, std::uint32_t rate,
                                     std::uint16_t bits)
    {
        const std::uint32_t align = channels * (bits / 8u);
        std::string body = le16(0xFFFE) + le16(channels) + le32(rate) + le32(rate * align)
            + le16(static_cast<std::uint16_t>(align)) + le16(bits);
        // 22 is the number of bytes that follow: 2 for the valid bits, 4 for the channel mask and
        // 16 for the GUID.
        body += le16(22) + le16(bits) + le32(0);
        // The explicit length 14 is needed because the literal contains zero bytes and would
        // otherwise end at the first.
        body += le16(subFormat) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
        return chunk("fmt ", body);
    }

    struct Loop {
        std::uint32_t type;
        std::uint32_t start;
        std::uint32_t end;
    };

    // A sampler chunk; `declaredLoops` replaces the loop count when not negative.
    static std::string smpl(std::uint32_t unityNote, std::uint32_t fraction, const std::vector<Loop>& loops,
                            long long declaredLoops = -1)
    {
        std::string body = le32(0) + le32(0) + le32(22) + le32(unityNote) + le32(fraction) + le32(0) + le32(0);
        // An override leaves the records alone: declaring 5 with one loop still writes a 36-byte
        // header and a single 24-byte record.
        body += le32(static_cast<std::uint32_t>(declaredLoops >= 0 ? declaredLoops : static_cast<long long>(loops.size())));
        body += le32(0);
        for (std::size_t i = 0; i < loops.size(); ++i)
            body += le32(static_cast<std::uint32_t>(i + 1)) + le32(loops[i].type) + le32(loops[i].start)
                + le32(loops[i].end) + le32(0) + le32(0);
        return chunk("smpl", body);
    }

    static std::string cue(const std::vector<std::uint32_t>& offsets, long long declaredCount = -1)
    {
        std::string body = le32(static_cast<std::uint32_t>(declaredCount >= 0 ? declaredCount
                                                                              : static_cast<long long>(offsets.size())));
        // Ids count from 1, and the offset goes in the last field of each 24-byte record; the
        // position field stays 0.
        for (std::size_t i = 0; i < offsets.size(); ++i)
            body += le32(static_cast<std::uint32_t>(i + 1)) + le32(0) + "data" + le32(0) + le32(0) + le32(offsets[i]);
        return chunk("cue ", body);
    }

    static std::string pcm16(const std::vector<std::int16_t>& samples)
    {
        std::string out;
        // The unsigned cast keeps the two's complement bits, so -2 is stored as FE FF.
        for (const auto s : samples)
            appendLe(out, static_cast<std::uint16_t>(s), 2);
        return out;
    }

    static std::string pcm24(const std::vector<std::int32_t>& samples)
    {
        std::string out;
        for (const auto s : samples)
            appendLe(out, static_cast<std::uint32_t>(s) & 0xFFFFFFu, 3);
        return out;
    }
};

// A FLAC stream of `pcm` (interleaved integers of `bits` bits), native or in Ogg pages.
inline std::string encodeFlac(const std::vector<std::int32_t>& pcm, unsigned channels, unsigned bits, unsigned rate,
                              bool ogg = false)
{
    // Acts as a seekable file. The write position is separate from the length because the encoder
    // goes back to rewrite its stream header when it finishes.
    struct Sink {
        std::string bytes;
        std::size_t position = 0;
    } sink;
    auto write = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t,
                    void* client) -> FLAC__StreamEncoderWriteStatus {
        auto& out = *static_cast<Sink*>(client);
        const auto* data = reinterpret_cast<const char*>(buffer);
        // Fills a gap left by a seek past the end with zeros; replace() would throw for a position
        // beyond the string.
        if (out.position > out.bytes.size())
            out.bytes.resize(out.position);
        // Only the part inside the string is overwritten, the rest extends it: 20 bytes at
        // position 90 of 100 replace 10 and leave 110.
        const std::size_t overlap = std::min(bytes, out.bytes.size() - out.position);
        out.bytes.replace(out.position, overlap, data, bytes);
        out.position += bytes;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    auto seek = [](const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client) -> FLAC__StreamEncoderSeekStatus {
        static_cast<Sink*>(client)->position = static_cast<std::size_t>(offset);
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    };
    auto tell = [](const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client) -> FLAC__StreamEncoderTellStatus {
        *offset = static_cast<Sink*>(client)->position;
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    };
    // Used for Ogg only, where the encoder reads pages back before updating them.
    auto read = [](const FLAC__StreamEncoder*, FLAC__byte buffer[], size_t* bytes,
                   void* client) -> FLAC__StreamEncoderReadStatus {
        auto& in = *static_cast<Sink*>(client);
        // The inner min keeps the subtraction from wrapping when the position lies past the end;
        // the count is then 0, reported as end of stream.
        const std::size_t n = std::min(*bytes, in.bytes.size() - std::min(in.position, in.bytes.size()));
        std::copy_n(in.bytes.data() + in.position, n, reinterpret_cast<char*>(buffer));
        in.position += n;
        *bytes = n;
        return n == 0 ? FLAC__STREAM_ENCODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_ENCODER_READ_STATUS_CONTINUE;
    };

    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    // Channels must not be 0. A trailing incomplete frame is left out: 7 values in stereo encode 3
    // frames.
    const std::uint64_t frames = pcm.size() / channels;
    // The settings have to precede the init call, since libFLAC refuses them on an initialized
    // encoder.
    FLAC__stream_encoder_set_channels(encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, bits);
    FLAC__stream_encoder_set_sample_rate(encoder, rate);
    FLAC__stream_encoder_set_compression_level(encoder, 5);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, frames);
    FLAC__stream_encoder_set_ogg_serial_number(encoder, 1234);
    const auto status = ogg ? FLAC__stream_encoder_init_ogg_stream(encoder, read, write, seek, tell, nullptr, &sink)
                            : FLAC__stream_encoder_init_stream(encoder, write, seek, tell, nullptr, &sink);
    // A refused format yields an empty string, which callers can tell from a stream.
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        FLAC__stream_encoder_delete(encoder);
        return {};
    }
    FLAC__stream_encoder_process_interleaved(encoder, pcm.data(), static_cast<uint32_t>(frames));
    // Must run before the bytes are returned: it flushes the last block and updates the header
    // through the seek and write callbacks.
    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
    return sink.bytes;
}

// An ID3v2.3 tag of `padding` zero bytes, as some tools put before a FLAC stream.
inline std::string id3Tag(std::uint32_t padding)
{
    std::string tag = "ID3";
    tag.push_back('\x03');
    tag.push_back('\x00');
    tag.push_back('\x00');
    // The size is stored as four 7-bit groups, highest first, and leaves out the 10-byte header:
    // 1000 becomes 00 00 07 68. Sizes from 2^28 up do not fit.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(static_cast<char>((padding >> shift) & 0x7Fu));
    tag.append(padding, '\0');
    return tag;
}

// A deterministic PCM ramp with a little wobble, interleaved, within `bits` bits.
inline std::vector<std::int32_t> testPcm(std::size_t frames, unsigned channels, unsigned bits)
{
    std::vector<std::int32_t> pcm(frames * channels);
    // The largest positive value, 32767 for 16 bits; the ramp is scaled to plus or minus this, so
    // the most negative code never occurs.
    const std::int64_t top = (std::int64_t { 1 } << (bits - 1)) - 1;
    for (std::size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c) {
            // The remainder runs from 0 to 20010, so v stays within -10005 to 10005, and the
            // channel term makes channels differ. At 16 bits, frame 1 of channel 0 gives -2086,
            // scaled to -6831. The product needs 64 bits at larger depths.
            const std::int64_t v = static_cast<std::int64_t>((f * 7919u + c * 104729u) % 20011u) - 10005;
            pcm[f * channels + c] = static_cast<std::int32_t>(v * top / 10005);
        }
    return pcm;
}

} // namespace Felu::Test
