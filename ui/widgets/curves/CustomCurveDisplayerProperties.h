#pragma once
// The curve set of a waveform item: the curve keys read under the item's own
// class name and variant text, one set per class, variant and set type in the
// skin's registry. Widths are scaled by the skin scale; the play head is opaque
// white. UI thread only.

#include "ui/skin/Named.h"
#include "ui/widgets/curves/ICurveDisplayerProperties.h"

#include <string>

namespace Vudarar {

class CustomCurveDisplayerProperties : public ICurveDisplayer::ICurveDisplayerProperties,
                                       public Named::NamedProperties {
public:
    static constexpr int kDefaultLineWidth = 1;
    static constexpr float kDefaultGridLineWidth = 1.0f;

    CustomCurveDisplayerProperties(const Named& item, const std::string& variant);

    // The item's set for the variant, read on first request.
    static CustomCurveDisplayerProperties* get(const Named& item, const std::string& variant)
    {
        return Named::Registry::get<CustomCurveDisplayerProperties>(item, variant);
    }
};

} // namespace Vudarar
