#pragma once
// Builds RIFF/WAVE, RF64, Wave64, FORM AIFF/AIFC and CAF file images chunk by
// chunk, with chosen size fields, pad bytes and truncations, for the audio-file
// parser and reader tests. Header-only; test threads only.

#include <cstdint>
#include <optional>
#include <string>

namespace Felu::Test {

namespace Bytes {
    inline std::string le(std::uint64_t value, int width)
    {
        std::string out;
        for (int i = 0; i < width; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return out;
    }
    inline std::string be(std::uint64_t value, int width)
    {
        std::string out;
        for (int i = width - 1; i >= 0; --i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return out;
    }
    inline std::string le16(std::uint64_t v) { return le(v, 2); }
    inline std::string le32(std::uint64_t v) { return le(v, 4); }
    inline std::string be16(std::uint64_t v) { return be(v, 2); }
    inline std::string be32(std::uint64_t v) { return be(v, 4); }
} // namespace Bytes

class AudioChunkImage {
public:
    enum class Kind { Riff, Rf64, Form, Wave64, Caf };

    static constexpr int kWave64GuidTailBytes = 12;

    explicit AudioChunkImage(Kind containerKind, const std::string& formType = "WAVE")
        : kind(containerKind)
        , form(formType)
    {
    }

    // A chunk whose size field holds the data's size (or `declaredSize`), followed
    // by the container's padding unless `pad` is false.
    AudioChunkImage& chunk(const std::string& id, const std::string& data,
        std::optional<std::uint64_t> declaredSize = std::nullopt, bool pad = true)
    {
        const std::uint64_t size = declaredSize.value_or(data.size());
        switch (kind) {
        case Kind::Riff:
        case Kind::Rf64:
            body += id + Bytes::le32(size);
            break;
        case Kind::Form:
            body += id + Bytes::be32(size);
            break;
        case Kind::Wave64:
            body += id + guidTail() + Bytes::le(size + 24, 8);
            break;
        case Kind::Caf:
            body += id + Bytes::be(size, 8);
            break;
        }
        body += data;
        if (pad)
            body += std::string(paddingFor(data.size()), '\0');
        return *this;
    }
    // Bytes appended as they are (trailing space, hand-made headers).
    AudioChunkImage& raw(const std::string& bytes)
    {
        body += bytes;
        return *this;
    }
    // Overrides the container's size field (RIFF, RF64, FORM, Wave64).
    AudioChunkImage& containerSize(std::uint64_t value)
    {
        sizeField = value;
        return *this;
    }
    AudioChunkImage& secondGuid(const std::string& fourBytes)
    {
        waveGuid = fourBytes;
        return *this;
    }

    std::string bytes() const
    {
        switch (kind) {
        case Kind::Riff:
        case Kind::Rf64:
            return (kind == Kind::Riff ? "RIFF" : "RF64") + Bytes::le32(sizeField.value_or(body.size() + 4)) + form + body;
        case Kind::Form:
            return "FORM" + Bytes::be32(sizeField.value_or(body.size() + 4)) + form + body;
        case Kind::Wave64:
            return "riff" + guidTail() + Bytes::le(sizeField.value_or(body.size() + 40), 8) + waveGuid + guidTail() + body;
        case Kind::Caf:
            return std::string("caff") + Bytes::be16(1) + Bytes::be16(0) + body;
        }
        return {};
    }
    // The image cut to its first `length` bytes.
    std::string truncated(std::size_t length) const { return bytes().substr(0, length); }

private:
    static std::string guidTail() { return std::string(kWave64GuidTailBytes, '\x11'); }
    std::size_t paddingFor(std::size_t size) const
    {
        if (kind == Kind::Caf)
            return 0;
        if (kind == Kind::Wave64)
            return (8 - size % 8) % 8;
        return size & 1;
    }

    Kind kind;
    std::string form;
    std::string body;
    std::optional<std::uint64_t> sizeField;
    std::string waveGuid = "wave";
};

} // namespace Felu::Test
