/*
 * Checks an undo history kept as a list of actions with a position between the done and the undone
 * ones. Undo steps back over an action, redo steps forward again, and adding an action first
 * discards whatever lies after the position. The fixture logs callable runs and deletions and
 * counts changed events, so the tests can tell apart an action that ran, one that was dropped and
 * a request that did nothing.
 */
#include "framework/events/UndoManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Vudarar;

namespace {

class UndoManagerTest : public ::testing::Test {
protected:
    // An action named `name` that logs "redo name", "undo name" and its deletion.
    class LoggedAction : public UndoAction {
    public:
        // The callables capture the constructor's arguments, not the members, because the base
        // class is built before test and name exist.
        LoggedAction(UndoManagerTest& t, const std::string& n, Callable after = nullptr)
            : UndoAction([&t, n] { t.log.push_back("redo " + n); }, [&t, n] { t.log.push_back("undo " + n); },
                         std::move(after)),
              test(t), name(n)
        {
        }
        ~LoggedAction() override { test.deleted.push_back(name); }

    private:
        UndoManagerTest& test;
        std::string name;
    };

    void add(const std::string& name) { undo.addAction(std::make_unique<LoggedAction>(*this, name)); }

    void SetUp() override
    {
        changedId = undo.changed.addCallback([this] { ++changes; });
    }

    std::vector<std::string> log;
    std::vector<std::string> deleted;
    int changes = 0;
    // Declared after the logs and so destroyed before them: actions still in the history write to
    // deleted from their destructors.
    UndoManager undo;
    picoevents::ScopedCallbackID changedId;
};

} // namespace

TEST_F(UndoManagerTest, UndoOnAnEmptyHistoryDoesNothingAndRaisesNothing)
{
    undo.undo();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoManagerTest, RedoRightAfterAddActionDoesNothing)
{
    add("A");
    EXPECT_EQ(changes, 1);
    // Adding records work that is already done, so the position is behind A and its redo callable
    // has not run.
    undo.redo();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(UndoManagerTest, AddingAfterAnUndoDiscardsTheUndoneTail)
{
    add("A");
    add("B");
    undo.undo();
    add("C");
    // B is deleted as soon as C is added, because redoing it after C would no longer make sense.
    EXPECT_EQ(deleted, (std::vector<std::string> { "B" }));
    EXPECT_EQ(undo.getNumActions(), 2u);
    undo.undo();
    undo.undo();
    EXPECT_EQ(log, (std::vector<std::string> { "undo B", "undo C", "undo A" }));
}

TEST_F(UndoManagerTest, UndoesNewestFirstThenStops)
{
    add("A");
    add("B");
    // The third round finds the position at the start and must neither log nor raise changed.
    for (int i = 0; i < 3; ++i)
        undo.undo();
    EXPECT_EQ(log, (std::vector<std::string> { "undo B", "undo A" }));
    EXPECT_EQ(changes, 4); // two additions, two undos
    undo.redo();
    undo.redo();
    undo.redo();
    EXPECT_EQ(log, (std::vector<std::string> { "undo B", "undo A", "redo A", "redo B" }));
    EXPECT_EQ(undo.getPosition(), 2u);
}

TEST_F(UndoManagerTest, AfterCallableRunsAfterTheUndoOrRedoCallable)
{
    undo.addAction(std::make_unique<LoggedAction>(*this, "A", [this] { log.push_back("after"); }));
    undo.undo();
    undo.redo();
    EXPECT_EQ(log, (std::vector<std::string> { "undo A", "after", "redo A", "after" }));
}

TEST_F(UndoManagerTest, ClearEmptiesTheHistoryAndRaisesChangedOnce)
{
    add("A");
    add("B");
    undo.undo();
    // Forgets the three changes raised by the two additions and the undo, so that only clear is
    // counted.
    changes = 0;
    undo.clear();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(undo.getNumActions(), 0u);
    EXPECT_EQ(deleted.size(), 2u);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(UndoManagerTest, EmptyCallablesRaiseBadFunctionCall)
{
    struct Case {
        const char* name;
        bool emptyUndo;
        std::size_t positionAfterFailure;
    };
    // Undo moves from 1 to 0 before its callable throws, while redo would move only after its
    // callable returns, so both failures end at position 0.
    for (const Case c : { Case { "empty undo", true, 0 }, Case { "empty redo", false, 0 } }) {
        UndoManager history;
        int ran = 0;
        UndoAction::Callable works = [&] { ++ran; };
        // The redo callable comes first and the undo callable second.
        history.addAction(c.emptyUndo ? works : nullptr, c.emptyUndo ? nullptr : works);
        if (c.emptyUndo) {
            EXPECT_THROW(history.undo(), std::bad_function_call) << c.name;
            EXPECT_EQ(history.getPosition(), 0u) << c.name; // moved back before the call
        } else {
            history.undo();
            EXPECT_EQ(ran, 1) << c.name;
            EXPECT_THROW(history.redo(), std::bad_function_call) << c.name;
            EXPECT_EQ(history.getPosition(), c.positionAfterFailure) << c.name; // not moved
        }
    }
}

TEST_F(UndoManagerTest, GroupIsOneStepUndoneInReverseAndRedoneInOrder)
{
    add("A");
    // This callable runs once per undo or redo of the whole group, after its members.
    undo.beginGroup([this] { log.push_back("group done"); });
    add("B");
    add("C");
    // Members of an open group are not in the history yet, so only A is counted.
    EXPECT_EQ(undo.getNumActions(), 1u);
    undo.endGroup();
    EXPECT_EQ(undo.getNumActions(), 2u);
    undo.undo();
    undo.redo();
    EXPECT_EQ(log, (std::vector<std::string> { "undo C", "undo B", "group done", "redo B", "redo C", "group done" }));

    undo.beginGroup();
    undo.endGroup();
    EXPECT_EQ(undo.getNumActions(), 2u); // an empty group adds nothing
}

TEST_F(UndoManagerTest, ActionAddedWhileUndoingIsDropped)
{
    // The undo callable adds an action while the undo is still running. Storing it at the
    // moved-back position would discard the action being undone, and nothing would be left to
    // redo.
    undo.addAction([] {}, [this] { add("echo"); });
    undo.undo();
    EXPECT_EQ(deleted, (std::vector<std::string> { "echo" }));
    EXPECT_EQ(undo.getNumActions(), 1u);
    EXPECT_TRUE(undo.canRedo());
}
