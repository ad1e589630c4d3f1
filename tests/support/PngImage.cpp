/*
 * Decodes 8-bit RGB and RGBA PNG images into tightly packed rows of samples, and provides a colour
 * value that can be compared, printed and parsed. Loading checks that the path is a regular file
 * and passes its bytes to decode, which walks the chunks, gathers the compressed data, inflates it
 * in one go and then undoes the row filters from top to bottom. A rejected image gives an empty
 * optional, with the reason in the caller's error string.
 */
#include "tests/support/PngImage.h"

#include "tests/support/TempDir.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace Felu::Test {
namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
// The array also holds the literal's terminating zero, so its sizeof would be 9.
constexpr std::size_t kSignatureSize = 8;
constexpr std::size_t kChunkOverhead = 12; // length, type and CRC around the data
constexpr std::size_t kHeaderSize = 13;
constexpr int kBitDepth = 8;
constexpr int kColourRgb = 2;
constexpr int kColourRgba = 6;
constexpr std::size_t kInflateBlock = 1 << 16;

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The caller must make sure that four bytes exist at `at`. The cast to unsigned char keeps bytes
// of 0x80 and above from being sign-extended over the bits already shifted in. The bytes 00 00 01
// 02 give 258.
std::uint32_t bigEndianAt(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Picks the neighbour closest to left + up - upLeft. Ties go to left, then up, then upLeft, and
// this order must stay, since the encoder predicted with the same one. For left 10, up 20, upLeft
// 15 the estimate is 15, the distances are 5, 5 and 0, and the result is 15.
std::uint8_t paeth(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Inflates a zlib stream into exactly `expected` bytes; false with a reason otherwise.
bool inflateExactly(const std::string& compressed, std::size_t expected, std::vector<std::uint8_t>& out,
                    std::string& error)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK) {
        error = "zlib could not start";
        return false;
    }
    // One spare byte tells a stream longer than the image.
    out.assign(expected + 1, 0);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int status = Z_OK;
    // With the spare output byte, a stream of the exact length still has room to reach
    // Z_STREAM_END. When the input runs out, inflate makes no progress and returns Z_BUF_ERROR,
    // which ends the loop instead of spinning.
    while ((status = inflate(&stream, Z_NO_FLUSH)) == Z_OK && stream.avail_out > 0) {
    }
    const std::size_t written = stream.total_out;
    const std::string reason = stream.msg != nullptr ? stream.msg : "";
    inflateEnd(&stream);
    out.resize(expected);
    if (written > expected) {
        error = "the image data is longer than the image";
        return false;
    }
    if (status == Z_STREAM_END && written == expected)
        return true;
    // A stream that finishes short and one whose input runs out both count as ending early.
    if (status == Z_STREAM_END || status == Z_BUF_ERROR)
        error = "the image data ends early (" + std::to_string(written) + " of " + std::to_string(expected) + " bytes)";
    else
        error = "the image data does not inflate (zlib " + std::to_string(status) + (reason.empty() ? "" : ": " + reason) + ")";
    return false;
}

} // namespace

int Rgb::distanceTo(const Rgb& other) const
{
    // The largest difference of a single channel, not a sum: (10, 20, 30) against (12, 15, 30)
    // gives 5.
    return std::max({std::abs(r - other.r), std::abs(g - other.g), std::abs(b - other.b)});
}

std::string Rgb::hex() const
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", r, g, b);
    return text;
}

std::optional<Rgb> Rgb::fromHex(const std::string& text)
{
    // Nine characters means an alpha pair follows the colour. Its digits are checked but then
    // dropped, so "#11223344" gives the same colour as "#112233".
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return std::nullopt;
    // Checked up front because strtoul would accept a sign or a space and stop quietly at a bad
    // digit.
    for (std::size_t i = 1; i < text.size(); ++i)
        if (! std::isxdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    const auto channel = [&](std::size_t at) {
        return static_cast<std::uint8_t>(std::strtoul(text.substr(at, 2).c_str(), nullptr, 16));
    };
    return Rgb {channel(1), channel(3), channel(5)};
}

PngImage::PngImage(int width, int height, int channelCount, std::vector<std::uint8_t> pixels)
    : columns(width), rows(height), channels(channelCount), samples(std::move(pixels))
{
}

Rgb PngImage::at(int x, int y) const
{
    if (! contains(x, y))
        return {};
    // Rows have no padding, so in an RGB image 4 pixels wide, pixel (1, 2) starts at (2 * 4 + 1) *
    // 3 = 27.
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x))
                           * static_cast<std::size_t>(channels);
    return {samples[at], samples[at + 1], samples[at + 2]};
}

std::uint8_t PngImage::alphaAt(int x, int y) const
{
    if (! contains(x, y))
        return 0;
    if (channels != 4)
        return 255;
    return samples[(static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)) * 4 + 3];
}

std::optional<PngImage> PngImage::load(const std::filesystem::path& file, std::string& error)
{
    std::error_code missing;
    if (! std::filesystem::is_regular_file(file, missing)) {
        error = "no file " + file.string();
        return std::nullopt;
    }
    auto image = decode(readFileBytes(file), error);
    if (! image)
        error = file.string() + ": " + error;
    return image;
}

