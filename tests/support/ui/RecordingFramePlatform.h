#pragma once
// A frame's window for tests: records invalidated rectangles, sizes and cursors,
// and reports a mouse position and buttons the test sets. Test thread.

#include "ui/toolkit/IPlatformFrame.h"

#include <vector>

namespace Felu::Test {

class RecordingFramePlatform : public VSTGUI::IPlatformFrame {
public:
    void invalidRect(const VSTGUI::CRect& rect) override { invalidRects.push_back(rect); }
    void setSize(const VSTGUI::CRect& size) override { sizes.push_back(size); }
    void setMouseCursor(VSTGUI::CCursorType cursor) override { cursors.push_back(cursor); }
    VSTGUI::CPoint getCurrentMousePosition() const override { return mousePosition; }
    VSTGUI::CButtonState getCurrentMouseButtons() const override { return mouseButtons; }

    void clear()
    {
        invalidRects.clear();
        sizes.clear();
        cursors.clear();
    }

    std::vector<VSTGUI::CRect> invalidRects;
    std::vector<VSTGUI::CRect> sizes;
    std::vector<VSTGUI::CCursorType> cursors;
    VSTGUI::CPoint mousePosition;
    VSTGUI::CButtonState mouseButtons;
};

} // namespace Felu::Test
