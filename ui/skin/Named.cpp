/*
 * Answers a scripted item's skin lookups for a variant by building the suffixed property name and
 * handing it to the item's class lookup. The forms with fallback read the plain property first and
 * pass its value as the default of the variant's property. Variants are told apart by address, so
 * callers pass the VARIANT_ objects themselves, not copies.
 */
#include "ui/skin/Named.h"

#include "framework/threading/Executionner.h"

namespace Vudarar {

std::string Named::Registry::makeKey(const std::string& className, const std::string& variant, const std::string& typeTag)
{
    // Class "Knob", variant "hover" and tag "T" give "1:T4:Knob5:hover". The registry casts a
    // found set to the requested type unchecked, so two triples sharing a key would end in a wrong
    // cast.
    std::string key;
    for (const std::string* part : { &typeTag, &className, &variant }) {
        key += std::to_string(part->size());
        key += ':';
        key += *part;
    }
    return key;
}

Named::Registry* Named::Registry::instance() { return Executionner<Registry>::getInstance(); }

CFontDescEx* Named::getFontProperty(const std::string& p, CFontDescEx* d) const
{
    return lookup().getFont(p, d != nullptr ? d : GuiProperties::get()->getDefaultFont());
}

void Named::getVariantPointProperty(CPoint& out, const std::string& p, const CPoint& d, const std::string& v) const
{
    out = getPointProperty(variantProperty(p, v), d);
}

void Named::getVariantIntProperty(int& out, const std::string& p, int d, const std::string& v) const
{
    out = getIntProperty(variantProperty(p, v), d);
}

void Named::getVariantBoolProperty(bool& out, const std::string& p, bool d, const std::string& v) const
{
    out = getBoolProperty(variantProperty(p, v), d);
}

void Named::getVariantFloatProperty(float& out, const std::string& p, float d, const std::string& v) const
{
    out = getFloatProperty(variantProperty(p, v), d);
}

void Named::getVariantColorProperty(CColor& out, const std::string& p, const CColor& d, const std::string& v) const
{
    out = getColorProperty(variantProperty(p, v), d);
}

void Named::getVariantBitmapProperty(CBitmapEx*& out, const std::string& p, CBitmapEx* d, const std::string& v) const
{
    out = getBitmapProperty(variantProperty(p, v), d);
}

void Named::getVariantFontProperty(CFontDescEx*& out, const std::string& p, const std::string& v) const
{
    // The reference held by plain passes to the second lookup as its default, so plain must not be
    // released or used after that call.
    CFontDescEx* plain = getFontProperty(p);
    out = (&v == &VARIANT_NONE) ? plain : getFontProperty(variantProperty(p, v), plain);
}

void Named::getVariantStringProperty(std::string& out, const std::string& p, const std::string& v) const
{
    const std::string plain = getStringProperty(p);
    out = (&v == &VARIANT_NONE) ? plain : getStringProperty(variantProperty(p, v), plain);
}

void Named::getFallbackVariantBitmapProperty(CBitmapEx*& out, const std::string& p, const std::string& v) const
{
    CBitmapEx* plain = getBitmapProperty(p);
    out = (&v == &VARIANT_NONE) ? plain : getBitmapProperty(variantProperty(p, v), plain);
}

// The variant's name is searched in the class and its template before the plain value counts: a
// template's "color.hover" wins over the class's own "color".
CColor Named::getVariantColorPropertyWithFallback(const std::string& p, const std::string& v) const
{
    const CColor plain = getColorProperty(p, GuiProperties::defaultColor);
    return (&v == &VARIANT_NONE) ? plain : getColorProperty(variantProperty(p, v), plain);
}

CPoint Named::getVariantPointPropertyWithFallback(const std::string& p, const std::string& v) const
{
    const CPoint plain = getPointProperty(p, GuiProperties::defaultPoint);
    return (&v == &VARIANT_NONE) ? plain : getPointProperty(variantProperty(p, v), plain);
}

CHoriTxtAlign Named::getVariantAlignProperty(const std::string& p, CHoriTxtAlign d, const std::string& v) const
{
    return getAlignProperty(variantProperty(p, v), d);
}

CRect Named::getVariantRectProperty(const std::string& p, const CRect& d, const std::string& v) const
{
    return getPropertyRect(variantProperty(p, v), d);
}

// Overload resolution picks the writing form when the first argument is a non-const std::string,
// so pass the property name as a const string or a literal.
std::string Named::getVariantStringProperty(const std::string& p, const std::string& d, const std::string& v) const
{
    return getStringProperty(variantProperty(p, v), d);
}

} // namespace Vudarar
