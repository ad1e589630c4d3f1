/*
 * Renders a view or a whole frame into memory and inspects the pixels. Both renderers draw between
 * beginDraw and endDraw on an offscreen context, then hand it to copyOf, which returns an
 * independent image and gives up the context. The checks work on that image in its own pixel
 * coordinates, with (0, 0) at the top left.
 */
#include "tests/support/ui/ToolkitRender.h"

#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/drawing/COffscreenContext.h"

#include <algorithm>
#include <cstdlib>

namespace Felu::Test {
namespace {

// Ends the caller's use of the context. The deep copy comes before forget because a juce::Image
// shares its pixels when copied, and the context's bitmap may go with the context.
juce::Image copyOf(VSTGUI::COffscreenContext* context)
{
    juce::Image image = context->getBitmap()->getPlatformBitmap().createCopy();
    context->forget();
    return image;
}

// An exact comparison that includes alpha, so a faint antialiased edge pixel already counts as
// ink.
bool differs(const juce::Colour& pixel, const VSTGUI::CColor& color)
{
    return pixel.getRed() != color.red || pixel.getGreen() != color.green || pixel.getBlue() != color.blue ||
           pixel.getAlpha() != color.alpha;
}

} // namespace

juce::Image renderView(VSTGUI::CView& view)
{
    const VSTGUI::CRect size = view.getViewSize();
    auto* context = VSTGUI::COffscreenContext::create(nullptr, size.getWidth(), size.getHeight());
    // The empty image has no pixels: pixelIs then fails with its size, and inkCount returns 0.
    if (context == nullptr)
        return {};
    context->beginDraw();
    // Moves the view's corner to the image origin: a view at (30, 20) is shifted by (-30, -20) and
    // starts at pixel (0, 0).
    context->translate(VSTGUI::CPoint(-size.left, -size.top));
    context->saveGlobalState();
    // Set after the translation, so the clip is given in the view's own coordinates, like the
    // rectangle passed to drawRect.
    context->setClipRect(size);
    view.drawRect(context, size);
    context->restoreGlobalState();
    context->endDraw();
    return copyOf(context);
}

juce::Image renderFrame(VSTGUI::CFrame& frame)
{
    const VSTGUI::CRect size = frame.getViewSize();
    auto* context = VSTGUI::COffscreenContext::create(&frame, size.getWidth(), size.getHeight());
    if (context == nullptr)
        return {};
    context->beginDraw();
    frame.platformDrawRect(context, size);
    context->endDraw();
    return copyOf(context);
}

testing::AssertionResult pixelIs(const juce::Image& image, int x, int y, const VSTGUI::CColor& color, int tolerance)
{
    // JUCE reads pixels outside an image as transparent black, so without this test a check for
    // that colour would pass out of bounds.
    if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return testing::AssertionFailure() << "(" << x << ", " << y << ") is outside the " << image.getWidth()
                                           << " x " << image.getHeight() << " image";
    const juce::Colour p = image.getPixelAt(x, y);
    // Applied to one channel at a time: with tolerance 2, 128 matches 130 but not 131.
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(p.getRed(), color.red) && near(p.getGreen(), color.green) && near(p.getBlue(), color.blue) &&
        near(p.getAlpha(), color.alpha))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is rgba(" << int(p.getRed()) << ", "
                                       << int(p.getGreen()) << ", " << int(p.getBlue()) << ", " << int(p.getAlpha())
                                       << "), expected rgba(" << int(color.red) << ", " << int(color.green) << ", "
                                       << int(color.blue) << ", " << int(color.alpha) << ") within " << tolerance;
}

int inkCount(const juce::Image& image, const VSTGUI::CRect& rect, const VSTGUI::CColor& background)
{
    int count = 0;
    // The casts drop fractions and the right and bottom edges are exclusive: left 1.9 and right
    // 4.2 cover columns 1 to 3. Clamping keeps the loops inside the image.
    const int left = std::max(0, static_cast<int>(rect.left)), top = std::max(0, static_cast<int>(rect.top));
    const int right = std::min(image.getWidth(), static_cast<int>(rect.right));
    const int bottom = std::min(image.getHeight(), static_cast<int>(rect.bottom));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (differs(image.getPixelAt(x, y), background))
                ++count;
    return count;
}

VSTGUI::CRect inkBounds(const juce::Image& image, const VSTGUI::CRect& rect, const VSTGUI::CColor& background)
{
    // The minimums start past the image and the maximums below it, so the first ink pixel replaces
    // all four.
    int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;
    const int left = std::max(0, static_cast<int>(rect.left)), top = std::max(0, static_cast<int>(rect.top));
    const int right = std::min(image.getWidth(), static_cast<int>(rect.right));
    const int bottom = std::min(image.getHeight(), static_cast<int>(rect.bottom));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (differs(image.getPixelAt(x, y), background)) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
    // maxX is still -1 only if no ink was found.
    if (maxX < 0)
        return {};
    // One is added to make the far edges exclusive: a single ink pixel at (3, 4) gives (3, 4, 4,
    // 5), one wide and one high.
    return { double(minX), double(minY), double(maxX + 1), double(maxY + 1) };
}

} // namespace Felu::Test