std::optional<PngImage> PngImage::decode(const std::string& bytes, std::string& error)
{
    error.clear();
    if (bytes.size() < kSignatureSize || bytes.compare(0, kSignatureSize, kSignature, kSignatureSize) != 0) {
        error = "not a PNG file (no signature)";
        return std::nullopt;
    }
    std::uint32_t width = 0, height = 0;
    int channelCount = 0;
    bool headerSeen = false, ended = false;
    std::string compressed;
    // `at` is the start of a chunk and never exceeds bytes.size(), so the unsigned subtractions
    // below cannot wrap. Bytes after IEND are not looked at.
    for (std::size_t at = kSignatureSize; ! ended;) {
        if (bytes.size() - at < kChunkOverhead) {
            error = "the file ends inside a chunk header at byte " + std::to_string(at);
            return std::nullopt;
        }
        const std::uint32_t length = bigEndianAt(bytes, at);
        // The length comes from the file and can be close to 2^32, so it is compared with what
        // remains instead of being added to `at`.
        if (length > bytes.size() - at - kChunkOverhead) {
            error = "a chunk of " + std::to_string(length) + " bytes runs past the end of the file at byte "
                    + std::to_string(at);
            return std::nullopt;
        }
        const std::string type = bytes.substr(at + 4, 4);
        const std::size_t data = at + 8;
        // The CRC covers the type and the data but not the length field, hence the start at `at +
        // 4` and the size `length + 4`.
        const auto crc = static_cast<std::uint32_t>(
            crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data() + at + 4), length + 4));
        if (crc != bigEndianAt(bytes, data + length)) {
            error = "the CRC of chunk \"" + type + "\" at byte " + std::to_string(at) + " does not match";
            return std::nullopt;
        }
        // Forcing IHDR to come first means the size and channel count are set before the loop can
        // end normally.
        if (! headerSeen && type != "IHDR") {
            error = "the first chunk is \"" + type + "\", not IHDR";
            return std::nullopt;
        }
        if (type == "IHDR") {
            if (headerSeen || length != kHeaderSize) {
                error = "a second or malformed IHDR";
                return std::nullopt;
            }
            headerSeen = true;
            width = bigEndianAt(bytes, data);
            height = bigEndianAt(bytes, data + 4);
            const int depth = static_cast<unsigned char>(bytes[data + 8]);
            const int colour = static_cast<unsigned char>(bytes[data + 9]);
            const int compression = static_cast<unsigned char>(bytes[data + 10]);
            const int filtering = static_cast<unsigned char>(bytes[data + 11]);
            const int interlace = static_cast<unsigned char>(bytes[data + 12]);
            // The size is limited before any buffer is allocated from it, and the product is taken
            // in 64 bits so that it cannot wrap before the comparison.
            if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide
                || static_cast<std::uint64_t>(width) * height > kMaxPixels) {
                error = "unsupported size " + std::to_string(width) + " x " + std::to_string(height);
                return std::nullopt;
            }
            if (depth != kBitDepth || (colour != kColourRgb && colour != kColourRgba)) {
                error = "unsupported pixel format (bit depth " + std::to_string(depth) + ", colour type "
                        + std::to_string(colour) + "): only 8-bit RGB and RGBA are read";
                return std::nullopt;
            }
            if (compression != 0 || filtering != 0) {
                error = "unknown compression or filter method";
                return std::nullopt;
            }
            if (interlace != 0) {
                error = "interlaced images are not read";
                return std::nullopt;
            }
            channelCount = colour == kColourRgb ? 3 : 4;
        } else if (type == "IDAT") {
            // The chunks of image data are pieces of one zlib stream and may split it at any byte,
            // so they are joined before inflating.
            compressed.append(bytes, data, length);
        } else if (type == "IEND") {
            ended = true;
        }
        // Chunks of other types are skipped here once their CRC has matched. An IHDR at byte 8 has
        // its data at 16, so the next chunk starts at 16 + 13 + 4 = 33.
        at = data + length + 4;
    }
    if (compressed.empty()) {
        error = "no image data (IDAT)";
        return std::nullopt;
    }

    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channelCount);
    std::vector<std::uint8_t> filtered;
    // Each row has one filter byte in front of its samples: a 4 x 2 RGB image has a stride of 12
    // and inflates to (12 + 1) * 2 = 26 bytes.
    if (! inflateExactly(compressed, (stride + 1) * height, filtered, error))
        return std::nullopt;

    std::vector<std::uint8_t> pixels(stride * height);
    const auto bpp = static_cast<std::size_t>(channelCount);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t filter = filtered[y * (stride + 1)];
        const std::uint8_t* in = filtered.data() + y * (stride + 1) + 1;
        std::uint8_t* row = pixels.data() + y * stride;
        const std::uint8_t* above = y > 0 ? row - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // Predictions use bytes already restored in `pixels`, not the filtered input, so rows
            // must go top to bottom and bytes left to right. `left` is the same channel of the
            // previous pixel, `bpp` bytes back; neighbours outside the image count as 0.
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = above != nullptr ? above[i] : 0;
            const int upLeft = above != nullptr && i >= bpp ? above[i - bpp] : 0;
            int predicted = 0;
            switch (filter) {
            case kNone: predicted = 0; break;
            case kSub: predicted = left; break;
            case kUp: predicted = up; break;
            // The sum is taken as int and does not wrap at 256: 200 and 100 average to 150.
            case kAverage: predicted = (left + up) / 2; break;
            case kPaeth: predicted = paeth(left, up, upLeft); break;
            default:
                error = "row " + std::to_string(y) + " has the unknown filter type " + std::to_string(filter);
                return std::nullopt;
            }
            // The addition is meant to wrap modulo 256: a stored 250 with a prediction of 10
            // restores 4.
            row[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return PngImage(static_cast<int>(width), static_cast<int>(height), channelCount, std::move(pixels));
}

} // namespace Felu::Test
