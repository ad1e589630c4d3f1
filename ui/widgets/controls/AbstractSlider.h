#pragma once
// A linear fader: background, a strip with a fill growing with the value, a
// handle travelling along the strip and an optional caption, horizontal or
// vertical, reversed, bipolar or stepped. The look comes from a per-variant and a
// global property set that a derived class supplies. UI thread only.

#include "ui/skin/SkinLookup.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/widgets/controls/IHoverable.h"

#include <cstdint>
#include <string>

namespace VSTGUI {
class CBitmap;
class CFontDesc;
} // namespace VSTGUI

namespace Vudarar {

class AbstractSlider : public VSTGUI::CControl, public IHoverable {
public:
    // One variant's look; bitmaps and fonts belong to the skin caches.
    struct IProperties {
        virtual ~IProperties() = default;
        VSTGUI::CBitmap* handleBitmap = nullptr;
        VSTGUI::CBitmap* handleBitmapShadow = nullptr;
        VSTGUI::CBitmap* backgroundBitmap = nullptr;
        VSTGUI::CBitmap* fillBitmap = nullptr;
        CColor borderColor = GuiProperties::transparentColor;
        CColor backgroundColor = GuiProperties::transparentColor;
        CColor fillColor = GuiProperties::transparentColor;
        CColor handleBorderColor { 255, 255, 255, 255 };
        CColor handleBackgroundColor { 255, 255, 255, 255 };
        CColor textColor { 255, 255, 255, 255 };
        VSTGUI::CFontDesc* font = nullptr;
        std::int32_t textAlign = 0;
        CPoint textPosition;
        std::int32_t borderWidth = 1;
        std::int32_t handleBorderWidth = 1;
    };

    // The geometry shared by every slider of one skin class.
    struct IGlobalProperties {
        virtual ~IGlobalProperties() = default;
        CPoint handleSize;
        CRect handleRange;
        bool isHorizontal = true;
        bool isReversed = false;
        std::int32_t stripWidth = 0;
        std::int32_t stripInset = 0;
        std::int32_t stripOffset = 0;
    };

    // The inset of the handle range that takes presses and drags, in pixels.
    static constexpr double kActiveRangeInset = 2.0;
    // How far one Shift move goes toward the pointer.
    static constexpr double kFineFactor = 0.1;
    // The value before the first setValue, so that it always lays out.
    static constexpr float kUnsetValue = -1.0f;

    AbstractSlider(const CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag,
                   std::int32_t defaultSteps);

    // Stores the value unclamped and lays out when it differs (single precision).
    void setValue(float newValue) override;
    void setBipolar(bool state);
    bool isBipolar() const { return bipolar; }
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    // The value a Ctrl-click resets to.
    virtual float getDefaultValue() const { return 0.0f; }

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(CPoint& where, const VSTGUI::CButtonState& buttons) override;
    using CView::onWheel;
    bool onWheel(const CPoint& where, const float& distance, const VSTGUI::CButtonState& buttons) override;
    void hoverChanged() override { invalid(); }
    bool isTypeOf(VSTGUI::IdStringPtr className) const override;

    virtual const std::string& getVariant();
    virtual void updateProperties() { invalid(); }
    virtual float getFillValue() { return value; }
    // Sets the value and tells the listener; never passes a non-finite value on.
    virtual void notifyListener(float newValue);
    virtual const IProperties* getCurrentProperties() { return getProperties(getVariant()); }
    virtual const IProperties* getProperties(const std::string& variant) = 0;
    virtual const IGlobalProperties* getGlobalProperties() = 0;
    virtual CColor getFillColor() = 0;
    virtual VSTGUI::CBitmap* getFillBitmap() = 0;
    virtual void drawText(VSTGUI::CDrawContext* context, const std::string& caption, std::int32_t align);
    virtual void drawFill(VSTGUI::CDrawContext* context, const IProperties& properties);
    virtual void drawHandle(VSTGUI::CDrawContext* context, const IProperties& properties);
    virtual void updateLayout();

    const CRect& getStripRect() const { return stripRect; }
    const CRect& getFillBarRect() const { return fillBarRect; }
    const CRect& getHandleRect() const { return handleRect; }
    // The handle range in the parent's coordinates, shrunk by kActiveRangeInset.
    CRect getActiveRange();

    std::int32_t numSteps = 0;
    std::string text;

protected:
    bool bipolar = false;
    CRect stripRect;
    CRect fillBarRect;
    CRect handleRect;

private:
    CRect handleRangeInParent(const IGlobalProperties& global) const;
};

} // namespace Vudarar
