/*
 * Holds a bitmap as a JUCE image and gives access to its single pixels. Decoded and adopted images
 * pass one filter that enforces the side limits and turns them into ARGB; whatever fails leaves an
 * empty image, which isLoaded() reports. Pixel access keeps a reference to its bitmap and works on
 * that bitmap's own image.
 */
#include "ui/toolkit/CBitmap.h"

#include "ui/toolkit/CDrawContext.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace VSTGUI {
namespace {

// Gives an empty image when the source is invalid or a side is out of range. An image that is
// already ARGB comes back as a handle to the same pixels, not as a copy.
juce::Image acceptedOrEmpty(const juce::Image& image)
{
    if (! image.isValid() || ! CBitmap::isAcceptedSide(image.getWidth()) || ! CBitmap::isAcceptedSide(image.getHeight()))
        return {};
    return image.convertedToFormat(juce::Image::ARGB);
}

} // namespace

// NaN and infinity fail, as does 0.5; both 1 and kMaxSide pass.
bool CBitmap::isAcceptedSide(CCoord side) { return std::isfinite(side) && side >= 1 && side <= kMaxSide; }

// The other constructors delegate to this one, so `image` points to an object even when loading
// fails.
CBitmap::CBitmap() : image(std::make_unique<juce::Image>()) {}

CBitmap::CBitmap(const std::string& path) : CBitmap()
{
    const juce::File file(juce::String::fromUTF8(path.c_str()));
    if (juce::File::isAbsolutePath(file.getFullPathName()) && file.existsAsFile())
        *image = acceptedOrEmpty(juce::ImageFileFormat::loadFrom(file));
}

CBitmap::CBitmap(const void* bytes, std::size_t size) : CBitmap()
{
    if (bytes != nullptr && size > 0)
        *image = acceptedOrEmpty(juce::ImageFileFormat::loadFrom(bytes, size));
}

CBitmap::CBitmap(CCoord width, CCoord height) : CBitmap()
{
    // The range check comes before the casts, so the values fit an int; fractions are cut, 10.9
    // giving 10. The `true` clears the pixels to transparent.
    if (isAcceptedSide(width) && isAcceptedSide(height))
        *image = juce::Image(juce::Image::ARGB, static_cast<int>(width), static_cast<int>(height), true,
                             juce::SoftwareImageType());
}

CBitmap::CBitmap(const juce::Image& source) : CBitmap() { *image = acceptedOrEmpty(source); }

// Copying a juce::Image only shares its pixels; createCopy() keeps later writes to one bitmap out
// of the other.
CBitmap::CBitmap(const CBitmap& other)
    : CBaseObject(other), image(std::make_unique<juce::Image>(other.image->createCopy())) {}

CBitmap::~CBitmap() = default;

bool CBitmap::isLoaded() const { return image->isValid(); }
CCoord CBitmap::getWidth() const { return image->getWidth(); }
CCoord CBitmap::getHeight() const { return image->getHeight(); }

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset, float alpha)
{
    if (context != nullptr && isLoaded())
        context->drawBitmap(*this, dest, offset, alpha);
}

juce::Image& CBitmap::getPlatformBitmap() { return *image; }
const juce::Image& CBitmap::getPlatformBitmap() const { return *image; }
void CBitmap::setPlatformBitmap(const juce::Image& source) { *image = acceptedOrEmpty(source); }

bool CBitmap::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CBitmap") || CBaseObject::isTypeOf(className);
}

// The size is taken once here, and the reference keeps the bitmap alive until the destructor
// releases it.
CBitmapPixelAccess::CBitmapPixelAccess(CBitmap& bitmap)
    : bitmap(bitmap), width(static_cast<std::int32_t>(bitmap.getWidth())),
      height(static_cast<std::int32_t>(bitmap.getHeight()))
{
    bitmap.remember();
}

CBitmapPixelAccess::~CBitmapPixelAccess() { bitmap.forget(); }

CBitmapPixelAccess* CBitmapPixelAccess::create(CBitmap* bitmap)
{
    if (bitmap == nullptr || ! bitmap->isLoaded())
        return nullptr;
    return new CBitmapPixelAccess(*bitmap);
}

bool CBitmapPixelAccess::setPosition(std::int32_t newX, std::int32_t newY)
{
    // With a width of 4, x may be 0 to 3. A refused position is still stored, but `valid` then
    // blocks reads and writes.
    valid = newX >= 0 && newY >= 0 && newX < width && newY < height;
    x = newX;
    y = newY;
    return valid;
}

void CBitmapPixelAccess::getColor(CColor& color) const
{
    if (! valid) {
        color = kTransparentCColor;
        return;
    }
    // JUCE stores ARGB premultiplied and getPixelAt() undoes that, so the colour has straight
    // alpha.
    const juce::Colour c = bitmap.getPlatformBitmap().getPixelAt(x, y);
    color = CColor(c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha());
}

void CBitmapPixelAccess::setColor(const CColor& color)
{
    if (valid)
        bitmap.getPlatformBitmap().setPixelAt(x, y, juce::Colour(color.red, color.green, color.blue, color.alpha));
}

} // namespace VSTGUI
