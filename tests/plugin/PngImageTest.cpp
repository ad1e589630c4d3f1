// The screenshot reader: 8-bit RGB and RGBA images with every row filter are read back
// pixel for pixel, and damaged or unsupported files are refused with a reason.

#include "tests/support/PngImage.h"
#include "tools/PngWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

// Builds PNG files in memory and checks what PngImage makes of them. Known pixels are filtered row
// by row, deflated and wrapped in chunks with a length and a CRC, then the decoder's result is
// compared with those same pixels. The refusal cases mostly alter a header field, the filtered
// rows or the finished bytes; when the header or rows change, the chunks are rebuilt with matching
// CRCs so that the damage gets past that check to a later one. Random data comes from fixed seeds,
// so a failing run can be repeated.
constexpr std::uint8_t kFilterCount = 5;

// Appends the most significant byte first, as PNG stores its integers: 13 becomes 00 00 00 0D.
void putBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

std::string chunk(const std::string& type, const std::string& data)
{
    std::string out;
    // The length counts the data alone, while the CRC below covers the type and the data but not
    // the length.
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    putBigEndian(out, static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                                                       static_cast<uInt>(body.size()))));
    return out;
}

// The defaults describe a file the reader accepts: 8 bits a sample, colour type 2 (RGB; 6 is
// RGBA), not interlaced. Tests change single fields to get refusals.
struct Header {
    std::uint32_t width = 0, height = 0;
    std::uint8_t depth = 8, colour = 2, interlace = 0;
};

std::string headerChunk(const Header& h)
{
    std::string data;
    putBigEndian(data, h.width);
    putBigEndian(data, h.height);
    // The two zeros are the compression and filter methods, the only values PNG defines; they
    // bring the header data to its fixed 13 bytes.
    data += {static_cast<char>(h.depth), static_cast<char>(h.colour), 0, 0, static_cast<char>(h.interlace)};
    return chunk("IHDR", data);
}

