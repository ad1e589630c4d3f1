/*
 * Wraps a juce::Path and narrows the toolkit's double coordinates to JUCE's floats. Shapes, points
 * and text origins are checked first, and a step whose coordinates are not finite leaves the path
 * unchanged. Draw contexts read the result through getPlatformPath.
 */
#include "ui/toolkit/drawing/CGraphicsPath.h"

#include "ui/toolkit/drawing/ArcGeometry.h"
#include "ui/toolkit/drawing/CFontDesc.h"

#include <juce_graphics/juce_graphics.h>

namespace VSTGUI {
namespace {
float pathFloat(CCoord value) { return static_cast<float>(value); }
} // namespace

CGraphicsPath::CGraphicsPath() : path(std::make_unique<juce::Path>()) {}
// Copies the juce::Path itself, so a path from newCopy can be changed without touching its source.
CGraphicsPath::CGraphicsPath(const CGraphicsPath& other)
    : CBaseObject(other), path(std::make_unique<juce::Path>(*other.path)) {}
// Defined here because the header only forward-declares juce::Path, and the unique_ptr needs the
// full type to delete it.
CGraphicsPath::~CGraphicsPath() = default;

void CGraphicsPath::beginSubpath(const CPoint& start)
{
    if (start.isFinite())
        path->startNewSubPath(pathFloat(start.x), pathFloat(start.y));
}

void CGraphicsPath::addLine(const CPoint& to)
{
    if (! to.isFinite())
        return;
    if (path->isEmpty())
        path->startNewSubPath(pathFloat(to.x), pathFloat(to.y));
    else
        path->lineTo(pathFloat(to.x), pathFloat(to.y));
}

void CGraphicsPath::addBezierCurve(const CPoint& c1, const CPoint& c2, const CPoint& end)
{
    if (c1.isFinite() && c2.isFinite() && end.isFinite() && ! path->isEmpty())
        path->cubicTo(pathFloat(c1.x), pathFloat(c1.y), pathFloat(c2.x), pathFloat(c2.y), pathFloat(end.x), pathFloat(end.y));
}

void CGraphicsPath::closeSubpath() { path->closeSubPath(); }

void CGraphicsPath::addRect(const CRect& r)
{
    if (r.isFinite())
        path->addRectangle(pathFloat(r.left), pathFloat(r.top), pathFloat(r.getWidth()), pathFloat(r.getHeight()));
}

void CGraphicsPath::addEllipse(const CRect& r)
{
    if (r.isFinite())
        path->addEllipse(pathFloat(r.left), pathFloat(r.top), pathFloat(r.getWidth()), pathFloat(r.getHeight()));
}

void CGraphicsPath::addRoundRect(const CRect& r, CCoord radius)
{
    // JUCE limits the corner to half of each side: radius 20 in a 30 by 10 rectangle rounds by 15
    // across and 5 down.
    if (r.isFinite() && std::isfinite(radius))
        path->addRoundedRectangle(pathFloat(r.left), pathFloat(r.top), pathFloat(r.getWidth()), pathFloat(r.getHeight()), pathFloat(radius));
}

void CGraphicsPath::addArc(const CRect& r, double startAngle, double endAngle)
{
    // The last argument keeps the arc open; JuceDrawContext::drawArc passes true for the pie it
    // fills.
    if (r.isFinite())
        ArcGeometry::addArc(*path, r, startAngle, endAngle, false);
}

void CGraphicsPath::addString(const std::string& text, const CFontDesc& font, const CPoint& origin)
{
    if (! origin.isFinite())
        return;
    juce::GlyphArrangement glyphs;
    // Lays the text out as a single line without wrapping. The glyphs become plain outlines, so
    // later changes to `font` do not reach this path.
    glyphs.addLineOfText(font.getPlatformFont(), juce::String::fromUTF8(text.c_str()), pathFloat(origin.x), pathFloat(origin.y));
    juce::Path outline;
    glyphs.createPath(outline);
    path->addPath(outline);
}

void CGraphicsPath::addPath(const CGraphicsPath& other) { path->addPath(*other.path); }

bool CGraphicsPath::isEmpty() const { return path->isEmpty(); }

CRect CGraphicsPath::getBoundingBox() const
{
    // JUCE's bounds include curve control points, so the box may exceed the visible shape: a cubic
    // from y = 0 to y = 0 with both controls at y = 40 reaches only 30, yet the box ends at 40.
    const auto b = path->getBounds();
    return { b.getX(), b.getY(), b.getRight(), b.getBottom() };
}

bool CGraphicsPath::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CGraphicsPath") || CBaseObject::isTypeOf(className);
}

} // namespace VSTGUI
