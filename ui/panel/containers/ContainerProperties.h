#pragma once
// The look of a skinned container as one record read from the skin once: what a
// named container hands to the overlayed container's drawing. UI thread only.

#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CRect.h"

#include <vector>

namespace Vudarar {

class ContainerProperties {
public:
    virtual ~ContainerProperties() = default;

    // Owned by the skin's bitmap cache.
    VSTGUI::CBitmap* backgroundBitmap = nullptr;
    VSTGUI::CBitmap* overlayBitmap = nullptr;
    // The container is transparent exactly when the alpha is below 255.
    VSTGUI::CColor backgroundColor { 255, 255, 255, 0 };
    // Two or more points: the background colour fills this polygon instead of the rectangle.
    std::vector<VSTGUI::CPoint> polygon;
    bool overlayOverChilds = true;
    bool borderOverChilds = false;
    bool stretchBackgroundBitmap = true;
};

} // namespace Vudarar
