#pragma once
// A vector box of a fixed skin class: its rectangle, hover switch and the
// "default" and "hover" property sets come from the class Name, each set read
// once and shared by every box of the class. UI thread only.

#include "framework/threading/Executionner.h"
#include "ui/skin/NamedObject.h"
#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/widgets/controls/AbstractVectorBox.h"

namespace Vudarar {

// The skin class of the drag box.
extern const std::string DragBoxName;

template <const std::string* Name>
class VectorBox : public AbstractVectorBox, public NamedObject<Name> {
public:
    using Skin = NamedObject<Name>;

    // The box set of one variant, filled from the skin when first asked for.
    template <const std::string* Variant>
    class Properties : public IProperties {
    public:
        static constexpr float kDefaultBorderWidth = 1.0f;

        Properties()
        {
            backgroundBitmap = Skin::getBitmapProperty(key("backgroundBitmap"), nullptr);
            borderColor = Skin::getColorProperty(key("borderColor"), GuiProperties::transparentColor);
            backgroundColor = Skin::getColorProperty(key("backgroundColor"), GuiProperties::transparentColor);
            borderWidth = Skin::getFloatProperty(key("borderWidth"), kDefaultBorderWidth);
            borderMask = Skin::getIntProperty(key("borderMask"), kClosedMask);
            radius = Skin::getIntProperty(key("radius"), 0);
            foregroundColor = Skin::getColorProperty(key("foregroundColor"), borderColor);
            font = Variant == &VARIANT_NONE
                       ? Skin::getFontProperty("font")
                       : Skin::getFontPropertyWithDefault(key("font"), Skin::getFontProperty("font"));
        }
        ~Properties()
        {
            if (font != nullptr)
                font->forget();
        }
        Properties(const Properties&) = delete;
        Properties& operator=(const Properties&) = delete;

        static Properties* get() { return Executionner<Properties>::getInstance(); }

    private:
        static std::string key(const char* property) { return variantProperty(property, *Variant); }
    };

    VectorBox(const CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag)
        : AbstractVectorBox(size, listener, tag)
    {
        readHoverSwitch();
    }
    VectorBox(VSTGUI::CControlListener* listener, std::int32_t tag)
        : AbstractVectorBox(Skin::getRectProperty(), listener, tag)
    {
        readHoverSwitch();
    }

    bool isTypeOf(VSTGUI::IdStringPtr className) const override
    {
        return sameName(className, "VectorBox") || CControl::isTypeOf(className);
    }

    VSTGUI::CBaseObject* newCopy() const override
    {
        auto* copy = new VectorBox(getViewSize(), getListener(), getTag());
        copy->copyStateFrom(*this);
        return copy;
    }

    const IProperties* getProperties(const std::string& variant) override
    {
        if (&variant == &VARIANT_NONE)
            return Properties<&VARIANT_NONE>::get();
        if (&variant == &VARIANT_HOVER)
            return Properties<&VARIANT_HOVER>::get();
        return nullptr;
    }

private:
    void readHoverSwitch() { hoverEnabled = Skin::getBoolProperty("hasHover", true); }
};

} // namespace Vudarar
