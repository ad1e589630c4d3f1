/*
 * Shows one frame of a vertical bitmap strip, each frame being as high as the view.
 * updateFrameCount derives the number of frames and has to run again when the strip or the view
 * height changes, because clamping, drawing and the value conversions all depend on that count.
 * setValue picks a frame from the value, and setFrame writes the matching value back. Most
 * decisions go through virtual hooks whose defaults stand at the end.
 */
#include "ui/widgets/controls/AbstractBitmapBox.h"

#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vudarar {

AbstractBitmapBox::AbstractBitmapBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener,
                                     std::int32_t tag)
    : CControl(size, listener, tag)
{
    setMouseableArea(size);
}

std::int32_t AbstractBitmapBox::clampFrame(std::int32_t index) const
{
    // The inner max keeps the upper bound at 0 or more, as std::clamp needs bounds in order.
    return std::clamp(index, 0, std::max(frameCount, 1) - 1);
}

void AbstractBitmapBox::updateFrameCount()
{
    currentFrame = 0;
    VSTGUI::CBitmap* bitmap = getBitmap();
    const double height = getHeight();
    if (bitmap == nullptr || height <= 0.0)
        frameCount = 1;
    else
        frameCount = std::max(1, static_cast<std::int32_t>(bitmap->getHeight() / height));
    if (frameFollowsValue()) {
        // A value that maps outside the strip leaves the frame at 0, as reset above.
        const std::int32_t f = valueToFrame(getValue());
        if (f >= 0 && f < frameCount)
            currentFrame = f;
    }
    const std::int32_t target = clampFrame(currentFrame);
    if (target != currentFrame)
        setFrame(target);
    setMouseableArea(getViewSize());
}

void AbstractBitmapBox::setFrame(std::int32_t index)
{
    const std::int32_t target = clampFrame(index);
    if (target == currentFrame)
        return;
    currentFrame = target;
    // Calls the base setter directly, since this class's setValue would derive the frame from the
    // value again.
    if (frameFollowsValue())
        CControl::setValue(frameToValue(target));
    setDirty(true);
}

void AbstractBitmapBox::setValue(float newValue)
{
    CControl::setValue(newValue);
    if (frameFollowsValue()) {
        // The value is stored in any case; the frame changes only when the result lies on the
        // strip.
        const std::int32_t f = valueToFrame(getValue());
        if (f >= 0 && f < frameCount)
            currentFrame = f;
    }
    setDirty(true);
}

void AbstractBitmapBox::drawFrame(VSTGUI::CDrawContext* context, std::int32_t index, float alpha)
{
    VSTGUI::CBitmap* bitmap = getBitmap();
    if (bitmap == nullptr || context == nullptr)
        return;
    // The frame is selected by shifting the source down: frame 2 in a view 30 high starts at row
    // 60.
    const VSTGUI::CPoint offset(0, clampFrame(index) * getHeight());
    bitmap->draw(context, getViewSize(), offset, std::clamp(alpha, 0.0f, 1.0f));
}

void AbstractBitmapBox::draw(VSTGUI::CDrawContext* context)
{
    const float alpha = getAlpha();
    if (crossFadesFrames() && frameCount >= 2) {
        const float x = getCrossFadePosition();
        // Position 1 is handled apart because there is no frame after the last to fade in. A
        // position that is not finite draws nothing.
        if (x == 1.0f) {
            drawFrame(context, frameCount - 1, alpha);
        } else if (std::isfinite(x)) {
            // The lower frame is drawn at full alpha and the next is laid over it in proportion.
            // With 5 frames and x = 0.6, f0 is 2 (value 0.5), and frame 3 gets (0.6 - 0.5) / 0.25
            // = 0.4 of the alpha.
            const auto f0 = static_cast<std::int32_t>((frameCount - 1) * x);
            drawFrame(context, f0, alpha);
            drawFrame(context, f0 + 1, alpha * (x - frameToValue(f0)) / frameToValue(1));
        }
    } else {
        drawFrame(context, crossFadesFrames() ? 0 : getFrame(), alpha);
    }
    setDirty(false);
}

bool AbstractBitmapBox::hitTest(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    if (! CView::hitTest(where, buttons))
        return false;
    VSTGUI::CBitmap* bitmap = usesPixelHitTest() ? getBitmap() : nullptr;
    // Without a bitmap or access to its pixels, the rectangle test alone decides.
    if (bitmap == nullptr)
        return true;
    VSTGUI::CBitmapPixelAccess* access = VSTGUI::CBitmapPixelAccess::create(bitmap);
    if (access == nullptr)
        return true;
    const double x = std::trunc(where.x - getViewSize().left);
    const double y = std::trunc(where.y - getViewSize().top);
    // Rows are limited to the first frame, so its alpha gives the hit shape whichever frame is
    // showing.
    const double frameHeight = std::min<double>(getHeight(), access->getBitmapHeight());
    bool hit = false;
    if (x >= 0 && y >= 0 && x < access->getBitmapWidth() && y < frameHeight &&
        access->setPosition(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))) {
        VSTGUI::CColor pixel;
        access->getColor(pixel);
        hit = pixel.alpha != 0;
    }
    access->forget();
    return hit;
}

VSTGUI::CMouseEventResult AbstractBitmapBox::onMouseEntered(VSTGUI::CPoint&, const VSTGUI::CButtonState&)
{
    if (hoverEnabled && ! hovered) {
        hovered = true;
        hoverChanged();
    }
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult AbstractBitmapBox::onMouseExited(VSTGUI::CPoint&, const VSTGUI::CButtonState&)
{
    if (hoverEnabled && hovered) {
        hovered = false;
        hoverChanged();
    }
    return VSTGUI::kMouseEventHandled;
}

void AbstractBitmapBox::hoverChanged() { invalid(); }

bool AbstractBitmapBox::usesPixelHitTest() { return false; }

bool AbstractBitmapBox::frameFollowsValue() { return frameCount > 1; }

// Adding 0.5 rounds to the nearest frame: with 5 frames, 0.6 gives 2.9 and so frame 2. NaN fails
// both comparisons and gives -1 like an overflow, which callers ignore as off the strip; casting
// such a float would be undefined.
std::int32_t AbstractBitmapBox::valueToFrame(float v)
{
    const float frame = static_cast<float>(frameCount - 1) * v + 0.5f;
    if (! (frame > static_cast<float>(std::numeric_limits<std::int32_t>::min()) &&
           frame < static_cast<float>(std::numeric_limits<std::int32_t>::max())))
        return -1;
    return static_cast<std::int32_t>(frame);
}

// Needs at least two frames, as one would make the divisor zero. With 5 frames, index 2 gives 0.5.
float AbstractBitmapBox::frameToValue(std::int32_t index)
{
    return static_cast<float>(index) / (static_cast<float>(frameCount) - 1.0f);
}

std::int32_t AbstractBitmapBox::getFrame() { return currentFrame; }

bool AbstractBitmapBox::crossFadesFrames() { return false; }

float AbstractBitmapBox::getAlpha() { return 1.0f; }

float AbstractBitmapBox::getCrossFadePosition() { return getValue(); }

void AbstractBitmapBox::refresh() { invalid(); }

} // namespace Vudarar
