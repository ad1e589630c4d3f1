/*
 * Reads a panel's look and border from skin properties into one set and hands that set to the
 * container and border drawing. Both getters go through getCustomProperties, so they share the
 * same registry entry for a given variant.
 */
#include "ui/panel/CustomContainer.h"

#include <cmath>
#include <cstring>

namespace Vudarar {

CustomContainer::CustomProperties::CustomProperties(const Named& item, const std::string& variant)
{
    const auto key = [&variant](const char* property) { return variantProperty(property, variant); };
    borderColor = item.getColorProperty(key("borderColor"), GuiProperties::transparentColor);
    // The border is scaled, then cut toward zero: 3 at a scale of 1.5 gives 4.5 and is stored as
    // 4. An infinite or NaN product becomes 0, since converting it to an integer is undefined.
    const float scaled = static_cast<float>(item.getIntProperty(key("border"), 0)) * GuiProperties::uiScale;
    borderWidth = std::isfinite(scaled) ? static_cast<std::int32_t>(std::trunc(scaled)) : 0;
    borderMask = IBorderDrawer::parseBorderMask(item.getStringProperty(key("borderMask")));
    backgroundBitmap = item.getBitmapProperty(key("backgroundBitmap"));
    backgroundColor = item.getColorProperty(key("backgroundColor"), GuiProperties::transparentColor);
    overlayBitmap = item.getBitmapProperty(key("overlayBitmap"));
    overlayOverChilds = item.getBoolProperty(key("overlayOverChilds"), true);
    borderOverChilds = item.getBoolProperty(key("borderOverChilds"), false);
    stretchBackgroundBitmap = item.getBoolProperty(key("stretchBackgroundBitmap"), true);
}

CustomContainer::CustomContainer(const VSTGUI::CRect& size, const std::string& className)
    : NamedContainer<&CustomClassName>(size), Named(className)
{
}

CustomContainer::CustomProperties* CustomContainer::getCustomProperties(const std::string& variant) const
{
    return Named::Registry::get<CustomProperties>(*this, variant);
}

const ContainerProperties* CustomContainer::getProperties(const std::string& variant)
{
    return getCustomProperties(variant);
}

const IBorderDrawer::IBorderProperties* CustomContainer::getBorderProperties()
{
    // The border follows the panel's current variant, whereas getProperties uses the one its
    // caller names.
    return getCustomProperties(getVariant());
}

bool CustomContainer::isTypeOf(VSTGUI::IdStringPtr className) const
{
    // The null test must come first because strcmp may not be given a null pointer.
    return (className != nullptr && std::strcmp(className, "CustomContainer") == 0)
           || NamedContainer<&CustomClassName>::isTypeOf(className);
}

} // namespace Vudarar
