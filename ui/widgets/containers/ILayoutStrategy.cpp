#include "ui/widgets/containers/ILayoutStrategy.h"

#include "ui/toolkit/views/CView.h"

#include <cmath>

namespace Vudarar {

bool ILayoutStrategy::placeView(VSTGUI::CView* view, const VSTGUI::CRect& rect)
{
    const bool changed = view->getViewSize() != rect;
    // The toolkit's resize moves the mouse area with the view; the area is set after it.
    view->setViewSize(rect, true);
    view->setMouseableArea(rect);
    view->setDirty(true);
    return changed;
}

void ILayoutStrategy::placeCentred(VSTGUI::CView* view, const VSTGUI::CRect& cell)
{
    VSTGUI::CRect r = view->getViewSize();
    const VSTGUI::CPoint from = r.getCenter();
    const VSTGUI::CPoint to = cell.getCenter();
    r.offset(to.x - from.x, to.y - from.y);
    const auto snap = [](double x) { return std::floor(x + 0.5); };
    placeView(view, VSTGUI::CRect(snap(r.left), snap(r.top), snap(r.right), snap(r.bottom)));
}

} // namespace Vudarar
