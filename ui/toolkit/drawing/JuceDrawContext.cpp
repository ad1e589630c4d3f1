/*
 * Implements the drawing primitives on a juce::Graphics, taking colours, line, font, alpha, clip
 * and transform from the shared state. Points, rectangles and upright or level lines go through
 * fillCells, which fills whole pixels when the transform only moves; other shapes become paths for
 * fillPath, strokePath or fillGradient. Drawing code saves the Graphics, narrows it to the device
 * clip, and only then applies the transform, because the clip is in device pixels. The scoped save
 * undoes these settings when each call ends.
 */
#include "ui/toolkit/drawing/JuceDrawContext.h"

#include "ui/toolkit/drawing/ArcGeometry.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/toolkit/drawing/CGradient.h"
#include "ui/toolkit/drawing/CGraphicsPath.h"
#include "ui/toolkit/drawing/FontRegistry.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace {

float drawFloat(CCoord value) { return static_cast<float>(value); }

} // namespace

JuceDrawContext::JuceDrawContext(juce::Graphics& graphics, const CRect& surface)
    : CDrawContext(surface), graphics(graphics) {}

juce::AffineTransform JuceDrawContext::toJuce(const CGraphicsTransform& t)
{
    // JUCE takes the matrix row by row with the offset last in each row, so dx comes third, not
    // fifth.
    return { drawFloat(t.m11), drawFloat(t.m12), drawFloat(t.dx), drawFloat(t.m21), drawFloat(t.m22), drawFloat(t.dy) };
}

juce::Colour JuceDrawContext::toJuce(const CColor& c) { return juce::Colour(c.red, c.green, c.blue, c.alpha); }

juce::Rectangle<int> JuceDrawContext::deviceClip() const
{
    const CRect& c = state.clip;
    // Edges are rounded, not the width, so clips that share an edge still meet: 0 to 10.4 and 10.4
    // to 20 become 0 to 10 and 10 to 20. A clip whose edges cross gets size 0.
    const int left = static_cast<int>(std::lround(c.left)), top = static_cast<int>(std::lround(c.top));
    const int right = static_cast<int>(std::lround(c.right)), bottom = static_cast<int>(std::lround(c.bottom));
    return { left, top, std::max(0, right - left), std::max(0, bottom - top) };
}

void JuceDrawContext::fillCells(const CRect& rect, const CColor& color)
{
    // Takes `rect` in current coordinates. Empty rectangles are dropped here, which drawRect
    // relies on for frames without room for side bars.
    if (! rect.isFinite() || rect.isEmpty())
        return;
    const juce::Graphics::ScopedSaveState save(graphics);
    // False means that nothing of the clip is left, so there is nothing to draw.
    if (! graphics.reduceClipRegion(deviceClip()))
        return;
    graphics.setColour(toJuce(withGlobalAlpha(color)));
    // Under a pure move the edges are rounded after the offset, which keeps them sharp: 0 to 10
    // moved by 0.4 fills pixels 0 to 9 fully instead of blending at both ends.
    if (state.transform.isTranslationOnly()) {
        CRect device = rect;
        device.offset(state.transform.dx, state.transform.dy).makeIntegral();
        if (! device.isEmpty())
            graphics.fillRect(juce::Rectangle<int>(static_cast<int>(device.left), static_cast<int>(device.top),
                                                   static_cast<int>(device.getWidth()),
                                                   static_cast<int>(device.getHeight())));
        return;
    }
    // A scaled or rotated rectangle may not fall on pixel edges, so it is filled as a path with
    // the full transform.
    juce::Path path;
    path.addRectangle(drawFloat(rect.left), drawFloat(rect.top), drawFloat(rect.getWidth()), drawFloat(rect.getHeight()));
    graphics.fillPath(path, toJuce(state.transform));
}

void JuceDrawContext::fillPath(const juce::Path& path, const CColor& color, bool evenOdd)
{
    const juce::Graphics::ScopedSaveState save(graphics);
    if (! graphics.reduceClipRegion(deviceClip()))
        return;
    graphics.setColour(toJuce(withGlobalAlpha(color)));
    if (evenOdd) {
        // The winding rule is part of the path, and `path` is const, so even-odd needs a copy.
        // With two nested rectangles drawn in the same direction, even-odd leaves the inner one as
        // a hole, while non-zero winding fills it.
        juce::Path copy(path);
        copy.setUsingNonZeroWinding(false);
        graphics.fillPath(copy, toJuce(state.transform));
    } else {
        graphics.fillPath(path, toJuce(state.transform));
    }
}

