/*
 * Runs the JUCE drawing code on a bitmap that the context itself holds. create checks the size,
 * then the OffscreenSurface base builds the bitmap and its Graphics, and the JuceDrawContext base
 * draws through them. beginDraw and endDraw belong in pairs, since they save and restore the
 * state.
 */
#include "ui/toolkit/drawing/COffscreenContext.h"

#include "ui/toolkit/drawing/CBitmap.h"

#include <cmath>

namespace VSTGUI {

Detail::OffscreenSurface::OffscreenSurface(CCoord width, CCoord height)
    : bitmap(new CBitmap(width, height)), surfaceGraphics(std::make_unique<juce::Graphics>(bitmap->getPlatformBitmap())) {}

Detail::OffscreenSurface::~OffscreenSurface()
{
    // The Graphics draws into the bitmap's image, so it goes before the bitmap's reference is
    // given up.
    surfaceGraphics.reset();
    bitmap->forget();
}

// OffscreenSurface is the first base and so is built first; otherwise *surfaceGraphics would not
// exist yet.
COffscreenContext::COffscreenContext(CCoord pixelWidth, CCoord pixelHeight, double scale)
    : OffscreenSurface(pixelWidth, pixelHeight), JuceDrawContext(*surfaceGraphics, CRect(0, 0, pixelWidth, pixelHeight)),
      scale(scale)
{
    // Callers draw in points while the surface and clip stay in device pixels.
    if (scale != 1.0)
        state.transform.scale(scale, scale);
}

COffscreenContext::~COffscreenContext() = default;

COffscreenContext* COffscreenContext::create(CFrame*, CCoord width, CCoord height, double scale)
{
    if (! std::isfinite(scale) || scale <= 0)
        return nullptr;
    // Rounds up so that a partly covered pixel is kept: 100.5 points at scale 1.5 make 150.75, so
    // 151 pixels.
    const CCoord pixelWidth = std::ceil(width * scale), pixelHeight = std::ceil(height * scale);
    // The form ! (width > 0) rejects NaN as well as 0 and negative sides.
    if (! CBitmap::isAcceptedSide(pixelWidth) || ! CBitmap::isAcceptedSide(pixelHeight) || ! (width > 0) ||
        ! (height > 0))
        return nullptr;
    return new COffscreenContext(pixelWidth, pixelHeight, scale);
}

void COffscreenContext::beginDraw() { saveGlobalState(); }
void COffscreenContext::endDraw() { restoreGlobalState(); }

void COffscreenContext::drawPoint(const CPoint& point, const CColor& color)
{
    if (! point.isFinite())
        return;
    // Sets one device pixel whatever the scale: (2.5, 3) at scale 2 writes pixel (5, 6).
    CPoint device = state.transform.apply(point);
    device = CPoint(std::floor(device.x), std::floor(device.y));
    if (! state.clip.pointInside(device))
        return;
    juce::Image& image = bitmap->getPlatformBitmap();
    const int x = static_cast<int>(device.x), y = static_cast<int>(device.y);
    // BitmapData needs a position inside the image, so the image's own size is checked besides the
    // clip.
    if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return;
    const juce::Image::BitmapData pixels(image, x, y, 1, 1, juce::Image::BitmapData::writeOnly);
    pixels.setPixelColour(0, 0, toJuce(withGlobalAlpha(color)));
}

bool COffscreenContext::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "COffscreenContext") || JuceDrawContext::isTypeOf(className);
}

} // namespace VSTGUI
