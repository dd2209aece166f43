#include "formats/UserFormatters.h"

#include <memory>

#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/DXDateFormatter.h"
#include "formats/DXPercentFormatter.h"
#include "formats/FormatterLocale.h"

namespace vantalo {

namespace {

template <typename Formatter>
const Formatter& userFormatter(LocaleCategory category) {
    thread_local std::unique_ptr<Formatter> formatter;
    thread_local FormatterLocale builtFor;
    FormatterLocale now = FormatterLocale::user(category);
    if (!formatter || now.localeName != builtFor.localeName || now.timeZoneId != builtFor.timeZoneId) {
        formatter = std::make_unique<Formatter>(now);
        builtFor = std::move(now);
    }
    return *formatter;
}

}  // namespace

const DXDateFormatter& userDateFormatter() { return userFormatter<DXDateFormatter>(LocaleCategory::Time); }
const DXCurrencyNumberFormatter& userCurrencyFormatter() {
    return userFormatter<DXCurrencyNumberFormatter>(LocaleCategory::Monetary);
}
const DXPercentFormatter& userPercentFormatter() { return userFormatter<DXPercentFormatter>(LocaleCategory::Numeric); }

}  // namespace vantalo
