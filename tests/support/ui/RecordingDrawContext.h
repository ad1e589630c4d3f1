/*
 * Turns paint calls into text, so that a test can compare what a view drew without looking at
 * pixels. The overrides stand in for the CDrawContext primitives, and the private helpers turn
 * points and rectangles into device coordinates as text and add lines to the public list the test
 * reads.
 */
#pragma once
// A draw context that draws nothing and logs one line per primitive, with its
// coordinates in device pixels (after translations and transforms) and the clip.
// Test thread.

#include "ui/toolkit/drawing/CDrawContext.h"

#include <string>
#include <vector>

namespace Felu::Test {

class RecordingDrawContext : public VSTGUI::CDrawContext {
public:
    // Width given to every character by getStringWidth.
    static constexpr double kCharacterWidth = 6.0;

    // The rectangle goes to the base class as it is; explicit stops a plain rectangle from
    // becoming a context by accident.
    explicit RecordingDrawContext(const VSTGUI::CRect& surface) : CDrawContext(surface) {}

    void drawLine(const VSTGUI::CPoint& start, const VSTGUI::CPoint& end) override;
    void drawPoint(const VSTGUI::CPoint& point, const VSTGUI::CColor& color) override;
    void drawRect(const VSTGUI::CRect& rect, VSTGUI::CDrawStyle style) override;
    void drawEllipse(const VSTGUI::CRect& rect, VSTGUI::CDrawStyle style) override;
    void drawPolygon(const std::vector<VSTGUI::CPoint>& points, VSTGUI::CDrawStyle style) override;
    void drawArc(const VSTGUI::CRect& rect, float startAngle, float endAngle, VSTGUI::CDrawStyle style) override;
    void drawString(const std::string& text, const VSTGUI::CRect& rect, VSTGUI::CHoriTxtAlign align,
                    bool antialias) override;
    // A three-character text measures 3 × 6 = 18, so expected positions can be worked out by hand
    // whatever fonts the machine has.
    VSTGUI::CCoord getStringWidth(const std::string& text) override;
    void drawBitmap(VSTGUI::CBitmap& bitmap, const VSTGUI::CRect& dest, const VSTGUI::CPoint& offset,
                    float alpha) override;
    void drawGraphicsPath(VSTGUI::CGraphicsPath& path, PathDrawMode mode,
                          const VSTGUI::CGraphicsTransform* transform) override;
    void fillLinearGradient(VSTGUI::CGraphicsPath& path, const VSTGUI::CGradient& gradient,
                            const VSTGUI::CPoint& start, const VSTGUI::CPoint& end, bool evenOdd) override;
    void fillRadialGradient(VSTGUI::CGraphicsPath& path, const VSTGUI::CGradient& gradient,
                            const VSTGUI::CPoint& center, VSTGUI::CCoord radius, bool evenOdd) override;

    // Public and writable, so a test can compare it directly and clear it between two paints.
    std::vector<std::string> calls;

private:
    void record(const std::string& call);
    std::string device(const VSTGUI::CRect& rect) const;
    std::string device(const VSTGUI::CPoint& point) const;
};

} // namespace Felu::Test
