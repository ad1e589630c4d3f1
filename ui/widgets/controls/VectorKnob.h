/*
 * Feeds the drawing and dragging code of VectorKnobBase with settings from a skin. The base asks
 * getProperties for a variant, and each combination of Name and variant is a Properties type of
 * its own, filled in its constructor from the skin or from the built-in defaults. Variants are
 * matched by the address of their string object, so the two global constants must be passed on by
 * reference.
 */
#pragma once
// A vector knob of a fixed skin class: its rectangle, hover switch and the
// "default" and "hover" property sets come from the class Name, each set read
// once and shared by every knob of the class. UI thread only.

#include "framework/threading/Executionner.h"
#include "ui/skin/NamedObject.h"
#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/widgets/controls/VectorKnobBase.h"

namespace Vudarar {

// The name is passed by address, so each name object makes a distinct knob class with separate
// property sets.
template <const std::string* Name>
class VectorKnob : public VectorKnobBase, public NamedObject<Name> {
public:
    using Skin = NamedObject<Name>;

    // The knob set of one variant; every key but the font falls back to the built-in default only.
    template <const std::string* Variant>
    class Properties : public IProperties {
    public:
        // Under hover a missing key does not inherit from the default variant: a skin that sets
        // only the plain arcColor shows the built-in arc colour while hovered. Keys meant to stay
        // the same have to be given for both variants.
        Properties()
        {
            // A plain IProperties serves as the table of fallbacks, which keeps the default values
            // in one place, the base class.
            const IProperties d;
            // The font is the exception: a hover set without its own font takes the plain "font"
            // entry. The default variant has nothing further to fall back to.
            font = Variant == &VARIANT_NONE
                       ? Skin::getFontProperty("font")
                       : Skin::getFontPropertyWithDefault(key("font"), Skin::getFontProperty("font"));
            textColor = Skin::getColorProperty(key("textColor"), d.textColor);
            arcColor = Skin::getColorProperty(key("arcColor"), d.arcColor);
            discFrameColor = Skin::getColorProperty(key("discFrameColor"), d.discFrameColor);
            discBackgroundColor = Skin::getColorProperty(key("discBackgroundColor"), d.discBackgroundColor);
            markColor = Skin::getColorProperty(key("markColor"), d.markColor);
            // Without this bitmap the base draws a disc from the disc settings instead.
            backgroundBitmap = Skin::getBitmapProperty(key("backgroundBitmap"), nullptr);
            textureBitmap = Skin::getBitmapProperty(key("textureBitmap"), nullptr);
            lightingBitmap = Skin::getBitmapProperty(key("lightingBitmap"), nullptr);
            textureAlpha = Skin::getFloatProperty(key("textureAlpha"), d.textureAlpha);
            lightingAlpha = Skin::getFloatProperty(key("lightingAlpha"), d.lightingAlpha);
            // A width of 0 turns the arc off in draw.
            arcLineWidth = Skin::getIntProperty(key("arcLineWidth"), d.arcLineWidth);
            arcInsetX = Skin::getIntProperty(key("arcInsetX"), d.arcInsetX);
            arcInsetY = Skin::getIntProperty(key("arcInsetY"), d.arcInsetY);
            // Applied when the knob is attached, to shrink or grow the area that reacts to the
            // mouse.
            mouseableAreaInset = Skin::getPointProperty(key("mouseableAreaInset"), d.mouseableAreaInset);
            secondaryArcColor = Skin::getColorProperty(key("secondaryArcColor"), d.secondaryArcColor);
            secondaryArcHandleStartColor =
                Skin::getColorProperty(key("secondaryArcHandleStartColor"), d.secondaryArcHandleStartColor);
            secondaryArcHandleEndColor =
                Skin::getColorProperty(key("secondaryArcHandleEndColor"), d.secondaryArcHandleEndColor);
            // A width of 0 hides the secondary arc and also stops its ends from being dragged.
            secondaryArcLineWidth = Skin::getIntProperty(key("secondaryArcLineWidth"), d.secondaryArcLineWidth);
            secondaryArcHandleStartLength =
                Skin::getIntProperty(key("secondaryArcHandleStartLength"), d.secondaryArcHandleStartLength);
            secondaryArcHandleEndLength =
                Skin::getIntProperty(key("secondaryArcHandleEndLength"), d.secondaryArcHandleEndLength);
            secondaryArcInsetX = Skin::getIntProperty(key("secondaryArcInsetX"), d.secondaryArcInsetX);
            secondaryArcInsetY = Skin::getIntProperty(key("secondaryArcInsetY"), d.secondaryArcInsetY);
            discInsetX = Skin::getIntProperty(key("discInsetX"), d.discInsetX);
            discInsetY = Skin::getIntProperty(key("discInsetY"), d.discInsetY);
            discLineWidth = Skin::getIntProperty(key("discLineWidth"), d.discLineWidth);
            // markLength is the distance of the mark's outer end from the centre, and
            // markLengthCoeff is the share of that distance the line covers. A markWidth of 0
            // leaves the mark out.
            markLength = Skin::getIntProperty(key("markLength"), d.markLength);
            markLengthCoeff = Skin::getFloatProperty(key("markLengthCoeff"), d.markLengthCoeff);
            markWidth = Skin::getIntProperty(key("markWidth"), d.markWidth);
            dragDirection = Skin::getIntProperty(key("dragDirection"), d.dragDirection);
            // Multiplies the dragged pixels, so 2 makes the knob turn twice as fast as 1.
            dragScale = Skin::getFloatProperty(key("dragScale"), d.dragScale);
        }
        // Releases the font reference held by the set; the deleted copy operations keep that to
        // one release.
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

    // The rectangle can be read in the base initialiser because getRectProperty needs no object:
    // the NamedObject part is constructed only after VectorKnobBase.
    VectorKnob(VSTGUI::CControlListener* listener, std::int32_t tag)
        : VectorKnobBase(Skin::getRectProperty(), listener, tag)
    {
        hoverEnabled = Skin::getBoolProperty("hasHover", true);
        updateFrameCount();
    }

    // Lists the accepted names itself instead of asking the base class, so the names of the
    // classes between VectorKnob and CControl are not recognised.
    bool isTypeOf(VSTGUI::IdStringPtr className) const override
    {
        return sameName(className, "VectorKnob") || sameName(className, "CControl") ||
               sameName(className, "CView") || sameName(className, "CBaseObject");
    }

    // Knobs are not copied.
    VSTGUI::CBaseObject* newCopy() const override { return nullptr; }

    // Any string object other than the two constants yields null, which the base handles by
    // drawing without a set.
    const IProperties* getProperties(const std::string& variant) override
    {
        if (&variant == &VARIANT_NONE)
            return Properties<&VARIANT_NONE>::get();
        if (&variant == &VARIANT_HOVER)
            return Properties<&VARIANT_HOVER>::get();
        return nullptr;
    }
};

} // namespace Vudarar
