/*
 * Loads skin bitmaps from PNG data and makes platform fonts for faces that may start with "@". A
 * file is judged by its first bytes, then read in full and handed to the in-memory path, which
 * checks the header again before decoding. Both ways give a new object or null, so a caller never
 * receives an empty bitmap.
 */
#include "ui/skin/SkinObjects.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace Vudarar {
namespace {

constexpr std::array<unsigned char, 8> kPngSignature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
// Signature, IHDR length and type, then width and height (big-endian).
constexpr std::size_t kWidthOffset = 16;
// Width fills bytes 16 to 19 and height bytes 20 to 23, so 24 bytes are enough to judge the size.
constexpr std::size_t kHeaderBytes = 24;

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

} // namespace

bool CBitmapEx::headerDeclaresAcceptedSize(const void* bytes, std::size_t size)
{
    if (bytes == nullptr || size < kHeaderBytes)
        return false;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // IHDR must be the first chunk: its type stands at byte 12, after the 8-byte signature and the
    // 4-byte length.
    if (std::memcmp(p, kPngSignature.data(), kPngSignature.size()) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return false;
    const std::uint32_t width = bigEndian32(p + kWidthOffset), height = bigEndian32(p + kWidthOffset + 4);
    return isAcceptedSide(width) && isAcceptedSide(height);
}

CBitmapEx* CBitmapEx::fromBytes(const void* bytes, std::size_t size)
{
    if (! headerDeclaresAcceptedSize(bytes, size))
        return nullptr;
    auto* bitmap = new CBitmapEx(bytes, size);
    if (! bitmap->isLoaded()) {
        // Reference counted, so a failed bitmap is released with forget() and not deleted.
        bitmap->forget();
        return nullptr;
    }
    return bitmap;
}

CBitmapEx* CBitmapEx::fromFile(const std::string& path)
{
    std::error_code ec;
    // The error_code overloads report a failure through `ec` instead of throwing.
    if (! std::filesystem::is_regular_file(path, ec))
        return nullptr;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size < kHeaderBytes || size > kMaxFileBytes)
        return nullptr;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes(kHeaderBytes);
    if (! file.read(bytes.data(), static_cast<std::streamsize>(kHeaderBytes)) ||
        ! headerDeclaresAcceptedSize(bytes.data(), bytes.size()))
        return nullptr;
    bytes.resize(static_cast<std::size_t>(size));
    file.read(bytes.data() + kHeaderBytes, static_cast<std::streamsize>(size - kHeaderBytes));
    // If the file shrank after it was measured, this cuts off the zero bytes that were never
    // filled.
    bytes.resize(kHeaderBytes + static_cast<std::size_t>(file.gcount()));
    return fromBytes(bytes.data(), bytes.size());
}

CFontDescEx::CFontDescEx(const std::string& name, double size, std::int32_t style) : CFontDesc(name, size, style) {}

std::string CFontDescEx::getPlatformFaceName() const
{
    const std::string& name = getName();
    // Strips one "@" at most: "@@A" becomes "@A".
    return (! name.empty() && name[0] == '@') ? name.substr(1) : name;
}

juce::Font CFontDescEx::getPlatformFont() const
{
    // The temporary is a plain CFontDesc, so this call does not come back to this override.
    return VSTGUI::CFontDesc(getPlatformFaceName(), getSize(), getStyle()).getPlatformFont();
}

} // namespace Vudarar
