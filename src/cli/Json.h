#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Value.h"

namespace vantalo {

class KeyValueObject;

// A Value as JSON: decimals as strings in canonical text, dates as ISO 8601 text
// in UTC, none as null, bytes left out (null), records by their stored fields.
nlohmann::json toJson(const Value& value);
// A record's stored fields by name, plus the named derived ones.
nlohmann::json recordToJson(const KeyValueObject& record, const std::vector<std::string>& derivedKeys = {});
std::string isoDateText(Date date);
// The JSON text to print (indented by `indent`, -1: one line). Ill-formed UTF-8 in a
// stored value is shown as U+FFFD instead of aborting the output.
std::string jsonText(const nlohmann::json& json, int indent = 2);

// How much JSON from outside is read: deeper nesting would only exhaust the
// stack of whoever copies or frees the value.
struct JsonLimits {
    size_t maxBytes = size_t(32) << 20;
    size_t maxDepth = 100;
};

// JSON text as a Value: objects become dictionaries, arrays lists, strings text,
// true/false booleans, whole numbers integers, numbers with a fraction or an
// exponent exact decimals read from their text, null none. nullopt with `error`
// for text that is not JSON or exceeds the limits.
std::optional<Value> valueFromJson(std::string_view text, std::string& error, const JsonLimits& limits = {});

}  // namespace vantalo
