#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UndoManager.h"
#include "store/ChangeTracker.h"
#include "store/RecordMapping.h"
#include "store/RecordsByUUID.h"
#include "store/RemovedRecords.h"
#include "store/SaveJournal.h"
#include "store/SaveableRecords.h"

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

// One list of records: the vector (deleted records included), undoable insert
// and remove, the records the next save must write, and typed notices to
// listeners. Two kinds:
// - a controller's list owns its change tracker and keeps an index by uuid;
// - a list inside a record (an invoice's rows, a business's word pairs) takes
//   its undo manager from the record's context and reports to the one tracker
//   its record's owner attaches, shared by every list of its kind so the save
//   never visits the records holding them; detached (its record is in no list),
//   its records' edits are neither undone nor saved. It keeps no index: such
//   lists are short and many.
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
class RecordList : public RecordObserver, public SaveableRecords {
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

    // A controller's list. `removedRecords` is read at each change (an owner's
    // context fills it in after the lists exist); it may stay null.
    RecordList(UndoManager& undoManager, const bool& finishedLoading, RemovedRecords* const& removedRecords,
               const RecordMapping<T>& mapping, Hooks hooks)
        : own_(std::make_unique<Own>(undoManager, finishedLoading)),
          tracker_(&own_->tracker),
          undo_(&own_->undo),
          removed_(&removedRecords),
          mapping_(mapping),
          hooks_(std::make_shared<const Hooks>(std::move(hooks))) {
        own_->tracker.setFollowUp([this](DXBaseObject& r, std::string_view key, const Value& old) {
            if (hooks_->didChange) hooks_->didChange(static_cast<T&>(r), key, old);
        });
    }
    // A list inside `holder`, which the undo steps keep alive. Its hooks are
    // shared by every list of the kind; their follow-ups of edits belong to the
    // shared tracker, so `didChange` is not used.
    RecordList(const DXBaseObject& holder, const RecordMapping<T>& mapping, std::shared_ptr<const Hooks> hooks)
        : mapping_(mapping), hooks_(std::move(hooks)), holder_(&holder) {}
    ~RecordList() override {
        for (auto& r : records_) r->setObserver(nullptr);
    }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    // A list inside a record: the undo manager of its inserts and removes and the
    // bookkeeping of records taken out, read at each change from where the
    // record's context keeps them (none: not undone).
    void setServices(UndoManager* const* undoManager, RemovedRecords* const* removedRecords) {
        if (own_) return;  // a controller's list keeps its own
        undo_ = undoManager;
        removed_ = removedRecords;
    }
    // A list inside a record: reports to `tracker` from now on (none: detached),
    // taking along the records that need a save.
    void attach(ChangeTracker* tracker) {
        if (own_ || tracker == tracker_) return;
        for (auto& r : records_) {
            if (!r->hasChangedSinceSave()) continue;
            if (tracker_) tracker_->recordNeedsSaveChanged(*r, false);
            if (tracker) tracker->recordNeedsSaveChanged(*r, true);
        }
        tracker_ = tracker;
    }
    bool isAttached() const { return tracker_ != nullptr; }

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

    // As recordWithUUID, trying first the records at positions hint to hint + 3 and
    // leaving `hint` at the one found. Only while no two records share a uuid: the
    // table answers with the first of equals, which might lie before `hint`.
    Pointer recordWithUUIDNear(std::string_view uuid, size_t& hint) const {
        if (indexed() && own_->byUUID.size() == records_.size())
            for (size_t i = hint, end = std::min(records_.size(), hint + 4); i < end; ++i)
                if (records_[i]->uuid() == uuid) {
                    hint = i;
                    return records_[i];
                }
        return recordWithUUID(uuid);
    }

