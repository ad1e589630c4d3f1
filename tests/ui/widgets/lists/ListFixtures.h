#pragma once
// List tests and benchmarks: a data source whose item count the test sets, boxes
// that count how often they are asked whether they are dirty and log their
// removal, and a one-size-box list over them that may decline items. Test thread.

#include "framework/events/IAbstractDataSource.h"
#include "ui/toolkit/views/CView.h"
#include "ui/widgets/lists/ScrollingBoxesListDisplayer.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Felu::Test {

class CountedListSource : public Vudarar::IAbstractDataSource {
public:
    explicit CountedListSource(int items = 0) : items(items) {}
    int getNumItems() override { return items; }
    // Changes the count and tells the observers the list changed.
    void setItems(int count)
    {
        items = count;
        listChangedEvent.fire(count);
    }
    void touch(int index) { contentChangedEvent.fire(index); }

    int items;
};

// What the boxes of one list share: isDirty questions and the removal log.
struct BoxRecord {
    mutable long dirtyQuestions = 0;
    std::vector<std::string> log;
};

class CountingBox : public VSTGUI::CView {
public:
    CountingBox(const VSTGUI::CRect& size, int item, BoxRecord& record) : CView(size), item(item), record(record) {}

    bool isDirty() const override
    {
        ++record.dirtyQuestions;
        return CView::isDirty();
    }
    bool removed(VSTGUI::CView* parent) override
    {
        record.log.push_back("removed " + std::to_string(item));
        return CView::removed(parent);
    }
    void draw(VSTGUI::CDrawContext* context) override { setDirty(false); }

    const int item;

private:
    BoxRecord& record;
};

class TestList : public Vudarar::ScrollingBoxesListDisplayer {
public:
    static constexpr VSTGUI::CCoord kBoxWidth = 80;
    static constexpr VSTGUI::CCoord kBoxHeight = 20;

    TestList(const VSTGUI::CRect& size, std::int32_t columns, Vudarar::IAbstractDataSource* source,
             const std::string& className = {})
        : ScrollingBoxesListDisplayer(className, size, columns, source)
    {
    }

    void getBoxRect(VSTGUI::CRect& rect) const override { rect = VSTGUI::CRect(0, 0, boxWidth, kBoxHeight); }
    VSTGUI::CView* createBox(const VSTGUI::CRect& rect, std::int32_t index) override
    {
        record.log.push_back("create " + std::to_string(index));
        if (declined.count(index) != 0)
            return nullptr;
        return new CountingBox(rect, index, record);
    }

    VSTGUI::CCoord boxWidth = kBoxWidth;
    std::set<std::int32_t> declined;
    BoxRecord record;
};

} // namespace Felu::Test
