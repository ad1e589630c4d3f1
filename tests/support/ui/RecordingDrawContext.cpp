/*
 * Turns drawing calls into lines of text that a test can compare, without painting pixels. Each
 * draw method describes its shape, with coordinates mapped through the current transform by
 * device(), and hands the text to record(), which adds the clip and appends it to calls in drawing
 * order. Transform, clip, colours and global alpha are read at the moment of the call, so they
 * must be set before drawing.
 */
#include "tests/support/ui/RecordingDrawContext.h"

#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CGraphicsPath.h"

#include <sstream>

namespace Felu::Test {
namespace {

const char* styleName(VSTGUI::CDrawStyle style)
{
    switch (style) {
    case VSTGUI::kDrawFilled: return "filled";
    case VSTGUI::kDrawFilledAndStroked: return "filled+stroked";
    default: return "stroked";
    }
}

// The casts make the channels print as numbers; a byte-sized channel would otherwise be streamed
// as a character.
std::string colour(const VSTGUI::CColor& c)
{
    std::ostringstream out;
    out << "rgba(" << int(c.red) << "," << int(c.green) << "," << int(c.blue) << "," << int(c.alpha) << ")";
    return out.str();
}

} // namespace

// With the origin moved by (10,5), a rect (0,0,20,20) reads "(10,5,30,25)". Default stream
// formatting keeps six significant digits, which hides tiny rounding differences.
std::string RecordingDrawContext::device(const VSTGUI::CRect& rect) const
{
    const VSTGUI::CRect r = getCurrentTransform().apply(rect);
    std::ostringstream out;
    out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
    return out.str();
}

std::string RecordingDrawContext::device(const VSTGUI::CPoint& point) const
{
    const VSTGUI::CPoint p = getCurrentTransform().apply(point);
    std::ostringstream out;
    out << "(" << p.x << "," << p.y << ")";
    return out.str();
}

// The clip is written as it stands, already in device coordinates, so it compares directly with
// the mapped shape.
void RecordingDrawContext::record(const std::string& call)
{
    const VSTGUI::CRect& clip = getDeviceClip();
    std::ostringstream out;
    out << call << " clip (" << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom << ")";
    calls.push_back(out.str());
}

void RecordingDrawContext::drawLine(const VSTGUI::CPoint& start, const VSTGUI::CPoint& end)
{
    record("line " + device(start) + "-" + device(end) + " " + colour(withGlobalAlpha(getFrameColor())));
}

void RecordingDrawContext::drawPoint(const VSTGUI::CPoint& point, const VSTGUI::CColor& color)
{
    record("point " + device(point) + " " + colour(withGlobalAlpha(color)));
}

void RecordingDrawContext::drawRect(const VSTGUI::CRect& rect, VSTGUI::CDrawStyle style)
{
    // One colour is recorded per rect: the frame colour when only stroked, otherwise the fill
    // colour, also for filled+stroked.
    const auto& c = style == VSTGUI::kDrawStroked ? getFrameColor() : getFillColor();
    record(std::string("rect ") + device(rect) + " " + styleName(style) + " " + colour(withGlobalAlpha(c)));
}

void RecordingDrawContext::drawEllipse(const VSTGUI::CRect& rect, VSTGUI::CDrawStyle style)
{
    record(std::string("ellipse ") + device(rect) + " " + styleName(style));
}

void RecordingDrawContext::drawPolygon(const std::vector<VSTGUI::CPoint>& points, VSTGUI::CDrawStyle style)
{
    // Without points the line is just "polygon", the style and the clip.
    std::string line = "polygon";
    for (const auto& p : points)
        line += " " + device(p);
    record(line + " " + styleName(style));
}

void RecordingDrawContext::drawArc(const VSTGUI::CRect& rect, float startAngle, float endAngle,
                                   VSTGUI::CDrawStyle style)
{
    std::ostringstream out;
    out << "arc " << device(rect) << " " << startAngle << "->" << endAngle << " " << styleName(style);
    record(out.str());
}

void RecordingDrawContext::drawString(const std::string& text, const VSTGUI::CRect& rect, VSTGUI::CHoriTxtAlign align,
                                      bool)
{
    std::ostringstream out;
    out << "string \"" << text << "\" " << device(rect) << " align " << int(align);
    record(out.str());
}

VSTGUI::CCoord RecordingDrawContext::getStringWidth(const std::string& text)
{
    // Text measures a fixed width per byte, independent of font, so layouts stay repeatable; a
    // two-byte UTF-8 character counts twice.
    return kCharacterWidth * static_cast<double>(text.size());
}

void RecordingDrawContext::drawBitmap(VSTGUI::CBitmap& bitmap, const VSTGUI::CRect& dest, const VSTGUI::CPoint& offset,
                                      float alpha)
{
    std::ostringstream out;
    // The offset is written as passed, not mapped. The alpha is the product of both factors: 0.5
    // under a global 0.5 reads 0.25.
    out << "bitmap " << bitmap.getWidth() << "x" << bitmap.getHeight() << " at " << device(dest) << " from ("
        << offset.x << "," << offset.y << ") alpha " << alpha * getGlobalAlpha();
    record(out.str());
}

void RecordingDrawContext::drawGraphicsPath(VSTGUI::CGraphicsPath& path, PathDrawMode mode,
                                            const VSTGUI::CGraphicsTransform*)
{
    std::ostringstream out;
    // Paths are told apart by bounding box and mode only, so different outlines filling the same
    // box read alike.
    out << "path " << device(path.getBoundingBox()) << " mode " << int(mode);
    record(out.str());
}

void RecordingDrawContext::fillLinearGradient(VSTGUI::CGraphicsPath& path, const VSTGUI::CGradient&,
                                              const VSTGUI::CPoint& start, const VSTGUI::CPoint& end, bool)
{
    record("linear gradient " + device(path.getBoundingBox()) + " " + device(start) + "-" + device(end));
}

void RecordingDrawContext::fillRadialGradient(VSTGUI::CGraphicsPath& path, const VSTGUI::CGradient&,
                                              const VSTGUI::CPoint& center, VSTGUI::CCoord radius, bool)
{
    std::ostringstream out;
    // The centre is mapped but the radius is written as passed: at a scale of 2, a radius of 10
    // still reads "r 10".
    out << "radial gradient " << device(path.getBoundingBox()) << " " << device(center) << " r " << radius;
    record(out.str());
}

} // namespace Felu::Test
