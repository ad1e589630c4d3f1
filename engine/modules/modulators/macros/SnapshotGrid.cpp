/*
 * Keeps a fixed block of atomic cells, of which width and height mark the part in use. Morphing
 * blends the four cells around a position, while storing overwrites the single nearest one. Both
 * map positions over size - 1 intervals, so 0 and 1 land exactly on the first and last cells in
 * use. The JSON form carries the whole block as one flat array in cellIndex order.
 */
#include "engine/modules/modulators/macros/SnapshotGrid.h"

#include "framework/state/JsonHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vor {

namespace {

const char* const kWidthKey = "gridWidth";
const char* const kHeightKey = "gridHeight";
const char* const kGridKey = "grid";
// Grid numbers are held to the finite single-precision range.
constexpr double kLargest = std::numeric_limits<float>::max();

// A position held to 0 … 1; NaN reads as 0.
float unitPosition(float position)
{
    return position > 0.0f ? std::min(position, 1.0f) : 0.0f;
}

// The two neighbouring indices along one axis of `size` cells and the fraction between them.
void neighbours(float position, std::int64_t size, int& first, int& second, float& fraction)
{
    // With 4 cells, position 0.5 scales to 1.5 and gives indices 1 and 2 with fraction 0.5.
    // Position 1 scales to 3, where second stays at 3 instead of running past the cells in use.
    const float scaled = static_cast<float>(size - 1) * unitPosition(position);
    const float whole = std::trunc(scaled);
    first = static_cast<int>(whole);
    second = first == size - 1 ? first : first + 1;
    fraction = scaled - whole;
}

int nearestIndex(float position, std::int64_t size)
{
    // With 4 cells, position 0.4 scales to 1.2 and picks index 1.
    return static_cast<int>(std::nearbyint(static_cast<float>(size - 1) * unitPosition(position)));
}

} // namespace

SnapshotGrid::SnapshotGrid()
{
    // The cell array has no initialiser of its own, so this call gives the cells their first
    // values.
    restoreDefaults();
}

void SnapshotGrid::restoreDefaults()
{
    for (auto& cell : cells)
        cell.store(0.0f, std::memory_order_relaxed);
    width = kDefaultWidth;
    height = kDefaultHeight;
}

std::size_t SnapshotGrid::cellIndex(int column, int row, int value)
{
    // The strides use kColumns, not the current width, so resizing moves no cell. Column 1, row 2,
    // value 3 is 2 * 128 + 1 * 8 + 3 = 267.
    return static_cast<std::size_t>(row) * kColumns * kValues + static_cast<std::size_t>(column) * kValues
        + static_cast<std::size_t>(value);
}

float SnapshotGrid::getCell(int column, int row, int value) const
{
    return cells[cellIndex(column, row, value)].load(std::memory_order_relaxed);
}

void SnapshotGrid::setCell(int column, int row, int value, float number)
{
    cells[cellIndex(column, row, value)].store(number, std::memory_order_relaxed);
}

void SnapshotGrid::setSize(std::int64_t columns, std::int64_t rows)
{
    // Only the bounds change; cells outside them keep their numbers and reappear when the grid
    // grows again.
    width = std::clamp<std::int64_t>(columns, 1, kColumns);
    height = std::clamp<std::int64_t>(rows, 1, kRows);
}

void SnapshotGrid::morph(float x, float y, float* results) const
{
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    float tx = 0.0f, ty = 0.0f;
    neighbours(x, width, x0, x1, tx);
    neighbours(y, height, y0, y1, ty);
    for (int j = 0; j < kValues; ++j) {
        // Blends along x in both rows first, then along y. The row named top is the one with the
        // higher index, so ty = 0 yields the y0 row.
        const float top = getCell(x0, y1, j) + (getCell(x1, y1, j) - getCell(x0, y1, j)) * tx;
        const float bottom = getCell(x0, y0, j) + (getCell(x1, y0, j) - getCell(x0, y0, j)) * tx;
        results[j] = bottom + (top - bottom) * ty;
    }
}

int SnapshotGrid::storeColumn(float x) const
{
    return nearestIndex(x, width);
}

int SnapshotGrid::storeRow(float y) const
{
    return nearestIndex(y, height);
}

void SnapshotGrid::store(float x, float y, const float* values)
{
    const int column = storeColumn(x);
    const int row = storeRow(y);
    for (int j = 0; j < kValues; ++j)
        setCell(column, row, j, values[j]);
}

void SnapshotGrid::readJson(const picojson::value& settings)
{
    restoreDefaults();
    std::int64_t columns = width;
    std::int64_t rows = height;
    if (Vudarar::jsonHasInt64(settings, kWidthKey))
        columns = Vudarar::jsonMember(settings, kWidthKey)->get<std::int64_t>();
    if (Vudarar::jsonHasInt64(settings, kHeightKey))
        rows = Vudarar::jsonMember(settings, kHeightKey)->get<std::int64_t>();
    setSize(columns, rows);
    if (!Vudarar::jsonHasArray(settings, kGridKey))
        return;
    const auto& entries = Vudarar::jsonMember(settings, kGridKey)->get<picojson::array>();
    const std::size_t count = std::min(entries.size(), kCells);
    for (std::size_t i = 0; i < count; ++i) {
        double number = 0.0;
        const bool isNumber = Vudarar::jsonReadNumber(entries[i], number) && std::isfinite(number);
        // Clamping before the narrowing keeps a finite but huge number such as 1e300 within float
        // range.
        const double held = std::clamp<double>(number, -kLargest, kLargest);
        cells[i].store(isNumber ? static_cast<float>(held) : 0.0f, std::memory_order_relaxed);
    }
}

void SnapshotGrid::writeJson(picojson::object& settings) const
{
    settings[kWidthKey] = picojson::value(width);
    settings[kHeightKey] = picojson::value(height);
    picojson::array entries;
    entries.reserve(kCells);
    for (const auto& cell : cells)
        entries.emplace_back(static_cast<double>(cell.load(std::memory_order_relaxed)));
    settings[kGridKey] = picojson::value(std::move(entries));
}

} // namespace Vor
