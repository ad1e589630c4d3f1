#pragma once
// zlib-format (RFC 1950) compression of state and content, from memory to memory.
// Every reader of compressed data inflates through `inflate` with its own cap.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Vudarar {

class ZlibCodec {
public:
    // Output caps of the zlib readers. Data that would inflate past its cap is refused.
    static constexpr std::size_t kStateInflateCap = 64u * 1024u * 1024u;

    // First byte of every zlib stream made here ("x"); JSON text never starts with it.
    static constexpr char kZlibMarker = 'x';

    enum class InflateStatus { Ok, Corrupt, Truncated, TooLarge };

    struct InflateResult {
        InflateStatus status = InflateStatus::Corrupt;
        std::string data; // empty unless status is Ok
        bool ok() const { return status == InflateStatus::Ok; }
    };

    // Deflate at the fastest level; nullopt when zlib fails.
    static std::optional<std::string> deflateFast(const void* data, std::size_t size);
    static std::optional<std::string> deflateFast(const std::string& text)
    {
        return deflateFast(text.data(), text.size());
    }

    // Inflates one complete zlib stream. Only a stream that ends properly
    // (Z_STREAM_END) within `cap` output bytes is Ok.
    static InflateResult inflate(const void* data, std::size_t size, std::size_t cap);
    static InflateResult inflate(const std::string& bytes, std::size_t cap)
    {
        return inflate(bytes.data(), bytes.size(), cap);
    }

    // True when the bytes start like a zlib stream made by this codec.
    static bool looksCompressed(const std::string& bytes);
};

} // namespace Vudarar
