/*
 * Keeps the undo history as a list with a cursor, `current`, at the next action to redo;
 * everything before it counts as applied. Undo moves the cursor back, redo moves it forward, and
 * adding an action cuts off whatever lies beyond it. An open group collects actions outside the
 * list until endGroup submits them as one step. While an action runs, `applying` makes nested
 * undo, redo and addAction calls return at once.
 */
#include "framework/events/UndoManager.h"

#include <iterator>

namespace Vudarar {

UndoAction::UndoAction(Callable redo, Callable undo, Callable after)
    : redoCallable(std::move(redo)), undoCallable(std::move(undo)), afterCallable(std::move(after))
{
}

void UndoAction::redo()
{
    redoCallable();
    runAfter();
}

void UndoAction::undo()
{
    undoCallable();
    runAfter();
}

void UndoAction::runAfter()
{
    if (afterCallable)
        afterCallable();
}

// The inherited redo and undo callables stay empty, since both overrides work through the
// children.
UndoGroupAction::UndoGroupAction(Callable after) { afterCallable = std::move(after); }

void UndoGroupAction::redo()
{
    for (auto& child : children)
        child->redo();
    // Each child has already run its own after callable; the group's follows once, at the end.
    runAfter();
}

void UndoGroupAction::undo()
{
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->undo();
    runAfter();
}

void UndoGroupAction::addChild(std::unique_ptr<UndoAction> action) { children.push_back(std::move(action)); }

// Resets the flag on every exit, so a throwing callable cannot leave the history locked.
struct UndoManager::ApplyingScope {
    explicit ApplyingScope(bool& flag) : flag(flag) { flag = true; }
    ~ApplyingScope() { flag = false; }
    bool& flag;
};

UndoManager::~UndoManager()
{
    actions.clear();
    openGroup.reset();
    changed.clear();
}

void UndoManager::undo()
{
    if (applying || actions.empty() || current == actions.begin())
        return;
    // With three actions applied the cursor is at the end; stepping back selects the third, which
    // then is also the next to redo.
    --current;
    {
        ApplyingScope scope(applying);
        (*current)->undo();
    }
    // Fired once the scope has closed, so a subscriber may itself undo, redo or add.
    changed.fire();
}

void UndoManager::redo()
{
    if (applying || current == actions.end())
        return;
    {
        ApplyingScope scope(applying);
        (*current)->redo();
    }
    // Advances only after the callable has returned; if it throws, the same action remains next.
    ++current;
    changed.fire();
}

void UndoManager::addAction(std::unique_ptr<UndoAction> action)
{
    if (action == nullptr || applying)
        return;
    if (openGroup != nullptr) {
        openGroup->addChild(std::move(action));
        return;
    }
    // With three actions and position 1, the last two are deleted and the new one becomes the
    // second.
    actions.erase(current, actions.end());
    actions.push_back(std::move(action));
    // The erase may have invalidated the cursor, so it is set anew.
    current = actions.end();
    changed.fire();
}

void UndoManager::addAction(UndoAction::Callable redo, UndoAction::Callable undo, UndoAction::Callable after)
{
    addAction(std::make_unique<UndoAction>(std::move(redo), std::move(undo), std::move(after)));
}

void UndoManager::clear()
{
    actions.clear();
    current = actions.end();
    changed.fire();
}

void UndoManager::beginGroup(UndoAction::Callable after)
{
    // Groups do not nest: a second call changes nothing and drops its `after`, and the first
    // endGroup closes the group.
    if (openGroup == nullptr)
        openGroup = std::make_unique<UndoGroupAction>(std::move(after));
}

void UndoManager::endGroup()
{
    if (openGroup == nullptr)
        return;
    // Moving the group out leaves `openGroup` null; otherwise addAction would try to add the group
    // to itself.
    std::unique_ptr<UndoGroupAction> group = std::move(openGroup);
    if (!group->isEmpty())
        addAction(std::move(group));
}

bool UndoManager::canUndo() const { return !actions.empty() && current != actions.begin(); }

bool UndoManager::canRedo() const { return current != actions.end(); }

std::size_t UndoManager::getPosition() const
{
    // Counts by walking the list, so the cost grows with the position.
    return static_cast<std::size_t>(std::distance(actions.begin(), std::list<std::unique_ptr<UndoAction>>::const_iterator(current)));
}

} // namespace Vudarar
