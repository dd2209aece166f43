#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/Date.h"
#include "formats/KeyValueObject.h"
#include "formats/OptionalDate.h"
#include "formats/PropertyTable.h"
#include "formats/RecordUUID.h"
#include "formats/SparseText.h"
#include "formats/Value.h"

namespace vantalo {

class DXBaseObject;
class RandomSource;

// A new record's identity: a random (version 4) UUID as 36 upper-case
// characters, drawn from `random` so a test can give a fixed sequence.
std::string newUUID(RandomSource& random);

// The owner of a record list hears of every change of an observed property, with
// the key and the old value, and applies the change-tracking rule.
class RecordObserver {
public:
    virtual ~RecordObserver() = default;
    virtual void recordDidChange(DXBaseObject& record, std::string_view key, const Value& oldValue) = 0;
    // The record starts or stops needing a save; lets an owner count what the
    // next save must write without visiting every record.
    virtual void recordNeedsSaveChanged(DXBaseObject& record, bool needsSave) {}
};

// Chooses a record's constructor for a row read from the store: every column
// is read into it next, so defaults a new record needs may be left out.
struct ForLoading {};

// The base of every stored record: identity, time stamps, the soft-deletion mark
// and the flags that decide whether the next save inserts, updates or skips it.
class DXBaseObject : public KeyValueObject {
public:
    // `uuid` is the stored identity, or newUUID() for a new record; `now` stamps
    // createdOn.
    DXBaseObject(std::string_view uuid, Date now);

    const RecordUUID& uuid() const { return uuid_; }
    bool hasBeenInsertedIntoDB() const { return hasBeenInsertedIntoDB_; }
    void setHasBeenInsertedIntoDB(bool value) { hasBeenInsertedIntoDB_ = value; }
    bool hasChangedSinceSave() const { return hasChangedSinceSave_; }
    void setHasChangedSinceSave(bool value) {
        if (value == hasChangedSinceSave_) return;
        hasChangedSinceSave_ = value;
        if (observer_) observer_->recordNeedsSaveChanged(*this, value);
    }
    bool hasChangedSinceSync() const { return hasChangedSinceSync_; }
    void setHasChangedSinceSync(bool value) { hasChangedSinceSync_ = value; }
    std::optional<Date> deletedOn() const { return deletedOn_.get(); }
    void setDeletedOn(std::optional<Date> value) { setObserved(deletedOn_, value, "deletedOn"); }
    // Sets the mark as the store's bookkeeping, not as an edit: no owner is told
    // and no undo step is made, but the next save writes it.
    void setDeletedOnWithoutNotice(std::optional<Date> value) {
        deletedOn_ = value;
        setHasChangedSinceSave(true);
    }
    Date createdOn() const { return createdOn_; }
    void setCreatedOn(Date value) { createdOn_ = value; }
    std::optional<Date> updatedOn() const { return updatedOn_.get(); }
    void setUpdatedOn(std::optional<Date> value) { updatedOn_ = value; }

    // Deleted by its own mark; kinds that hang off a parent widen this by lookup.
    virtual bool isDeleted() const { return deletedOn_.has_value(); }

    void setObserver(RecordObserver* observer) {
        if (observer == observer_) return;
        if (observer_ && hasChangedSinceSave_) observer_->recordNeedsSaveChanged(*this, false);
        observer_ = observer;
        if (observer_ && hasChangedSinceSave_) observer_->recordNeedsSaveChanged(*this, true);
    }
    RecordObserver* observer() const { return observer_; }

    // Key-value access through the class's property table.
    virtual const PropertyTable& propertyTable() const = 0;
    virtual const char* className() const = 0;
    Value valueForKey(std::string_view key) const override { return propertyTable().get(*this, key); }
    bool hasKey(std::string_view key) const override { return propertyTable().find(key) != nullptr; }
    SetValueResult setValueForKey(std::string_view key, const Value& value) override {
        return propertyTable().set(*this, key, value);
    }
    std::vector<std::string> keys() const override { return propertyTable().storedKeys(); }
    std::string objectDescription() const override;

    // The properties every record has, for subclasses' tables to inherit.
    static const PropertyTable& basePropertyTable();

protected:
    // Every observed setter goes through here: store the value, then tell the
    // owner the key and the old value. An unchanged value is no change.
    // `value` is of the field's type, or what a compact field (SparseText,
    // OptionalDate) stands for.
    template <typename F, typename V>
    void setObserved(F& field, V value, std::string_view key) {
        if (field == value) return;
        Value old = ValueTraits<F>::toValue(field);
        field = std::move(value);
        if (observer_) observer_->recordDidChange(*this, key, old);
    }

    RecordUUID uuid_;
    // Beside the uuid's 37 bytes, so the two fill whole words.
    bool hasBeenInsertedIntoDB_ = false;
    bool hasChangedSinceSave_ = true;
    bool hasChangedSinceSync_ = true;
    OptionalDate deletedOn_;
    Date createdOn_;
    OptionalDate updatedOn_;

private:
    RecordObserver* observer_ = nullptr;
};

}  // namespace vantalo
