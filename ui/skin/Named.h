#pragma once
// The skin side of a scripted item: its script-given class name, the lookups by
// that class and by variant, and the registry of per-class property sets.
// UI thread only.

#include "ui/skin/SkinLookup.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>

namespace Vudarar {

class Named {
public:
    // Base of every property set kept in the registry.
    class NamedProperties {
    public:
        virtual ~NamedProperties() = default;
    };

    // One set per (class name, variant, set type), created on first request and
    // owned until the singletons are destroyed; a live set is never replaced.
    class Registry {
    public:
        // The set of `SetType` (constructed from the item and the variant) for the
        // item's class and the variant.
        template <typename SetType>
        static SetType* get(const Named& item, const std::string& variant)
        {
            Registry* registry = instance();
            const std::string key = makeKey(item.getClassName(), variant, typeid(SetType).name());
            const auto found = registry->sets.find(key);
            if (found != registry->sets.end())
                return static_cast<SetType*>(found->second.get());
            auto set = std::make_unique<SetType>(item, variant);
            SetType* created = set.get();
            registry->sets.emplace(key, std::move(set));
            return created;
        }

        // A key that no two different (class, variant, type) triples share: each part
        // is written with its length first.
        static std::string makeKey(const std::string& className, const std::string& variant, const std::string& typeTag);
        static Registry* instance();
        std::size_t size() const { return sets.size(); }

    private:
        std::unordered_map<std::string, std::unique_ptr<NamedProperties>> sets;
    };

    explicit Named(const std::string& className = {}) : className(className) {}
    virtual ~Named() = default;

    const std::string& getClassName() const { return className; }
    void setClassName(const std::string& name) { className = name; }

    // Item lookups: the item's class with its template.
    std::string getStringProperty(const std::string& p, const std::string& d = {}) const { return lookup().getString(p, d); }
    bool getBoolProperty(const std::string& p, bool d = GuiProperties::defaultBool) const { return lookup().getBool(p, d); }
    int getIntProperty(const std::string& p, int d = 0) const { return lookup().getInt(p, d); }
    float getFloatProperty(const std::string& p, float d = 0.0f) const { return lookup().getFloat(p, d); }
    CColor getColorProperty(const std::string& p, const CColor& d = GuiProperties::defaultColor) const
    {
        return lookup().getColor(p, d);
    }
    CPoint getPointProperty(const std::string& p, const CPoint& d = GuiProperties::defaultPoint) const
    {
        return lookup().getPoint(p, d);
    }
    CHoriTxtAlign getAlignProperty(const std::string& p, CHoriTxtAlign d = VSTGUI::kLeftText) const
    {
        return lookup().getAlign(p, d);
    }
    CBitmapEx* getBitmapProperty(const std::string& p, CBitmapEx* d = nullptr) const { return lookup().getBitmap(p, d); }
    // Takes over the default's reference (null: the store's default font); one reference for the caller.
    CFontDescEx* getFontProperty(const std::string& p, CFontDescEx* d = nullptr) const;
    // The item's own rectangle, default (0, 0, 1, 1).
    CRect getRectProperty() const { return lookup().getOwnRect(GuiProperties::defaultRect); }
    // A rectangle property with the caller's default.
    CRect getPropertyRect(const std::string& p, const CRect& d) const { return lookup().getPropertyRect(p, d); }

    // Variant forms: the property with the variant appended (nothing for
    // VARIANT_NONE); a missing variant value gives the caller's default.
    void getVariantPointProperty(CPoint& out, const std::string& p, const CPoint& d, const std::string& v) const;
    void getVariantIntProperty(int& out, const std::string& p, int d, const std::string& v) const;
    void getVariantBoolProperty(bool& out, const std::string& p, bool d, const std::string& v) const;
    void getVariantFloatProperty(float& out, const std::string& p, float d, const std::string& v) const;
    void getVariantColorProperty(CColor& out, const std::string& p, const CColor& d, const std::string& v) const;
    void getVariantBitmapProperty(CBitmapEx*& out, const std::string& p, CBitmapEx* d, const std::string& v) const;

    // Forms with fallback: a missing variant value gives the default variant's
    // value, then the fixed default. The font carries one reference for the caller.
    void getVariantFontProperty(CFontDescEx*& out, const std::string& p, const std::string& v) const;
    void getVariantStringProperty(std::string& out, const std::string& p, const std::string& v) const;
    void getFallbackVariantBitmapProperty(CBitmapEx*& out, const std::string& p, const std::string& v) const;

    // Two steps: the plain property with the skin's default of the type, then the
    // variant's property with that as its default (so a missing hover value is the plain one).
    CColor getVariantColorPropertyWithFallback(const std::string& p, const std::string& v) const;
    CPoint getVariantPointPropertyWithFallback(const std::string& p, const std::string& v) const;
    // One step, answered: the variant's property with the caller's default.
    CHoriTxtAlign getVariantAlignProperty(const std::string& p, CHoriTxtAlign d, const std::string& v) const;
    CRect getVariantRectProperty(const std::string& p, const CRect& d, const std::string& v) const;
    // Not the written form above: this one answers, with the caller's default and no fallback.
    std::string getVariantStringProperty(const std::string& p, const std::string& d, const std::string& v) const;

private:
    SkinClassLookup lookup() const { return SkinClassLookup(className); }

    std::string className;
};

} // namespace Vudarar
