#pragma once
// A draw context over its own cleared ARGB software bitmap, for drawing once and
// blitting often. Created and drawn on the UI thread.

#include "ui/toolkit/drawing/JuceDrawContext.h"

#include <memory>

namespace VSTGUI {

class CBitmap;
class CFrame;

namespace Detail {
// The bitmap and its Graphics, built before the context that draws on them.
struct OffscreenSurface {
    OffscreenSurface(CCoord width, CCoord height);
    ~OffscreenSurface();
    CBitmap* bitmap;
    std::unique_ptr<juce::Graphics> surfaceGraphics;
};
} // namespace Detail

class COffscreenContext : private Detail::OffscreenSurface, public JuceDrawContext {
public:
    // A context of width × height points at `scale` device pixels per point; null when
    // a side is not finite, 0 or less, or over CBitmap::kMaxSide pixels.
    static COffscreenContext* create(CFrame* frame, CCoord width, CCoord height, double scale = 1.0);
    ~COffscreenContext() override;

    void beginDraw();
    void endDraw();
    // The bitmap drawn on (owned by the context; remember it to keep it longer).
    CBitmap* getBitmap() const { return bitmap; }
    double getScaleFactor() const { return scale; }

    // Writes the pixel directly (no blending), inside the clip.
    void drawPoint(const CPoint& point, const CColor& color) override;

    bool isTypeOf(IdStringPtr className) const override;

private:
    COffscreenContext(CCoord pixelWidth, CCoord pixelHeight, double scale);

    double scale;
};

} // namespace VSTGUI
