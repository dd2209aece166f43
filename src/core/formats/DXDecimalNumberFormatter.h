#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "formats/Decimal.h"
#include "formats/FormatterLocale.h"
#include "formats/ParseResult.h"

namespace vantalo {

// Plain numbers in the locale's symbols, exact both ways. Two kinds:
//  - hours(): the number pattern "0.00;0.00;-0.00": always two decimals, no
//    grouping, a leading "-" for negatives (5400 s / 3600 -> "1.50");
//  - quantity(): the plain decimal style with at most 2 fraction digits, used
//    for quantities and distances ("1,234.5").
// Both round halves away from zero.
class DXDecimalNumberFormatter {
public:
    static constexpr const char* kHoursPattern = "0.00;0.00;-0.00";

    // The user's locale (LC_ALL, LC_NUMERIC, LANG) when none is given.
    static DXDecimalNumberFormatter hours();
    static DXDecimalNumberFormatter hours(const FormatterLocale& locale);
    static DXDecimalNumberFormatter quantity();
    static DXDecimalNumberFormatter quantity(const FormatterLocale& locale);

    ~DXDecimalNumberFormatter();
    DXDecimalNumberFormatter(DXDecimalNumberFormatter&&) noexcept;
    DXDecimalNumberFormatter& operator=(DXDecimalNumberFormatter&&) noexcept;

    // Reads typed text: this formatter's own form, else bare digits. Empty text is
    // 0; other text neither reads whole is rejected.
    ParseResult<Decimal> parse(std::string_view text) const;

    // NaN shows as the locale's NaN symbol.
    std::string stringFromDecimal(const Decimal& value) const;

private:
    struct Impl;
    explicit DXDecimalNumberFormatter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantalo
