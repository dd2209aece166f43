#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantalo {
namespace {

// A value whose changes register their own inverse, as record edits do.
struct Undoable {
    UndoManager& undo;
    int value = 0;
    void set(int v) {
        int old = value;
        value = v;
        undo.registerUndo([this, old] { set(old); });
    }
};

TEST(UndoManagerTest, OneGroupUndoesAllItsStepsInReverse) {
    UndoManager undo;
    Undoable a{undo}, b{undo};
    undo.beginUndoGrouping();
    a.set(1);
    b.set(2);
    a.set(3);
    undo.setActionName("Publish Invoice");
    undo.endUndoGrouping();
    EXPECT_EQ(undo.undoActionName(), "Publish Invoice");
    undo.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(undo.redoActionName(), "Publish Invoice");
    undo.redo();
    EXPECT_EQ(a.value, 3);
    EXPECT_EQ(b.value, 2);
    EXPECT_TRUE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManagerTest, ImplicitGroupsCloseAtTheEndOfAnEvent) {
    UndoManager undo;
    Undoable a{undo};
    a.set(1);
    a.set(2);
    undo.endEvent();
    a.set(3);
    undo.undo();  // closes the open event group first
    EXPECT_EQ(a.value, 2);
    undo.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerTest, NewChangeDropsRedoAndDisabledRegistrationRecordsNothing) {
    UndoManager undo;
    Undoable a{undo};
    a.set(1);
    undo.undo();
    EXPECT_TRUE(undo.canRedo());
    a.set(5);
    EXPECT_FALSE(undo.canRedo());
    undo.removeAllActions();
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    a.set(6);
    undo.enableUndoRegistration();
    a.set(7);
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerTest, TellsWhetherItIsUndoing) {
    UndoManager undo;
    bool sawUndoing = false;
    undo.registerUndo([&] { sawUndoing = undo.isUndoing(); });
    undo.undo();
    EXPECT_TRUE(sawUndoing);
    EXPECT_FALSE(undo.isUndoing());
}

// A step that fails half-way through an undo: what ran can be redone, what did
// not run can still be undone, and the manager is not left undoing.
TEST(UndoManagerTest, AStepThatThrowsLeavesBothStacksUsable) {
    UndoManager undo;
    Undoable a{undo}, b{undo}, c{undo};
    bool failing = true;
    undo.beginUndoGrouping();
    a.set(1);
    undo.registerUndo([&] {
        if (failing) throw std::runtime_error("disk gone");
    });
    b.set(2);
    c.set(3);
    undo.setActionName("Publish Invoice");
    undo.endUndoGrouping();

    EXPECT_THROW(undo.undo(), std::runtime_error);
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(c.value, 0);
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(a.value, 1);  // before the failed step: not run
    EXPECT_EQ(undo.undoActionName(), "Publish Invoice");
    EXPECT_EQ(undo.redoActionName(), "Publish Invoice");

    failing = false;
    undo.undo();  // the rest, the failed step first
    EXPECT_EQ(a.value, 0);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(a.value, 1);
    undo.redo();
    EXPECT_EQ(b.value, 2);
    EXPECT_EQ(c.value, 3);

    // New edits afterwards are recorded as usual, not into a replay.
    a.set(9);
    undo.endEvent();
    undo.undo();
    EXPECT_EQ(a.value, 1);
}

TEST(UndoManagerTest, AGroupingScopeClosesItsGroupWhenLeftByAnException) {
    UndoManager undo;
    Undoable a{undo};
    try {
        UndoManager::Grouping group(undo);
        a.set(1);
        throw std::runtime_error("refused");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.undo();
    EXPECT_EQ(a.value, 0);
}

}  // namespace
}  // namespace vantalo
