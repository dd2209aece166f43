#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "formats/Decimal.h"
#include "formats/FormatterLocale.h"
#include "formats/ParseResult.h"

namespace vantalo {

// Money in the locale's currency style: "$1,234.50" in en_US, "1.234,50 €" in
// de_DE (the space before the sign is a no-break space). Exact both ways: amounts
// go to and from ICU as decimal strings, never as double.
//
// Building one loads ICU locale data; a record's `…UsingFormatter` accessor may
// build a fresh one per call. Not copyable; movable.
class DXCurrencyNumberFormatter {
public:
    // The user's locale (LC_ALL, LC_MONETARY, LANG).
    DXCurrencyNumberFormatter();
    explicit DXCurrencyNumberFormatter(const FormatterLocale& locale);
    ~DXCurrencyNumberFormatter();
    DXCurrencyNumberFormatter(DXCurrencyNumberFormatter&&) noexcept;
    DXCurrencyNumberFormatter& operator=(DXCurrencyNumberFormatter&&) noexcept;

    // Reads typed text: the currency style, else the plain decimal style, else
    // bare digits. Empty or white-space-only text is 0. Any other text that none
    // of them reads whole (including "NaN" and infinities) is rejected.
    ParseResult<Decimal> parse(std::string_view text) const;

    // The currency style, rounded to the currency's digits halves away from zero.
    // Zero, and any amount that rounds to zero, shows as the currency form of 1
    // with every 1 turned into 0 ("$0.00", never "-$0.00").
    // NaN shows as the locale's NaN symbol.
    std::string stringFromDecimal(const Decimal& value) const;

    const std::string& localeName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantalo
