#include "platform/UndoManager.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vantalo
