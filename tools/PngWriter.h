/*
 * Drawing fills an RgbImage's row-major byte buffer, and encodePng turns that buffer into a PNG
 * string. It puts a filter byte before each row, compresses the rows with PngDetail::deflate, adds
 * the zlib header and Adler-32, and frames the result as chunks. Within deflate a greedy search
 * chooses literals or matches, symbol and match turn them into codes, and BitWriter packs the bits
 * into bytes. The candidate distances, their order and the tie rule all shape the output, so
 * changing any of them can change the bytes of committed images.
 */
#pragma once
// A small RGB image of whole-pixel rectangles and its PNG bytes: 8-bit RGB, no
// interlace, one deflate block with fixed codes whose only matches repeat the pixel
// to the left or the row above. The deflate stream is written here rather than by
// zlib (which gives only the checksums), so the bytes depend on nothing but the
// pixels, whatever zlib's version: a generator's committed images can be regenerated
// and compared.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace FeluTools {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

class RgbImage {
public:
    static constexpr int kChannels = 3;

    RgbImage(int width, int height, Rgb fill)
        : width(std::max(width, 1)), height(std::max(height, 1))
        , pixels(static_cast<std::size_t>(this->width) * static_cast<std::size_t>(this->height) * kChannels)
    {
        // The parameters hide the members here, so `this->` picks the sizes already raised to at
        // least 1. With a width of 0 the bare name would fill nothing and leave the one column
        // black.
        fillRect(0, 0, this->width, this->height, fill);
    }

    // Fills the rectangle clipped to the image.
    void fillRect(int x, int y, int w, int h, Rgb colour)
    {
        // Both edges are clamped, not the size, so a part hanging over the left or top is cut off:
        // x = -2 with w = 5 fills columns 0 to 2. A negative w or h leaves the loops empty.
        const int left = std::clamp(x, 0, width);
        const int top = std::clamp(y, 0, height);
        const int right = std::clamp(x + w, 0, width);
        const int bottom = std::clamp(y + h, 0, height);
        for (int row = top; row < bottom; ++row)
            for (int column = left; column < right; ++column) {
                const std::size_t at = (static_cast<std::size_t>(row) * static_cast<std::size_t>(width)
                                        + static_cast<std::size_t>(column))
                    * kChannels;
                pixels[at] = colour.r;
                pixels[at + 1] = colour.g;
                pixels[at + 2] = colour.b;
            }
    }

    // Copies `other` with its top-left at (x, y), clipped.
    void place(const RgbImage& other, int x, int y)
    {
        // Each pixel goes through fillRect as a 1x1 rectangle, which does the clipping.
        for (int row = 0; row < other.height; ++row)
            for (int column = 0; column < other.width; ++column)
                fillRect(x + column, y + row, 1, 1, other.at(column, row));
    }

    // Unlike fillRect this doesn't clip: x and y must lie inside the image.
    Rgb at(int x, int y) const
    {
        const std::size_t i
            = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * kChannels;
        return Rgb { pixels[i], pixels[i + 1], pixels[i + 2] };
    }

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    const std::vector<std::uint8_t>& getPixels() const { return pixels; }

private:
    // Keep width and height declared before pixels, whose initialiser reads them.
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
};

namespace PngDetail {

inline std::uint32_t crc32(const std::string& bytes, std::size_t from)
{
    // The `::` selects zlib's function; without it the name would find this wrapper.
    return static_cast<std::uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data() + from),
                                              static_cast<uInt>(bytes.size() - from)));
}

inline std::uint32_t adler32(const std::vector<std::uint8_t>& data)
{
    return static_cast<std::uint32_t>(::adler32(1L, data.data(), static_cast<uInt>(data.size())));
}

inline void putBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

// Bits of a deflate stream, least significant first.
class BitWriter {
public:
    // A count of 0 writes nothing, which suits the table entries without extra bits.
    void bits(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1u);
    }
    // A Huffman code: most significant bit first.
    void code(std::uint32_t value, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1u);
    }
    // Flushes a partly filled byte, its unused high bits left zero.
    std::string finish()
    {
        if (used != 0)
            out.push_back(static_cast<char>(current));
        current = 0;
        used = 0;
        return out;
    }

