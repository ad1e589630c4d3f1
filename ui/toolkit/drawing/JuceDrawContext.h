#pragma once
// The draw context over a juce::Graphics (JUCE's software renderer): keeps its own
// state, clip and transform stacks and applies them to each primitive. Created for
// one paint on the UI thread; the Graphics outlives it.

#include "ui/toolkit/drawing/CDrawContext.h"

#include <juce_graphics/juce_graphics.h>

namespace VSTGUI {

class JuceDrawContext : public CDrawContext {
public:
    // Dash pattern of kLineOnOffDash, in line widths.
    static constexpr float kDashOnWidths = 2.0f;
    static constexpr float kDashOffWidths = 2.0f;

    JuceDrawContext(juce::Graphics& graphics, const CRect& surface);

    void drawLine(const CPoint& start, const CPoint& end) override;
    void drawPoint(const CPoint& point, const CColor& color) override;
    void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked) override;
    void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked) override;
    void drawPolygon(const std::vector<CPoint>& points, CDrawStyle style = kDrawStroked) override;
    void drawArc(const CRect& rect, float startAngle, float endAngle, CDrawStyle style = kDrawStroked) override;
    void drawString(const std::string& text, const CRect& rect, CHoriTxtAlign align = kCenterText,
                    bool antialias = true) override;
    CCoord getStringWidth(const std::string& text) override;
    void drawBitmap(CBitmap& bitmap, const CRect& dest, const CPoint& offset, float alpha) override;
    void drawGraphicsPath(CGraphicsPath& path, PathDrawMode mode = kPathFilled,
                          const CGraphicsTransform* transform = nullptr) override;
    void fillLinearGradient(CGraphicsPath& path, const CGradient& gradient, const CPoint& start, const CPoint& end,
                            bool evenOdd = false) override;
    void fillRadialGradient(CGraphicsPath& path, const CGradient& gradient, const CPoint& center, CCoord radius,
                            bool evenOdd = false) override;

    juce::Graphics& getGraphics() { return graphics; }
    static juce::AffineTransform toJuce(const CGraphicsTransform& transform);
    static juce::Colour toJuce(const CColor& color);

protected:
    // The clip in whole device pixels.
    juce::Rectangle<int> deviceClip() const;
    // Fills the cells of `rect` (current coordinates) with `color`: an integer fill.
    void fillCells(const CRect& rect, const CColor& color);
    void fillPath(const juce::Path& path, const CColor& color, bool evenOdd);
    void strokePath(const juce::Path& path, const CColor& color);
    void drawShape(const juce::Path& fillShape, const juce::Path& strokeShape, CDrawStyle style);
    juce::Font currentFont() const;

private:
    void fillGradient(CGraphicsPath& path, const CGradient& gradient, juce::Point<float> from,
                      juce::Point<float> to, bool radial, bool evenOdd);

    juce::Graphics& graphics;
};

} // namespace VSTGUI
