#pragma once
// The drawing surface views paint on: state (colours, line, font, alpha), a logical
// clip stack and a transform stack, and the drawing primitives a platform context
// implements. Created for one paint on the UI thread.

#include "ui/toolkit/views/CBaseObject.h"
#include "ui/toolkit/views/CButtonState.h"
#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CGraphicsTransform.h"
#include "ui/toolkit/drawing/CRect.h"

#include <string>
#include <vector>

namespace VSTGUI {

class CBitmap;
class CFontDesc;
class CGradient;
class CGraphicsPath;

enum CDrawMode : std::int32_t { kAliasing = 0, kAntiAliasing = 1 };
enum CDrawStyle : std::int32_t { kDrawStroked = 0, kDrawFilled = 1, kDrawFilledAndStroked = 2 };
enum CLineStyle : std::int32_t { kLineSolid = 0, kLineOnOffDash = 1 };

class CDrawContext : public CBaseObject {
public:
    // Applies a transform to everything drawn while the guard lives.
    class Transform {
    public:
        Transform(CDrawContext& context, const CGraphicsTransform& transform);
        ~Transform();
        Transform(const Transform&) = delete;
        Transform& operator=(const Transform&) = delete;

    private:
        CDrawContext& context;
    };

    // `surface`: the drawable area in device pixels, the clip when nothing narrower is set.
    explicit CDrawContext(const CRect& surface);
    ~CDrawContext() override;

    void setDrawMode(CDrawMode mode) { state.drawMode = mode; }
    CDrawMode getDrawMode() const { return state.drawMode; }
    void setLineWidth(CCoord width) { if (std::isfinite(width) && width > 0) state.lineWidth = width; }
    CCoord getLineWidth() const { return state.lineWidth; }
    void setLineStyle(CLineStyle style) { state.lineStyle = style; }
    CLineStyle getLineStyle() const { return state.lineStyle; }
    void setFrameColor(const CColor& color) { state.frameColor = color; }
    const CColor& getFrameColor() const { return state.frameColor; }
    void setFillColor(const CColor& color) { state.fillColor = color; }
    const CColor& getFillColor() const { return state.fillColor; }
    void setFontColor(const CColor& color) { state.fontColor = color; }
    const CColor& getFontColor() const { return state.fontColor; }
    // The font used by drawString (remembered; null restores the default face).
    void setFont(CFontDesc* font);
    CFontDesc* getFont() const { return state.font; }
    // Multiplies every colour's alpha; limited to 0..1.
    void setGlobalAlpha(float alpha);
    float getGlobalAlpha() const { return state.globalAlpha; }

    // Saves everything set above, the clip and the transform; restore returns to it.
    virtual void saveGlobalState();
    virtual void restoreGlobalState();

    // Clips to `rect` (current coordinates) inside the clip saved last: never wider.
    void setClipRect(const CRect& rect);
    // The clip in current coordinates.
    CRect& getClipRect(CRect& rect) const;
    void resetClipRect();
    // The clip in device pixels.
    const CRect& getDeviceClip() const { return state.clip; }
    const CRect& getSurfaceRect() const { return surface; }

    // Moves the origin by `offset` (containers translate to their children).
    void translate(const CPoint& offset);
    const CGraphicsTransform& getCurrentTransform() const { return state.transform; }

    virtual void drawLine(const CPoint& start, const CPoint& end) = 0;
    virtual void drawPoint(const CPoint& point, const CColor& color) = 0;
    virtual void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked) = 0;
    virtual void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked) = 0;
    virtual void drawPolygon(const std::vector<CPoint>& points, CDrawStyle style = kDrawStroked) = 0;
    // Degrees from twelve o'clock, counter-clockwise positive, from start through increasing angles.
    virtual void drawArc(const CRect& rect, float startAngle, float endAngle, CDrawStyle style = kDrawStroked) = 0;
    // One line, its font height centred vertically in `rect`; never cut or shortened.
    virtual void drawString(const std::string& text, const CRect& rect, CHoriTxtAlign align = kCenterText,
                            bool antialias = true) = 0;
    virtual CCoord getStringWidth(const std::string& text) = 0;
    virtual void drawBitmap(CBitmap& bitmap, const CRect& dest, const CPoint& offset, float alpha) = 0;

    enum PathDrawMode : std::int32_t { kPathFilled = 0, kPathFilledEvenOdd = 1, kPathStroked = 2 };
    // A new path (one reference) of a rectangle with rounded corners.
    CGraphicsPath* createRoundRectGraphicsPath(const CRect& rect, CCoord radius);
    CGraphicsPath* createGraphicsPath();
    virtual void drawGraphicsPath(CGraphicsPath& path, PathDrawMode mode = kPathFilled,
                                  const CGraphicsTransform* transform = nullptr) = 0;
    virtual void fillLinearGradient(CGraphicsPath& path, const CGradient& gradient, const CPoint& start,
                                    const CPoint& end, bool evenOdd = false) = 0;
    virtual void fillRadialGradient(CGraphicsPath& path, const CGradient& gradient, const CPoint& center,
                                    CCoord radius, bool evenOdd = false) = 0;

    bool isTypeOf(IdStringPtr className) const override;

protected:
    struct State {
        CDrawMode drawMode = kAliasing;
        CCoord lineWidth = 1;
        CLineStyle lineStyle = kLineSolid;
        CColor frameColor = kBlackCColor;
        CColor fillColor = kWhiteCColor;
        CColor fontColor = kBlackCColor;
        CFontDesc* font = nullptr;
        float globalAlpha = 1.0f;
        CRect clip;
        CGraphicsTransform transform;
    };

    // The colour with the global alpha applied.
    CColor withGlobalAlpha(const CColor& color) const;
    void pushTransform(const CGraphicsTransform& transform);
    void popTransform();

    State state;

private:
    void retainFont(CFontDesc* font);

    CRect surface;
    std::vector<State> saved;
    std::vector<CGraphicsTransform> transforms;
};

} // namespace VSTGUI
