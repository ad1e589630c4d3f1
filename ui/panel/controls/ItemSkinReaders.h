#pragma once
// Small readers the value-control items share when they fill their per-class
// property sets: the variant name as the skin's own constant, and lengths
// multiplied by the skin scale. UI thread only.

#include "ui/skin/GuiProperties.h"
#include "ui/skin/Named.h"
#include "ui/skin/SkinLookup.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace Vudarar::ItemSkin {

// The skin's constant of the same text (lookups tell the plain variant by address),
// else `variant` itself.
inline const std::string& canonicalVariant(const std::string& variant)
{
    for (const std::string* known : { &VARIANT_NONE, &VARIANT_HOVER, &VARIANT_SELECTED, &VARIANT_SELECTED_HOVER })
        if (variant == *known)
            return *known;
    return variant;
}

// An integer length of the variant (built-in default when the variant key is missing),
// multiplied by the skin scale and truncated toward zero.
inline std::int32_t scaledInt(const Named& item, const char* property, int fallback, const std::string& variant)
{
    int raw = fallback;
    item.getVariantIntProperty(raw, property, fallback, variant);
    const double scaled = std::trunc(static_cast<double>(raw) * static_cast<double>(GuiProperties::uiScale));
    return std::isfinite(scaled) ? static_cast<std::int32_t>(scaled) : fallback;
}

// An unscaled value of the variant with the built-in default when the variant key is missing.
inline int variantInt(const Named& item, const char* property, int fallback, const std::string& variant)
{
    int value = fallback;
    item.getVariantIntProperty(value, property, fallback, variant);
    return value;
}

inline float variantFloat(const Named& item, const char* property, float fallback, const std::string& variant)
{
    float value = fallback;
    item.getVariantFloatProperty(value, property, fallback, variant);
    return value;
}

inline CColor variantColor(const Named& item, const char* property, const CColor& fallback, const std::string& variant)
{
    CColor value = fallback;
    item.getVariantColorProperty(value, property, fallback, variant);
    return value;
}

inline CBitmapEx* variantBitmap(const Named& item, const char* property, const std::string& variant)
{
    CBitmapEx* value = nullptr;
    item.getVariantBitmapProperty(value, property, nullptr, variant);
    return value;
}

} // namespace Vudarar::ItemSkin
