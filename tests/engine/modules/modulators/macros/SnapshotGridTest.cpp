/*
 * Checks a grid of value sets that is read by bilinear interpolation and written at the nearest
 * cell. X and Y in 0 to 1 are scaled by width - 1 and height - 1, so both ends land on cells.
 * morph blends the cells around that point, while store rounds it to one cell through the same
 * rule as storeColumn and storeRow. The JSON tests cover the size limits, the fallbacks for bad
 * input and a round trip through readJson and writeJson.
 */
#include "engine/modules/modulators/macros/SnapshotGrid.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

using Vor::SnapshotGrid;

namespace {

using Values = std::array<float, SnapshotGrid::kValues>;

picojson::value parse(const std::string& text)
{
    // picojson returns an empty string on success. EXPECT is used because ASSERT cannot appear in
    // a function that returns a value.
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error;
    return value;
}

Values morphAt(const SnapshotGrid& grid, float x, float y)
{
    Values results {};
    grid.morph(x, y, results.data());
    return results;
}

// Input 1 is 0 in column 0 and 1 in column 1, the same in both rows.
void fillRamp(SnapshotGrid& grid)
{
    // Two rows cover the default 2 by 2 size, so a caller need not call setSize first.
    for (int row = 0; row < 2; ++row)
        grid.setCell(1, row, 0, 1.0f);
}

} // namespace

TEST(SnapshotGrid, MorphsBilinearlyBetweenTheSurroundingCells)
{
    SnapshotGrid grid;
    for (float x : { 0.0f, 0.3f, 1.0f })
        for (float v : morphAt(grid, x, 0.7f))
            EXPECT_EQ(v, 0.0f) << "the defaults give zeros";

    fillRamp(grid);
    EXPECT_FLOAT_EQ(morphAt(grid, 0.25f, 0.0f)[0], 0.25f);
    for (float y : { 0.0f, 0.5f, 1.0f })
        EXPECT_FLOAT_EQ(morphAt(grid, 0.25f, y)[0], 0.25f) << "Y has no effect, y " << y;
    EXPECT_FLOAT_EQ(morphAt(grid, 0.25f, 0.0f)[1], 0.0f) << "other inputs untouched";

    // A width of 3: X 1.0 reads the last column alone, just below it the last two.
    grid.setSize(3, 2);
    // Column 1 still holds the 1.0 from fillRamp, so both rows are overwritten to keep Y without
    // effect here too.
    grid.setCell(1, 0, 0, 0.5f);
    grid.setCell(1, 1, 0, 0.5f);
    grid.setCell(2, 0, 0, 0.8f);
    grid.setCell(2, 1, 0, 0.8f);
    EXPECT_FLOAT_EQ(morphAt(grid, 1.0f, 0.0f)[0], 0.8f);
    const float justBelow = std::nextafter(1.0f, 0.0f);
    // X times width - 1 is the position in columns, and taking off the left column, 1, leaves the
    // fraction between columns 1 and 2.
    const float fx = 2.0f * justBelow - 1.0f;
    EXPECT_FLOAT_EQ(morphAt(grid, justBelow, 0.0f)[0], 0.5f + 0.3f * fx);
    EXPECT_LT(morphAt(grid, justBelow, 0.0f)[0], 0.8f);

    // Rows mix by Y.
    grid.setCell(0, 1, 2, 1.0f);
    // Row 0 holds 0 and row 1 holds 1 for this input, so a quarter of the way down gives 0.75 * 0
    // + 0.25 * 1.
    EXPECT_FLOAT_EQ(morphAt(grid, 0.0f, 0.25f)[2], 0.25f);
}

TEST(SnapshotGrid, PositionsOutsideTheUnitRangeStayOnTheGrid)
{
    SnapshotGrid grid;
    fillRamp(grid);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // X is held to 1 and Y to 0, which reads the last column; NaN counts as 0 in the checks below.
    EXPECT_FLOAT_EQ(morphAt(grid, 7.0f, -3.0f)[0], 1.0f);
    EXPECT_FLOAT_EQ(morphAt(grid, -1.0f, 9.0f)[0], 0.0f);
    EXPECT_FLOAT_EQ(morphAt(grid, nan, nan)[0], 0.0f);
    EXPECT_EQ(grid.storeColumn(nan), 0);
    EXPECT_EQ(grid.storeColumn(5.0f), 1);
}

TEST(SnapshotGrid, StoresIntoTheNearestCellTiesToEven)
{
    struct Case {
        std::int64_t width;
        float x;
        int column;
    };
    // The column is X * (width - 1) rounded: width 2 gives 0.5, which goes to 0, and width 4 gives
    // 1.5, which goes to 2. Rounding halves upwards would break the first case. Width 1 scales
    // every X to column 0.
    const Case cases[] = { { 2, 0.5f, 0 }, { 3, 0.5f, 1 }, { 4, 0.5f, 2 }, { 2, 0.51f, 1 }, { 1, 0.9f, 0 } };
    for (const auto& c : cases) {
        SnapshotGrid grid;
        grid.setSize(c.width, 4);
        EXPECT_EQ(grid.storeColumn(c.x), c.column) << c.width << " " << c.x;
        Values values {};
        for (int j = 0; j < SnapshotGrid::kValues; ++j)
            values[j] = 0.1f * static_cast<float>(j + 1);
        // Y 1.0 on a height of 4 is row 3, the row read back below. The values differ from each
        // other, so a mixed-up order would show.
        grid.store(c.x, 1.0f, values.data());
        for (int j = 0; j < SnapshotGrid::kValues; ++j)
            EXPECT_EQ(grid.getCell(c.column, 3, j), values[j]) << c.width << " " << c.x << " value " << j;
    }

    SnapshotGrid grid;
    grid.setSize(2, 3);
    EXPECT_EQ(grid.storeRow(0.5f), 1);
    EXPECT_EQ(grid.storeRow(0.2f), 0);
}

