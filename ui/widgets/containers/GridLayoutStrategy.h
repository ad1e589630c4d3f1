#pragma once
// Places each new child centred in the next cell of a row-major grid; rows
// continue below the configured count. Held by its strategy container; UI thread.

#include "ui/widgets/containers/ILayoutStrategy.h"

#include <cstdint>

namespace Vudarar {

class GridLayoutStrategy : public ILayoutStrategy {
public:
    static constexpr std::int32_t kDefaultCount = 2;

    explicit GridLayoutStrategy(VSTGUI::CView* owner);

    bool layout(VSTGUI::CView*) override { return true; }
    void viewAdded(VSTGUI::CView* view) override;
    bool placesChildren() const override { return true; }
    virtual VSTGUI::CRect getCellRect(std::int32_t cellColumn, std::int32_t cellRow) const;

    // Counts below 1 leave the grid unchanged.
    void setGrid(std::int32_t newColumns, std::int32_t newRows);
    void setCellSize(double width, double height);
    void setSpacing(double x, double y) { spacingX = x; spacingY = y; }
    void setOffset(double x, double y) { offsetX = x; offsetY = y; }
    void setMargins(double left, double top, double right, double bottom);
    void setPosition(std::int32_t newColumn, std::int32_t newRow) { column = newColumn; row = newRow; }
    void next();
    // Moves the cursor by cells and rows; stepping past the last column carries into later rows.
    void skip(std::int32_t columnCount, std::int32_t rowCount);

    double cellWidth = 0;
    double cellHeight = 0;
    std::int32_t columns = kDefaultCount;
    std::int32_t rows = kDefaultCount;
    std::int32_t column = 0;
    std::int32_t row = 0;
    double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    double spacingX = 0, spacingY = 0;
    double offsetX = 0, offsetY = 0;
};

} // namespace Vudarar