private:
    void bit(std::uint32_t value)
    {
        // The first bit lands in bit 0. The block header, bits(1, 1) then bits(1, 2), gives
        // current = 3 and used = 3.
        current |= static_cast<std::uint8_t>(value << used);
        if (++used == 8) {
            out.push_back(static_cast<char>(current));
            current = 0;
            used = 0;
        }
    }

    std::string out;
    std::uint8_t current = 0;
    int used = 0;
};

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
// Entry i belongs to symbol 257 + i and is the shortest length it covers; the extra bits add the
// rest. Both length tables must stay aligned, as must the two for distances.
constexpr std::array<int, 29> kLengthBase { 3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
constexpr std::array<int, 29> kLengthExtra { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
constexpr std::array<int, 30> kDistanceBase { 1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                              33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
constexpr std::array<int, 30> kDistanceExtra { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
constexpr int kMaxDistance = 32768;

// A symbol of the fixed literal/length alphabet.
inline void symbol(BitWriter& out, int value)
{
    // Shorter codes go to the end-of-block and short-length symbols: 256 is seven zero bits, while
    // literal 200 is 0x1C8 in nine bits.
    if (value < 144)
        out.code(static_cast<std::uint32_t>(0x30 + value), 8);
    else if (value < 256)
        out.code(static_cast<std::uint32_t>(0x190 + value - 144), 9);
    else if (value < 280)
        out.code(static_cast<std::uint32_t>(value - 256), 7);
    else
        out.code(static_cast<std::uint32_t>(0xC0 + value - 280), 8);
}

// Needs a length of 3 to 258 and a distance of 1 to 32768, or the downward scans find no entry.
// Length 20 stops at base 19, giving symbol 269 and extra value 1 in 2 bits; distance 31 stops at
// base 25, giving code 9 and extra value 6 in 3 bits.
inline void match(BitWriter& out, int length, int distance)
{
    int l = static_cast<int>(kLengthBase.size()) - 1;
    while (kLengthBase[static_cast<std::size_t>(l)] > length)
        --l;
    symbol(out, 257 + l);
    out.bits(static_cast<std::uint32_t>(length - kLengthBase[static_cast<std::size_t>(l)]),
             kLengthExtra[static_cast<std::size_t>(l)]);
    int d = static_cast<int>(kDistanceBase.size()) - 1;
    while (kDistanceBase[static_cast<std::size_t>(d)] > distance)
        --d;
    out.code(static_cast<std::uint32_t>(d), 5);
    out.bits(static_cast<std::uint32_t>(distance - kDistanceBase[static_cast<std::size_t>(d)]),
             kDistanceExtra[static_cast<std::size_t>(d)]);
}

// One final block with fixed codes; matches repeat `distances` back, longest first.
inline std::string deflate(const std::vector<std::uint8_t>& data, const std::vector<int>& distances)
{
    BitWriter out;
    out.bits(1, 1); // final block
    out.bits(1, 2); // fixed codes
    std::size_t i = 0;
    while (i < data.size()) {
        int bestLength = 0;
        int bestDistance = 0;
        for (int distance : distances) {
            // A match can't reach back before the data's start, so the first row has no row above
            // to repeat.
            if (distance <= 0 || distance > kMaxDistance || static_cast<std::size_t>(distance) > i)
                continue;
            int length = 0;
            // The match may run past i into bytes it produces itself, since a decoder copies one
            // byte at a time. In a 10-pixel-wide image of one colour without zero components, the
            // match at i = 4 repeats distance 3 for 27 bytes, up to the next filter byte; from
            // there distance 31 takes over.
            while (length < kMaxMatch && i + static_cast<std::size_t>(length) < data.size()
                   && data[i + static_cast<std::size_t>(length)]
                       == data[i + static_cast<std::size_t>(length) - static_cast<std::size_t>(distance)])
                ++length;
            // On a tie the distance listed first wins.
            if (length > bestLength) {
                bestLength = length;
                bestDistance = distance;
            }
        }
        if (bestLength >= kMinMatch) {
            match(out, bestLength, bestDistance);
            i += static_cast<std::size_t>(bestLength);
        } else {
            symbol(out, data[i]);
            ++i;
        }
    }
    // End of block, written even when there is no data.
    symbol(out, 256);
    return out.finish();
}

inline void chunk(std::string& png, const char* type, const std::string& body)
{
    // The length counts the body alone, but the CRC also covers the type, so `start` is taken
    // after the length is written.
    putBigEndian(png, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = png.size();
    png.append(type, 4);
    png += body;
    putBigEndian(png, crc32(png, start));
}

} // namespace PngDetail

// The image as PNG bytes.
inline std::string encodePng(const RgbImage& image)
{
    constexpr std::uint8_t kBitDepth = 8;
    constexpr std::uint8_t kColourTypeRgb = 2;
    constexpr std::uint8_t kNoFilter = 0;
    constexpr std::uint8_t kZlibMethod = 0x78; // deflate, 32 KB window
    // 0x7801 is 30721, or 31 * 991.
    constexpr std::uint8_t kZlibFlags = 0x01;  // makes the header a multiple of 31

    const std::size_t rowBytes = static_cast<std::size_t>(image.getWidth()) * RgbImage::kChannels;
    std::vector<std::uint8_t> scanlines;
    scanlines.reserve((rowBytes + 1) * static_cast<std::size_t>(image.getHeight()));
    const std::vector<std::uint8_t>& pixels = image.getPixels();
    for (int row = 0; row < image.getHeight(); ++row) {
        scanlines.push_back(kNoFilter);
        const auto first = pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(row));
        scanlines.insert(scanlines.end(), first, first + static_cast<std::ptrdiff_t>(rowBytes));
    }

    std::string zlib;
    zlib.push_back(static_cast<char>(kZlibMethod));
    zlib.push_back(static_cast<char>(kZlibFlags));
    // The row above lies rowBytes + 1 back because of the filter byte: 31 for 10 pixels. Beyond
    // 10922 pixels in width that exceeds kMaxDistance, and deflate uses only the pixel to the
    // left.
    zlib += PngDetail::deflate(scanlines, { static_cast<int>(rowBytes + 1), RgbImage::kChannels });
    // The checksum covers the uncompressed scanlines, filter bytes included.
    PngDetail::putBigEndian(zlib, PngDetail::adler32(scanlines));

    std::string header;
    PngDetail::putBigEndian(header, static_cast<std::uint32_t>(image.getWidth()));
    PngDetail::putBigEndian(header, static_cast<std::uint32_t>(image.getHeight()));
    header.push_back(static_cast<char>(kBitDepth));
    header.push_back(static_cast<char>(kColourTypeRgb));
    // Brings the header to the 13 bytes IHDR requires.
    header.append(3, '\0'); // deflate, adaptive filtering, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    PngDetail::chunk(png, "IHDR", header);
    PngDetail::chunk(png, "IDAT", zlib);
    PngDetail::chunk(png, "IEND", std::string());
    return png;
}

} // namespace FeluTools
