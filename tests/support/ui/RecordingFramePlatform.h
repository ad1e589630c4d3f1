#pragma once
// A frame's window for tests: records invalidated rectangles, sizes, cursors and content scales,
// reports a mouse position and buttons the test sets, and opens fake text fields
// (the open one is textEdit). Test thread.

#include "tests/support/ui/FakeTextEditPlatform.h"
#include "ui/toolkit/frame/IPlatformFrame.h"

#include <memory>
#include <vector>

namespace Felu::Test {

class RecordingFramePlatform : public VSTGUI::IPlatformFrame {
public:
    void invalidRect(const VSTGUI::CRect& rect) override { invalidRects.push_back(rect); }
    void setSize(const VSTGUI::CRect& size) override { sizes.push_back(size); }
    void setMouseCursor(VSTGUI::CCursorType cursor) override { cursors.push_back(cursor); }
    VSTGUI::CPoint getCurrentMousePosition() const override { return mousePosition; }
    VSTGUI::CButtonState getCurrentMouseButtons() const override { return mouseButtons; }
    void setContentScale(double scale) override { contentScales.push_back(scale); }
    std::unique_ptr<VSTGUI::IPlatformTextEdit> createPlatformTextEdit(
        VSTGUI::IPlatformTextEditCallback& callback) override
    {
        auto field = std::make_unique<FakeTextEditPlatform>(callback, &textEdit);
        textEdit = field.get();
        textEditRects.push_back(field->rect);
        return field;
    }

    void clear()
    {
        invalidRects.clear();
        sizes.clear();
        cursors.clear();
    }

    std::vector<VSTGUI::CRect> invalidRects;
    std::vector<VSTGUI::CRect> sizes;
    std::vector<VSTGUI::CCursorType> cursors;
    std::vector<double> contentScales;
    VSTGUI::CPoint mousePosition;
    VSTGUI::CButtonState mouseButtons;
    FakeTextEditPlatform* textEdit = nullptr; // the open field, if any
    std::vector<VSTGUI::CRect> textEditRects; // each field opened, where
};

} // namespace Felu::Test
