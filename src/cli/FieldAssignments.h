#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/PropertyTable.h"
#include "formats/Value.h"

namespace vantalo {

class KeyValueObject;

// "KEY=VALUE" arguments, split once at the first "=".
struct FieldAssignment {
    std::string key;
    std::string text;
};

// Splits the arguments; an argument without "=" is an error naming it.
std::optional<std::vector<FieldAssignment>> splitAssignments(const std::vector<std::string>& arguments,
                                                             std::string& error);

// A typed text as the property's kind: decimals by their text, booleans
// 0/1/true/false, integers, dates as YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS in local
// time, "none" for no value where the property takes none.
std::optional<Value> valueForField(const PropertyTable::Property& property, std::string_view text, std::string& error);
std::optional<Date> parseLocalDate(std::string_view text);

// Checks every assignment first, then sets them in order through the property
// table; nothing is set when one is refused. The error names the key.
bool applyAssignments(KeyValueObject& record, const PropertyTable& table,
                      const std::vector<FieldAssignment>& assignments, std::string& error);

}  // namespace vantalo
