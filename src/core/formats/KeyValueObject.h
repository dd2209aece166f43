#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/Value.h"

namespace vantalo {

enum class SetValueResult {
    Ok,
    UnknownKey,  // the object has no such property
    WrongType,   // the value cannot be turned into the property's type
    ReadOnly,    // a derived property, or one that never changes (a record's uuid)
    OutOfRange,  // the value is of the right type but not one the record accepts
};

// Key-value access: how templates read records, how undo replays edits and how
// the command-line tool sets fields. Records answer from one property table per
// class (see PropertyTable.h).
class KeyValueObject : public std::enable_shared_from_this<KeyValueObject> {
public:
    virtual ~KeyValueObject() = default;

    // The property's value; none for an unknown key (see hasKey).
    virtual Value valueForKey(std::string_view key) const = 0;
    virtual bool hasKey(std::string_view key) const = 0;
    virtual SetValueResult setValueForKey(std::string_view key, const Value& value) = 0;
    // The names of the stored (settable) properties, in declaration order.
    virtual std::vector<std::string> keys() const = 0;
    virtual std::string objectDescription() const = 0;

    // Follows a dotted path ("client.companyName") through objects and dictionaries.
    Value valueForKeyPath(std::string_view path) const;
};

}  // namespace vantalo
