/*
 * Paints a scroll bar's track and scroller from a small set of cached skin values. loadProperties
 * fills those members, so it has to run before drawing for the skin to show. Both draw methods
 * read colours through the virtual getters, and the scroller also takes its size from virtual
 * methods, so a derived class can change the look without touching the drawing code.
 */
#include "ui/widgets/containers/ScrollbarDrawer.h"

#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/drawing/CGraphicsPath.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

namespace Vudarar {
namespace {

constexpr CColor kTransparentWhite = GuiProperties::transparentColor;
constexpr double kRadiusOfSide = 0.5;

bool isTransparentWhite(const CColor& color) { return color == kTransparentWhite; }

// Halves round towards positive infinity, so 2.5 gives 3 and -2.5 gives -2.
CCoord roundCoordinate(CCoord value) { return std::floor(value + 0.5); }

} // namespace

int ScrollbarDrawer::getDefaultScrollbarWidth()
{
    // An absent width and one set to an empty string both fall back to the default; other text
    // goes to the parser.
    const std::string text = GuiProperties::get()->getString(kScrollbarWidthKey);
    return text.empty() ? kDefaultScrollbarWidth : GuiProperties::parseInt(text);
}

void ScrollbarDrawer::loadProperties(const std::string& className)
{
    GuiProperties* skin = GuiProperties::get();
    // Each plain value becomes the default of the class lookup, so a class key overrides it and a
    // missing class key inherits it.
    const bool plainRound = skin->getBool(kRoundStyleKey, false);
    roundStyle = skin->getClassBool(className, kRoundStyleKey, plainRound);
    const auto colour = [&](const char* key) {
        const CColor plain = skin->getColor(key, kTransparentWhite);
        return skin->getClassColor(className, key, plain);
    };
    backgroundColor = colour(kBackgroundColorKey);
    frameColor = colour(kFrameColorKey);
    scrollerColor = colour(kScrollerColorKey);
    scrollerFrameColor = colour(kScrollerFrameColorKey);
    const int plainExtra = skin->getInt(kScrollerExtraWidthKey, 0);
    scrollerExtraWidth = skin->getClassInt(className, kScrollerExtraWidthKey, plainExtra);
}

void ScrollbarDrawer::drawScrollbarBackground(CDrawContext* context, const CRect& size, std::int32_t, CScrollbar*)
{
    // Drawing is skipped only if both colours are the transparent one; a single visible colour is
    // enough to draw the whole rectangle.
    if (context == nullptr || (isTransparentWhite(getBackgroundColor()) && isTransparentWhite(getFrameColor())))
        return;
    context->setDrawMode(kAliasing);
    context->setLineWidth(1);
    context->setFillColor(getBackgroundColor());
    context->setFrameColor(getFrameColor());
    context->setLineStyle(kLineSolid);
    context->drawRect(size, kDrawFilledAndStroked);
}

double ScrollbarDrawer::getScrollerWidth(const CRect& size, std::int32_t direction) const
{
    // Only the length along the bar is stretched, and only in round style. A horizontal scroller
    // 12 wide on a bar 10 high becomes 20 wide.
    const double width = size.getWidth();
    if (roundStyle && direction == CScrollbar::kHorizontal)
        return std::max(width, kRoundScrollerMinLengthInWidths * size.getHeight());
    return width;
}

double ScrollbarDrawer::getScrollerHeight(const CRect& size, std::int32_t direction) const
{
    const double height = size.getHeight();
    if (roundStyle && direction == CScrollbar::kVertical)
        return std::max(height, kRoundScrollerMinLengthInWidths * size.getWidth());
    return height;
}

void ScrollbarDrawer::drawScrollbarScroller(CDrawContext* context, const CRect& size, std::int32_t direction,
                                            CScrollbar*)
{
    const CColor fill = getScrollerColor();
    const CColor frame = getScrollerFrameColor();
    if (context == nullptr || (isTransparentWhite(fill) && isTransparentWhite(frame)))
        return;
    const double width = getScrollerWidth(size, direction);
    const double height = getScrollerHeight(size, direction);
    // Half the shorter side gives semicircular ends. It is taken before the extra width is added:
    // a 10 by 40 scroller has radius 5, also when an extra width of 2 makes it 14 across.
    const double radius = std::min(width, height) * kRadiusOfSide;
    context->setDrawMode(kAntiAliasing);
    context->setLineWidth(1);
    context->setFillColor(fill);
    context->setFrameColor(frame);

    CRect scroller(size.left, size.top, size.left + width, size.top + height);
    // The extra width is added on both sides across the bar, so the scroller's length is
    // unaffected.
    const CCoord extra = scrollerExtraWidth;
    if (direction == CScrollbar::kVertical) {
        scroller.left -= extra;
        scroller.right += extra;
    } else {
        scroller.top -= extra;
        scroller.bottom += extra;
    }
    scroller = CRect(roundCoordinate(scroller.left), roundCoordinate(scroller.top), roundCoordinate(scroller.right),
                     roundCoordinate(scroller.bottom));

    if (radius != 0 && roundStyle) {
        // The path is owned here and released after use; if none can be created, no scroller is
        // drawn.
        if (CGraphicsPath* path = context->createRoundRectGraphicsPath(scroller, radius)) {
            if (!isTransparentWhite(fill))
                context->drawGraphicsPath(*path, CDrawContext::kPathFilled);
            if (!isTransparentWhite(frame))
                context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
            path->forget();
        }
        return;
    }
    context->drawRect(scroller, kDrawFilledAndStroked);
}

} // namespace Vudarar
