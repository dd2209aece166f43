#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/UndoManager.h"
#include "store/ChangeTracker.h"
#include "store/RecordMapping.h"
#include "store/RemovedRecords.h"
#include "store/SaveJournal.h"

namespace vantalo {

// What a follower of a record list hears, in the order a Qt item model needs:
// each "about to" comes before the vector changes, its partner right after.
// Positions are indexes into RecordList::records() (deleted records included).
template <typename T>
class RecordListListener {
public:
    virtual ~RecordListListener() = default;
    virtual void recordsAboutToBeInserted(size_t position, size_t count) {}
    virtual void recordsInserted(size_t position, size_t count) {}
    virtual void recordsAboutToBeRemoved(size_t position, size_t count) {}
    virtual void recordsRemoved(size_t position, size_t count) {}
    // An observed property of the record at `position` changed from `oldValue`.
    virtual void recordChanged(T& record, size_t position, std::string_view key, const Value& oldValue) {}
    virtual void listAboutToBeReplaced() {}
    virtual void listReplaced() {}
};

// One list of records a controller owns: the vector (deleted records included),
// the uuid index, the change-tracking rule, undoable insert and remove, the
// records the next save must write, and typed notices to listeners.
//
// Usage, for an owner:
//   RecordList<DXExpense> expenses_{undo, finishedLoading, context.removedRecords,
//                                   DXExpense::mapping(), {.insertAction = "Create Expense", ...}};
//   expenses_.append(expense);            // undoable; the undo removes it again
//   expenses_.replace(loadedRecords);     // launch: no undo, no follow-ups
//   expenses_.saveChanges(db, now, journal);   // only what changed, never a scan
// and for a follower (a Qt item model, a secondary index, a report's list):
//   struct Model : RecordListListener<DXExpense> {
//       void recordsAboutToBeInserted(size_t at, size_t n) override { beginInsertRows({}, at, at + n - 1); }
//       void recordsInserted(size_t, size_t) override { endInsertRows(); }
//       void recordChanged(DXExpense&, size_t row, std::string_view, const Value&) override {
//           emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
//       ...
//   };
//   expenses_.addListener(&model);   // removeListener before the model goes
template <typename T>
class RecordList : public RecordObserver {
public:
    using Pointer = std::shared_ptr<T>;
    using ChangeFollowUp = std::function<void(T& record, std::string_view key, const Value& oldValue)>;

    // What is particular to a kind of record.
    struct Hooks {
        const char* insertAction = "";  // the undo action names
        const char* removeAction = "";
        std::function<void(T&)> adopt;     // a record joins: context, lookups (the list observes it)
        std::function<void(T&)> release;   // a record leaves, before its observer is cleared
        std::function<void(const Pointer&)> didInsert;  // follow-ups of an insert (not of replace)
        std::function<void(const Pointer&)> didRemove;  // follow-ups of a remove: selections, sheets
        ChangeFollowUp didChange;          // the kind's follow-ups of an edit
    };

    // `removedRecords` is read at each change (an owner's context fills it in
    // after the lists exist); it may stay null.
    RecordList(UndoManager& undoManager, const bool& finishedLoading, RemovedRecords* const& removedRecords,
               const RecordMapping<T>& mapping, Hooks hooks)
        : tracker_(undoManager, finishedLoading),
          undo_(undoManager),
          removed_(removedRecords),
          mapping_(mapping),
          hooks_(std::move(hooks)) {
        tracker_.setFollowUp([this](DXBaseObject& r, std::string_view key, const Value& old) {
            if (hooks_.didChange) hooks_.didChange(static_cast<T&>(r), key, old);
        });
    }
    ~RecordList() override {
        for (auto& r : records_) r->setObserver(nullptr);
    }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    // The records, deleted ones included, in list order.
    const std::vector<Pointer>& records() const { return records_; }
    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const Pointer& operator[](size_t i) const { return records_[i]; }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }
    // Those that are not deleted, in list order.
    std::vector<Pointer> liveRecords() const {
        std::vector<Pointer> live;
        for (const auto& r : records_)
            if (!r->isDeleted()) live.push_back(r);
        return live;
    }

    Pointer recordWithUUID(std::string_view uuid) const {
        auto it = byUUID_.find(uuid);
        return it == byUUID_.end() ? nullptr : it->second;
    }
    std::optional<size_t> positionOf(const T& record) const {
        for (size_t i = records_.size(); i-- > 0;)  // new records sit at the end
            if (records_[i].get() == &record) return i;
        return std::nullopt;
    }

