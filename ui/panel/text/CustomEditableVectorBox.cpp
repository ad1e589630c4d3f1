/*
 * Implements a text box whose look comes from skin properties and whose text can be edited in
 * place. The current variant, chosen from an explicit name, the value and the hover state, selects
 * the set of colours, font and border sizes, while text layout is shared by all variants. Mouse
 * and edit events are passed to the script inside a PanelDispatchScope, and code that continues
 * after a callback checks the view again. Typed text is stored before the script is notified, so
 * the script can read it and replace it.
 */
#include "ui/panel/text/CustomEditableVectorBox.h"

#include "framework/script/ScriptBinding.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/toolkit/frame/CFrame.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace Vudarar {

namespace {

constexpr double kRoundingHalf = 0.5;

// The skin key of `property` for a variant given by name ("default": the plain key).
std::string variantKey(const char* property, const std::string& variant)
{
    if (variant.empty() || variant == VARIANT_NONE)
        return property;
    // For a variant "lit", "borderColor" becomes "borderColor.lit".
    return std::string(property) + "." + variant;
}

bool isDefaultVariant(const std::string& variant) { return variant.empty() || variant == VARIANT_NONE; }

std::string scriptGetText(CustomEditableVectorBox* self) { return self->getText(); }

void scriptSetText(CustomEditableVectorBox* self, std::string text)
{
    // Without a view the assignment is dropped; the other script functions here that need a view
    // do nothing or return 0.
    if (self->getView() != nullptr)
        self->setText(text);
}

void scriptEditText(CustomEditableVectorBox* self)
{
    if (self->getView() != nullptr)
        self->editText();
}

std::int32_t scriptGetStringWidth(CustomEditableVectorBox* self, std::string text)
{
    return self->getView() != nullptr ? self->getStringWidth(text) : 0;
}

} // namespace

// Reads one variant's look. Border colour, background colour and font fall back to the plain keys,
// but the bitmap, sizes, trim and frame count fall back to fixed defaults, so a variant must
// repeat those it wants to share. The UI scale is applied here, so the object carries the scale in
// force when it was built.
CustomEditableVectorBox::CustomProperties::CustomProperties(const Named& item, const std::string& variant)
{
    const float scale = GuiProperties::uiScale;
    const bool plain = isDefaultVariant(variant);
    backgroundBitmap = item.getBitmapProperty(variantKey("backgroundBitmap", variant), nullptr);
    const CColor plainBorder = item.getColorProperty("borderColor", GuiProperties::defaultColor);
    const CColor plainBackground = item.getColorProperty("backgroundColor", GuiProperties::defaultColor);
    borderColor = plain ? plainBorder : item.getColorProperty(variantKey("borderColor", variant), plainBorder);
    backgroundColor
        = plain ? plainBackground : item.getColorProperty(variantKey("backgroundColor", variant), plainBackground);
    borderWidth = static_cast<double>(item.getIntProperty(variantKey("borderWidth", variant), kDefaultBorderWidth))
                  * scale;
    // The scaled radius is cut to a whole number, unlike the border width: at scale 1.5, a radius
    // of 5 becomes 7 and a width of 3 becomes 4.5.
    radius = static_cast<std::int32_t>(
        static_cast<float>(item.getIntProperty(variantKey("radius", variant), 0)) * scale);
    borderMask = kClosedMask;
    // The fallback is this variant's own border colour, not the plain foreground colour.
    foregroundColor = item.getColorProperty(variantKey("foregroundColor", variant), borderColor);
    CFontDescEx* plainFont = item.getFontProperty("font");
    font = plain ? plainFont : item.getFontProperty(variantKey("font", variant), plainFont);
    rightTrim = item.getIntProperty(variantKey("rightTrim", variant), 0);
    numFrames = item.getIntProperty(variantKey("numFrames", variant), kDefaultNumFrames);
}

CustomEditableVectorBox::CustomProperties::~CustomProperties()
{
    // Gives back the font reference taken in the constructor.
    if (font != nullptr)
        font->forget();
}

// The variant name is ignored, so alignment, position and padding are the same in every state.
CustomEditableVectorBox::CustomTextProperties::CustomTextProperties(const Named& item, const std::string&)
{
    align = item.getAlignProperty("align", VSTGUI::kCenterText);
    textPosition = item.getPointProperty("textPosition", CPoint(0, 0));
    const float padding = static_cast<float>(item.getIntProperty("horizontalPadding", 0));
    horizontalPadding = static_cast<std::int32_t>(padding * GuiProperties::uiScale);
    shortenInTheMiddle = item.getBoolProperty("shortenInTheMiddle", false);
    useSelectedVariant = item.getBoolProperty("useSelectedVariant", false);
}

