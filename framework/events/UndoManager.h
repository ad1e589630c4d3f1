#pragma once
// Linear undo history of one engine instance, owned by its event hub. UI
// thread only. Actions record how to undo and redo a change already applied.

#include "framework/events/PicoEvents.h"

#include <functional>
#include <list>
#include <memory>

namespace Vudarar {

class UndoAction {
public:
    using Callable = std::function<void()>;

    UndoAction(Callable redo, Callable undo, Callable after = nullptr);
    virtual ~UndoAction() = default;

    // An empty redo or undo callable raises std::bad_function_call.
    virtual void redo();
    virtual void undo();

protected:
    UndoAction() = default;
    void runAfter();

    Callable redoCallable;
    Callable undoCallable;
    Callable afterCallable;
};

// Children are redone in order and undone in reverse order.
class UndoGroupAction : public UndoAction {
public:
    explicit UndoGroupAction(Callable after = nullptr);

    void redo() override;
    void undo() override;

    void addChild(std::unique_ptr<UndoAction> action);
    bool isEmpty() const { return children.empty(); }

private:
    std::list<std::unique_ptr<UndoAction>> children;
};

class UndoManager {
public:
    UndoManager() = default;
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;
    virtual ~UndoManager();

    virtual void undo();
    virtual void redo();
    // Takes ownership; discards the undone tail. Inside an open group the action
    // joins the group. An action added while an undo or redo runs is dropped.
    virtual void addAction(std::unique_ptr<UndoAction> action);
    void addAction(UndoAction::Callable redo, UndoAction::Callable undo, UndoAction::Callable after = nullptr);

    // Deletes the whole history.
    void clear();

    // Actions added until endGroup form one history step (an empty group adds nothing).
    void beginGroup(UndoAction::Callable after = nullptr);
    void endGroup();
    bool isGroupOpen() const { return openGroup != nullptr; }

    bool canUndo() const;
    bool canRedo() const;
    std::size_t getNumActions() const { return actions.size(); }
    // Actions applied (the position in the history).
    std::size_t getPosition() const;

    // Raised after every undo, redo, added action and clear.
    picoevents::Event<> changed;

private:
    struct ApplyingScope;

    std::list<std::unique_ptr<UndoAction>> actions;
    std::list<std::unique_ptr<UndoAction>>::iterator current = actions.end();
    std::unique_ptr<UndoGroupAction> openGroup;
    bool applying = false;
};

} // namespace Vudarar
