/*
 * Applies the change-tracking rule for an owner's records and keeps the records needing a save in
 * the order they began to need it: pending_ maps a running counter to the record and pendingOrder_
 * maps the record back, so adding and removing a record both take one lookup.
 */
#include "store/ChangeTracker.h"

#include "platform/UndoManager.h"

namespace vantalo {

void ChangeTracker::recordDidChange(DXBaseObject& record, std::string_view key, const Value& oldValue) {
    if (followUp_) followUp_(record, key, oldValue);
    if (finishedLoading_) record.setHasChangedSinceSave(true);
    if (!undoManager_.isUndoRegistrationEnabled()) return;
    auto object = record.weak_from_this().lock();
    if (!object) return;  // not owned by a list: nothing to undo through
    undoManager_.registerUndo([object, key = std::string(key), oldValue] { changeKeyPath(key, *object, oldValue); });
    undoManager_.setActionName(key == "deletedOn" ? undotext::deleteAction : undotext::edit);
}

void ChangeTracker::recordNeedsSaveChanged(DXBaseObject& record, bool needsSave) {
    if (needsSave) {
        // try_emplace keeps the first order of a record that is already pending, so marking it
        // again does not move it back in the queue and adds no second entry.
        if (pendingOrder_.try_emplace(&record, nextOrder_).second) pending_.emplace(nextOrder_++, &record);
        return;
    }
    auto it = pendingOrder_.find(&record);
    if (it == pendingOrder_.end()) return;
    pending_.erase(it->second);
    pendingOrder_.erase(it);
}

void ChangeTracker::changeKeyPath(std::string_view keyPath, KeyValueObject& object, const Value& value) {
    object.setValueForKey(keyPath, value);
}

}  // namespace vantalo
