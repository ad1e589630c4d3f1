#pragma once
// Where the factory panel script (content/data.mvcz/ui/scripts/main.js) puts its items, for
// tests that probe the panel at an editor scale: its layout at scale 1 and the cell rule in
// whole pixels, as the script rounds them. Test thread.

#include <cmath>

namespace Felu::Test::FactoryPanelGeometry {

// The cell rule at scale 1: cell i at (kCellsX + (i mod kColumns) × kCellWidth,
// kCellsY + floor(i / kColumns) × kCellHeight), its control centred in the cell's top
// kControlHeight px.
constexpr int kCellsX = 16;
constexpr int kCellsY = 56;
constexpr int kCellWidth = 76;
constexpr int kCellHeight = 92;
constexpr int kColumns = 8;
constexpr int kControlHeight = 56;
// The rest of the layout at scale 1: the text boxes in a cell, the header, the sound row
// below at least kMinRows rows of cells, and the panel's margin.
constexpr int kMinRows = 2;
constexpr int kTextInset = 2;
constexpr int kLabelY = 56;
constexpr int kValueY = 72;
constexpr int kMargin = 16;
constexpr int kHeaderY = 12;
constexpr int kSoundGap = 4;

struct Point {
    int x = 0, y = 0;
};

// A position or length at scale 1 as the script makes it at `scale`: rounded down to whole pixels.
inline int scaled(double value, double scale)
{
    return static_cast<int>(std::floor(value * scale));
}

// The top-left of cell `index` at `scale`.
inline Point cellOrigin(int index, double scale = 1.0)
{
    return {scaled(kCellsX + static_cast<double>(index % kColumns) * kCellWidth, scale),
            scaled(kCellsY + static_cast<double>(index / kColumns) * kCellHeight, scale)};
}

// The centre of cell `index`'s control at `scale`.
inline Point controlCentre(int index, double scale = 1.0)
{
    const Point origin = cellOrigin(index, scale);
    return {origin.x + scaled(kCellWidth / 2.0, scale), origin.y + scaled(kControlHeight / 2.0, scale)};
}

} // namespace Felu::Test::FactoryPanelGeometry
