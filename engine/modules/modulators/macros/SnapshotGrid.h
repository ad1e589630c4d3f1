#pragma once
// The snapshot modulator's grid of stored input sets: 16 columns × 4 rows of 8
// values, of which the first width × height cells are in use. The audio thread
// morphs and stores (relaxed atomic cells, never reallocated); the UI thread
// reads and writes the JSON settings. Width and height change only on the UI
// thread under the processing suspension.

#include <picojson.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Vor {

class SnapshotGrid {
public:
    static constexpr int kColumns = 16;
    static constexpr int kRows = 4;
    static constexpr int kValues = 8;
    static constexpr std::size_t kCells = static_cast<std::size_t>(kColumns) * kRows * kValues;
    static constexpr std::int64_t kDefaultWidth = 2;
    static constexpr std::int64_t kDefaultHeight = 2;

    SnapshotGrid();

    // Back to a zero grid of the default size.
    void restoreDefaults();

    float getCell(int column, int row, int value) const;
    void setCell(int column, int row, int value, float number);

    std::int64_t getWidth() const { return width; }
    std::int64_t getHeight() const { return height; }
    // Held to 1 … kColumns and 1 … kRows.
    void setSize(std::int64_t columns, std::int64_t rows);

    // Bilinear morph at a position in 0 … 1 (held there, NaN as 0) into kValues results.
    void morph(float x, float y, float* results) const;

    // The column and row a store at (x, y) writes: the nearest, ties to even.
    int storeColumn(float x) const;
    int storeRow(float y) const;
    // Writes kValues values into the cell at (x, y). Allocates nothing.
    void store(float x, float y, const float* values);

    // Restores the defaults, then takes "gridWidth", "gridHeight" (held to the grid)
    // and the first min(length, kCells) entries of "grid" (a non-number as 0).
    void readJson(const picojson::value& settings);
    // Adds "gridWidth", "gridHeight" and all kCells entries of "grid".
    void writeJson(picojson::object& settings) const;

    static std::size_t cellIndex(int column, int row, int value);

private:
    std::array<std::atomic<float>, kCells> cells;
    std::int64_t width = kDefaultWidth;
    std::int64_t height = kDefaultHeight;
};

} // namespace Vor
