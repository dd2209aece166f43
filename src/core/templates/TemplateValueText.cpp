/*
 * Turns a Value into the text a template prints for it. appendTemplateText switches on the value's
 * kind. Lists and dictionaries recurse through it element by element, and dates and doubles go
 * through the two helpers above it. plainNumberText rewrites the shortest scientific form that
 * std::to_chars gives into plain positional digits. templateText returns text values directly and
 * builds the string only for the other kinds.
 */
#include "templates/TemplateValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "formats/KeyValueObject.h"

namespace vantalo {

std::string plainNumberText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return "0";
    char buffer[64];
    // With no precision given, scientific to_chars writes the shortest digits that read back to
    // the same double. For example, 1234.5 becomes "1.2345e+03".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc()) return "nan";
    // buffer holds "[-]d[.ddd]e[+-]xx": take the digits and the exponent.
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars takes a leading '-' but not a '+', so a '+' after the 'e' is skipped first. For
    // "1.2345e+03" this reads exponent 3.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // The value is 0.d1d2d3... x 10^(exponent + 1).
    int point = exponent + 1;
    std::string out = negative ? "-" : "";
    // Worked examples: "1.2345e+03" gives digits "12345" and point 4, so "1234.5". "1e+20" gives
    // point 21, so "1" followed by 20 zeros. "1e-03" gives point -2, so "0." + "00" + "1" =
    // "0.001".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(point));
        out += '.';
        out += digits.substr(static_cast<size_t>(point));
    }
    return out;
}

namespace {

void appendDate(std::string& out, Date date) {
    // Fractional seconds are dropped toward minus infinity. Non-finite values, and magnitudes past
    // 1e15 seconds, print as plain numbers instead of a date, so the cast to time_t only ever sees
    // finite values within that bound.
    double seconds = std::floor(date.secondsSince1970);
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) {
        out += plainNumberText(date.secondsSince1970);
        return;
    }
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // If gmtime_r cannot break the instant into calendar parts, the raw number is printed instead
    // of a date.
    if (!gmtime_r(&t, &parts)) {
        out += plainNumberText(date.secondsSince1970);
        return;
    }
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d +0000", parts.tm_year + 1900,
                          parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    out.append(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

}  // namespace

void appendTemplateText(std::string& out, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::None: return;
        case Value::Kind::Text: out += *value.textValue(); return;
        case Value::Kind::Bool: out += *value.boolValue() ? '1' : '0'; return;
        case Value::Kind::Integer: {
            char buffer[32];
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *value.integerValue());
            out.append(buffer, end);
            return;
        }
        case Value::Kind::Double: out += plainNumberText(*value.doubleValue()); return;
        case Value::Kind::Decimal: out += value.decimalValue()->text(); return;
        case Value::Kind::Date: appendDate(out, *value.dateValue()); return;
        case Value::Kind::Bytes:
            out += '<';
            out += std::to_string(value.bytesValue()->size());
            out += " bytes>";
            return;
        // Elements are joined without brackets, so nested lists flatten. For example, [1, [2, 3]]
        // prints "1, 2, 3".
        case Value::Kind::List: {
            bool first = true;
            for (const auto& element : *value.listValue()) {
                if (!first) out += ", ";
                first = false;
                appendTemplateText(out, element);
            }
            return;
        }
        case Value::Kind::Dictionary: {
            out += '{';
            bool first = true;
            // Pairs come out in the order the dictionary iterates, and each value is printed
            // recursively.
            for (const auto& [key, element] : *value.dictionaryValue()) {
                if (!first) out += "; ";
                first = false;
                out += key;
                out += " = ";
                appendTemplateText(out, element);
            }
            out += '}';
            return;
        }
        case Value::Kind::Object: out += (*value.objectValue())->objectDescription(); return;
    }
}

std::string templateText(const Value& value) {
    // Text values are returned directly, without building a second string through
    // appendTemplateText.
    if (auto text = value.textValue()) return *text;
    std::string out;
    appendTemplateText(out, value);
    return out;
}

}  // namespace vantalo
