#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "formats/Decimal.h"
#include "formats/FormatterLocale.h"
#include "formats/ParseResult.h"

namespace vantalo {

// Percentages as the user sees them: 8.25 % is the Decimal 8.25, not 0.0825.
// Display is the locale's percent style with at most 3 fraction digits ("8.25%"
// in en_US, "8,25 %" in de_DE with a no-break space). Exact both ways.
class DXPercentFormatter {
public:
    // "%@ (%@)": the tax label, then its rate in percent display.
    static constexpr const char* kTaxLabelWithRateFormat = "%@ (%@)";

    // The user's locale (LC_ALL, LC_NUMERIC, LANG).
    DXPercentFormatter();
    explicit DXPercentFormatter(const FormatterLocale& locale);
    ~DXPercentFormatter();
    DXPercentFormatter(DXPercentFormatter&&) noexcept;
    DXPercentFormatter& operator=(DXPercentFormatter&&) noexcept;

    // Reads typed text: the percent style, else the plain decimal style, else bare
    // digits, so "8%", "8" and "8.0" are all 8. Empty text is 0; other text that
    // none of them reads whole is rejected.
    ParseResult<Decimal> parse(std::string_view text) const;

    // Percent style, at most 3 fraction digits, halves away from zero
    // (7.1254 -> "7.125%"). NaN shows as the locale's NaN symbol.
    std::string stringFromDecimal(const Decimal& value) const;

    // "Sales Tax (8.25%)" for the label "Sales Tax" and the rate 8.25.
    std::string taxLabelWithRate(std::string_view label, const Decimal& rate) const;

    const std::string& localeName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantalo
