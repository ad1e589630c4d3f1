#pragma once
// A scroll list of panel items: one box per entry of its data source, each box a
// panel item built from the description's "rows" (type and class), sized by the
// rows' class rectangle. Made only from an item description through the panel
// item factory; UI thread only.

#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/widgets/lists/ScrollingBoxesListDisplayer.h"

#include <picojson.h>

#include <string>

namespace Vudarar {

using CustomScrollListBase = CustomPanelItemControl<ScrollingBoxesListDisplayer>;

class CustomScrollList : public CustomScrollListBase {
public:
    static constexpr const char* kRowsKey = "rows";
    static constexpr std::int32_t kColumns = 1;

    CustomScrollList();
    ~CustomScrollList() override;

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        CustomPluginUI* ui) override;

    // One box's rectangle: the rows' class rectangle, empty without a class.
    virtual VSTGUI::CRect getBoxSize() const { return boxRect; }
    // A new box item from the rows' description at `rect`, or null.
    virtual VSTGUI::CView* createBox(const VSTGUI::CRect& rect);

    void getBoxRect(VSTGUI::CRect& rect) const override { rect = getBoxSize(); }
    VSTGUI::CView* createBox(const VSTGUI::CRect& rect, std::int32_t index) override;

    picojson::value rowParams;
    VSTGUI::CRect boxRect { 0, 0, 0, 0 };
    std::string basePath;
};

} // namespace Vudarar
