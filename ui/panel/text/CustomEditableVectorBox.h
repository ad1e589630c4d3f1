#pragma once
// The scripted text box ("TextBox"): one line of skinned text, editable in place,
// whose value can pick a background frame and the "selected" look. Base of the
// drop-down, the parameter displayer and the canvas. UI thread only.

#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/skin/Named.h"
#include "ui/widgets/text/TextEditVectorBox.h"

#include <cstdint>
#include <string>

namespace Vudarar {

class CustomEditableVectorBox : public CustomPanelItemControl<TextEditVectorBox<&CustomClassName>> {
public:
    using Widget = TextEditVectorBox<&CustomClassName>;
    using Control = CustomPanelItemControl<Widget>;

    static constexpr const char* kWhenKeyPressed = "whenKeyPressed";
    static constexpr const char* kWhenTextEntered = "whenTextEntered";
    static constexpr int kDefaultBorderWidth = 1;
    static constexpr int kDefaultNumFrames = 1;
    static constexpr std::uint8_t kOpaqueAlpha = 255;

    // The box look of one (class, variant), read once and kept in the set registry.
    class CustomProperties : public Named::NamedProperties, public AbstractVectorBox::IProperties {
    public:
        CustomProperties(const Named& item, const std::string& variant);
        ~CustomProperties() override;
        CustomProperties(const CustomProperties&) = delete;
        CustomProperties& operator=(const CustomProperties&) = delete;

        // Characters dropped from the end of the shown text.
        std::int32_t rightTrim = 0;
        // Equal-height frames stacked in the background bitmap.
        std::int32_t numFrames = kDefaultNumFrames;
    };

    // The text placement of one class (always its "default" keys).
    class CustomTextProperties : public Named::NamedProperties, public Widget::PropertiesBase {
    public:
        CustomTextProperties(const Named& item, const std::string& variant);

        bool useSelectedVariant = false;
    };

    CustomEditableVectorBox(const std::string& className, std::int32_t tag);
    ~CustomEditableVectorBox() override;

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        CustomPluginUI* ui) override;

    // The item's variant, else "selected"/"selected.hover" at exactly 1, else "hover"/"default".
    const std::string& getVariant() override;
    const IProperties* getProperties(const std::string& variant) override;
    const PropertiesBase* getTextProperties(const std::string& variant) override;
    CustomProperties* getCustomProperties(const std::string& variant);
    CustomTextProperties* getCustomTextProperties();
    VSTGUI::CPoint getBackgroundOffset() override;
    void adjustDisplayedText(std::string& shown) override { transformDisplayText(shown); }
    // The text about to be drawn: the last "rightTrim" characters dropped.
    virtual void transformDisplayText(std::string& shown);
    virtual bool useSelectedVariant();
    bool isSelectable() override { return useSelectedVariant(); }

    // ---- Editing.
    void setupTextEdit(MyTextEdit* edit) override;
    bool textEditTyped(std::string& typed) override;
    void textEditChanged(const std::string& text, bool committed) override;
    VSTGUI::CRect getTextEditRect() override { return getViewSize(); }
    std::int32_t getTextEditAlignment() override;
    // Opens the field over the box with the current text (nothing outside a frame).
    void editText();

    // Width of `text` in the current variant's font, rounded to whole pixels.
    std::int32_t getStringWidth(const std::string& text);

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    // The text box script class, chained to the base item's; derived classes chain to it.
    static void registerScriptClass(duk_context* ctx);

private:
    // Set while "whenKeyPressed" runs for one change.
    bool inTextChange = false;
};

} // namespace Vudarar
