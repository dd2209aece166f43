#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/DXBaseObject.h"
#include "store/RecordMapping.h"
#include "store/SaveJournal.h"
#include "store/SaveableRecords.h"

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
    void recordNeedsSaveChanged(DXBaseObject& record, bool needsSave) override;
    // How many observed records the next save must write.
    size_t recordsNeedingSave() const { return pending_.size(); }
    // Writes the records needing a save, in the order they began to need it (so
    // new records reach the store in the order they were made), without visiting
    // the others.
    template <typename T>
    void saveChanges(const RecordMapping<T>& mapping, DXDatabase& db, Date now, SaveJournal& journal) {
        std::vector<std::shared_ptr<T>> batch;
        batch.reserve(pending_.size());
        for (const auto& [order, record] : pending_)
            batch.push_back(std::static_pointer_cast<T>(record->shared_from_this()));
        for (const auto& record : batch) journal.save(record, mapping, db, now);
    }

    // What the undo manager replays.
    static void changeKeyPath(std::string_view keyPath, KeyValueObject& object, const Value& value);

    UndoManager& undoManager() const { return undoManager_; }

private:
    UndoManager& undoManager_;
    const bool& finishedLoading_;
    FollowUp followUp_;
    // The records needing a save by when they began to, and the way back.
    std::map<uint64_t, DXBaseObject*> pending_;
    std::unordered_map<const DXBaseObject*, uint64_t> pendingOrder_;
    uint64_t nextOrder_ = 0;
};

// The one tracker every list of `T` inside a record reports to (the rows of all
// invoices, the word pairs of all businesses), so the save writes what changed
// in them without visiting the records that hold the lists.
template <typename T>
class SharedChangeTracker : public ChangeTracker, public SaveableRecords {
public:
    SharedChangeTracker(UndoManager& undoManager, const bool& finishedLoading, const RecordMapping<T>& mapping)
        : ChangeTracker(undoManager, finishedLoading), mapping_(mapping) {}
    size_t recordsNeedingSave() const override { return ChangeTracker::recordsNeedingSave(); }
    void saveChanges(DXDatabase& db, Date now, SaveJournal& journal) override {
        ChangeTracker::saveChanges(mapping_, db, now, journal);
    }

private:
    const RecordMapping<T>& mapping_;
};

}  // namespace vantalo
