#pragma once
// Small views for toolkit tests: one that draws through a function, and one that
// logs every mouse, wheel, idle and tree call it gets (with the point) into a
// shared log and answers with a result the test chooses. Test thread.

#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/views/CView.h"
#include "ui/toolkit/frame/IDataPackage.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Felu::Test {

class LambdaView : public VSTGUI::CView {
public:
    using Painter = std::function<void(VSTGUI::CDrawContext&, const VSTGUI::CRect& size)>;

    LambdaView(const VSTGUI::CRect& size, Painter painter) : CView(size), painter(std::move(painter)) {}

    void draw(VSTGUI::CDrawContext* context) override
    {
        // An empty std::function would throw when called, so a view without a painter draws
        // nothing.
        if (painter)
            painter(*context, getViewSize());
        // CView::draw is not called, so the redraw mark is cleared here, with or without a
        // painter.
        setDirty(false);
    }

private:
    Painter painter;
};

class LoggingView : public VSTGUI::CView {
public:
    LoggingView(const VSTGUI::CRect& size, std::string name, std::vector<std::string>& log)
        : CView(size), name(std::move(name)), log(log) {}

    // Applies to mouse down only; the other mouse button and movement handlers return
    // kMouseEventHandled.
    VSTGUI::CMouseEventResult downResult = VSTGUI::kMouseEventHandled;
    std::function<void()> onUp;
    std::function<void()> onDown;
    bool wheelHandled = true;
    // Returned for both key down and key up.
    std::int32_t keyResult = 1;
    bool dropTaken = true;
    int attachCount = 0;
    int removeCount = 0;
    int idleCount = 0;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        // Logged before the hook, so this line precedes those the hook causes.
        add("down", where, buttons);
        if (onDown)
            onDown();
        // Read after the hook, so onDown may change the result but must not destroy the view.
        return downResult;
    }
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        add("moved", where, buttons);
        return VSTGUI::kMouseEventHandled;
    }
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        add("up", where, buttons);
        if (onUp)
            onUp(); // may release this view
        // A constant, so no member is read after the hook that may have released the view.
        return VSTGUI::kMouseEventHandled;
    }
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        add("entered", where, buttons);
        return VSTGUI::kMouseEventHandled;
    }
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        add("exited", where, buttons);
        return VSTGUI::kMouseEventHandled;
    }
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const VSTGUI::CButtonState& buttons) override
    {
        std::ostringstream out;
        // Only the distance is logged, without point or buttons: view "a" and distance 0.5 give "a
        // wheel 0.5".
        out << name << " wheel " << distance;
        log.push_back(out.str());
        return wheelHandled;
    }
    std::int32_t onKeyDown(VstKeyCode& key) override
    {
        // The character is written as a number, so 'a' appears as 97.
        log.push_back(name + " key " + std::to_string(key.character));
        return keyResult;
    }
    std::int32_t onKeyUp(VstKeyCode& key) override
    {
        log.push_back(name + " key up " + std::to_string(key.character));
        return keyResult;
    }
    // Drag calls carry no buttons, so their lines end in 0, as in "a drag enter (3,4) 0".
    void onDragEnter(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override { add("drag enter", where, 0); }
    void onDragMove(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override { add("drag move", where, 0); }
    void onDragLeave(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override { add("drag leave", where, 0); }
    bool onDrop(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override
    {
        std::ostringstream out;
        out << name << " drop";
        // A null package is accepted and logs just the name and "drop"; items "x" and "y" give "a
        // drop x y".
        for (std::uint32_t i = 0; drag != nullptr && i < drag->getCount(); ++i) {
            const void* buffer = nullptr;
            VSTGUI::IDataPackage::Type type = VSTGUI::IDataPackage::kError;
            const std::uint32_t size = drag->getData(i, buffer, type);
            // Built with the size, as the data need not end in a null character. The type is not
            // logged, so text and other kinds look alike.
            out << " " << std::string(static_cast<const char*>(buffer), size);
        }
        log.push_back(out.str());
        return dropTaken;
    }
    void onIdle() override { ++idleCount; }
    bool attached(VSTGUI::CView* parent) override
    {
        // The base class goes first and its result decides the count, so a refused attach is not
        // counted; removed works the same way.
        const bool done = CView::attached(parent);
        attachCount += done ? 1 : 0;
        return done;
    }
    bool removed(VSTGUI::CView* parent) override
    {
        const bool done = CView::removed(parent);
        removeCount += done ? 1 : 0;
        return done;
    }

private:
    // The point is logged as received, with no conversion: view "a" pressed at (5, 7) with a
    // button value of 2 gives "a down (5,7) 2".
    void add(const char* what, const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
    {
        std::ostringstream out;
        out << name << " " << what << " (" << where.x << "," << where.y << ") " << std::int32_t(buttons);
        log.push_back(out.str());
    }

    std::string name;
    std::vector<std::string>& log;
};

} // namespace Felu::Test
