#pragma once
// The drawing core of every curve view: the mapping between curve units
// (positions minX..maxX, values minY..maxY) and the pixels of the canvas, and the
// interactive curve deformers a module keeps while the user drags over its curve.
// The drawing members and the property record are built with the widgets (they
// draw on the toolkit), so this header names the draw context only.
// Editor main thread only.

#include <cstdint>
#include <functional>

namespace VSTGUI {
class CDrawContext;
}

namespace Vudarar {

class ICurveDisplayer {
public:
    // The curve being deformed, read at a position in 0..1.
    using Curve = std::function<float(float)>;

    // A rectangle in pixels: left, top, right, bottom.
    struct Rect {
        double left = 0.0;
        double top = 0.0;
        double right = 0.0;
        double bottom = 0.0;

        double getWidth() const { return right - left; }
        double getHeight() const { return bottom - top; }
    };

    // The colours, widths and switches drawCurve reads (ui/widgets/curves/ICurveDisplayerProperties.h).
    struct ICurveDisplayerProperties;

    // One drag gesture over a curve: start and move take the pointer in curve
    // units, apply answers the deformed curve at x.
    class Deformer {
    public:
        virtual ~Deformer() = default;
        virtual void start(float x, float y) = 0;
        virtual void move(float x, float y) = 0;
        virtual float apply(const Curve& f, float x) const = 0;
    };

    // Moves the curve's point at the start x to the pointer's x (pivot) and adds
    // a narrow bump of the vertical drag distance around the start x.
    class PwmDeformer : public Deformer {
    public:
        static constexpr float kDefaultPivot = 0.5f;
        static constexpr float kBumpWidth = 0.0025f;
        static constexpr float kLimit = 1.0f;

        void start(float x, float y) override;
        void move(float x, float y) override;
        float apply(const Curve& f, float x) const override;

        float pivot = kDefaultPivot;
        float startX = 0.0f;
        float currentY = 0.0f;
        float startY = 0.0f;
    };

    // Right of the split the curve starts again from its beginning.
    class SyncDeformer : public Deformer {
    public:
        void start(float x, float y) override;
        void move(float x, float y) override;
        float apply(const Curve& f, float x) const override;

        float split = 0.0f;
    };

    // Caps the curve at the pointer's height (a floor when the height is negative).
    class ClipDeformer : public Deformer {
    public:
        void start(float x, float y) override;
        void move(float x, float y) override;
        float apply(const Curve& f, float x) const override;

        float level = 0.0f;
    };

    virtual ~ICurveDisplayer() = default;

    // Pixel columns sampled.
    virtual std::int32_t getNumPoints() = 0;
    // The view in frame coordinates: its top-left is added to every point drawn,
    // its height paces uniform gradients.
    virtual Rect getViewRect() = 0;
    virtual float getMinX() { return 0.0f; }
    virtual float getMaxX() { return 1.0f; }
    virtual float getMinY() { return -1.0f; }
    virtual float getMaxY() { return 1.0f; }
    // The curve's value at a position in minX..maxX.
    virtual float getSample(float x) = 0;
    // Around the sampling of one curve.
    virtual void beginCurve() {}
    virtual void endCurve() {}
    // The value plotted for a sampled value (and for the horizontal axis).
    virtual float mapValue(float value) { return value; }
    // Grid, one sample per column with its fill and line, the overlay, then the axes.
    virtual void drawCurve(VSTGUI::CDrawContext* context, const ICurveDisplayerProperties& properties);
    // Drawn after the last column and before the axes.
    virtual void drawOverlay(VSTGUI::CDrawContext* context, const ICurveDisplayerProperties& properties);

    // Column of position x. With maxX equal to minX every position is on the left edge.
    double xToPixel(float x);
    // Row of value y (scaled by yScale): minY on the last canvas row, maxY on the
    // first. With maxY equal to minY every value is on the last row.
    double yToPixel(float y);
    // Position of column px (limited to the range when clamp); minX when the
    // canvas has fewer than two columns or the range is empty.
    float valueFromPixelX(double px, bool clamp);
    // Value of row py (limited to the range when clamp); the inverse of yToPixel at
    // scale 1; minY when the canvas has one row or the scale is 0.
    float valueFromPixelY(double py, bool clamp);
    // One line between two curve points, in the context's current line style, moved
    // by the view's top-left; each coordinate rounded to a whole pixel when snap.
    void drawCurveLine(VSTGUI::CDrawContext* context, bool snap, float x1, float y1, float x2, float y2);
    // Fills the rectangle between two curve points (any corner order) with the
    // context's fill colour, at least minWidth pixels wide.
    void fillCurveArea(VSTGUI::CDrawContext* context, float x1, float y1, float x2, float y2, double minWidth);

    // The plotting area in view-local pixels.
    Rect canvas;
    float yScale = 1.0f;
};

} // namespace Vudarar
