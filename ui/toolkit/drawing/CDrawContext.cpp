/*
 * Keeps the drawing state that does not depend on a platform: font, opacity, clip and transform.
 * Saving pushes a copy of the whole state, while transforms also have a stack of their own, so
 * pushes and pops should nest within a save and its restore. The clip is stored in device
 * coordinates, and the current and saved states each hold their own font reference.
 */
#include "ui/toolkit/drawing/CDrawContext.h"

#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/toolkit/drawing/CGraphicsPath.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CDrawContext::Transform::Transform(CDrawContext& context, const CGraphicsTransform& transform) : context(context)
{
    context.pushTransform(transform);
}

CDrawContext::Transform::~Transform() { context.popTransform(); }

CDrawContext::CDrawContext(const CRect& surface) : surface(surface) { state.clip = surface; }

CDrawContext::~CDrawContext()
{
    for (auto& s : saved)
        if (s.font != nullptr)
            s.font->forget();
    if (state.font != nullptr)
        state.font->forget();
}

void CDrawContext::retainFont(CFontDesc* font)
{
    if (font != nullptr)
        font->remember();
}

void CDrawContext::setFont(CFontDesc* font)
{
    // Retained before the old font is released, in case both are the same object.
    retainFont(font);
    if (state.font != nullptr)
        state.font->forget();
    state.font = font;
}

void CDrawContext::setGlobalAlpha(float alpha)
{
    // NaN and infinity are ignored; 1.7 becomes 1.
    if (std::isfinite(alpha))
        state.globalAlpha = std::clamp(alpha, 0.0f, 1.0f);
}

void CDrawContext::saveGlobalState()
{
    // The copy needs its own reference, as setFont() may release the current one before the
    // restore.
    retainFont(state.font);
    saved.push_back(state);
}

void CDrawContext::restoreGlobalState()
{
    if (saved.empty())
        return;
    if (state.font != nullptr)
        state.font->forget();
    // The saved state's font reference moves over with it, so none is added.
    state = saved.back();
    saved.pop_back();
}

void CDrawContext::setClipRect(const CRect& rect)
{
    if (! rect.isFinite())
        return;
    // Bounded by the last saved clip, not the current one, so a second call replaces the first: on
    // a surface of 0 to 100, a clip of 10 to 20 followed by 0 to 50 gives 0 to 50.
    const CRect& enclosing = saved.empty() ? surface : saved.back().clip;
    CRect device = state.transform.apply(rect);
    device.bound(enclosing);
    state.clip = device;
}

CRect& CDrawContext::getClipRect(CRect& rect) const
{
    // Converts back through the present transform, so the result changes after a translate.
    rect = state.transform.inverted().apply(state.clip);
    return rect;
}

void CDrawContext::resetClipRect() { state.clip = saved.empty() ? surface : saved.back().clip; }

void CDrawContext::translate(const CPoint& offset)
{
    if (offset.isFinite())
        state.transform = state.transform.after(CGraphicsTransform { 1, 0, 0, 1, offset.x, offset.y });
}

void CDrawContext::pushTransform(const CGraphicsTransform& transform)
{
    transforms.push_back(state.transform);
    state.transform = state.transform.after(transform);
}

void CDrawContext::popTransform()
{
    if (transforms.empty())
        return;
    state.transform = transforms.back();
    transforms.pop_back();
}

CColor CDrawContext::withGlobalAlpha(const CColor& color) const
{
    CColor c = color;
    // Rounds to nearest: 255 at opacity 0.5 gives 128.
    c.alpha = static_cast<std::uint8_t>(std::lround(color.alpha * state.globalAlpha));
    return c;
}

CGraphicsPath* CDrawContext::createRoundRectGraphicsPath(const CRect& rect, CCoord radius)
{
    auto* path = new CGraphicsPath();
    path->addRoundRect(rect, radius);
    return path;
}

CGraphicsPath* CDrawContext::createGraphicsPath() { return new CGraphicsPath(); }

bool CDrawContext::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CDrawContext") || CBaseObject::isTypeOf(className);
}

} // namespace VSTGUI
