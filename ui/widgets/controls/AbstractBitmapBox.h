#pragma once
// A control that paints one frame of a vertical strip of equal-height frames,
// the frame chosen by its value, optionally cross-fading neighbouring frames.
// Concrete boxes supply the strip. UI thread only.

#include "ui/widgets/controls/IHoverable.h"
#include "ui/toolkit/views/CControl.h"

#include <cstdint>

namespace Vudarar {

class AbstractBitmapBox : public VSTGUI::CControl, public IHoverable {
public:
    AbstractBitmapBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag);

    void draw(VSTGUI::CDrawContext* context) override;
    bool hitTest(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons = VSTGUI::CButtonState()) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    // Clamped into the range; the frame follows when it is one of the strip's.
    void setValue(float newValue) override;
    void hoverChanged() override;

    // Shows frame `index`, limited to the strip.
    virtual void setFrame(std::int32_t index);
    virtual bool usesPixelHitTest();
    virtual bool frameFollowsValue();
    virtual std::int32_t valueToFrame(float v);
    virtual float frameToValue(std::int32_t index);
    virtual VSTGUI::CBitmap* getBitmap() = 0;
    virtual std::int32_t getFrame();
    virtual bool crossFadesFrames();
    virtual float getAlpha();
    virtual float getCrossFadePosition();
    virtual void refresh();

    // Counts the frames of the current strip (at least one) and picks the frame of the value.
    void updateFrameCount();
    // Draws frame `index` (limited to the strip) into the view at `alpha`.
    void drawFrame(VSTGUI::CDrawContext* context, std::int32_t index, float alpha);

    std::int32_t getFrameCount() const { return frameCount; }

protected:
    std::int32_t clampFrame(std::int32_t index) const;

    std::int32_t frameCount = 1;
    std::int32_t currentFrame = 0;
};

} // namespace Vudarar
