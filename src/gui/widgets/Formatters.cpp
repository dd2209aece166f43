/*
 * Converts between a field's text and a Value for each FieldKind, using the user's formatters.
 * parse trims the text for every kind except Text and returns none when the text is refused. Blank
 * text reads as zero for Currency, Decimal and Hours. Blank text is none for Text. For Percent and
 * Date, the formatter decides. display does the reverse and gives an empty string when the value
 * is not of the kind's type. The helpers convert between std::string and QString as UTF-8.
 */
#include "widgets/Formatters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace vantalo {

// Reads exactly s.size() bytes, so the length comes from the string and not from a terminating
// null.
QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
QString toQString(const std::optional<std::string>& s) { return s ? toQString(*s) : QString(); }
std::string toStdString(const QString& s) { return s.toUtf8().toStdString(); }

std::optional<Value> Formatters::parse(FieldKind kind, const QString& text) const {
    const std::string t = toStdString(text.trimmed());
    switch (kind) {
    case FieldKind::Text:
        // Text keeps its spaces because it uses the untrimmed text; only an empty field becomes
        // none.
        if (text.isEmpty()) return Value();
        return Value(toStdString(text));
    case FieldKind::Currency: {
        // An empty amount reads as zero instead of being refused.
        if (t.empty()) return Value(Decimal());
        auto r = currency.parse(t);
        if (!r.ok) return std::nullopt;
        return Value(r.value);
    }
    case FieldKind::Percent: {
        // Unlike Currency, blank text is passed to the formatter, which decides whether it is
        // accepted.
        auto r = percent.parse(t);
        if (!r.ok) return std::nullopt;
        return Value(r.value);
    }
    case FieldKind::Decimal: {
        if (t.empty()) return Value(Decimal());
        auto r = quantity.parse(t);
        if (!r.ok) return std::nullopt;
        return Value(r.value);
    }
    case FieldKind::Date: {
        auto r = date.parse(t);
        if (!r.ok) return std::nullopt;
        // The date formatter can accept text without giving a date, which becomes none.
        return r.value ? Value(*r.value) : Value();
    }
    case FieldKind::Hours: {
        if (t.empty()) return Value(int64_t(0));
        // Clock text and unit letters read as a duration; a plain number is hours
        // in the locale's decimal style.
        const bool unitLetters = std::any_of(t.begin(), t.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        // Where there are letters, each must be h, m or s in either case: "1h 30m" passes on, "2d"
        // is refused.
        if (unitLetters && !std::all_of(t.begin(), t.end(), [](char c) {
                return !std::isalpha(static_cast<unsigned char>(c)) || std::strchr("hmsHMS", c);
            }))
            return std::nullopt;
        // Clock text and unit text both go to the duration formatter, which gives seconds
        // directly; a negative length is refused.
        if (unitLetters || text.contains(':')) {
            auto d = timeLength.parse(t);
            if (!d.ok || !d.value || *d.value < 0) return std::nullopt;
            return Value(int64_t(*d.value));
        }
        auto r = hours.parse(t);
        if (!r.ok) return std::nullopt;
        // A plain number is hours, rounded to whole seconds: "1.5" gives 1.5 × 3600 = 5400
        // seconds.
        auto seconds = (r.value * Decimal(3600)).rounded(0).toInt64();
        // A failed conversion, a negative value or more than INT32_MAX seconds refuses the text.
        if (!seconds || *seconds < 0 || *seconds > INT32_MAX) return std::nullopt;
        return Value(*seconds);
    }
    case FieldKind::Integer: {
        bool ok = false;
        // QString::toLongLong reads without locale separators, so "1,000" is refused but " 42 "
        // reads as 42.
        qlonglong v = text.trimmed().toLongLong(&ok);
        if (!ok) return std::nullopt;
        return Value(static_cast<int64_t>(v));
    }
    }
    return std::nullopt;
}

QString Formatters::display(FieldKind kind, const Value& value) const {
    switch (kind) {
    case FieldKind::Text:
        if (auto t = value.textValue()) return toQString(*t);
        return {};
    case FieldKind::Currency:
        if (auto d = value.toDecimal()) return toQString(currency.stringFromDecimal(*d));
        return {};
    case FieldKind::Percent:
        if (auto d = value.toDecimal()) return toQString(percent.stringFromDecimal(*d));
        return {};
    case FieldKind::Decimal:
        if (auto d = value.toDecimal()) return toQString(quantity.stringFromDecimal(*d));
        return {};
    case FieldKind::Date:
        if (auto d = value.dateValue()) return toQString(date.stringFromDate(*d));
        return {};
    case FieldKind::Hours:
        // Seconds are shown as decimal hours: 5400 gives 5400 / 3600 = 1.5 in the hours format.
        if (auto s = value.toInteger()) return toQString(hours.stringFromDecimal(Decimal(*s) / Decimal(3600)));
        return {};
    case FieldKind::Integer:
        if (auto i = value.toInteger()) return QString::number(*i);
        return {};
    }
    return {};
}

}  // namespace vantalo
