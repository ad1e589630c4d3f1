#pragma once
// Marks a view that takes drops from drags inside the editor; DropTargetTracker
// asks it whether it takes them now. UI thread only.

namespace Vudarar {

class IDropable {
public:
    virtual ~IDropable() = default;
    virtual bool isDropTarget() = 0;
};

} // namespace Vudarar
