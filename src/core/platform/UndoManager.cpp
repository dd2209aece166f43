/*
 * Keeps the undo and redo stacks of named closure groups and the one group being built, which
 * explicit groupings or an implicit group of loose registrations fill. Registrations go to
 * `open_`, and closing it moves it onto `undoStack_` only if it holds a step. Undo and redo share
 * `replay`, which points `replaying_` at a fresh group so that every step the replayed closures
 * register becomes the inverse group on the opposite stack.
 */
#include "platform/UndoManager.h"

namespace vantalo {

// During a replay the step joins the inverse group and leaves the redo stack alone; otherwise the
// first registration outside any open group starts the implicit group.
void UndoManager::registerUndo(Action action) {
    if (!isUndoRegistrationEnabled()) return;
    if (replaying_) {
        replaying_->actions.push_back(std::move(action));
        return;
    }
    if (!open_.active) {
        open_ = Group{};
        open_.active = true;
    }
    open_.actions.push_back(std::move(action));
    // A new change makes the redone future unreachable.
    redoStack_.clear();
}

void UndoManager::setActionName(std::string name) {
    if (replaying_) return;  // the inverse group keeps the replayed group's name
    if (open_.active) {
        open_.name = std::move(name);
    } else if (!undoStack_.empty()) {
        undoStack_.back().name = std::move(name);
    }
}

// Only the outermost call closes the pending implicit group and starts a fresh one; nested calls
// just deepen the level, so their steps join the outer group.
void UndoManager::beginUndoGrouping() {
    if (groupingLevel_ == 0) {
        closeOpenGroup();
        open_ = Group{};
        open_.active = true;
    }
    ++groupingLevel_;
}

// An unmatched end is ignored, so the level never goes below zero.
void UndoManager::endUndoGrouping() {
    if (groupingLevel_ == 0) return;
    if (--groupingLevel_ == 0) closeOpenGroup();
}

void UndoManager::endEvent() {
    if (groupingLevel_ == 0) closeOpenGroup();
}

void UndoManager::closeOpenGroup() {
    if (open_.active && !open_.actions.empty()) undoStack_.push_back(std::move(open_));
    open_ = Group{};
}

bool UndoManager::canUndo() const { return !undoStack_.empty() || (open_.active && !open_.actions.empty()); }

bool UndoManager::canRedo() const { return !redoStack_.empty(); }

// Closing the implicit group first lets undo reverse the latest loose registrations; while an
// explicit group is open nothing replays. A group with steps s0, s1, s2 runs s2 then s1; if s1
// throws, `remaining` is 2, so s0 and s1 stay on `from` and the inverse of s2 goes to `to`.
void UndoManager::replay(std::vector<Group>& from, std::vector<Group>& to, bool& flag) {
    if (groupingLevel_ == 0) closeOpenGroup();
    if (from.empty() || groupingLevel_ > 0) return;
    Group group = std::move(from.back());
    from.pop_back();
    // The steps the replayed group registers form its inverse, under the same name.
    Group inverse;
    inverse.name = group.name;
    replaying_ = &inverse;
    flag = true;
    size_t remaining = group.actions.size();  // steps run last to first
    try {
        for (; remaining > 0; --remaining) group.actions[remaining - 1]();
    } catch (...) {
        flag = false;
        replaying_ = nullptr;
        if (!inverse.actions.empty()) to.push_back(std::move(inverse));
        group.actions.resize(remaining);  // the failed step and those before it
        from.push_back(std::move(group));
        throw;
    }
    flag = false;
    replaying_ = nullptr;
    if (!inverse.actions.empty()) to.push_back(std::move(inverse));
}

void UndoManager::undo() { replay(undoStack_, redoStack_, undoing_); }

void UndoManager::redo() { replay(redoStack_, undoStack_, redoing_); }

std::string UndoManager::undoActionName() const {
    if (open_.active && !open_.actions.empty()) return open_.name;
    return undoStack_.empty() ? std::string() : undoStack_.back().name;
}

std::string UndoManager::redoActionName() const { return redoStack_.empty() ? std::string() : redoStack_.back().name; }

// The disabled count and the undoing and redoing flags are left as they are.
void UndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    open_ = Group{};
    groupingLevel_ = 0;
}

}  // namespace vantalo
