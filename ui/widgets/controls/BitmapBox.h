#pragma once
// A bitmap box of a fixed skin class: its strip, position and hover switch come
// from the class Name; the "default" and "hover" strips are read once per class
// and shared by every box of it. Base of the skin-class buttons. UI thread only.

#include "framework/threading/Executionner.h"
#include "ui/skin/NamedObject.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/widgets/controls/AbstractBitmapBox.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace Vudarar {

template <const std::string* Name>
class BitmapBox : public AbstractBitmapBox, public NamedObject<Name> {
public:
    using Skin = NamedObject<Name>;

    static constexpr bool kDefaultHasHover = true;

    // The strip of one variant ("backgroundBitmap", or its ".hover" form with no
    // fallback to the plain key); the bitmap belongs to the skin store.
    template <const std::string* Variant>
    class Properties {
    public:
        Properties() : backgroundBitmap(Skin::getBitmapProperty(variantProperty("backgroundBitmap", *Variant), nullptr))
        {
        }
        Properties(const Properties&) = delete;
        Properties& operator=(const Properties&) = delete;

        static Properties* get() { return Executionner<Properties>::getInstance(); }

        VSTGUI::CBitmap* backgroundBitmap;
    };

    // A box as wide as the class's strip and one `frames`-th of its height (1 × 1
    // without a strip), moved to the class's "position".
    BitmapBox(std::int32_t frames, VSTGUI::CControlListener* listener, std::int32_t tag)
        : AbstractBitmapBox(initialSize(frames), listener, tag)
    {
        VSTGUI::CRect size = getViewSize();
        size.offset(Skin::getPointProperty("position", VSTGUI::CPoint(0, 0)));
        setViewSize(size, false);
        setMouseableArea(size);
        updateFrameCount();
        hoverEnabled = Skin::getBoolProperty("hasHover", kDefaultHasHover);
    }

    bool isTypeOf(VSTGUI::IdStringPtr className) const override
    {
        return sameName(className, typeName().c_str()) || AbstractBitmapBox::isTypeOf(className);
    }

    // Boxes are not copied.
    VSTGUI::CBaseObject* newCopy() const override { return nullptr; }

    // "hover" while the pointer is over the box and hover is on, else "default".
    virtual const std::string& getVariant() { return hovered && hoverEnabled ? VARIANT_HOVER : VARIANT_NONE; }
    // The strip of a variant: "hover" takes the hover set, any other text the default set.
    virtual VSTGUI::CBitmap* getProperties(const std::string& variant)
    {
        if (variant == VARIANT_HOVER)
            return Properties<&VARIANT_HOVER>::get()->backgroundBitmap;
        return Properties<&VARIANT_NONE>::get()->backgroundBitmap;
    }

    VSTGUI::CBitmap* getBitmap() override { return getProperties(getVariant()); }

    // "BitmapBox<" + the class name + ">", the name the type test answers to.
    static std::string typeName() { return "BitmapBox<" + *Name + ">"; }

private:
    static VSTGUI::CRect initialSize(std::int32_t frames)
    {
        VSTGUI::CBitmap* strip = Properties<&VARIANT_NONE>::get()->backgroundBitmap;
        if (strip == nullptr)
            return VSTGUI::CRect(0, 0, 1, 1);
        const auto height = static_cast<std::int32_t>(strip->getHeight()) / std::max<std::int32_t>(frames, 1);
        return VSTGUI::CRect(0, 0, strip->getWidth(), height);
    }
};

} // namespace Vudarar
