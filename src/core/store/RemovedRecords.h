#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "store/DXBaseObject.h"
#include "store/RecordMapping.h"
#include "store/SaveJournal.h"

namespace vantalo {

// Records taken out of their lists (an undone creation) after the store may
// already hold them. A list change never reaches the store by itself, so such a
// row would come back at the next launch; the save writes these records with a
// deletion mark instead, as every deletion in this system is. Putting a record
// back (a redo) gives it its own mark again.
class RemovedRecords {
public:
    template <typename T>
    void recordRemoved(const std::shared_ptr<T>& record, const RecordMapping<T>& mapping) {
        if (!record) return;
        Entry entry;
        entry.deletedOnBefore = record->deletedOn();
        entry.write = [record, &mapping](DXDatabase& db, Date now, SaveJournal& journal) {
            if (!record->hasBeenInsertedIntoDB()) return;  // never written: nothing to hide
            if (!record->deletedOn()) record->setDeletedOnWithoutNotice(now);
            if (record->hasChangedSinceSave()) journal.save(record, mapping, db, now);
        };
        entries_[record.get()] = std::move(entry);
    }

    void recordReturned(DXBaseObject& record) {
        auto it = entries_.find(&record);
        if (it == entries_.end()) return;
        if (record.deletedOn() != it->second.deletedOnBefore)
            record.setDeletedOnWithoutNotice(it->second.deletedOnBefore);
        entries_.erase(it);
    }

    // Run by the save job inside its transaction.
    void save(DXDatabase& db, Date now, SaveJournal& journal) {
        for (auto& [record, entry] : entries_) entry.write(db, now, journal);
    }
    size_t size() const { return entries_.size(); }
    // The store's rows are gone as a whole (a replaced data set): nothing left to hide.
    void clear() { entries_.clear(); }

private:
    struct Entry {
        std::optional<Date> deletedOnBefore;
        std::function<void(DXDatabase&, Date, SaveJournal&)> write;
    };
    std::map<const DXBaseObject*, Entry> entries_;
};

}  // namespace vantalo