CustomEditableVectorBox::CustomEditableVectorBox(const std::string& className, std::int32_t tag)
    : Control(className, tag, nullptr, tag)
{
}

CustomEditableVectorBox::~CustomEditableVectorBox()
{
    // The field goes while the box is whole; it tells the box nothing more.
    if (MyTextEdit* edit = textEdit) {
        textEdit = nullptr;
        // Keeps the field alive until close has returned, even if closing releases it.
        VSTGUI::CBaseObjectHold held(edit);
        edit->close();
    }
}

VSTGUI::CView* CustomEditableVectorBox::init(const picojson::value& params, const std::string& basePath,
                                             const std::string& className, CustomPluginUI* ui)
{
    CustomPanelItem::init(params, basePath, className, ui);
    const CRect rect = Named::getRectProperty();
    setViewSize(rect, true);
    setMouseableArea(rect);
    hoverEnabled = Named::getBoolProperty("hasHover", true);
    setTag(CustomPanelItem::tag);
    // The skin's text is only a default: text set before init is kept.
    if (getText().empty())
        setText(Named::getStringProperty("text"));
    return this;
}

// An explicitly set variant wins over everything, so neither the value nor hovering changes the
// look while it is set.
const std::string& CustomEditableVectorBox::getVariant()
{
    if (! variant.empty())
        return variant;
    // Only a value of exactly 1 counts as selected; 0.99 does not. The hook is virtual, and the
    // drop-down returns false so that an entry with value 1 does not change its look.
    if (useSelectedVariant() && getValue() == 1.0f)
        return hovered ? VARIANT_SELECTED_HOVER : VARIANT_SELECTED;
    return hovered ? VARIANT_HOVER : VARIANT_NONE;
}

CustomEditableVectorBox::CustomProperties* CustomEditableVectorBox::getCustomProperties(const std::string& name)
{
    // An empty name and VARIANT_NONE are folded into one, so both ask the registry for the same
    // entry.
    return Named::Registry::get<CustomProperties>(*this, isDefaultVariant(name) ? VARIANT_NONE : name);
}

CustomEditableVectorBox::CustomTextProperties* CustomEditableVectorBox::getCustomTextProperties()
{
    return Named::Registry::get<CustomTextProperties>(*this, VARIANT_NONE);
}

const AbstractVectorBox::IProperties* CustomEditableVectorBox::getProperties(const std::string& name)
{
    return getCustomProperties(name);
}

const CustomEditableVectorBox::PropertiesBase* CustomEditableVectorBox::getTextProperties(const std::string&)
{
    return getCustomTextProperties();
}

bool CustomEditableVectorBox::useSelectedVariant() { return getCustomTextProperties()->useSelectedVariant; }

VSTGUI::CPoint CustomEditableVectorBox::getBackgroundOffset()
{
    const CustomProperties* properties = getCustomProperties(VARIANT_NONE);
    if (properties->numFrames < 2 || properties->backgroundBitmap == nullptr)
        return CPoint(0, 0);
    // Adding 0.5 rounds to the nearest frame. With 5 frames and a value of 0.6, 4 * 0.6 + 0.5 =
    // 2.9 gives frame 2, and a view 20 high then gets an offset of 40.
    const float position = static_cast<float>(properties->numFrames - 1) * getValue() + 0.5f;
    // Values outside 0..1 (and NaN) stay on the strip's first or last frame.
    std::int32_t frame = 0;
    if (position >= static_cast<float>(properties->numFrames - 1))
        frame = properties->numFrames - 1;
    else if (position > 0.0f)
        frame = static_cast<std::int32_t>(position);
    return CPoint(0, frame * getViewSize().getHeight());
}

void CustomEditableVectorBox::transformDisplayText(std::string& shown)
{
    const std::int32_t trim = getCustomProperties(VARIANT_NONE)->rightTrim;
    // A trim of 3 turns "440 Hz" into "440", while one longer than the text leaves it whole. The
    // count is in bytes, so a non-ASCII character in UTF-8 takes more than one.
    if (trim >= 0 && static_cast<std::size_t>(trim) <= shown.size())
        shown.resize(shown.size() - static_cast<std::size_t>(trim));
}

