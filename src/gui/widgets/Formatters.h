#pragma once

#include <QString>
#include <optional>

#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/DXDateFormatter.h"
#include "formats/DXDecimalNumberFormatter.h"
#include "formats/DXPercentFormatter.h"
#include "formats/DXTimeLengthFormatter.h"
#include "formats/Value.h"

namespace vantalo {

// What a typed field holds, and so how its text is read and shown.
enum class FieldKind {
    Text,      // none when empty
    Currency,  // Decimal
    Percent,   // Decimal, 8.25 for 8.25 %
    Decimal,   // Decimal (quantities, distances)
    Date,      // Date, none when empty
    Hours,     // seconds (integer) shown as decimal hours, typed so or as clock text (1:30, 1h 30m)
    Integer,
};

// The user's formatters, made once per window: every cell and field reads and
// shows its values through them.
struct Formatters {
    DXCurrencyNumberFormatter currency;
    DXPercentFormatter percent;
    DXDecimalNumberFormatter quantity = DXDecimalNumberFormatter::quantity();
    DXDecimalNumberFormatter hours = DXDecimalNumberFormatter::hours();
    DXDateFormatter date;
    DXTimeLengthFormatter timeLength;

    // The value the text stands for; none when the text is refused.
    std::optional<Value> parse(FieldKind kind, const QString& text) const;
    QString display(FieldKind kind, const Value& value) const;
};

QString toQString(const std::string& s);
QString toQString(const std::optional<std::string>& s);
std::string toStdString(const QString& s);

}  // namespace vantalo
