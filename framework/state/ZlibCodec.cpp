/*
 * Compresses and inflates whole buffers in memory with zlib. deflateFast makes a stream in one
 * call, while inflate works through a fixed chunk and stops as soon as the output would pass the
 * caller's cap. looksCompressed only compares the first byte, so inflate's status is what tells
 * whether the data is a usable stream.
 */
#include "framework/state/ZlibCodec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace Vudarar {
namespace {

constexpr std::size_t kInflateChunk = 64 * 1024;

} // namespace

std::optional<std::string> ZlibCodec::deflateFast(const void* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(UINT_MAX))
        return std::nullopt;
    uLongf capacity = compressBound(static_cast<uLong>(size));
    std::string out(capacity, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &capacity,
                             static_cast<const Bytef*>(data), static_cast<uLong>(size), Z_BEST_SPEED);
    if (rc != Z_OK)
        return std::nullopt;
    // compress2 has replaced the worst-case capacity with the real length, so the unused tail is
    // cut off here.
    out.resize(capacity);
    return out;
}

ZlibCodec::InflateResult ZlibCodec::inflate(const void* data, std::size_t size, std::size_t cap)
{
    InflateResult result;
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return result;

    std::string out;
    const auto* input = static_cast<const Bytef*>(data);
    std::size_t consumed = 0;
    int rc = Z_OK;
    char chunk[kInflateChunk];

    while (rc == Z_OK) {
        if (stream.avail_in == 0 && consumed < size) {
            // avail_in is narrower than size_t on 64-bit platforms, so larger input is fed in
            // slices.
            const std::size_t take = std::min<std::size_t>(size - consumed, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(input + consumed);
            stream.avail_in = static_cast<uInt>(take);
            consumed += take;
        }
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        rc = ::inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof(chunk) - stream.avail_out;
        // Tested before the append, so `out` never grows past the cap; output of exactly `cap`
        // bytes is accepted.
        if (out.size() + produced > cap) {
            inflateEnd(&stream);
            result.status = InflateStatus::TooLarge;
            return result;
        }
        out.append(chunk, produced);
        // No progress with all input used means the stream stops before its end. Empty input also
        // lands here, on the first round.
        if (rc == Z_BUF_ERROR && stream.avail_in == 0 && consumed >= size) {
            inflateEnd(&stream);
            result.status = InflateStatus::Truncated;
            return result;
        }
        if (rc == Z_BUF_ERROR)
            rc = Z_OK; // output chunk full; go round again
    }
    inflateEnd(&stream);

    // Data errors and streams that need a preset dictionary leave the loop this way.
    if (rc != Z_STREAM_END) {
        result.status = InflateStatus::Corrupt;
        return result;
    }
    result.status = InflateStatus::Ok;
    result.data = std::move(out);
    return result;
}

bool ZlibCodec::looksCompressed(const std::string& bytes)
{
    return !bytes.empty() && bytes.front() == kZlibMarker;
}

} // namespace Vudarar
