#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "store/DXBaseObject.h"
#include "store/RecordMapping.h"
#include "store/SideFields.h"

namespace vantalo {

// What a save transaction changed in the records' flags, so a rollback can give
// them back: every record written inside a rolled-back transaction is written
// again by the next save.
class SaveJournal {
public:
    // Saves the record through its mapping and remembers a successful write.
    template <typename T>
    void save(const std::shared_ptr<T>& record, const RecordMapping<T>& mapping, DXDatabase& db, Date now) {
        if (beforeFirstWrite) std::exchange(beforeFirstWrite, nullptr)();
        std::optional<Date> updatedOn = record->updatedOn();
        SaveOutcome outcome = mapping.saveToDB(*record, db, now);
        // A kind with fields in the side table writes them with its row, in the same transaction.
        if constexpr (requires(const T& r) { r.sideFields(); })
            if (outcome == SaveOutcome::Inserted || outcome == SaveOutcome::Updated)
                sidetable::save(db, record->uuid(), record->sideFields());
        if (outcome == SaveOutcome::Inserted || outcome == SaveOutcome::Updated)
            entries_.push_back({record, outcome, updatedOn});
    }

    // The transaction was rolled back: the rows are gone, so are the flags' changes.
    void revert() {
        for (auto& e : entries_) {
            if (e.outcome == SaveOutcome::Inserted) e.record->setHasBeenInsertedIntoDB(false);
            e.record->setHasChangedSinceSave(true);
            e.record->setUpdatedOn(e.updatedOn);
        }
        entries_.clear();
    }
    size_t written() const { return entries_.size(); }

    // Run once, before the first record is written: a save that writes nothing
    // never runs it (the command-line tool's backup waits for a real write).
    std::function<void()> beforeFirstWrite;

private:
    struct Entry {
        std::shared_ptr<DXBaseObject> record;
        SaveOutcome outcome;
        std::optional<Date> updatedOn;
    };
    std::vector<Entry> entries_;
};

}  // namespace vantalo