    Pointer recordWithUUID(std::string_view uuid) const {
        if (!indexed()) {
            for (const auto& r : records_)
                if (r->uuid() == uuid) return r;
            return nullptr;
        }
        T* found = own_->byUUID.find(uuid);
        return found ? std::static_pointer_cast<T>(found->shared_from_this()) : nullptr;
    }
    // Grows with every record that joins or leaves the list: a record found
    // here earlier is still in it (and alive) while the count stands.
    uint64_t membershipChanges() const { return membershipChanges_; }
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
        UndoManager* undo = undo_ ? *undo_ : nullptr;
        bool naming = undo && !undo->isUndoing();
        if (undo) undo->registerUndo([this, index, keep = keepHolder()] { remove(index); });
        if (naming) undo->setActionName(hooks_->insertAction);
        if (RemovedRecords* removed = removed_ ? *removed_ : nullptr) removed->recordReturned(*record);
        for (auto* l : listeners_) l->recordsAboutToBeInserted(index, 1);
        join(*record);
        records_.insert(records_.begin() + long(index), record);
        ++membershipChanges_;
        if (indexed()) own_->byUUID.insert(record.get());
        for (auto* l : listeners_) l->recordsInserted(index, 1);
        if (hooks_->didInsert) hooks_->didInsert(record);
        // The follow-ups' own edits must not rename the command.
        if (naming) undo->setActionName(hooks_->insertAction);
    }
    void append(Pointer record) { insert(std::move(record), records_.size()); }

    // Takes the record at `index` out; the undo step puts it back there. The store
    // is told to write it deleted if an earlier save wrote it.
    void remove(size_t index) {
        if (index >= records_.size()) return;
        Pointer record = records_[index];
        UndoManager* undo = undo_ ? *undo_ : nullptr;
        bool naming = undo && !undo->isUndoing();
        if (undo) undo->registerUndo([this, record, index, keep = keepHolder()] { insert(record, index); });
        if (naming) undo->setActionName(hooks_->removeAction);
        if (RemovedRecords* removed = removed_ ? *removed_ : nullptr) removed->recordRemoved(record, mapping_);
        for (auto* l : listeners_) l->recordsAboutToBeRemoved(index, 1);
        if (hooks_->release) hooks_->release(*record);
        record->setObserver(nullptr);
        records_.erase(records_.begin() + long(index));
        ++membershipChanges_;
        if (indexed()) unindex(record);
        for (auto* l : listeners_) l->recordsRemoved(index, 1);
        if (hooks_->didRemove) hooks_->didRemove(record);
        if (naming) undo->setActionName(hooks_->removeAction);
    }
    void remove(const T& record) {
        if (auto at = positionOf(record)) remove(*at);
    }

    // Installs a whole list (the launch's records); neither undone nor followed up.
    void replace(std::vector<Pointer> records) {
        for (auto* l : listeners_) l->listAboutToBeReplaced();
        for (auto& r : records_) {
            if (hooks_->release) hooks_->release(*r);
            r->setObserver(nullptr);
        }
        records_ = std::move(records);
        ++membershipChanges_;
        if (indexed()) {  // a list inside a record keeps no index
            own_->byUUID.clear();
            own_->byUUID.reserve(records_.size());
        }
        for (auto& r : records_) {
            join(*r);
            if (indexed()) own_->byUUID.insert(r.get());  // the first of equal uuids is found
        }
        for (auto* l : listeners_) l->listReplaced();
    }

    void addListener(RecordListListener<T>* listener) { listeners_.push_back(listener); }
    void removeListener(RecordListListener<T>* listener) { std::erase(listeners_, listener); }

    // How many records the next save writes, and writing them (in the order they
    // began to need it, so new records reach the store in list order). A list
    // inside a record counts and writes only its own; the application's save
    // goes through the shared tracker instead.
    size_t recordsNeedingSave() const override {
        if (own_) return own_->tracker.recordsNeedingSave();
        return size_t(std::count_if(records_.begin(), records_.end(),
                                    [](const Pointer& r) { return r->hasChangedSinceSave(); }));
    }
    void saveChanges(DXDatabase& db, Date now, SaveJournal& journal) override {
        if (own_) return own_->tracker.saveChanges(mapping_, db, now, journal);
        for (const auto& r : std::vector(records_))
            if (r->hasChangedSinceSave()) journal.save(r, mapping_, db, now);
    }

    // RecordObserver
    void recordDidChange(DXBaseObject& record, std::string_view key, const Value& oldValue) override {
        if (tracker_) tracker_->recordDidChange(record, key, oldValue);
        if (listeners_.empty()) return;
        auto& typed = static_cast<T&>(record);
        auto at = positionOf(typed);
        if (!at) return;
        for (auto* l : listeners_) l->recordChanged(typed, *at, key, oldValue);
    }
    void recordNeedsSaveChanged(DXBaseObject& record, bool needsSave) override {
        if (tracker_) tracker_->recordNeedsSaveChanged(record, needsSave);
    }

private:
    bool indexed() const { return own_ != nullptr; }
    // What an undo step holds so the list it reaches into still exists.
    std::shared_ptr<const void> keepHolder() const {
        return holder_ ? std::shared_ptr<const void>(holder_->weak_from_this().lock()) : nullptr;
    }
    void join(T& record) {
        if (hooks_->adopt) hooks_->adopt(record);
        record.setObserver(this);
    }
    void unindex(const Pointer& record) {
        if (!own_->byUUID.erase(record.get())) return;
        // A damaged store may hold the uuid twice: the next one is found now.
        for (const auto& other : records_)
            if (other->uuid() == record->uuid()) {
                own_->byUUID.insert(other.get());
                break;
            }
    }

    // What only a controller's list has, apart: an invoice's rows are a list
    // too, twenty thousand of them at a heavy user's size.
    struct Own {
        Own(UndoManager& undoManager, const bool& finishedLoading)
            : tracker(undoManager, finishedLoading), undo(&undoManager) {}
        ChangeTracker tracker;
        UndoManager* undo;
        // Reports and lookups between records ask by uuid for every row: hashed,
        // the records of the list being the entries (records_ keeps them alive,
        // and a record's uuid never changes).
        RecordsByUUID<T> byUUID;
    };
    std::unique_ptr<Own> own_;
    ChangeTracker* tracker_ = nullptr;
    UndoManager* const* undo_ = nullptr;
    RemovedRecords* const* removed_ = nullptr;
    const RecordMapping<T>& mapping_;
    std::shared_ptr<const Hooks> hooks_;
    const DXBaseObject* holder_ = nullptr;  // a list inside a record: that record
    std::vector<Pointer> records_;
    uint64_t membershipChanges_ = 0;
    std::vector<RecordListListener<T>*> listeners_;
};

}  // namespace vantalo