    // Inserts at `index` (clamped to the end). The undo step removes it again; a
    // record whose creation was undone after a save is given back its own mark.
    void insert(Pointer record, size_t index) {
        if (!record) return;
        index = std::min(index, records_.size());
        bool naming = !undo_.isUndoing();
        undo_.registerUndo([this, index] { remove(index); });
        if (naming) undo_.setActionName(hooks_.insertAction);
        if (removed_) removed_->recordReturned(*record);
        for (auto* l : listeners_) l->recordsAboutToBeInserted(index, 1);
        join(*record);
        records_.insert(records_.begin() + long(index), record);
        byUUID_.try_emplace(record->uuid(), record);
        for (auto* l : listeners_) l->recordsInserted(index, 1);
        if (hooks_.didInsert) hooks_.didInsert(record);
        // The follow-ups' own edits must not rename the command.
        if (naming) undo_.setActionName(hooks_.insertAction);
    }
    void append(Pointer record) { insert(std::move(record), records_.size()); }

    // Takes the record at `index` out; the undo step puts it back there. The store
    // is told to write it deleted if an earlier save wrote it.
    void remove(size_t index) {
        if (index >= records_.size()) return;
        Pointer record = records_[index];
        bool naming = !undo_.isUndoing();
        undo_.registerUndo([this, record, index] { insert(record, index); });
        if (naming) undo_.setActionName(hooks_.removeAction);
        if (removed_) removed_->recordRemoved(record, mapping_);
        for (auto* l : listeners_) l->recordsAboutToBeRemoved(index, 1);
        if (hooks_.release) hooks_.release(*record);
        record->setObserver(nullptr);
        records_.erase(records_.begin() + long(index));
        auto it = byUUID_.find(record->uuid());
        if (it != byUUID_.end() && it->second == record) {
            byUUID_.erase(it);
            // A damaged store may hold the uuid twice: the next one is found now.
            for (const auto& other : records_)
                if (other->uuid() == record->uuid()) {
                    byUUID_.emplace(other->uuid(), other);
                    break;
                }
        }
        for (auto* l : listeners_) l->recordsRemoved(index, 1);
        if (hooks_.didRemove) hooks_.didRemove(record);
        if (naming) undo_.setActionName(hooks_.removeAction);
    }
    void remove(const T& record) {
        if (auto at = positionOf(record)) remove(*at);
    }

    // Installs a whole list (the launch's records); neither undone nor followed up.
    void replace(std::vector<Pointer> records) {
        for (auto* l : listeners_) l->listAboutToBeReplaced();
        for (auto& r : records_) {
            if (hooks_.release) hooks_.release(*r);
            r->setObserver(nullptr);
        }
        records_ = std::move(records);
        byUUID_.clear();
        byUUID_.reserve(records_.size());
        for (auto& r : records_) {
            join(*r);
            byUUID_.try_emplace(r->uuid(), r);  // the first of equal uuids is found
        }
        for (auto* l : listeners_) l->listReplaced();
    }

    void addListener(RecordListListener<T>* listener) { listeners_.push_back(listener); }
    void removeListener(RecordListListener<T>* listener) { std::erase(listeners_, listener); }

    // How many records the next save writes, and writing them (in the order they
    // began to need it, so new records reach the store in list order).
    size_t recordsNeedingSave() const { return tracker_.recordsNeedingSave(); }
    void saveChanges(DXDatabase& db, Date now, SaveJournal& journal) { tracker_.saveChanges(mapping_, db, now, journal); }

    // RecordObserver
    void recordDidChange(DXBaseObject& record, std::string_view key, const Value& oldValue) override {
        tracker_.recordDidChange(record, key, oldValue);
        if (listeners_.empty()) return;
        auto& typed = static_cast<T&>(record);
        auto at = positionOf(typed);
        if (!at) return;
        for (auto* l : listeners_) l->recordChanged(typed, *at, key, oldValue);
    }
    void recordNeedsSaveChanged(DXBaseObject& record, bool needsSave) override {
        tracker_.recordNeedsSaveChanged(record, needsSave);
    }

private:
    void join(T& record) {
        if (hooks_.adopt) hooks_.adopt(record);
        record.setObserver(this);
    }

    ChangeTracker tracker_;
    UndoManager& undo_;
    RemovedRecords* const& removed_;
    const RecordMapping<T>& mapping_;
    Hooks hooks_;
    std::vector<Pointer> records_;
    // Reports and lookups between records ask by uuid for every row: hashed.
    struct UUIDHash {
        using is_transparent = void;
        size_t operator()(std::string_view uuid) const { return std::hash<std::string_view>{}(uuid); }
    };
    std::unordered_map<std::string, Pointer, UUIDHash, std::equal_to<>> byUUID_;
    std::vector<RecordListListener<T>*> listeners_;
};

}  // namespace vantalo