void CustomEditableVectorBox::setupTextEdit(MyTextEdit* edit)
{
    // Read at each opening, not cached.
    const CustomProperties* plain = getCustomProperties(VARIANT_NONE);
    CColor background = plain->backgroundColor;
    // The box's own background may be translucent, so the fallback is made opaque; an
    // "editorBackgroundColor" from the skin is used as given.
    background.alpha = kOpaqueAlpha;
    edit->setBackColor(Named::getColorProperty("editorBackgroundColor", background));
    edit->setFontColor(Named::getColorProperty("editorForegroundColor", plain->foregroundColor));
    CFontDescEx* fallback = nullptr;
    if (plain->font != nullptr) {
        // The extra reference balances the forget below when the fallback itself comes back.
        // Without it, that call would use up the reference the properties object releases in its
        // destructor.
        plain->font->remember();
        fallback = static_cast<CFontDescEx*>(plain->font);
    }
    if (CFontDescEx* font = Named::getFontProperty("editorFont", fallback)) {
        edit->setFont(font);
        font->forget();
    }
}

std::int32_t CustomEditableVectorBox::getTextEditAlignment() { return getCustomTextProperties()->align; }

// Returns true when the script replaced the text, with the replacement in `typed`. If "12a" is
// typed and the script sets "12", `typed` becomes "12"; if the script leaves the text alone, the
// result is false.
bool CustomEditableVectorBox::textEditTyped(std::string& typed)
{
    // Stops a change made while the script runs from entering here again and notifying it a second
    // time.
    if (inTextChange)
        return false;
    // A "destroy" from the script waits until this change is handled.
    PanelDispatchScope scope;
    inTextChange = true;
    setText(typed);
    notifyScript(kWhenKeyPressed);
    inTextChange = false;
    if (getText() == typed)
        return false;
    typed = getText();
    return true;
}

void CustomEditableVectorBox::textEditChanged(const std::string& text, bool committed)
{
    // An edit that ends without a commit neither sets the text nor calls the script from here.
    if (! committed)
        return;
    PanelDispatchScope scope;
    setText(text);
    notifyScript(kWhenTextEntered);
}

void CustomEditableVectorBox::editText() { Widget::editText(); }

std::int32_t CustomEditableVectorBox::getStringWidth(const std::string& text)
{
    if (text.empty())
        return 0;
    // Measures with the font of the variant shown now, so the result can differ while the box is
    // hovered or selected.
    const IProperties* properties = getProperties(getVariant());
    if (properties == nullptr || properties->font == nullptr)
        return 0;
    juce::Font font = properties->font->getPlatformFont();
    const double width = font.getStringWidthFloat(juce::String::fromUTF8(text.c_str()));
    // Rounds to the nearest whole number: 41.4 gives 41 and 41.5 gives 42.
    return static_cast<std::int32_t>(width + kRoundingHalf);
}

VSTGUI::CMouseEventResult CustomEditableVectorBox::onMouseDown(VSTGUI::CPoint& where,
                                                               const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    notifyMouseDown(buttons, where);
    // The view is tested after the callback because the script may have detached it.
    if (editOnMouseDown && getView() != nullptr)
        editText();
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult CustomEditableVectorBox::onMouseMoved(VSTGUI::CPoint& where,
                                                                const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    // The script hears of the move before the widget handles it, and onMouseUp keeps the same
    // order.
    notifyMouseMoved(buttons, where);
    return Widget::onMouseMoved(where, buttons);
}

VSTGUI::CMouseEventResult CustomEditableVectorBox::onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    notifyMouseUp(buttons, where);
    return Widget::onMouseUp(where, buttons);
}

void CustomEditableVectorBox::registerScriptClass(duk_context* ctx)
{
    using Box = CustomEditableVectorBox;
    Script::registerConstructor<Box, std::string, std::int32_t>(ctx, "TextBox");
    // Chains to the panel item's class, so scripts also reach its members on a "TextBox";
    // "DropDown" chains to this class in turn.
    Script::setBaseClass<Box, CustomPanelItem>(ctx);
    Script::registerProperty<Box>(ctx, "text", &scriptGetText, &scriptSetText);
    Script::registerMethod<Box>(ctx, "editText", &scriptEditText);
    Script::registerMethod<Box>(ctx, "getStringWidth", &scriptGetStringWidth);
}

} // namespace Vudarar
