#pragma once
// A bitmap held as a JUCE software image (ARGB), loaded from a PNG file or PNG
// bytes, or made empty at a size; and pixel access to it. UI thread.

#include "ui/toolkit/views/CBaseObject.h"
#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CRect.h"

#include <cstddef>
#include <memory>
#include <string>

namespace juce { class Image; }

namespace VSTGUI {

class CDrawContext;

class CBitmap : public CBaseObject {
public:
    // The largest side of any bitmap or offscreen image.
    static constexpr int kMaxSide = 16384;

    CBitmap();
    // Reads a PNG file (absolute path); unreadable or oversized files give an empty bitmap.
    explicit CBitmap(const std::string& path);
    // Decodes PNG bytes; bad or oversized images give an empty bitmap.
    CBitmap(const void* bytes, std::size_t size);
    // A transparent bitmap of w × h pixels; empty when a side is not in 1..kMaxSide.
    CBitmap(CCoord width, CCoord height);
    // Adopts `image` (empty when it breaks the size limits).
    explicit CBitmap(const juce::Image& image);
    CBitmap(const CBitmap& other);
    ~CBitmap() override;

    bool isLoaded() const;
    CCoord getWidth() const;
    CCoord getHeight() const;

    // Draws the part of the bitmap that starts at `offset` and has dest's size,
    // cut to the bitmap, unscaled at dest's top-left, with opacity `alpha`.
    virtual void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = {}, float alpha = 1.0f);

    juce::Image& getPlatformBitmap();
    const juce::Image& getPlatformBitmap() const;
    void setPlatformBitmap(const juce::Image& image);

    // Whether a side length is accepted for bitmaps and offscreen images.
    static bool isAcceptedSide(CCoord side);

    bool isTypeOf(IdStringPtr className) const override;
    CBaseObject* newCopy() const override { return new CBitmap(*this); }

private:
    std::unique_ptr<juce::Image> image;
};

// Reads (and writes) single pixels of a bitmap. A position outside the bitmap is
// refused and reads as transparent.
class CBitmapPixelAccess : public CBaseObject {
public:
    explicit CBitmapPixelAccess(CBitmap& bitmap);
    ~CBitmapPixelAccess() override;
    // A new access object (one reference), or null for an empty bitmap.
    static CBitmapPixelAccess* create(CBitmap* bitmap);

    // False, and the position becomes invalid, when (x, y) is outside the bitmap.
    bool setPosition(std::int32_t x, std::int32_t y);
    // The colour at the position (straight alpha); transparent when the position is invalid.
    void getColor(CColor& color) const;
    // Writes the colour at a valid position.
    void setColor(const CColor& color);
    std::int32_t getBitmapWidth() const { return width; }
    std::int32_t getBitmapHeight() const { return height; }

private:
    CBitmap& bitmap;
    std::int32_t width;
    std::int32_t height;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool valid = false;
};

} // namespace VSTGUI
