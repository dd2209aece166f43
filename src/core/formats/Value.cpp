/*
 * Implements Value's conversions between kinds and its readable form. Each to… method tries the
 * typed views in a fixed order and returns the first that applies. None, Date, Bytes, List,
 * Dictionary and Object, and text that does not parse, give nullopt. description renders lists and
 * dictionaries by calling itself on each element.
 */
#include "formats/Value.h"

#include <charconv>
#include <cmath>

#include "formats/KeyValueObject.h"

namespace vantalo {

// "unknown" is reached only for a Kind outside the enumerators listed.
const char* kindName(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::None: return "none";
        case Value::Kind::Bool: return "boolean";
        case Value::Kind::Integer: return "integer";
        case Value::Kind::Double: return "double";
        case Value::Kind::Decimal: return "decimal";
        case Value::Kind::Text: return "text";
        case Value::Kind::Date: return "date";
        case Value::Kind::Bytes: return "bytes";
        case Value::Kind::List: return "list";
        case Value::Kind::Dictionary: return "dictionary";
        case Value::Kind::Object: return "object";
    }
    return "unknown";
}

std::optional<Decimal> Value::toDecimal() const {
    if (auto d = decimalValue()) return *d;
    if (auto i = integerValue()) return Decimal(*i);
    if (auto b = boolValue()) return Decimal(*b ? 1 : 0);
    if (auto d = doubleValue()) {
        // Infinite and NaN doubles give nullopt instead of reaching Decimal::fromDouble.
        if (!std::isfinite(*d)) return std::nullopt;
        return Decimal::fromDouble(*d);
    }
    if (auto t = textValue()) {
        auto d = Decimal::parse(*t);
        // Text that parses to a NaN decimal counts as no number.
        if (d && d->isNaN()) return std::nullopt;
        return d;
    }
    return std::nullopt;
}

std::optional<int64_t> Value::toInteger() const {
    if (auto i = integerValue()) return *i;
    if (auto b = boolValue()) return *b ? 1 : 0;
    if (auto d = doubleValue()) {
        // The 9.2e18 bound stays just under INT64_MAX (about 9.22e18), so the cast cannot
        // overflow. The cast truncates toward zero: -2.7 becomes -2.
        if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18) return std::nullopt;
        return static_cast<int64_t>(*d);
    }
    if (auto d = decimalValue()) return d->toInt64();
    if (auto t = textValue()) {
        int64_t v = 0;
        auto [end, ec] = std::from_chars(t->data(), t->data() + t->size(), v);
        // The whole text must be consumed: "12abc" fails, and so do " 12" and "+12", which
        // from_chars rejects, and the empty text.
        if (ec == std::errc() && end == t->data() + t->size() && !t->empty()) return v;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> Value::toDouble() const {
    if (auto d = doubleValue()) return *d;
    if (auto i = integerValue()) return double(*i);
    if (auto b = boolValue()) return *b ? 1.0 : 0.0;
    if (auto d = decimalValue()) return d->toDouble();
    if (auto t = textValue()) {
        double v = 0;
        auto [end, ec] = std::from_chars(t->data(), t->data() + t->size(), v);
        // from_chars also accepts "inf" and "nan" here, so such texts convert to those doubles.
        if (ec == std::errc() && end == t->data() + t->size() && !t->empty()) return v;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<bool> Value::toBool() const {
    if (auto b = boolValue()) return *b;
    if (auto i = integerValue()) return *i != 0;
    if (auto d = doubleValue()) return *d != 0;
    if (auto d = decimalValue()) return !d->isZero();
    if (auto t = textValue()) {
        // Only these exact spellings convert; "True" or "Yes" gives nullopt.
        if (*t == "1" || *t == "true" || *t == "TRUE" || *t == "yes" || *t == "YES") return true;
        if (*t == "0" || *t == "false" || *t == "FALSE" || *t == "no" || *t == "NO") return false;
    }
    return std::nullopt;
}

std::string Value::description() const {
    switch (kind()) {
        case Kind::None: return "(null)";
        case Kind::Bool: return *boolValue() ? "1" : "0";
        case Kind::Integer: return std::to_string(*integerValue());
        case Kind::Double: {
            char buffer[64];
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *doubleValue());
            // to_chars writes the shortest form that reads back as the same double, for example
            // "0.1".
            return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
        }
        case Kind::Decimal: return decimalValue()->text();
        case Kind::Text: return *textValue();
        case Kind::Date: {
            char buffer[64];
            // A date shows as its seconds since 1970, so the epoch reads "date(0)".
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, dateValue()->secondsSince1970);
            // Appended rather than prefixed: GCC 12 at -O3 warns falsely (-Wrestrict)
            // on a literal added before a temporary string.
            std::string s = "date(";
            s.append(ec == std::errc() ? std::string_view(buffer, size_t(end - buffer)) : std::string_view("?"));
            return s += ')';
        }
        case Kind::Bytes: {
            // Only the length is shown, for example "<16 bytes>", never the contents.
            std::string s = "<";
            s += std::to_string(bytesValue()->size());
            return s += " bytes>";
        }
        case Kind::List: {
            std::string s = "(";
            bool first = true;
            for (const auto& v : *listValue()) {
                if (!first) s += ", ";
                first = false;
                s += v.description();
            }
            return s + ")";
        }
        case Kind::Dictionary: {
            std::string s = "{";
            bool first = true;
            for (const auto& [k, v] : *dictionaryValue()) {
                if (!first) s += "; ";
                first = false;
                // std::map keeps keys sorted, so {b, a} prints as "{a = 1; b = x}".
                s += k + " = " + v.description();
            }
            return s + "}";
        }
        case Kind::Object: return (*objectValue())->objectDescription();
    }
    return "";
}

// Variant equality needs the same kind: Value(1) and Value(1.0) differ. Objects compare by
// shared_ptr address, and lists and dictionaries compare element by element.
bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

}  // namespace vantalo
