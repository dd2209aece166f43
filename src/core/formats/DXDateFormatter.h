#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/Date.h"
#include "formats/FormatterError.h"
#include "formats/FormatterLocale.h"
#include "formats/ParseResult.h"

namespace vantalo {

// Dates as days: the locale's short date style without time of day, in the
// formatter's time zone ("3/15/24" in en_US, "15.03.24" in de_DE, "2024/03/15"
// in ja_JP). A parsed date is midnight of that day in that zone.
class DXDateFormatter {
public:
    static constexpr const char* kInvalidDateDescription = "Invalid Date Format";
    static constexpr const char* kInvalidDateRecoverySuggestion = "Please type dates using the format: %@";
    static constexpr int kInvalidDateErrorCode = 2048;

    // What isPartialStringValid says about text being typed: when `accept` is
    // false the field's text is replaced by `replacement`.
    struct PartialResult {
        bool accept = true;
        std::optional<std::string> replacement;
    };

    // The user's locale (LC_ALL, LC_TIME, LANG), the system time zone and clock.
    DXDateFormatter();
    // `now` tells "today" (missing years, "t", the error text); none means the
    // system's time.
    using Now = std::function<Date()>;
    explicit DXDateFormatter(const FormatterLocale& locale, Now now = nullptr);
    ~DXDateFormatter();
    DXDateFormatter(DXDateFormatter&&) noexcept;
    DXDateFormatter& operator=(DXDateFormatter&&) noexcept;

    // Reads typed text as the date meant, or refuses it (never another date):
    //  - empty or white-space-only text is no date, and succeeds;
    //  - YYYY-MM-DD in every locale;
    //  - else the short date style (separators and spaces forgiven, a day or month
    //    out of range refused); a two-digit year is 2000-2099 and a year of 999 or
    //    less gets 2000 added ("3/15/9" is 2009);
    //  - else the text with the current year added ("/" then "." as separator;
    //    after the text, or before it where the locale writes the year first;
    //    text that ends in "/" or "." takes the year as it is: "15.3.");
    //  - else rejected. Text left over after a date rejects it too, and so does a
    //    day at or before 1970-01-01 00:00 UTC (the store keeps that as no date).
    ParseResult<std::optional<Date>> parse(std::string_view text) const;

    // The short date; no date is the empty text.
    std::string stringFromDate(std::optional<Date> date) const;

    // The date by an ICU date pattern ("MMMM", "yyyy-MM-dd") in this locale and zone.
    std::string stringFromDate(Date date, std::string_view pattern) const;

    // Exactly "t" or "T" becomes today's short date at once; all else is accepted.
    PartialResult isPartialStringValid(std::string_view partial) const;

    // "Invalid Date Format" / "Please type dates using the format: <today>",
    // code 2048 in the general domain.
    FormatterError typicalErrorMessageForInvalidDate() const;

    // The locale's short date pattern, for example "M/d/yy".
    std::string shortDatePattern() const;
    const std::string& localeName() const;
    const std::string& timeZoneId() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantalo
