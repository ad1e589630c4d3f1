#pragma once
// Lookups of one skin class with its one-level template: the template's value is
// the default of the class's own lookup. Used by NamedObject and Named; UI thread.

#include "ui/skin/GuiProperties.h"

#include <string>

namespace Vudarar {

// The four widget states; always passed as these objects and compared by identity.
extern const std::string VARIANT_NONE;
extern const std::string VARIANT_HOVER;
extern const std::string VARIANT_SELECTED;
extern const std::string VARIANT_SELECTED_HOVER;

// The fixed skin class of the scripted items' widget bases.
extern const std::string CustomClassName;

// The property name read for a variant: unchanged for VARIANT_NONE, else "." and the variant appended.
std::string variantProperty(const std::string& property, const std::string& variant);

class SkinClassLookup {
public:
    explicit SkinClassLookup(const std::string& className) : className(className) {}

    std::string getString(const std::string& property, const std::string& fallback = {}) const;
    bool getBool(const std::string& property, bool fallback = GuiProperties::defaultBool) const;
    int getInt(const std::string& property, int fallback = 0) const;
    float getFloat(const std::string& property, float fallback = 0.0f) const;
    CColor getColor(const std::string& property, const CColor& fallback = GuiProperties::defaultColor) const;
    CPoint getPoint(const std::string& property, const CPoint& fallback = GuiProperties::defaultPoint) const;
    CHoriTxtAlign getAlign(const std::string& property, CHoriTxtAlign fallback = VSTGUI::kLeftText) const;
    CBitmapEx* getBitmap(const std::string& property, CBitmapEx* fallback = nullptr) const;
    // Takes over the fallback's reference; the result carries one for the caller.
    CFontDescEx* getFont(const std::string& property, CFontDescEx* fallback) const;
    // The class's own rectangle (keys class.position and class.size).
    CRect getOwnRect(const CRect& fallback = GuiProperties::defaultRect) const;
    // A rectangle property (keys class.property.position and class.property.size).
    CRect getPropertyRect(const std::string& property, const CRect& fallback) const;

private:
    std::string templateName() const;

    const std::string& className;
};

} // namespace Vudarar
