#pragma once
// The panel's linear slider ("Fader" in scripts): a slider whose look and
// geometry come from per-class property sets under the item's own skin class
// name, bound to an engine parameter by its tag; the pointer position, the reset
// click, double click and the wheel set the value in edit gestures and tell the
// root and "whenChanged". Created by panel scripts; UI thread only.

#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/panel/controls/WheelGesture.h"
#include "ui/skin/Named.h"
#include "ui/widgets/controls/Slider.h"

#include <cstdint>
#include <string>

namespace Vudarar {

class CustomFader : public CustomPanelItemControl<Slider<&CustomClassName>> {
public:
    using Widget = Slider<&CustomClassName>;

    static constexpr const char* kScriptName = "Fader";
    static constexpr std::int32_t kContinuous = 0;
    static constexpr bool kDefaultHorizontal = true;
    static constexpr std::int32_t kDefaultStripWidth = 4;
    static constexpr std::int32_t kDefaultBorderWidth = 1;

    // The look of one (skin class, variant), read once and shared by every fader of the class.
    class CustomProperties : public Named::NamedProperties, public AbstractSlider::IProperties {
    public:
        CustomProperties(const Named& item, const std::string& variant);
        ~CustomProperties() override;
        CustomProperties(const CustomProperties&) = delete;
        CustomProperties& operator=(const CustomProperties&) = delete;
    };

    // The geometry of one skin class (plain keys), shared by every fader of the class.
    class CustomGlobalProperties : public Named::NamedProperties, public AbstractSlider::IGlobalProperties {
    public:
        CustomGlobalProperties(const Named& item, const std::string& variant);
    };

    CustomFader(const std::string& className, std::int32_t tag);
    ~CustomFader() override;

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        CustomPluginUI* ui) override;

    CustomProperties* getCustomProperties(const std::string& variant);
    CustomGlobalProperties* getCustomGlobalProperties();
    const IProperties* getProperties(const std::string& variant) override;
    const IGlobalProperties* getGlobalProperties() override;
    CColor getFillColor() override;
    VSTGUI::CBitmap* getFillBitmap() override;
    // The item's variant when a script set one, else the slider's hover rule.
    const std::string& getVariant() override;

    // Bound: the root's default of the parameter; unbound: the control's own default.
    float getDefaultValue() const override;
    void notifyListener(float newValue) override;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    using Widget::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const VSTGUI::CButtonState& buttons) override;
    bool removed(VSTGUI::CView* parent) override;

private:
    WheelGesture wheel;
};

} // namespace Vudarar
