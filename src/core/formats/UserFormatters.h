#pragma once

namespace vantalo {

class DXCurrencyNumberFormatter;
class DXDateFormatter;
class DXDecimalNumberFormatter;
class DXPercentFormatter;
struct UserLocale;

// The user's formatters for a locale, kept one per thread and rebuilt only when
// asked for another locale or time zone. A record's `…UsingFormatter` accessors
// use these: a report formats tens of thousands of values, and building a
// formatter loads locale data each time.
const DXDateFormatter& userDateFormatter(const UserLocale& locale);
const DXCurrencyNumberFormatter& userCurrencyFormatter(const UserLocale& locale);
const DXPercentFormatter& userPercentFormatter(const UserLocale& locale);
// Hours as DXDecimalNumberFormatter::hours writes them, in the numeric locale.
const DXDecimalNumberFormatter& userHoursFormatter(const UserLocale& locale);


}  // namespace vantalo
