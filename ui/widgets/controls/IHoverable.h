#pragma once
// Hover tracking shared by boxes, knobs, sliders and containers: whether the
// pointer is over the view and whether tracking is on. UI thread only.

namespace Vudarar {

class IHoverable {
public:
    virtual ~IHoverable() = default;
    // Called after `hovered` changed; widgets redraw at once.
    virtual void hoverChanged() = 0;

    bool hovered = false;
    bool hoverEnabled = true;
};

} // namespace Vudarar
