#include "ui/widgets/containers/GridLayoutStrategy.h"

#include "ui/toolkit/views/CView.h"

#include <cmath>

namespace Vudarar {

GridLayoutStrategy::GridLayoutStrategy(VSTGUI::CView* owner)
    : ILayoutStrategy(owner)
    , cellWidth(owner != nullptr ? std::trunc(owner->getWidth() * 0.5) : 0.0)
    , cellHeight(owner != nullptr ? std::trunc(owner->getHeight() * 0.5) : 0.0)
{
}

void GridLayoutStrategy::viewAdded(VSTGUI::CView* view)
{
    if (! enabled || view == nullptr)
        return;
    placeCentred(view, getCellRect(column, row));
    next();
}

VSTGUI::CRect GridLayoutStrategy::getCellRect(std::int32_t cellColumn, std::int32_t cellRow) const
{
    const double x = (cellWidth + spacingX) * cellColumn + offsetX;
    const double y = (cellHeight + spacingY) * cellRow + offsetY;
    return VSTGUI::CRect(x + marginLeft, y + marginTop, x + cellWidth - marginRight, y + cellHeight - marginBottom);
}

void GridLayoutStrategy::setGrid(std::int32_t newColumns, std::int32_t newRows)
{
    if (newColumns < 1 || newRows < 1)
        return;
    columns = newColumns;
    rows = newRows;
    column = 0;
    row = 0;
    if (owner == nullptr)
        return;
    cellWidth = std::trunc((owner->getWidth() - (columns - 1) * spacingX) / columns);
    cellHeight = std::trunc((owner->getHeight() - (rows - 1) * spacingY) / rows);
}

void GridLayoutStrategy::setCellSize(double width, double height)
{
    if (width != 0)
        cellWidth = width;
    if (height != 0)
        cellHeight = height;
}

void GridLayoutStrategy::setMargins(double left, double top, double right, double bottom)
{
    marginLeft = left;
    marginTop = top;
    marginRight = right;
    marginBottom = bottom;
}

void GridLayoutStrategy::next()
{
    if (++column >= columns) {
        column = 0;
        ++row;
    }
}

void GridLayoutStrategy::skip(std::int32_t columnCount, std::int32_t rowCount)
{
    const std::int32_t s = column + columnCount;
    column = s % columns;
    row = row + rowCount + s / columns;
}

} // namespace Vudarar
