#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/Decimal.h"
#include "model/EInvoiceFields.h"

namespace vantalo {

class DXCompany;

// A business's terms for payment reminders, one set per level: the fee a
// reminder of that level charges and the days the client is given from the day
// it is sent. Kept as side fields of the business ("reminder1Fee",
// "reminder1DueDays", …), so `business set NAME reminder2Fee=5` sets them; the
// wording is the word pairs "Reminder1Title", "Reminder1Text", …
namespace reminderfield {

inline constexpr const char* feeFormat = "reminder%dFee";
inline constexpr const char* dueDaysFormat = "reminder%dDueDays";
// The theme a reminder prints with; none: the built-in "Reminder".
inline constexpr const char* theme = "reminderTheme";
inline constexpr const char* defaultTheme = "Reminder";

std::string feeKey(int level);
std::string dueDaysKey(int level);

// A fee: a decimal of at least 0; a number of days: a whole number of 0 to 365.
std::optional<std::string> feeText(std::string_view text);
std::optional<std::string> dueDaysText(std::string_view text);

struct Terms {
    Decimal fee;      // 0 when none is set
    int dueDays = 0;  // by default 14, 10 and 7 days for levels 1, 2 and 3
};
Terms termsOf(const DXCompany& business, int level);

template <typename T>
void addBusinessProperties(PropertyTable& t) {
    // The keys live as long as the program: the table keeps their names.
    static const std::string keys[] = {feeKey(1), dueDaysKey(1), feeKey(2), dueDaysKey(2), feeKey(3), dueDaysKey(3)};
    for (int i = 0; i < 6; i += 2) {
        einvoicefield::addProperty<T>(t, keys[i].c_str(), feeText, "an amount of 0 or more");
        einvoicefield::addProperty<T>(t, keys[i + 1].c_str(), dueDaysText, "a whole number of days from 0 to 365");
    }
    einvoicefield::addProperty<T>(t, theme, einvoicefield::plainText, std::string());
}

}  // namespace reminderfield
}  // namespace vantalo