void JuceDrawContext::strokePath(const juce::Path& path, const CColor& color)
{
    const juce::Graphics::ScopedSaveState save(graphics);
    if (! graphics.reduceClipRegion(deviceClip()))
        return;
    graphics.setColour(toJuce(withGlobalAlpha(color)));
    const juce::PathStrokeType stroke(drawFloat(state.lineWidth));
    if (state.lineStyle == kLineOnOffDash) {
        // Dash and gap lengths are multiples of the line width, so a wider line gets longer
        // dashes.
        const float dashes[] = { drawFloat(state.lineWidth) * kDashOnWidths, drawFloat(state.lineWidth) * kDashOffWidths };
        juce::Path dashed;
        // createDashedStroke yields the outlines of the dashes, which are therefore filled and not
        // stroked again. The 2 is the number of entries in `dashes`.
        stroke.createDashedStroke(dashed, path, dashes, 2);
        graphics.fillPath(dashed, toJuce(state.transform));
    } else {
        graphics.strokePath(path, stroke, toJuce(state.transform));
    }
}

void JuceDrawContext::drawShape(const juce::Path& fillShape, const juce::Path& strokeShape, CDrawStyle style)
{
    // Fill and stroke take separate shapes because they can differ: drawArc fills a pie but
    // strokes only the curve. The fill comes first so that the frame lies on top.
    if (style == kDrawFilled || style == kDrawFilledAndStroked)
        fillPath(fillShape, state.fillColor, false);
    if (style == kDrawStroked || style == kDrawFilledAndStroked)
        strokePath(strokeShape, state.frameColor);
}

void JuceDrawContext::drawLine(const CPoint& start, const CPoint& end)
{
    if (! start.isFinite() || ! end.isFinite() || start == end)
        return;
    CPoint a = start, b = end;
    a.makeIntegral();
    b.makeIntegral();
    // Straight lines use whole widths of at least 1, so a width of 0.3 still shows.
    const CCoord width = std::max<CCoord>(1, std::round(state.lineWidth));
    // Cells placed before the line's own row or column; an even width puts its extra cell after
    // it. Width 3 at y = 10 covers rows 9 to 11, width 4 covers rows 9 to 12.
    const CCoord before = std::floor((width - 1) / 2);
    const bool horizontal = a.y == b.y, vertical = a.x == b.x;
    // Slanted lines keep their unrounded ends and are stroked as a path.
    if (! horizontal && ! vertical) {
        juce::Path line;
        line.startNewSubPath(drawFloat(start.x), drawFloat(start.y));
        line.lineTo(drawFloat(end.x), drawFloat(end.y));
        strokePath(line, state.frameColor);
        return;
    }
    // The cells from a to b, b's own cell left out.
    const CCoord from = horizontal ? a.x : a.y, to = horizontal ? b.x : b.y;
    // Leaving out the end cell works in both directions: 2 to 6 covers cells 2 to 5, and 6 to 2
    // covers cells 3 to 6. In a joined run of lines, the next line paints the shared cell as its
    // start, so a translucent colour is not laid on it twice.
    const CCoord low = from < to ? from : to + 1, high = from < to ? to : from + 1;
    const CCoord across = (horizontal ? a.y : a.x) - before;
    // A solid line is one dash of the full length with no gap, so the loop runs once. If both ends
    // round to the same cell, low equals high and it does not run at all.
    const CCoord dash = state.lineStyle == kLineOnOffDash ? std::max<CCoord>(1, width * kDashOnWidths) : high - low;
    const CCoord gap = state.lineStyle == kLineOnOffDash ? std::max<CCoord>(1, width * kDashOffWidths) : 0;
    for (CCoord p = low; p < high; p += dash + gap) {
        // The last dash is cut at the end of the line. Dashes are counted from the low end,
        // whichever way the line was given.
        const CCoord segmentEnd = std::min(high, p + dash);
        fillCells(horizontal ? CRect(p, across, segmentEnd, across + width) : CRect(across, p, across + width, segmentEnd),
                  state.frameColor);
    }
}

void JuceDrawContext::drawPoint(const CPoint& point, const CColor& color)
{
    if (! point.isFinite())
        return;
    // Takes the cell that contains the point, so floor and not round: x = 3.7 lies in cell 3.
    const CPoint p(std::floor(point.x), std::floor(point.y));
    fillCells(CRect(p.x, p.y, p.x + 1, p.y + 1), color);
}

