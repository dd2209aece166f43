#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "store/DXBaseObject.h"

namespace vantalo {

class UndoManager;

namespace undotext {
inline constexpr const char* edit = "Edit";
inline constexpr const char* deleteAction = "Delete";
}  // namespace undotext

// The change-tracking rule an owner applies to its records: run the kind's
// follow-ups, mark the record changed once loading has finished, and register an
// undo step that sets the old value back (itself an observed change, so it
// registers the redo step).
class ChangeTracker : public RecordObserver {
public:
    using FollowUp = std::function<void(DXBaseObject& record, std::string_view key, const Value& oldValue)>;

    // `finishedLoading` is the application's flag; it outlives the tracker.
    ChangeTracker(UndoManager& undoManager, const bool& finishedLoading)
        : undoManager_(undoManager), finishedLoading_(finishedLoading) {}

    void setFollowUp(FollowUp followUp) { followUp_ = std::move(followUp); }
    void recordDidChange(DXBaseObject& record, std::string_view key, const Value& oldValue) override;

    // What the undo manager replays.
    static void changeKeyPath(std::string_view keyPath, KeyValueObject& object, const Value& value);

    UndoManager& undoManager() const { return undoManager_; }

private:
    UndoManager& undoManager_;
    const bool& finishedLoading_;
    FollowUp followUp_;
};

}  // namespace vantalo