TEST(SnapshotGrid, StoreAndMorphAllocateNothing)
{
    SnapshotGrid grid;
    Values values { 1, 2, 3, 4, 5, 6, 7, 8 };
    Values results {};
    // Counting starts after the grid and the arrays exist, so only store and morph fall inside the
    // scope.
    Felu::Test::CountingAllocator::Scope scope;
    grid.store(1.0f, 0.0f, values.data());
    grid.morph(0.75f, 0.5f, results.data());
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(SnapshotGrid, ReadsItsSizeHeldToTheGridAndAtMostAllItsCells)
{
    struct Case {
        const char* json;
        std::int64_t width, height;
    };
    // Integers outside the range are held to 1 to 16 and 1 to 4. A fraction or a string is not
    // converted but gives the default 2.
    const Case cases[] = {
        { R"({})", 2, 2 },
        { R"({"gridWidth": 16, "gridHeight": 4})", 16, 4 },
        { R"({"gridWidth": 17, "gridHeight": 5})", 16, 4 },
        { R"({"gridWidth": 0, "gridHeight": -3})", 1, 1 },
        { R"({"gridWidth": 3.5, "gridHeight": "4"})", 2, 2 },
    };
    for (const auto& c : cases) {
        SnapshotGrid grid;
        // Starting from 5 by 3 shows that a missing or unusable key resets the size to the default
        // instead of keeping the old one.
        grid.setSize(5, 3);
        grid.readJson(parse(c.json));
        EXPECT_EQ(grid.getWidth(), c.width) << c.json;
        EXPECT_EQ(grid.getHeight(), c.height) << c.json;
    }

    SnapshotGrid grid;
    grid.setCell(15, 3, 7, 0.9f);
    // 1e300 does not fit a float, and converting it unchecked would be undefined behaviour, so the
    // reader limits it to the largest finite value of its sign.
    grid.readJson(parse(R"({"grid": [0.5, "x", null, 2, 1e300, -1e300]})"));
    EXPECT_EQ(grid.getCell(0, 0, 0), 0.5f);
    EXPECT_EQ(grid.getCell(0, 0, 1), 0.0f) << "a non-number reads as 0";
    EXPECT_EQ(grid.getCell(0, 0, 2), 0.0f);
    EXPECT_EQ(grid.getCell(0, 0, 3), 2.0f);
    EXPECT_EQ(grid.getCell(0, 0, 4), std::numeric_limits<float>::max()) << "held finite";
    EXPECT_EQ(grid.getCell(0, 0, 5), -std::numeric_limits<float>::max());
    EXPECT_EQ(grid.getCell(15, 3, 7), 0.0f) << "reading restores the defaults first";

    // The array has 88 entries more than the grid has places for, and the surplus must be ignored.
    std::string longGrid = R"({"grid": [)";
    for (std::size_t i = 0; i < SnapshotGrid::kCells + 88; ++i)
        longGrid += (i == 0 ? "" : ",") + std::to_string(i % 7);
    longGrid += "]}";
    grid.readJson(parse(longGrid));
    EXPECT_EQ(grid.getCell(15, 3, 7), static_cast<float>((SnapshotGrid::kCells - 1) % 7));
}

TEST(SnapshotGrid, WritesWhatItReads)
{
    SnapshotGrid grid;
    grid.setSize(3, 4);
    grid.setCell(2, 3, 5, 0.25f);
    grid.setCell(1, 0, 0, 1.0f);
    picojson::object written;
    grid.writeJson(written);
    // The size has to be written as an integer, since the reader falls back to the default for a
    // fraction. The ASSERT also guards the typed get below.
    ASSERT_TRUE(written["gridWidth"].is<std::int64_t>());
    EXPECT_EQ(written["gridWidth"].get<std::int64_t>(), 3);
    EXPECT_EQ(written["gridHeight"].get<std::int64_t>(), 4);
    // The whole grid is written even at size 3 by 4. Rows lie 128 entries apart and columns 8,
    // whatever the current width, so row 3, column 2, value 5 is entry 405.
    ASSERT_EQ(written["grid"].get<picojson::array>().size(), SnapshotGrid::kCells);
    EXPECT_EQ(written["grid"].get<picojson::array>()[128 * 3 + 8 * 2 + 5].get<double>(), 0.25);

    SnapshotGrid copy;
    copy.readJson(picojson::value(written));
    picojson::object again;
    copy.writeJson(again);
    // The copy began with default contents, so equal text means that size and cells all came
    // through the JSON.
    EXPECT_EQ(picojson::value(again).serialize(), picojson::value(written).serialize());
}
