#pragma once
// Reads the PNG screenshots the test host writes (8-bit RGB or RGBA, not interlaced, any
// of the five row filters) so that tests can look at their pixels; anything else, and any
// damaged file, is refused with a reason. Test thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Felu::Test {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;

    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb& other) const { return ! (*this == other); }
    // The largest difference of one channel.
    int distanceTo(const Rgb& other) const;
    // "#RRGGBB", as skins write colours.
    std::string hex() const;
    // A colour written "#RRGGBB" (or "#RRGGBBAA", alpha ignored); nullopt for anything else.
    static std::optional<Rgb> fromHex(const std::string& text);
};

class PngImage {
public:
    // Larger images are refused before anything is allocated for them.
    static constexpr std::uint32_t kMaxSide = 16384;
    static constexpr std::uint64_t kMaxPixels = 1u << 24;

    // The image in `bytes`; nullopt with the reason in `error` when it cannot be read.
    static std::optional<PngImage> decode(const std::string& bytes, std::string& error);
    static std::optional<PngImage> load(const std::filesystem::path& file, std::string& error);

    int width() const { return columns; }
    int height() const { return rows; }
    bool hasAlpha() const { return channels == 4; }
    // The colour at (x, y); black outside the image.
    Rgb at(int x, int y) const;
    // 255 when the image has no alpha channel; 0 outside the image.
    std::uint8_t alphaAt(int x, int y) const;
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < columns && y < rows; }

private:
    PngImage(int width, int height, int channels, std::vector<std::uint8_t> pixels);

    int columns = 0;
    int rows = 0;
    int channels = 3;
    std::vector<std::uint8_t> samples; // rows of width × channels bytes, unfiltered
};

} // namespace Felu::Test
