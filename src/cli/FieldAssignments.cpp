/*
 * Turns KEY=VALUE command-line arguments into typed field values and applies them to a record, all
 * or nothing. splitAssignments cuts the arguments, and valueForField converts each text by the
 * property's kind, reading dates through parseLocalDate. applyAssignments converts every
 * assignment before it sets any, then sets them in order and undoes what it set when the record or
 * the optional check refuses a step. localDayText and localDateTimeText turn stored dates back
 * into local text for display.
 */
#include "FieldAssignments.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "formats/KeyValueObject.h"

namespace vantalo {

std::optional<std::vector<FieldAssignment>> splitAssignments(const std::vector<std::string>& arguments,
                                                             std::string& error) {
    std::vector<FieldAssignment> list;
    for (const auto& a : arguments) {
        // Only the first '=' splits, so "note=a=b" gives key "note" and text "a=b". An empty text
        // after '=' is kept, but an empty key (eq == 0) is refused.
        size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "expected KEY=VALUE, got '" + a + "'";
            return std::nullopt;
        }
        list.push_back({a.substr(0, eq), a.substr(eq + 1)});
    }
    return list;
}

std::optional<Date> parseLocalDate(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    std::string t(text);
    // The trailing %c catches anything after the seconds, so "2026-03-05T14:30:00Z" yields seven
    // fields and is refused. The length checks below refuse extra text after a bare date and short
    // fields such as "2026-3-5", which scans as three fields but is 8 characters long.
    int n = std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
    bool dateOnly = n == 3 && t.size() == 10;
    bool dateTime = n == 6 && t.size() == 19;
    if (!dateOnly && !dateTime) return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
    std::tm local{};
    local.tm_year = y - 1900;
    local.tm_mon = mo - 1;
    local.tm_mday = d;
    local.tm_hour = h;
    local.tm_min = mi;
    local.tm_sec = s;
    // A value of -1 lets mktime decide whether daylight saving applies on that day, so the text is
    // read as wall-clock time in the local zone.
    local.tm_isdst = -1;
    std::time_t when = std::mktime(&local);
    if (when == std::time_t(-1) || local.tm_mday != d) return std::nullopt;  // 2026-02-30 is refused
    if (when <= 0) return std::nullopt;  // it would be stored as a date that reads as none
    return Date{double(when)};
}

namespace {

std::string localText(Date date, const char* format) {
    // NaN or infinite seconds cannot become a time_t. These, and any time that localtime_r cannot
    // convert, show as "-".
    if (!std::isfinite(date.secondsSince1970)) return "-";
    std::time_t t = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm local{};
    if (!localtime_r(&t, &local)) return "-";
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &local);
    return buffer;
}

}  // namespace

std::string localDayText(Date date) { return localText(date, "%Y-%m-%d"); }
std::string localDateTimeText(Date date) { return localText(date, "%Y-%m-%d %H:%M:%S %z"); }

std::optional<Value> valueForField(const PropertyTable::Property& property, std::string_view text, std::string& error) {
    // A non-optional Text property still takes "none", as an empty Value; other kinds take it only
    // when the property is optional.
    if (text == "none") {
        if (property.optional || property.kind == Value::Kind::Text) return Value();
        error = property.name + " cannot be none";
        return std::nullopt;
    }
    switch (property.kind) {
        case Value::Kind::Date:
            if (auto d = parseLocalDate(text)) return Value(*d);
            error = property.name + ": '" + std::string(text) +
                    "' is not a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, from 1970-01-02 on)";
            return std::nullopt;
        case Value::Kind::Decimal:
        {
            DecimalError why = DecimalError::None;
            if (auto d = Decimal::parseExact(text, &why)) return Value(*d);
            error = property.name + ": '" + std::string(text) + "' is not a number";
            // When the text is a number but one that a decimal cannot hold exactly, the reason
            // from parseExact is added to the message.
            if (why != DecimalError::NotANumber) error += std::string(" a decimal can hold (") + decimalErrorText(why) + ")";
            return std::nullopt;
        }
        case Value::Kind::Bool:
            if (auto b = Value(std::string(text)).toBool()) return Value(*b);
            error = property.name + ": '" + std::string(text) + "' is not 0, 1, true or false";
            return std::nullopt;
        case Value::Kind::Integer:
            if (auto i = Value(std::string(text)).toInteger()) return Value(static_cast<long long>(*i));
            error = property.name + ": '" + std::string(text) + "' is not a whole number";
            return std::nullopt;
        case Value::Kind::Text: return Value(std::string(text));
        default:
            error = property.name + " cannot be set from text";
            return std::nullopt;
    }
}

bool applyAssignments(KeyValueObject& record, const PropertyTable& table,
                      const std::vector<FieldAssignment>& assignments, std::string& error, const RecordCheck& check) {
    // In the first phase every key is looked up and every text converted before the record is
    // touched, so a bad third assignment leaves the first two unset.
    std::vector<std::pair<std::string, Value>> values;
    for (const auto& a : assignments) {
        const PropertyTable::Property* p = table.find(a.key);
        if (!p || !p->set) {
            // A guessed name (description, hours) is easily mistaken: name the keys that work.
            error = p ? a.key + " is derived and cannot be set" : "unknown key " + a.key;
            error += "; the keys that can be set:";
            for (const std::string& key : table.storedKeys()) error += " " + key;
            return false;
        }
        auto v = valueForField(*p, a.text, error);
        if (!v) return false;
        values.emplace_back(a.key, std::move(*v));
    }
    // What was there before, to put back when a later step is refused.
    std::vector<std::pair<std::string, Value>> earlier;
    auto refuse = [&](std::string why) {
        error = std::move(why);
        // Restoring in reverse makes a key assigned twice end with its original value. For a=1
        // then a=2 on a record holding 0, earlier is [(a,0),(a,1)], and the restore sets 1, then
        // 0.
        for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) record.setValueForKey(it->first, it->second);
        return false;
    };
    for (size_t i = 0; i < values.size(); ++i) {
        const auto& [key, value] = values[i];
        Value before = record.valueForKey(key);
        SetValueResult set = record.setValueForKey(key, value);
        if (set == SetValueResult::OutOfRange)
            return refuse(key + ": '" + value.description() + "' is not accepted (allowed: " + table.find(key)->accepts + ")");
        if (set == SetValueResult::ReadOnly) return refuse(key + " cannot be changed");
        if (set != SetValueResult::Ok) return refuse("could not set " + key);
        // The old value is recorded only after a successful set, so a refused set is not restored.
        // A step that check refuses is restored, because its old value is already in earlier.
        earlier.emplace_back(key, std::move(before));
        if (check)
            if (auto problem = check()) return refuse(key + ": '" + assignments[i].text + "' is refused: " + *problem);
    }
    return true;
}

}  // namespace vantalo
