#pragma once

namespace vantalo {

class DXCurrencyNumberFormatter;
class DXDateFormatter;
class DXPercentFormatter;

// The user's formatters (as their default constructors build them), kept one per
// thread and rebuilt only when the user's locale or time zone changes. A record's
// `…UsingFormatter` accessors use these: a report formats tens of thousands of
// values, and building a formatter loads locale data each time.
const DXDateFormatter& userDateFormatter();
const DXCurrencyNumberFormatter& userCurrencyFormatter();
const DXPercentFormatter& userPercentFormatter();

}  // namespace vantalo
