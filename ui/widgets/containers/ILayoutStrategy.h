#pragma once
// How a strategy container places its children: told when a child arrives,
// leaves, is going away or changes size, and when the owner is resized. Held by
// value in its container; UI thread only.

#include "ui/toolkit/drawing/CRect.h"

#include <string>

namespace VSTGUI { class CView; }

namespace Vudarar {

class ILayoutStrategy {
public:
    explicit ILayoutStrategy(VSTGUI::CView* owner) : owner(owner) {}
    virtual ~ILayoutStrategy() = default;
    ILayoutStrategy(const ILayoutStrategy&) = default;
    ILayoutStrategy& operator=(const ILayoutStrategy&) = default;

    // Re-places whatever depends on `view` (the owner itself after a resize).
    virtual bool layout(VSTGUI::CView* view) = 0;
    virtual void viewAdded(VSTGUI::CView* view)
    {
        if (enabled)
            layout(view);
    }
    // The view left the owner but lives on.
    virtual void viewRemoved(VSTGUI::CView*) {}
    // The view left the owner and is going away.
    virtual void viewDeleted(VSTGUI::CView*) {}
    // Every child was removed.
    virtual void clear() {}
    virtual bool placesChildren() const { return false; }

    // Gives `view` the rectangle as mouse area and size (invalidated) and marks it
    // dirty; true when an edge changed.
    static bool placeView(VSTGUI::CView* view, const VSTGUI::CRect& rect);
    // Places `view`, keeping its size, centred in `cell` and snapped to whole pixels.
    static void placeCentred(VSTGUI::CView* view, const VSTGUI::CRect& cell);

    VSTGUI::CView* owner;
    bool enabled = true;
    std::string name;
};

} // namespace Vudarar
