#pragma once
// The bitmap and font types that the skin store caches and hands to widgets.
// Owned by the store's caches; UI thread only.

#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CFontDesc.h"

#include <cstddef>
#include <string>

namespace Vudarar {

class CBitmapEx : public VSTGUI::CBitmap {
public:
    using VSTGUI::CBitmap::CBitmap;
    ~CBitmapEx() override = default;

    // Whether PNG bytes declare a size every bitmap accepts, read from the header
    // alone, before anything is decoded.
    static bool headerDeclaresAcceptedSize(const void* bytes, std::size_t size);
    // The bitmap of a PNG file, or null when the file is missing, not a PNG, too
    // large, declares an oversized image or does not decode.
    static CBitmapEx* fromFile(const std::string& path);
    // The same for PNG bytes in memory.
    static CBitmapEx* fromBytes(const void* bytes, std::size_t size);

    // PNG files above this size are refused unread.
    static constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;
};

// A font descriptor whose face may start with "@": the descriptor keeps the full
// name, its platform font is made from the name without it (made on each call, so
// a later change of size or style is followed).
class CFontDescEx : public VSTGUI::CFontDesc {
public:
    CFontDescEx(const std::string& name, double size, std::int32_t style);
    ~CFontDescEx() override = default;

    juce::Font getPlatformFont() const override;
    // The face the platform font is made from.
    std::string getPlatformFaceName() const;
};

} // namespace Vudarar
