/*
 * Decodes PNG data with libpng into an ARGB software image and wraps it as a reference-counted
 * bitmap with single-pixel access. The file constructor loads the whole file and uses the same
 * decoder as the memory constructor. Bad input throws no error of its own: the bitmap stays empty,
 * so callers have to ask isLoaded(). JUCE images passed in skip the decoder but must meet the same
 * side limits.
 */
#include "ui/toolkit/drawing/CBitmap.h"

#include "ui/toolkit/drawing/CDrawContext.h"

#include <juce_graphics/juce_graphics.h>

#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace VSTGUI {
namespace {

// Used for images that come from outside as JUCE objects. The conversion copies pixels only when
// the format differs.
juce::Image acceptedOrEmpty(const juce::Image& image)
{
    if (! image.isValid() || ! CBitmap::isAcceptedSide(image.getWidth()) || ! CBitmap::isAcceptedSide(image.getHeight()))
        return {};
    return image.convertedToFormat(juce::Image::ARGB);
}

constexpr std::size_t kPngSignatureSize = 8;

// Decodes PNG bytes with libpng's simplified reader, which reports bad data as a
// failure instead of jumping out of the decoder; anything else gives no image.
juce::Image decodePng(const void* bytes, std::size_t size)
{
    // The length is tested first because png_sig_cmp reads all 8 signature bytes.
    if (bytes == nullptr || size < kPngSignatureSize ||
        png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, kPngSignatureSize) != 0)
        return {};
    png_image png;
    // libpng requires the structure to be zeroed and its version set before the read begins.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes, size) == 0)
        return {};
    // Only the header has been read here, so an oversized image is refused before its pixel buffer
    // is allocated. At the limit of 16384 on both sides that buffer takes 1 GiB. The read state
    // must be freed because the read is not finished.
    if (! CBitmap::isAcceptedSide(png.width) || ! CBitmap::isAcceptedSide(png.height)) {
        png_image_free(&png);
        return {};
    }
    // Asks libpng to convert any PNG colour type, such as palette or grey, to four 8-bit channels.
    png.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return {};
    }
    const int width = static_cast<int>(png.width), height = static_cast<int>(png.height);
    // The pixels are not cleared, since the loop below writes every one.
    juce::Image image(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are packed without padding: in an image 10 wide, the pixel at x 3, y 2 starts
            // at byte (2 × 10 + 3) × 4 = 92.
            const png_byte* p = &pixels[(static_cast<std::size_t>(y) * png.width + static_cast<std::size_t>(x)) * 4];
            // libpng delivers straight alpha; setPixelColour() premultiplies it for the ARGB
            // image.
            data.setPixelColour(x, y, juce::Colour(p[0], p[1], p[2], p[3]));
        }
    return image;
}

} // namespace

// Also rejects NaN and infinity, so a side that passes can be cast to int.
bool CBitmap::isAcceptedSide(CCoord side) { return std::isfinite(side) && side >= 1 && side <= kMaxSide; }

CBitmap::CBitmap() : image(std::make_unique<juce::Image>()) {}

CBitmap::CBitmap(const std::string& path) : CBitmap()
{
    const juce::String name = juce::String::fromUTF8(path.c_str());
    // Checked on the text, before a juce::File is made, because JUCE would resolve a relative path
    // against the working directory.
    if (! juce::File::isAbsolutePath(name))
        return;
    const juce::File file(name);
    juce::MemoryBlock bytes;
    if (file.existsAsFile() && file.loadFileAsData(bytes))
        *image = decodePng(bytes.getData(), bytes.getSize());
}

CBitmap::CBitmap(const void* bytes, std::size_t size) : CBitmap()
{
    *image = decodePng(bytes, size);
}

CBitmap::CBitmap(CCoord width, CCoord height) : CBitmap()
{
    // Sides are cut to whole pixels after the check, and the new image is cleared to transparent.
    if (isAcceptedSide(width) && isAcceptedSide(height))
        *image = juce::Image(juce::Image::ARGB, static_cast<int>(width), static_cast<int>(height), true,
                             juce::SoftwareImageType());
}

CBitmap::CBitmap(const juce::Image& source) : CBitmap() { *image = acceptedOrEmpty(source); }

// Makes a deep copy; copying the juce::Image alone would leave both bitmaps drawing into the same
// pixels.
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
// An ARGB source keeps sharing its pixels with the bitmap, so setColor() on one shows in the
// other.
void CBitmap::setPlatformBitmap(const juce::Image& source) { *image = acceptedOrEmpty(source); }

bool CBitmap::isTypeOf(IdStringPtr className) const
{
    // Answers to its own name first, then to those of its base class.
    return sameName(className, "CBitmap") || CBaseObject::isTypeOf(className);
}

// The reference taken here is released in the destructor, so the bitmap outlives the access
// object. Width and height are not updated if the platform image is replaced later.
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
    valid = newX >= 0 && newY >= 0 && newX < width && newY < height;
    // Stored even when out of range; until a valid position is set, getColor() gives transparent
    // and setColor() does nothing.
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
    const juce::Colour c = bitmap.getPlatformBitmap().getPixelAt(x, y);
    color = CColor(c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha());
}

void CBitmapPixelAccess::setColor(const CColor& color)
{
    // Premultiplied storage loses colour at low alpha; at alpha 0 the red, green and blue values
    // do not come back.
    if (valid)
        bitmap.getPlatformBitmap().setPixelAt(x, y, juce::Colour(color.red, color.green, color.blue, color.alpha));
}

} // namespace VSTGUI