std::string deflated(const std::string& raw)
{
    // Room for the worst case, since random bytes can grow when deflated; compress then lowers
    // size to the length it wrote, and the resize below drops the unused tail.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

// A file of the header and the filtered rows `raw`, its data split over two IDAT chunks.
std::string pngFile(const Header& h, const std::string& raw)
{
    const std::string data = deflated(raw);
    const std::size_t half = data.size() / 2;
    // The explicit lengths matter: 12 keeps the NUL between keyword and text, where a plain
    // literal would stop. The text chunk makes the reader skip a chunk it doesn't need, and the
    // split makes it join both data parts before inflating.
    return std::string("\x89PNG\r\n\x1a\n", 8) + headerChunk(h) + chunk("tEXt", std::string("Comment\0test", 12))
           + chunk("IDAT", data.substr(0, half)) + chunk("IDAT", data.substr(half)) + chunk("IEND", "");
}

// The filters as the format defines them, applied to `pixels` (rows of width × channels bytes).
std::string filtered(const std::vector<std::uint8_t>& pixels, std::size_t width, std::size_t channels,
                     const std::vector<std::uint8_t>& filterOfRow)
{
    const std::size_t stride = width * channels;
    std::string out;
    // The row count comes from filterOfRow, so pixels must hold at least that many rows.
    for (std::size_t y = 0; y < filterOfRow.size(); ++y) {
        out.push_back(static_cast<char>(filterOfRow[y]));
        for (std::size_t i = 0; i < stride; ++i) {
            const int x = pixels[y * stride + i];
            // Neighbours are the same channel of the pixel to the left (a), above (b) and above
            // left (c), taken from the unfiltered pixels; those outside the image count as 0.
            const int a = i >= channels ? pixels[y * stride + i - channels] : 0;
            const int b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
            const int c = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // Picks the neighbour nearest to a + b - c, ties going to a, then b. With a = 100, b =
            // 50, c = 60, p is 90 and the distances are 10, 40 and 30, so a is chosen.
            const int paeth = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
            const int predictions[kFilterCount] = {0, a, b, (a + b) / 2, paeth};
            // The difference wraps modulo 256: sample 5 with prediction 10 is stored as 251.
            out.push_back(static_cast<char>((x - predictions[filterOfRow[y] % kFilterCount]) & 0xFF));
        }
    }
    return out;
}

// Pairs the encoded file in bytes with the unfiltered samples it must decode to, stored row by row
// without padding.
struct Picture {
    Header header;
    std::vector<std::uint8_t> pixels;
    std::string bytes;
};

// A width × height picture of seeded random pixels whose rows cycle through the five filters.
Picture randomPicture(std::uint32_t width, std::uint32_t height, std::uint8_t colour, std::uint32_t seed)
{
    Picture picture;
    picture.header = {width, height, 8, colour, 0};
    const std::size_t channels = colour == 6 ? 4 : 3;
    std::mt19937 random(seed);
    picture.pixels.resize(width * height * channels);
    for (auto& sample : picture.pixels)
        sample = static_cast<std::uint8_t>(random() & 0xFF);
    std::vector<std::uint8_t> filters(height);
    for (std::size_t y = 0; y < height; ++y)
        filters[y] = static_cast<std::uint8_t>(y % kFilterCount);
    picture.bytes = pngFile(picture.header, filtered(picture.pixels, width, channels, filters));
    return picture;
}

TEST(PngImage, ReadsRgbAndRgbaRowsOfEveryFilterPixelForPixel)
{
    constexpr std::uint32_t kSeed = 11;
    for (const std::uint8_t colour : {std::uint8_t(2), std::uint8_t(6)}) {
        SCOPED_TRACE(colour == 2 ? "RGB" : "RGBA");
        // Twelve rows give each of the five filters at least two rows, and the odd width makes a
        // mix-up of width and height show.
        const Picture picture = randomPicture(7, 12, colour, kSeed);
        std::string error;
        const auto image = PngImage::decode(picture.bytes, error);
        ASSERT_TRUE(image) << error;
        ASSERT_EQ(image->width(), 7);
        ASSERT_EQ(image->height(), 12);
        EXPECT_EQ(image->hasAlpha(), colour == 6);
        const std::size_t channels = colour == 6 ? 4 : 3;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 7; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * 7 + static_cast<std::size_t>(x)) * channels;
                const Rgb expected {picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2]};
                ASSERT_EQ(image->at(x, y), expected) << x << ", " << y;
                ASSERT_EQ(image->alphaAt(x, y), channels == 4 ? picture.pixels[at + 3] : 255) << x << ", " << y;
            }
        EXPECT_EQ(image->at(7, 0), Rgb {}) << "outside the image";
    }
}

// Uses an encoder other than the helpers above, so the reader is not only tested against this
// file's own idea of the format.
TEST(PngImage, ReadsTheImagesOfTheSkinGenerator)
{
    FeluTools::RgbImage drawn(9, 5, {28, 32, 38});
    drawn.fillRect(2, 1, 4, 3, {79, 163, 224});
    std::string error;
    const auto image = PngImage::decode(FeluTools::encodePng(drawn), error);
    ASSERT_TRUE(image) << error;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) {
            const auto pixel = drawn.at(x, y);
            EXPECT_EQ(image->at(x, y), (Rgb {pixel.r, pixel.g, pixel.b})) << x << ", " << y;
        }
}

