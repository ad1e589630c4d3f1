#pragma once
// A skinned container of a fixed skin class (for example "CustomClass"): its look
// comes from process-wide property sets, one for the plain and one for the hover
// variant, each read from the skin once; its borders from the matching border
// sets. Subclasses may hand their own sets instead. UI thread only.

#include "framework/threading/Executionner.h"
#include "ui/panel/containers/ContainerProperties.h"
#include "ui/skin/GuiProperties.h"
#include "ui/skin/NamedObject.h"
#include "ui/widgets/containers/IBorderDrawer.h"
#include "ui/widgets/containers/OverlayedContainer.h"

#include <cstdio>
#include <string>

namespace Vudarar {

// Border keys of one class and variant: "borderColor", "border" (not scaled), "borderMask".
template <const std::string* Name, const std::string* Variant>
class IBorderDrawer::BorderProperties : public IBorderDrawer::IBorderProperties {
public:
    BorderProperties()
    {
        using Skin = NamedObject<Name>;
        borderColor = Skin::getColorProperty(variantProperty("borderColor", *Variant), GuiProperties::transparentColor);
        borderWidth = Skin::getIntProperty(variantProperty("border", *Variant), 0);
        borderMask = parseBorderMask(Skin::getStringProperty(variantProperty("borderMask", *Variant)));
    }
    static BorderProperties* get() { return Executionner<BorderProperties>::getInstance(); }
};

template <const std::string* Name>
class NamedContainer : public OverlayedContainer, public NamedObject<Name> {
public:
    // Skin key prefix of the background polygon's points.
    static constexpr const char* kPolygonCountKey = "solidColorPolygon.npoints";
    static constexpr const char* kPolygonPointKey = "solidColorPolygon.point%d";
    static constexpr std::size_t kKeyCapacity = 64;

    // The generic container set of the class for one variant, keys in the order drawn up.
    template <const std::string* Variant>
    class Properties : public ContainerProperties {
    public:
        Properties()
        {
            using Skin = NamedObject<Name>;
            const auto key = [](const char* property) { return variantProperty(property, *Variant); };
            backgroundBitmap = Skin::getBitmapProperty(key("backgroundBitmap"));
            backgroundColor = Skin::getColorProperty(key("backgroundColor"), GuiProperties::transparentColor);
            overlayBitmap = Skin::getBitmapProperty(key("overlayBitmap"));
            overlayOverChilds = Skin::getBoolProperty(key("overlayOverChilds"), true);
            borderOverChilds = Skin::getBoolProperty(key("borderOverChilds"), false);
            stretchBackgroundBitmap = Skin::getBoolProperty(key("stretchBackgroundBitmap"), true);
            const int count = Skin::getIntProperty(key(kPolygonCountKey), 0);
            if (count > 0) {
                polygon.reserve(static_cast<std::size_t>(count));
                char name[kKeyCapacity];
                for (int i = 1; i <= count; ++i) {
                    std::snprintf(name, sizeof name, kPolygonPointKey, i);
                    polygon.push_back(Skin::getPointProperty(key(name), VSTGUI::CPoint(0, 0)));
                }
            }
        }
        static Properties* get() { return Executionner<Properties>::getInstance(); }
    };

    explicit NamedContainer(const VSTGUI::CRect& size) : OverlayedContainer(size) {}

    // The hover set for the "hover" variant, else the plain one.
    virtual const ContainerProperties* getProperties(const std::string& variant)
    {
        if (variant == VARIANT_HOVER)
            return Properties<&VARIANT_HOVER>::get();
        return Properties<&VARIANT_NONE>::get();
    }
    const IBorderProperties* getBorderProperties() override
    {
        if (&getVariant() == &VARIANT_HOVER)
            return IBorderDrawer::BorderProperties<Name, &VARIANT_HOVER>::get();
        return IBorderDrawer::BorderProperties<Name, &VARIANT_NONE>::get();
    }
    // The variant the container shows now: hover while the pointer is over it.
    virtual const std::string& getVariant() const { return hovered ? VARIANT_HOVER : VARIANT_NONE; }
    const ContainerProperties* getCurrentProperties() { return getProperties(getVariant()); }

    // Background bitmap and colour of `set` (null: the plain generic set); transparent below
    // alpha 255. With `fixSize`, a side of exactly 1 takes the bitmap's (or the class's) size.
    void applyProperties(const ContainerProperties* set, bool fixSize = false)
    {
        if (set == nullptr)
            set = Properties<&VARIANT_NONE>::get();
        setBackground(set->backgroundBitmap);
        setBackgroundColor(set->backgroundColor);
        setTransparency(set->backgroundColor.alpha < 255);
        if (!fixSize)
            return;
        VSTGUI::CRect rect = getViewSize();
        if (set->backgroundBitmap != nullptr) {
            if (rect.getWidth() == 1)
                rect.setWidth(set->backgroundBitmap->getWidth());
            if (rect.getHeight() == 1)
                rect.setHeight(set->backgroundBitmap->getHeight());
        } else if (rect.getWidth() == 1 || rect.getHeight() == 1) {
            rect = NamedObject<Name>::getRectProperty();
        }
        setViewSize(rect);
        setMouseableArea(rect);
    }

    void updateProperties() override
    {
        applyProperties(getCurrentProperties());
        invalid();
    }
    void hoverChanged() override { updateProperties(); }

    bool stretchBackgroundBitmap() override { return getCurrentProperties()->stretchBackgroundBitmap; }
    bool overlayOverChilds() override { return getCurrentProperties()->overlayOverChilds; }
    bool borderOverChilds() override { return getCurrentProperties()->borderOverChilds; }
    VSTGUI::CBitmap* getOverlayBitmap() override { return getCurrentProperties()->overlayBitmap; }
    const std::vector<VSTGUI::CPoint>* getSolidColorPolygon() override { return &getCurrentProperties()->polygon; }
};

} // namespace Vudarar
