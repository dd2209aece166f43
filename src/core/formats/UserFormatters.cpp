#include "formats/UserFormatters.h"

#include <memory>

#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/DXDateFormatter.h"
#include "formats/DXDecimalNumberFormatter.h"
#include "formats/DXPercentFormatter.h"
#include "formats/FormatterLocale.h"

namespace vantalo {

namespace {

template <typename Formatter>
const Formatter& userFormatter(const FormatterLocale& wanted) {
    thread_local std::unique_ptr<Formatter> formatter;
    thread_local FormatterLocale builtFor;
    if (!formatter || wanted.localeName != builtFor.localeName || wanted.timeZoneId != builtFor.timeZoneId) {
        formatter = std::make_unique<Formatter>(wanted);
        builtFor = wanted;
    }
    return *formatter;
}

}  // namespace

const DXDateFormatter& userDateFormatter(const UserLocale& locale) {
    return userFormatter<DXDateFormatter>(locale.time);
}
const DXCurrencyNumberFormatter& userCurrencyFormatter(const UserLocale& locale) {
    return userFormatter<DXCurrencyNumberFormatter>(locale.monetary);
}
const DXPercentFormatter& userPercentFormatter(const UserLocale& locale) {
    return userFormatter<DXPercentFormatter>(locale.numeric);
}
const DXDecimalNumberFormatter& userHoursFormatter(const UserLocale& locale) {
    thread_local std::unique_ptr<DXDecimalNumberFormatter> formatter;
    thread_local FormatterLocale builtFor;
    const FormatterLocale& wanted = locale.numeric;
    if (!formatter || wanted.localeName != builtFor.localeName) {
        formatter = std::make_unique<DXDecimalNumberFormatter>(DXDecimalNumberFormatter::hours(wanted));
        builtFor = wanted;
    }
    return *formatter;
}

}  // namespace vantalo