TEST(PngImage, RefusesDamagedAndUnsupportedFilesWithAReason)
{
    const Picture good = randomPicture(4, 3, 2, 5);
    const std::string signature = good.bytes.substr(0, 8);
    // The same filtered rows that good holds: three rows of 1 + 4 × 3 = 13 bytes, 39 in all.
    const std::string rows = filtered(good.pixels, 4, 3, {0, 1, 2});
    const auto with = [&](Header h, const std::string& raw) { return pngFile(h, raw); };
    const Header plain = good.header;
    Header interlaced = plain;
    interlaced.interlace = 1;
    Header sixteenBits = plain;
    sixteenBits.depth = 16;
    Header palette = plain;
    palette.colour = 3;
    Header huge = plain;
    huge.width = 1u << 20;
    std::string badCrc = good.bytes;
    // Counting from the end, IEND takes 12 bytes and the CRC of the last IDAT 4, so this byte lies
    // in that chunk's data and its stored CRC no longer matches.
    badCrc[good.bytes.size() - 20] ^= 0x01;
    std::string unknownFilter = rows;
    // Offset 26 is the filter byte of the third row.
    unknownFilter[2 * (1 + 4 * 3)] = 7;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Each reason is a fragment the error must contain. The empty one matches any text, leaving
    // only the check that an error was given.
    const Case cases[] = {
        {"empty", "", "signature"},
        {"a text file", "this is not an image", "signature"},
        {"the signature alone", signature, "ends inside a chunk"},
        {"cut inside the data", good.bytes.substr(0, good.bytes.size() / 2), ""},
        {"no IEND", good.bytes.substr(0, good.bytes.size() - 12), "ends inside a chunk"},
        {"a flipped bit", badCrc, "CRC"},
        {"a chunk before the header", signature + chunk("IDAT", deflated(rows)), "not IHDR"},
        {"interlaced", with(interlaced, rows), "interlaced"},
        {"16 bits a sample", with(sixteenBits, rows), "8-bit"},
        {"a palette", with(palette, rows), "8-bit"},
        {"too large to allocate", with(huge, rows), "size"},
        {"a row short", with(plain, rows.substr(0, rows.size() - 1)), "ends early"},
        {"a row too many", with(plain, rows + rows.substr(0, 13)), "longer"},
        {"an unknown row filter", with(plain, unknownFilter), "filter type 7"},
        {"no image data", signature + headerChunk(plain) + chunk("IEND", ""), "IDAT"},
        {"data that does not inflate", signature + headerChunk(plain) + chunk("IDAT", "garbage!") + chunk("IEND", ""),
         "inflate"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(PngImage::decode(c.bytes, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    // Shows that the refusals come from the damage and not from the base file.
    EXPECT_TRUE(PngImage::decode(good.bytes, error)) << "the undamaged file: " << error;
}

TEST(PngImage, EveryTruncationAndRandomBytesAreRefusedWithoutACrash)
{
    constexpr std::uint32_t kSeed = 3;
    constexpr int kRandomCases = 200;
    std::cout << "[ seed ] " << kSeed << std::endl;
    const Picture good = randomPicture(5, 4, 6, kSeed);
    // Stops one byte short of the whole file, so even a cut in the CRC of IEND must be refused.
    for (std::size_t length = 0; length < good.bytes.size(); ++length) {
        std::string error;
        EXPECT_FALSE(PngImage::decode(good.bytes.substr(0, length), error)) << length;
    }
    // Well-formed chunks around random row data of a random length: the inflater and the
    // row filters, not the CRC check, meet the damage.
    std::mt19937 random(kSeed);
    for (int i = 0; i < kRandomCases; ++i) {
        Header header;
        header.width = static_cast<std::uint32_t>(1 + random() % 6);
        header.height = static_cast<std::uint32_t>(1 + random() % 6);
        header.colour = random() % 2 == 0 ? 2 : 6;
        // At most 199 bytes, while the largest picture here needs 6 × (1 + 6 × 4) = 150, so the
        // data can be too short or too long.
        std::string raw(random() % 200, '\0');
        // About one byte in eight is drawn from 0 to 6, so valid filter types and the unknown 5
        // and 6 turn up often at row starts.
        for (char& byte : raw)
            byte = static_cast<char>(random() % 8 == 0 ? random() % 7 : random() & 0xFF);
        std::string error;
        const auto image = PngImage::decode(pngFile(header, raw), error);
        // Random rows may happen to be valid, so success is allowed; the rule is that exactly one
        // of image and error is present.
        EXPECT_TRUE(image.has_value() != ! error.empty()) << i << ": " << error;
    }
}

TEST(PngImage, AMissingFileIsRefusedByName)
{
    std::string error;
    EXPECT_FALSE(PngImage::load("/nonexistent/screenshot.png", error));
    EXPECT_NE(error.find("/nonexistent/screenshot.png"), std::string::npos) << error;
}

} // namespace
} // namespace Felu::Test
