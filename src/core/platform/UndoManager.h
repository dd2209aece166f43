#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantalo {

// The application-wide undo manager. Undo steps are closures grouped by user
// command: a shell wraps one user event in beginUndoGrouping/endUndoGrouping (or
// lets registrations outside any group collect in an implicit group that the next
// endEvent, undo or redo closes). Undoing a group runs its steps in reverse; the
// steps they register form the matching redo group, and vice versa.
class UndoManager {
public:
    using Action = std::function<void()>;

    void registerUndo(Action action);
    void setActionName(std::string name);

    void beginUndoGrouping();
    void endUndoGrouping();
    // One group for a scope: closed when the scope ends, also by an exception.
    class Grouping {
    public:
        explicit Grouping(UndoManager& undo) : undo_(undo) { undo_.beginUndoGrouping(); }
        ~Grouping() { undo_.endUndoGrouping(); }
        Grouping(const Grouping&) = delete;
        Grouping& operator=(const Grouping&) = delete;

    private:
        UndoManager& undo_;
    };
    int groupingLevel() const { return groupingLevel_; }
    // Closes the implicit group of registrations made outside any explicit group.
    void endEvent();

    bool canUndo() const;
    bool canRedo() const;
    // A step that throws stops the replay and the exception goes on to the
    // caller, with the stacks consistent: what was replayed can be reversed (its
    // inverse is on the other stack) and the steps not run stay where they were,
    // under the same name.
    void undo();
    void redo();
    std::string undoActionName() const;
    std::string redoActionName() const;

    // Loading runs with registration off; calls nest.
    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration() {
        if (disabled_ > 0) --disabled_;
    }
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    void removeAllActions();
    size_t undoCount() const { return undoStack_.size() + (open_.active && !open_.actions.empty() ? 1 : 0); }
    size_t redoCount() const { return redoStack_.size(); }

private:
    struct Group {
        std::vector<Action> actions;
        std::string name;
        bool active = false;
    };
    void closeOpenGroup();
    void replay(std::vector<Group>& from, std::vector<Group>& to, bool& flag);

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    Group open_;  // the group being built (explicit or implicit)
    int groupingLevel_ = 0;
    int disabled_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
    Group* replaying_ = nullptr;  // during undo/redo, collects the inverse steps
};

}  // namespace vantalo
