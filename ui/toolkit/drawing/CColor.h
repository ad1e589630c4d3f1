/*
 * Defines a colour as four 8-bit channels, with comparison and a few constants usable at compile
 * time.
 */
#pragma once
// An 8-bit RGBA colour of the editor toolkit (plain value, any thread).

#include <cstdint>

namespace VSTGUI {

// A default colour is opaque black, equal to kBlackCColor and not to kTransparentCColor.
struct CColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    constexpr CColor() = default;
    constexpr CColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
        : red(red), green(green), blue(blue), alpha(alpha) {}

    bool operator==(const CColor& other) const
    {
        // Alpha counts too, so two fully transparent colours with different red are unequal.
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
    bool operator!=(const CColor& other) const { return ! (*this == other); }
};

constexpr CColor kBlackCColor { 0, 0, 0, 255 };
constexpr CColor kWhiteCColor { 255, 255, 255, 255 };
constexpr CColor kRedCColor { 255, 0, 0, 255 };
constexpr CColor kGreenCColor { 0, 255, 0, 255 };
constexpr CColor kBlueCColor { 0, 0, 255, 255 };
constexpr CColor kTransparentCColor { 0, 0, 0, 0 };

} // namespace VSTGUI
