/*
 * Keeps one running cell rectangle and places each added view in it. The start position and
 * minimum size come from start or loadFromSkin; viewAdded then sizes the cell, centres the view
 * and, when a flow flag is set, moves on to the next cell. Without a flow flag the caller advances
 * with nextColumn or nextRow.
 */
#include "ui/widgets/containers/TableLayoutStrategy.h"

#include "ui/skin/SkinLookup.h"
#include "ui/toolkit/views/CView.h"

namespace Vudarar {

void TableLayoutStrategy::start(const VSTGUI::CPoint& origin, double newHspace)
{
    cell = VSTGUI::CRect(origin.x, origin.y, origin.x + minWidth, origin.y + minHeight);
    hspace = newHspace;
}

// Widens the current cell at once, but a smaller minimum does not shrink it.
void TableLayoutStrategy::setMinWidth(double width)
{
    minWidth = width;
    if (width > cell.getWidth())
        cell.right = cell.left + width;
}

void TableLayoutStrategy::setMinHeight(double height)
{
    minHeight = height;
    if (height > cell.getHeight())
        cell.bottom = cell.top + height;
}

// The new column keeps the current cell's size: with hspace 4, a cell from 0 to 30 is followed by
// 34 to 64.
void TableLayoutStrategy::nextColumn() { cell.offset(cell.getWidth() + hspace, 0); }

// dx is relative to the current cell's left edge, so going back to the start of a row takes a
// negative value.
void TableLayoutStrategy::nextRow(double dx)
{
    cell.left += dx;
    cell.top = cell.bottom + vspace;
    cell.right = cell.left + minWidth;
    cell.bottom = cell.top + minHeight;
}

void TableLayoutStrategy::loadFromSkin(const std::string& className, double xOffset)
{
    const std::string skinClass = name.empty() ? className : name + "." + className;
    const SkinClassLookup skin(skinClass);
    VSTGUI::CPoint position = skin.getPoint("position", VSTGUI::CPoint(0, 0));
    position.x += xOffset;
    cell.moveTo(position);
    hspace = skin.getInt("hspace", 0);
    fitCellToView = ! skin.getBool("expandCells", false);
    minWidth = skin.getInt("minWidth", 0);
    minHeight = skin.getInt("minHeight", 0);
    cell.right = cell.left + minWidth;
    cell.bottom = cell.top + minHeight;
}

void TableLayoutStrategy::viewAdded(VSTGUI::CView* view)
{
    if (! enabled || view == nullptr)
        return;
    const double w = view->getWidth();
    const double h = view->getHeight();
    // With fitCellToView the cell also shrinks to a smaller view, so the minimum size must be
    // applied after this.
    if (w > cell.getWidth() || fitCellToView)
        cell.right = cell.left + w;
    if (h > cell.getHeight() || fitCellToView)
        cell.bottom = cell.top + h;
    if (minWidth > cell.getWidth())
        cell.right = cell.left + minWidth;
    if (minHeight > cell.getHeight())
        cell.bottom = cell.top + minHeight;
    placeCentred(view, cell);
    // Flowing right wins when both flags are set.
    if (flowRight) {
        nextColumn();
    } else if (flowDown) {
        cell.top = cell.bottom + vspace;
        cell.right = cell.left + minWidth;
        cell.bottom = cell.top + minHeight;
    }
}

} // namespace Vudarar
