#pragma once
// The rotary control: a disc, a value arc, an optional second arc with two drag
// handles and a value mark, drawn with vectors over an optional bitmap strip, and
// turned by an absolute straight-line drag. Its look comes from a property record
// per variant that derived classes supply. UI thread only.

#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CRect.h"
#include "ui/widgets/controls/AbstractBitmapBox.h"
#include "ui/widgets/controls/KnobArcData.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace VSTGUI {
class CBitmap;
class CFontDesc;
} // namespace VSTGUI

namespace Vudarar {

class VectorKnobBase : public AbstractBitmapBox {
public:
    // One variant's look and drag settings; fonts and bitmaps belong to the skin caches.
    struct IProperties {
        static constexpr VSTGUI::CColor kTransparent { 255, 255, 255, 0 };

        VSTGUI::CFontDesc* font = nullptr;
        VSTGUI::CColor textColor = kTransparent;
        VSTGUI::CColor arcColor = kTransparent;
        VSTGUI::CColor discFrameColor = kTransparent;
        VSTGUI::CColor discBackgroundColor = kTransparent;
        VSTGUI::CColor markColor = kTransparent;
        VSTGUI::CBitmap* backgroundBitmap = nullptr;
        VSTGUI::CBitmap* textureBitmap = nullptr;
        VSTGUI::CBitmap* lightingBitmap = nullptr;
        float textureAlpha = 0.5f;
        float lightingAlpha = 0.5f;
        std::int32_t arcLineWidth = 1;
        std::int32_t arcInsetX = 0;
        std::int32_t arcInsetY = 0;
        VSTGUI::CPoint mouseableAreaInset { 0, 0 };
        VSTGUI::CColor secondaryArcColor = kTransparent;
        VSTGUI::CColor secondaryArcHandleStartColor = kTransparent;
        VSTGUI::CColor secondaryArcHandleEndColor = kTransparent;
        std::int32_t secondaryArcLineWidth = 0;
        std::int32_t secondaryArcHandleStartLength = 0;
        std::int32_t secondaryArcHandleEndLength = 0;
        std::int32_t secondaryArcInsetX = 0;
        std::int32_t secondaryArcInsetY = 0;
        std::int32_t discInsetX = 0;
        std::int32_t discInsetY = 0;
        std::int32_t discLineWidth = 0;
        std::int32_t markLength = 0;
        float markLengthCoeff = 1.0f;
        std::int32_t markWidth = 0;
        std::int32_t dragDirection = kDragBoth;
        float dragScale = 1.0f;
    };

    // Drag axes (dragDirection) and targets (dragTarget).
    static constexpr std::int32_t kDragHorizontal = 0;
    static constexpr std::int32_t kDragVertical = 1;
    static constexpr std::int32_t kDragBoth = 2;
    enum DragTarget : std::int32_t { kTargetValue = 0, kTargetArcStart = 1, kTargetArcEnd = 2 };

    // Arc modes: from the start of the sweep, bipolar from the middle, thin indicator.
    static constexpr std::int32_t kModeFromStart = 0;
    static constexpr std::int32_t kModeBipolar = 1;
    static constexpr std::int32_t kModeIndicator = 2;

    // The sweep: value 0 at 150 degrees, value 1 at -150.
    static constexpr float kZeroAngle = 150.0f;
    static constexpr float kSweepDegrees = 300.0f;
    static constexpr float kTopAngle = 0.0f;
    static constexpr float kFullTurn = 360.0f;
    static constexpr float kIndicatorHalfWidth = 2.0f;
    static constexpr double kHandleGrabDistanceSquared = 100.0;
    static constexpr float kFineDragFactor = 0.1f;
    static constexpr std::int32_t kDefaultNumSteps = 100;
    // Room getValueText needs: an int32 in decimal and the terminating zero.
    static constexpr std::size_t kValueTextCapacity = 12;

    VectorKnobBase(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const VSTGUI::CButtonState& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const VSTGUI::CButtonState& buttons) override;
    bool attached(VSTGUI::CView* parent) override;
    // The frame follows the clamped value; the knob keeps the value unclamped.
    void setValue(float newValue) override;
    void setMin(float newMin) override;
    float getMin() const override { return minimum; }
    void setMax(float newMax) override;
    float getMax() const override { return maximum; }
    void endEdit() override;
    VSTGUI::CBitmap* getBitmap() override;
    void refresh() override;
    void hoverChanged() override;

    // Pixels of travel for the whole range; counts of 0 or less are ignored.
    virtual void setNumSteps(std::int32_t steps);
    // Sets the value on the user's behalf and tells the listener by the notification policy.
    virtual void changeValue(float newValue);
    virtual const IProperties* getProperties(const std::string& variant) = 0;
    virtual const std::string& getVariant();
    virtual const IProperties* getCurrentProperties();
    virtual VSTGUI::CColor getArcColor();
    virtual VSTGUI::CColor getSecondaryArcColor();
    virtual float getSecondaryArcStart();
    virtual float getSecondaryArcEnd();
    virtual void setSecondaryArcStart(float start);
    virtual void setSecondaryArcEnd(float end);
    virtual void secondaryArcStartChanged() {}
    virtual void secondaryArcEndChanged() {}
    virtual bool hasSecondaryArc();
    virtual void setKnobMode(std::int32_t mode);
    virtual std::int32_t getKnobMode();
    virtual void setDragInversion(std::int32_t inversion);
    virtual std::int32_t getDragInversion();
    // Writes the value as a whole percentage into `text` (kValueTextCapacity bytes).
    virtual bool getValueText(char* text);
    virtual bool getUnitText(char* text);
    virtual float getNormalizedValue();
    virtual void setArcStartAngle(float angle);
    virtual void setArcEndAngle(float angle);
    virtual float getArcStartAngle();
    virtual float getArcEndAngle();

    // The point at value `v` and `radius` from `centre`, in view coordinates.
    static VSTGUI::CPoint pointAt(const VSTGUI::CPoint& centre, float v, double radius);
    // The arc angle of value `v`.
    static float angleOf(float v) { return kZeroAngle - kSweepDegrees * v; }

    std::int32_t getNumSteps() const { return numSteps; }
    const VSTGUI::CPoint& getStartHandlePoint() const { return startHandlePoint; }
    const VSTGUI::CPoint& getEndHandlePoint() const { return endHandlePoint; }

    bool notifyOnEndEditOnly = false;

protected:
    void drawSecondaryArc(VSTGUI::CDrawContext* context, const IProperties& properties);

    std::int32_t numSteps = kDefaultNumSteps;
    KnobArcData arcData;
    VSTGUI::CPoint dragStartPoint;
    VSTGUI::CPoint lastMousePoint;
    float dragStartValue = 0.0f;
    std::int32_t knobMode = kModeFromStart;
    std::int32_t dragInversion = 0;
    float valuePerPixel = 0.0f;
    float minimum = 0.0f;
    float maximum = 1.0f;
    VSTGUI::CPoint startHandlePoint;
    VSTGUI::CPoint endHandlePoint;
    std::int32_t dragTarget = kTargetValue;
    float secondaryArcStart = 0.0f;
    float secondaryArcEnd = 0.0f;
};

} // namespace Vudarar
