#pragma once
// Skin lookups of a toolkit widget bound to a fixed skin class name, for example
// NamedObject<&CustomClassName>. Static, UI thread only.

#include "ui/skin/SkinLookup.h"

namespace Vudarar {

template <const std::string* Name>
class NamedObject {
public:
    static const std::string& getClassName() { return *Name; }

    static CBitmapEx* getBitmapProperty(const std::string& p, CBitmapEx* d = nullptr) { return lookup().getBitmap(p, d); }
    static CColor getColorProperty(const std::string& p, const CColor& d = GuiProperties::defaultColor)
    {
        return lookup().getColor(p, d);
    }
    static bool getBoolProperty(const std::string& p, bool d = GuiProperties::defaultBool) { return lookup().getBool(p, d); }
    static int getIntProperty(const std::string& p, int d = 0) { return lookup().getInt(p, d); }
    static float getFloatProperty(const std::string& p, float d = 0.0f) { return lookup().getFloat(p, d); }
    static CPoint getPointProperty(const std::string& p, const CPoint& d = GuiProperties::defaultPoint)
    {
        return lookup().getPoint(p, d);
    }
    static std::string getStringProperty(const std::string& p, const std::string& d = {}) { return lookup().getString(p, d); }
    static CHoriTxtAlign getAlignProperty(const std::string& p, CHoriTxtAlign d = VSTGUI::kLeftText)
    {
        return lookup().getAlign(p, d);
    }
    // Takes over the default's reference; the result carries one for the caller.
    static CFontDescEx* getFontPropertyWithDefault(const std::string& p, CFontDescEx* d) { return lookup().getFont(p, d); }
    // Defaults to the store's default font; one reference for the caller.
    static CFontDescEx* getFontProperty(const std::string& p)
    {
        return getFontPropertyWithDefault(p, GuiProperties::get()->getDefaultFont());
    }
    // The class's own rectangle, default (0, 0, 1, 1).
    static CRect getRectProperty() { return lookup().getOwnRect(GuiProperties::defaultRect); }

    // Hover forms: the property with ".hover", no fallback to the plain property.
    static CBitmapEx* getHoverBitmapProperty(const std::string& p, CBitmapEx* d = nullptr)
    {
        return getBitmapProperty(hover(p), d);
    }
    static CColor getHoverColorProperty(const std::string& p, const CColor& d = GuiProperties::defaultColor)
    {
        return getColorProperty(hover(p), d);
    }
    static bool getHoverBoolProperty(const std::string& p, bool d = GuiProperties::defaultBool)
    {
        return getBoolProperty(hover(p), d);
    }
    static int getHoverIntProperty(const std::string& p, int d = 0) { return getIntProperty(hover(p), d); }
    static float getHoverFloatProperty(const std::string& p, float d = 0.0f) { return getFloatProperty(hover(p), d); }
    static CPoint getHoverPointProperty(const std::string& p, const CPoint& d = GuiProperties::defaultPoint)
    {
        return getPointProperty(hover(p), d);
    }
    // The one hover form with a fallback: the plain property's font.
    static CFontDescEx* getHoverFontProperty(const std::string& p)
    {
        return getFontPropertyWithDefault(hover(p), getFontProperty(p));
    }

private:
    static SkinClassLookup lookup() { return SkinClassLookup(*Name); }
    static std::string hover(const std::string& p) { return variantProperty(p, VARIANT_HOVER); }
};

} // namespace Vudarar
