/*
 * Joins the base slider to a skin. The constructor reads the per-class switches, while
 * getProperties and getGlobalProperties hand out the look and the geometry as objects that
 * Executionner supplies. The fill getters read the set that getCurrentProperties selects and cope
 * with none. Variants are told apart by the address of their string, so callers have to pass
 * VARIANT_NONE or VARIANT_HOVER themselves, not a copy.
 */
#pragma once
// A slider of a fixed skin class: hover switch, bipolar flag and step count come
// from the class Name, the "default" and "hover" sets and the global geometry are
// read once per class and shared by every slider of it. UI thread only.

#include "framework/threading/Executionner.h"
#include "ui/skin/NamedObject.h"
#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/widgets/controls/AbstractSlider.h"

namespace Vudarar {

// Name is a pointer argument, so every name object yields a separate slider type with its own
// Properties and GlobalProperties types. Two string objects with the same text would still give
// two unrelated classes.
template <const std::string* Name>
class Slider : public AbstractSlider, public NamedObject<Name> {
public:
    using Skin = NamedObject<Name>;

    // Geometry defaults of a skin that leaves a key out.
    static constexpr bool kDefaultHorizontal = true;
    static constexpr bool kDefaultReversed = false;
    static constexpr int kDefaultStripWidth = 4;
    static constexpr int kDefaultBorderWidth = 1;

    // One variant's look, filled from the skin when first asked for.
    template <const std::string* Variant>
    class Properties : public IProperties {
    public:
        // Bitmaps missing from the skin stay null, and missing border, background and fill colours
        // turn transparent.
        Properties()
        {
            handleBitmap = Skin::getBitmapProperty(key("handleBitmap"), nullptr);
            handleBitmapShadow = Skin::getBitmapProperty(key("handleBitmapShadow"), nullptr);
            backgroundBitmap = Skin::getBitmapProperty(key("backgroundBitmap"), nullptr);
            fillBitmap = Skin::getBitmapProperty(key("fillBitmap"), nullptr);
            borderColor = Skin::getColorProperty(key("borderColor"), GuiProperties::transparentColor);
            backgroundColor = Skin::getColorProperty(key("backgroundColor"), GuiProperties::transparentColor);
            fillColor = Skin::getColorProperty(key("fillColor"), GuiProperties::transparentColor);
            // The handle and text colours pass their own member as the fallback. The base part is
            // constructed first, so a missing key leaves the value that IProperties gave the
            // member.
            handleBorderColor = Skin::getColorProperty(key("handleBorderColor"), handleBorderColor);
            handleBackgroundColor = Skin::getColorProperty(key("handleBackgroundColor"), handleBackgroundColor);
            textColor = Skin::getColorProperty(key("textColor"), textColor);
            // A hover set gets no fallback to the font of the default variant here.
            font = Skin::getFontProperty(key("font"));
            textAlign = Skin::getIntProperty(key("textAlign"), 0);
            textPosition = Skin::getPointProperty(key("textPosition"), CPoint(0, 0));
            borderWidth = Skin::getIntProperty(key("borderWidth"), kDefaultBorderWidth);
            handleBorderWidth = Skin::getIntProperty(key("handleBorderWidth"), kDefaultBorderWidth);
        }
        // The set gives back the font reference it holds. Copying is deleted because a second copy
        // would give back the same reference twice.
        ~Properties() override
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

    // The geometry of the class; the handle range defaults to the class rectangle's size.
    class GlobalProperties : public IGlobalProperties {
    public:
        GlobalProperties()
        {
            // Only the size of the class rectangle matters for the default handle range, which
            // starts at the origin: a rectangle from (10, 20) to (110, 40) gives (0, 0, 100, 20).
            const CRect own = Skin::getRectProperty();
            handleSize = Skin::getPointProperty("handleSize", CPoint(0, 0));
            handleRange = SkinClassLookup(*Name).getPropertyRect("handleRange", CRect(0, 0, own.getWidth(), own.getHeight()));
            isHorizontal = Skin::getBoolProperty("isHorizontal", kDefaultHorizontal);
            isReversed = Skin::getBoolProperty("isReversed", kDefaultReversed);
            stripWidth = Skin::getIntProperty("stripWidth", kDefaultStripWidth);
            stripInset = Skin::getIntProperty("stripInset", 0);
            stripOffset = Skin::getIntProperty("stripOffset", 0);
        }
        GlobalProperties(const GlobalProperties&) = delete;
        GlobalProperties& operator=(const GlobalProperties&) = delete;

        static GlobalProperties* get() { return Executionner<GlobalProperties>::getInstance(); }
    };

    // The skin is read after the base is built, so its numSteps replaces the one derived from
    // defaultSteps, which remains the fallback for a missing key.
    Slider(const CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag, std::int32_t defaultSteps)
        : AbstractSlider(size, listener, tag, defaultSteps)
    {
        hoverEnabled = Skin::getBoolProperty("hasHover", true);
        setBipolar(Skin::getBoolProperty("bipolar", false));
        numSteps = Skin::getIntProperty("numSteps", defaultSteps);
    }

    // Answers to "Slider" whatever the skin class is; Name plays no part in the type test.
    bool isTypeOf(VSTGUI::IdStringPtr className) const override
    {
        return sameName(className, "Slider") || AbstractSlider::isTypeOf(className);
    }

    const IProperties* getProperties(const std::string& variant) override
    {
        // Compares addresses, not text. A string that merely reads the same falls through to the
        // null at the end.
        if (&variant == &VARIANT_NONE)
            return Properties<&VARIANT_NONE>::get();
        if (&variant == &VARIANT_HOVER)
            return Properties<&VARIANT_HOVER>::get();
        return nullptr;
    }
    const IGlobalProperties* getGlobalProperties() override { return GlobalProperties::get(); }
    // Follows the current variant, so the fill can change on hover; without a set it is
    // transparent.
    CColor getFillColor() override
    {
        const IProperties* p = getCurrentProperties();
        return p != nullptr ? p->fillColor : GuiProperties::transparentColor;
    }
    VSTGUI::CBitmap* getFillBitmap() override
    {
        const IProperties* p = getCurrentProperties();
        return p != nullptr ? p->fillBitmap : nullptr;
    }
};

} // namespace Vudarar
