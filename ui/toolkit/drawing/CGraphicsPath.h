#pragma once
// A vector path of lines, curves, shapes and text outlines, filled (winding or
// even-odd) or stroked by a draw context. UI thread.

#include "ui/toolkit/views/CBaseObject.h"
#include "ui/toolkit/drawing/CRect.h"

#include <memory>
#include <string>

namespace juce { class Path; }

namespace VSTGUI {

class CFontDesc;

class CGraphicsPath : public CBaseObject {
public:
    enum PathDrawMode : std::int32_t { kFilled = 0, kFilledEvenOdd = 1, kStroked = 2 };

    CGraphicsPath();
    CGraphicsPath(const CGraphicsPath& other);
    ~CGraphicsPath() override;

    void beginSubpath(const CPoint& start);
    void addLine(const CPoint& to);
    void addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end);
    void closeSubpath();
    void addRect(const CRect& rect);
    void addEllipse(const CRect& rect);
    void addRoundRect(const CRect& rect, CCoord radius);
    // An arc of the ellipse in `rect`, in degrees from twelve o'clock, counter-clockwise positive.
    void addArc(const CRect& rect, double startAngle, double endAngle);
    // The outline of `text` in `font`, its baseline starting at `origin`.
    void addString(const std::string& text, const CFontDesc& font, const CPoint& origin);
    void addPath(const CGraphicsPath& other);

    bool isEmpty() const;
    CRect getBoundingBox() const;
    const juce::Path& getPlatformPath() const { return *path; }

    bool isTypeOf(IdStringPtr className) const override;
    CBaseObject* newCopy() const override { return new CGraphicsPath(*this); }

private:
    std::unique_ptr<juce::Path> path;
};

} // namespace VSTGUI
