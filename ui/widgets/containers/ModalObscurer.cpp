#include "ui/widgets/containers/ModalObscurer.h"

#include "ui/toolkit/drawing/CDrawContext.h"

namespace Vudarar {

const std::string ModalObscurerClassName = "ModalBackground";

ModalObscurer::Properties::Properties()
    : color(getColorProperty("color", GuiProperties::defaultColor))
{
}

ModalObscurer::ModalObscurer(const CRect& size) : CControl(size, nullptr, 0, nullptr) {}

void ModalObscurer::draw(VSTGUI::CDrawContext* context)
{
    if (context != nullptr) {
        context->setFillColor(Properties::get()->color);
        context->drawRect(size, VSTGUI::kDrawFilled);
    }
    setDirty(false);
}

bool ModalObscurer::isTypeOf(VSTGUI::IdStringPtr className) const
{
    return sameName(className, "ModalObscurer") || CControl::isTypeOf(className);
}

VSTGUI::CBaseObject* ModalObscurer::newCopy() const
{
    auto* copy = new ModalObscurer(size);
    copy->setListener(listener);
    copy->setTag(tag);
    copy->setMin(minValue);
    copy->setMax(maxValue);
    copy->setDefaultValue(defaultValue);
    copy->setValue(value);
    copy->setMouseableArea(getMouseableArea());
    return copy;
}

} // namespace Vudarar
