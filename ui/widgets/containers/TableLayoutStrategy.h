#pragma once
// Places children in cells that grow to hold them and flow right or down, with a
// start position, spacing and minimum cell size from the skin. Held by its
// strategy container; UI thread.

#include "ui/widgets/containers/ILayoutStrategy.h"

#include <string>

namespace Vudarar {

class TableLayoutStrategy : public ILayoutStrategy {
public:
    explicit TableLayoutStrategy(VSTGUI::CView* owner) : ILayoutStrategy(owner) {}

    bool layout(VSTGUI::CView*) override { return true; }
    void viewAdded(VSTGUI::CView* view) override;
    bool placesChildren() const override { return true; }

    void reset(double left) { cell = VSTGUI::CRect(left, 0, 0, 0); }
    void start(const VSTGUI::CPoint& origin, double newHspace);
    void setMinWidth(double width);
    void setMinHeight(double height);
    void nextColumn();
    void nextRow(double dx);
    // Reads position, spacing, cell expansion and minimum size of the skin class
    // `name` (prefixed by the strategy's name and a dot when it has one).
    void loadFromSkin(const std::string& className, double xOffset);
    void setFlowRight(bool state) { flowRight = state; }
    void setFlowDown(bool state) { flowDown = state; }

    bool fitCellToView = false;
    bool flowRight = false;
    bool flowDown = false;
    VSTGUI::CRect cell;
    double minWidth = 0, minHeight = 0;
    double hspace = 0, vspace = 0;
};

} // namespace Vudarar