void JuceDrawContext::drawRect(const CRect& rect, CDrawStyle style)
{
    if (! rect.isFinite())
        return;
    CRect r = rect;
    // Rounding can leave nothing to draw: 0.6 to 1.4 becomes 1 to 1.
    r.makeIntegral();
    if (r.isEmpty())
        return;
    // The fill also covers the area under the frame, so it shows through a translucent frame
    // colour.
    if (style == kDrawFilled || style == kDrawFilledAndStroked)
        fillCells(r, state.fillColor);
    if (style == kDrawFilled)
        return;
    // The frame lies inside the rectangle, and its width is at most half the shorter side, rounded
    // up: line width 8 in a 6 by 20 rectangle becomes 3.
    const CCoord w = std::min({ std::max<CCoord>(1, std::round(state.lineWidth)), std::ceil(r.getWidth() / 2),
                                std::ceil(r.getHeight() / 2) });
    fillCells({ r.left, r.top, r.right, r.top + w }, state.frameColor);
    fillCells({ r.left, r.bottom - w, r.right, r.bottom }, state.frameColor);
    // The side bars run between the top and bottom bars, so they do not paint the corner cells
    // again, which a translucent colour would show.
    fillCells({ r.left, r.top + w, r.left + w, r.bottom - w }, state.frameColor);
    fillCells({ r.right - w, r.top + w, r.right, r.bottom - w }, state.frameColor);
}

void JuceDrawContext::drawEllipse(const CRect& rect, CDrawStyle style)
{
    if (! rect.isFinite() || rect.isEmpty())
        return;
    juce::Path shape;
    shape.addEllipse(drawFloat(rect.left), drawFloat(rect.top), drawFloat(rect.getWidth()), drawFloat(rect.getHeight()));
    drawShape(shape, shape, style);
}

void JuceDrawContext::drawPolygon(const std::vector<CPoint>& points, CDrawStyle style)
{
    // One point that is not finite drops the whole polygon, not just that corner.
    if (points.size() < 2 || ! std::all_of(points.begin(), points.end(), [](const CPoint& p) { return p.isFinite(); }))
        return;
    juce::Path outline;
    outline.startNewSubPath(drawFloat(points[0].x), drawFloat(points[0].y));
    for (std::size_t i = 1; i < points.size(); ++i)
        outline.lineTo(drawFloat(points[i].x), drawFloat(points[i].y));
    // Only the filled shape is closed. Stroking (0, 0), (10, 0), (10, 10) draws two edges; to get
    // the third, the caller repeats the first point.
    juce::Path closed(outline);
    closed.closeSubPath();
    drawShape(closed, outline, style);
}

void JuceDrawContext::drawArc(const CRect& rect, float startAngle, float endAngle, CDrawStyle style)
{
    if (! rect.isFinite() || rect.isEmpty())
        return;
    juce::Path arc, pie;
    ArcGeometry::addArc(arc, rect, startAngle, endAngle, false);
    ArcGeometry::addArc(pie, rect, startAngle, endAngle, true);
    // An empty curve also stops the pie from being filled.
    if (arc.isEmpty())
        return;
    drawShape(pie, arc, style);
}

juce::Font JuceDrawContext::currentFont() const
{
    // With no font set, a default CFontDesc supplies the face at kDefaultSize points. The font is
    // resolved again on each call, so a font registered in between is picked up.
    return state.font != nullptr ? state.font->getPlatformFont() : CFontDesc().getPlatformFont();
}

void JuceDrawContext::drawString(const std::string& text, const CRect& rect, CHoriTxtAlign align, bool antialias)
{
    if (text.empty() || ! rect.isFinite())
        return;
    const juce::Font font = currentFont();
    const juce::String line = juce::String::fromUTF8(text.c_str());
    // Text wider than `rect` hangs over its edges: in a rectangle from 0 to 100, centred text 140
    // wide starts at -20, and right-aligned text at -40.
    const float width = font.getStringWidthFloat(line);
    float x = drawFloat(rect.left);
    if (align == kCenterText)
        x = drawFloat(rect.left + (rect.getWidth() - width) / 2);
    else if (align == kRightText)
        x = drawFloat(rect.right) - width;
    // Centres the font height, then goes down by the ascent: in a rectangle 20 high at top 0, a
    // font 14 high with ascent 11 gets its baseline at 3 + 11 = 14.
    const float baseline = drawFloat(rect.top + (rect.getHeight() - font.getHeight()) / 2) + font.getAscent();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, line, x, baseline);
    const juce::Graphics::ScopedSaveState save(graphics);
    if (! graphics.reduceClipRegion(deviceClip()))
        return;
    graphics.setColour(toJuce(withGlobalAlpha(state.fontColor)));
    glyphs.draw(graphics, toJuce(state.transform));
    if (state.font != nullptr && (state.font->getStyle() & kStrikethroughFace) != 0) {
        // The strike line sits half the ascent above the baseline and spans the measured text
        // width.
        const float y = baseline - font.getAscent() / 2;
        // Added only now because glyphs.draw already took the transform as an argument; adding it
        // earlier would move the glyphs twice.
        graphics.addTransform(toJuce(state.transform));
        graphics.fillRect(x, y, width, std::max(1.0f, font.getHeight() / 14.0f));
    }
}

