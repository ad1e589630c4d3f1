#pragma once
// A modal panel of a fixed skin class: its rectangle, background bitmap and colour,
// border colour, corner radius and border width come from the class Name (magenta
// where the skin says nothing). UI thread only.

#include "ui/skin/NamedObject.h"
#include "ui/widgets/containers/AbstractPanel.h"

#include <string>

namespace Vudarar {

template <const std::string* Name>
class Panel : public AbstractPanel, public NamedObject<Name> {
public:
    using Skin = NamedObject<Name>;

    Panel() : AbstractPanel(Skin::getRectProperty())
    {
        setBackground(Skin::getBitmapProperty("backgroundBitmap", nullptr));
        setBackgroundColor(Skin::getColorProperty("backgroundColor", GuiProperties::defaultColor));
        borderColor = Skin::getColorProperty("borderColor", GuiProperties::defaultColor);
        radius = Skin::getIntProperty("radius", 0);
        borderWidth = Skin::getIntProperty("borderWidth", 0);
    }

    bool isTypeOf(VSTGUI::IdStringPtr className) const override
    {
        return VSTGUI::CBaseObject::sameName(className, "Panel") || AbstractPanel::isTypeOf(className);
    }

    VSTGUI::CBaseObject* newCopy() const override
    {
        auto* copy = new Panel(size);
        copy->setBackgroundColor(getBackgroundColor());
        copy->setBackgroundOffset(getBackgroundOffset());
        copy->setTransparency(getTransparency());
        copy->setBackground(background);
        copy->setMouseableArea(getMouseableArea());
        copy->borderColor = borderColor;
        copy->radius = radius;
        copy->borderWidth = borderWidth;
        return copy;
    }

protected:
    // A panel at `rect` that reads nothing from the skin (copies).
    explicit Panel(const CRect& rect) : AbstractPanel(rect) {}
};

} // namespace Vudarar
