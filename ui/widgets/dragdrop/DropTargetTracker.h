#pragma once
// Follows a drag inside the editor's frame: finds the accepting view under the
// pointer, sends it the enter, move and leave events, and delivers the drop.
// Holds a reference on the current target, and sends nothing to a view that has
// left the frame. Called from mouse handlers on the UI thread; never allocates.

#include "ui/toolkit/views/CView.h"

namespace VSTGUI { class IDataPackage; }

namespace Vudarar {

class DropTargetTracker {
public:
    DropTargetTracker() = default;
    virtual ~DropTargetTracker();
    DropTargetTracker(const DropTargetTracker&) = delete;
    DropTargetTracker& operator=(const DropTargetTracker&) = delete;

    // One step of a drag. `where` comes in `source`'s coordinates and is converted in
    // place to the frame's; every event point is in frame coordinates.
    void trackDrag(VSTGUI::CView* source, VSTGUI::CPoint& where, VSTGUI::IDataPackage* drag);
    // Offers the drop to the view under `where` and its parents until one takes it.
    void drop(VSTGUI::CView* source, VSTGUI::CPoint& where, VSTGUI::IDataPackage* drag);
    // The first accepting view from the view under `where` up, or null (converts `where`).
    VSTGUI::CView* findDropTarget(VSTGUI::CView* source, VSTGUI::CPoint& where);
    // The view under `where`: the deepest, else a direct child of the frame; views
    // that ignore the mouse count too (converts `where`).
    VSTGUI::CView* getViewAt(VSTGUI::CView* source, VSTGUI::CPoint& where);

    // Forgets the current target without telling it.
    void clearCurrentTarget();

    // The view that had the last enter and no leave since, or null; one reference held.
    VSTGUI::CView* currentTarget = nullptr;

private:
    void setCurrentTarget(VSTGUI::CView* target);
};

} // namespace Vudarar