CCoord JuceDrawContext::getStringWidth(const std::string& text)
{
    // Measures with the same font as drawString and ignores the transform, so the width is in
    // current coordinates.
    return currentFont().getStringWidthFloat(juce::String::fromUTF8(text.c_str()));
}

void JuceDrawContext::drawBitmap(CBitmap& bitmap, const CRect& dest, const CPoint& offset, float alpha)
{
    if (! bitmap.isLoaded() || ! dest.isFinite() || ! offset.isFinite() || ! std::isfinite(alpha))
        return;
    // The part of the bitmap to show starts at `offset` and has the size of `dest`; bound then
    // cuts it to the bitmap, so nothing is repeated or stretched to fill the rest.
    CRect source(offset, dest.getSize());
    source.makeIntegral();
    source.bound(CRect(0, 0, bitmap.getWidth(), bitmap.getHeight()));
    if (source.isEmpty())
        return;
    // Whatever was cut off at the left or top moves the target by the same amount: offset x = -5
    // with dest.left = 20 gives source.left = 0 and draws from x = 25.
    const CPoint at = dest.getTopLeft() + (source.getTopLeft() - offset);
    const juce::Graphics::ScopedSaveState save(graphics);
    if (! graphics.reduceClipRegion(deviceClip()))
        return;
    graphics.addTransform(toJuce(state.transform));
    // An image has no colour for withGlobalAlpha to change, so the global alpha is multiplied in
    // here: 0.5 with a global 0.5 draws at 0.25.
    graphics.setOpacity(std::clamp(alpha, 0.0f, 1.0f) * state.globalAlpha);
    // Source and target sizes are equal, so only the current transform can scale the image.
    graphics.drawImage(bitmap.getPlatformBitmap(), static_cast<int>(std::lround(at.x)),
                       static_cast<int>(std::lround(at.y)), static_cast<int>(source.getWidth()),
                       static_cast<int>(source.getHeight()), static_cast<int>(source.left),
                       static_cast<int>(source.top), static_cast<int>(source.getWidth()),
                       static_cast<int>(source.getHeight()));
}

void JuceDrawContext::drawGraphicsPath(CGraphicsPath& path, PathDrawMode mode, const CGraphicsTransform* transform)
{
    // Works on a copy so that the caller's path keeps its coordinates. `transform` acts on the
    // shape before the state's transform and before stroking, so scaling with it does not thicken
    // the line.
    juce::Path shape(path.getPlatformPath());
    if (transform != nullptr)
        shape.applyTransform(toJuce(*transform));
    if (mode == kPathStroked)
        strokePath(shape, state.frameColor);
    else
        fillPath(shape, state.fillColor, mode == kPathFilledEvenOdd);
}

void JuceDrawContext::fillGradient(CGraphicsPath& path, const CGradient& gradient, juce::Point<float> from,
                                   juce::Point<float> to, bool radial, bool evenOdd)
{
    if (gradient.getColorStops().empty() || ! std::isfinite(from.x) || ! std::isfinite(from.y) ||
        ! std::isfinite(to.x) || ! std::isfinite(to.y))
        return;
    juce::ColourGradient fill;
    fill.point1 = from;
    fill.point2 = to;
    fill.isRadial = radial;
    // The global alpha goes into each stop, since a gradient fill takes its colours from the stops
    // and not from setColour.
    for (const auto& [position, color] : gradient.getColorStops())
        fill.addColour(position, toJuce(withGlobalAlpha(color)));
    juce::Path shape(path.getPlatformPath());
    shape.setUsingNonZeroWinding(! evenOdd);
    const juce::Graphics::ScopedSaveState save(graphics);
    if (! graphics.reduceClipRegion(deviceClip()))
        return;
    // The gradient's points are in the same coordinates as the path. Setting the transform on the
    // Graphics moves both together; passing it to fillPath would move only the shape.
    graphics.addTransform(toJuce(state.transform));
    graphics.setGradientFill(fill);
    graphics.fillPath(shape);
}

void JuceDrawContext::fillLinearGradient(CGraphicsPath& path, const CGradient& gradient, const CPoint& start,
                                         const CPoint& end, bool evenOdd)
{
    fillGradient(path, gradient, { drawFloat(start.x), drawFloat(start.y) }, { drawFloat(end.x), drawFloat(end.y) }, false, evenOdd);
}

void JuceDrawContext::fillRadialGradient(CGraphicsPath& path, const CGradient& gradient, const CPoint& center,
                                         CCoord radius, bool evenOdd)
{
    // JUCE takes the distance between the two points as the radius: centre (50, 50) with radius 20
    // gives the second point (70, 50).
    fillGradient(path, gradient, { drawFloat(center.x), drawFloat(center.y) }, { drawFloat(center.x + radius), drawFloat(center.y) }, true, evenOdd);
}

} // namespace VSTGUI
