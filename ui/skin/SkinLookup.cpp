/*
 * Resolves a property of a skin class in two steps: the class's template, if it names one, is
 * asked first, and its answer becomes the default for the class itself. Each typed getter only
 * supplies the matching store call to the shared helper. Nothing is cached here, so each lookup
 * reads the template name again. A lookup object keeps a reference to the class name and must not
 * outlive that string.
 */
#include "ui/skin/SkinLookup.h"

namespace Vudarar {

// The text of this one is not added to property names, as variantProperty returns before using it.
// The other variants' texts become the suffix looked up in the skin.
const std::string VARIANT_NONE = "default";
const std::string VARIANT_HOVER = "hover";
const std::string VARIANT_SELECTED = "selected";
const std::string VARIANT_SELECTED_HOVER = "selected.hover";
const std::string CustomClassName = "CustomClass";

namespace {
constexpr const char* kTemplateProperty = "template";
}

std::string variantProperty(const std::string& property, const std::string& variant)
{
    // Compares addresses, not text: a copy of VARIANT_NONE would turn "color" into
    // "color.default". With VARIANT_SELECTED_HOVER the result is "color.selected.hover".
    if (&variant == &VARIANT_NONE)
        return property;
    return property + "." + variant;
}

std::string SkinClassLookup::templateName() const
{
    // Asks the store directly instead of going through getString, which itself needs the template
    // name and would recurse without end.
    return GuiProperties::get()->getClassString(className, kTemplateProperty);
}

namespace {

// The template's value (when the class names a template) becomes the default of
// the class's own value; the template's own template is not followed.
template <typename T, typename Get>
T throughTemplate(const std::string& className, const std::string& templateName, T fallback, Get get)
{
    // With a caller's default of 0, a template value of 3 and no value in the class, this step
    // gives 3 and the next returns it. A value in the class replaces the 3.
    if (! templateName.empty())
        fallback = get(templateName, fallback);
    return get(className, fallback);
}

} // namespace

std::string SkinClassLookup::getString(const std::string& property, const std::string& fallback) const
{
    return throughTemplate<std::string>(className, templateName(), fallback, [&](const std::string& c, const std::string& d) {
        return GuiProperties::get()->getClassString(c, property, d);
    });
}

bool SkinClassLookup::getBool(const std::string& property, bool fallback) const
{
    return throughTemplate(className, templateName(), fallback,
                           [&](const std::string& c, bool d) { return GuiProperties::get()->getClassBool(c, property, d); });
}

int SkinClassLookup::getInt(const std::string& property, int fallback) const
{
    return throughTemplate(className, templateName(), fallback,
                           [&](const std::string& c, int d) { return GuiProperties::get()->getClassInt(c, property, d); });
}

float SkinClassLookup::getFloat(const std::string& property, float fallback) const
{
    return throughTemplate(className, templateName(), fallback,
                           [&](const std::string& c, float d) { return GuiProperties::get()->getClassFloat(c, property, d); });
}

CColor SkinClassLookup::getColor(const std::string& property, const CColor& fallback) const
{
    return throughTemplate(className, templateName(), fallback,
                           [&](const std::string& c, CColor d) { return GuiProperties::get()->getClassColor(c, property, d); });
}

CPoint SkinClassLookup::getPoint(const std::string& property, const CPoint& fallback) const
{
    return throughTemplate(className, templateName(), fallback,
                           [&](const std::string& c, CPoint d) { return GuiProperties::get()->getClassPoint(c, property, d); });
}

CHoriTxtAlign SkinClassLookup::getAlign(const std::string& property, CHoriTxtAlign fallback) const
{
    return throughTemplate(className, templateName(), fallback, [&](const std::string& c, CHoriTxtAlign d) {
        return GuiProperties::get()->getClassAlign(c, property, d);
    });
}

CBitmapEx* SkinClassLookup::getBitmap(const std::string& property, CBitmapEx* fallback) const
{
    return throughTemplate(className, templateName(), fallback, [&](const std::string& c, CBitmapEx* d) {
        return GuiProperties::get()->getClassBitmap(c, property, d);
    });
}

CFontDescEx* SkinClassLookup::getFont(const std::string& property, CFontDescEx* fallback) const
{
    // The reference moves along the chain: the template's call takes over the caller's fallback,
    // and the class's call takes over that result. The fallback must therefore not be released by
    // the caller afterwards.
    return throughTemplate(className, templateName(), fallback, [&](const std::string& c, CFontDescEx* d) {
        return GuiProperties::get()->getClassFont(c, property, d);
    });
}

CRect SkinClassLookup::getOwnRect(const CRect& fallback) const
{
    // The rectangle belongs to the class as a whole, so no property name is passed; the template's
    // own rectangle serves as the default.
    return throughTemplate(className, templateName(), fallback,
                           [&](const std::string& c, CRect d) { return GuiProperties::get()->getRect(c, d); });
}

CRect SkinClassLookup::getPropertyRect(const std::string& property, const CRect& fallback) const
{
    return throughTemplate(className, templateName(), fallback,
                           [&](const std::string& c, CRect d) { return GuiProperties::get()->getClassRect(c, property, d); });
}

} // namespace Vudarar
