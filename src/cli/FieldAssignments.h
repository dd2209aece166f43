#pragma once

#include <functional>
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
// Refuses dates at or before 1970-01-01 00:00:00 UTC: the store reads those as no date.
std::optional<Date> parseLocalDate(std::string_view text);
// A date as people read it here: the local day ("2026-03-05"), or the local day
// and time with the zone's offset ("2026-03-05 14:30:00 +0100").
std::string localDayText(Date date);
std::string localDateTimeText(Date date);

// Why the record as it now stands is refused (a cost or total beyond the exact
// range of a decimal); none when it is not.
using RecordCheck = std::function<std::optional<std::string>()>;

// Checks every assignment first, then sets them in order through the property
// table, running `check` after each; nothing stays set when one is refused. The
// error names the key.
bool applyAssignments(KeyValueObject& record, const PropertyTable& table,
                      const std::vector<FieldAssignment>& assignments, std::string& error,
                      const RecordCheck& check = nullptr);

}  // namespace vantalo
