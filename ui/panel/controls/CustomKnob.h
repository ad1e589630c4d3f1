#pragma once
// The panel's rotary control ("Knob" in scripts): a vector knob whose look comes
// from per-class property sets under the item's own skin class name, bound to an
// engine parameter by its tag; drags, the reset click, double click and the wheel
// set the value in edit gestures and tell the root and "whenChanged". Created by
// panel scripts; UI thread only.

#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/panel/controls/WheelGesture.h"
#include "ui/skin/Named.h"
#include "ui/widgets/controls/VectorKnob.h"

#include <cstdint>
#include <string>

namespace Vudarar {

class CustomKnob : public CustomPanelItemControl<VectorKnob<&CustomClassName>> {
public:
    using Widget = VectorKnob<&CustomClassName>;

    static constexpr const char* kScriptName = "Knob";
    static constexpr const char* kWhenSecondaryArcStartChanged = "whenSecondaryArcStartChanged";
    static constexpr const char* kWhenSecondaryArcEndChanged = "whenSecondaryArcEndChanged";
    // Pixels of travel for the whole range, also what a skin count of 0 or less gives.
    static constexpr std::int32_t kDefaultNumSteps = 200;
    static constexpr std::int32_t kDefaultNumFrames = 1;

    // The look of one (skin class, variant), read once and shared by every knob of the class.
    class CustomProperties : public Named::NamedProperties, public VectorKnobBase::IProperties {
    public:
        CustomProperties(const Named& item, const std::string& variant);
        ~CustomProperties() override;
        CustomProperties(const CustomProperties&) = delete;
        CustomProperties& operator=(const CustomProperties&) = delete;
    };

    CustomKnob(const std::string& className, std::int32_t tag);
    ~CustomKnob() override;

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        CustomPluginUI* ui) override;

    // The set of a variant for this knob's class (any variant name has one).
    CustomProperties* getCustomProperties(const std::string& variant);
    const IProperties* getProperties(const std::string& variant) override;
    // The item's variant when a script set one, else the widget's hover rule.
    const std::string& getVariant() override;

    // Bound: the root's default of the parameter; unbound: the control's own default.
    float getDefaultValue() const;

    void changeValue(float newValue) override;
    void endEdit() override;
    void secondaryArcStartChanged() override;
    void secondaryArcEndChanged() override;

    // Presses inside the view shrunk by the set's "mouseableAreaInset" only, wherever the
    // knob's container placed it.
    bool hitTest(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons = VSTGUI::CButtonState()) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    using Widget::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const VSTGUI::CButtonState& buttons) override;
    bool removed(VSTGUI::CView* parent) override;

private:
    // The value last passed on; a step that lands on it tells nobody.
    float lastReported;
    WheelGesture wheel;
};

} // namespace Vudarar
