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

void ChangeTracker::changeKeyPath(std::string_view keyPath, KeyValueObject& object, const Value& value) {
    object.setValueForKey(keyPath, value);
}

}  // namespace vantalo
