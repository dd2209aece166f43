/*
 * Hands out formatters for the user's locale, one kept per thread for each formatter kind. Each
 * public function picks one part of the UserLocale (time, monetary or numeric) and passes it to
 * the template below. The template keeps a thread_local formatter and the FormatterLocale it was
 * built for, and builds a new one when asked for a different one. A returned reference stays valid
 * only until the same thread asks for that formatter with another locale, because the rebuild
 * replaces the object.
 */
#include "formats/UserFormatters.h"

#include <memory>

#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/DXDateFormatter.h"
#include "formats/DXDecimalNumberFormatter.h"
#include "formats/DXPercentFormatter.h"
#include "formats/FormatterLocale.h"

namespace vantalo {

namespace {

// One kept formatter per thread and way of making it (each `make` is a type of
// its own), made anew when the locale changes.
template <typename Formatter, typename Make>
const Formatter& userFormatter(const FormatterLocale& wanted, Make make) {
    thread_local std::unique_ptr<Formatter> formatter;
    thread_local FormatterLocale builtFor;
    // Only localeName and timeZoneId are compared, so a change in any other field of
    // FormatterLocale reuses the old formatter. The first call on a thread always builds, since
    // the pointer starts empty.
    if (!formatter || wanted.localeName != builtFor.localeName || wanted.timeZoneId != builtFor.timeZoneId) {
        formatter = make(wanted);
        builtFor = wanted;
    }
    // Assigning a new formatter above destroys the old one, which ends any reference handed out
    // earlier on this thread.
    return *formatter;
}

template <typename Formatter>
const Formatter& userFormatter(const FormatterLocale& wanted) {
    return userFormatter<Formatter>(wanted, [](const FormatterLocale& l) { return std::make_unique<Formatter>(l); });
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
    // Its own make lambda gives this its own cache, apart from any plain DXDecimalNumberFormatter.
    return userFormatter<DXDecimalNumberFormatter>(
        locale.numeric, [](const FormatterLocale& l) {
            return std::make_unique<DXDecimalNumberFormatter>(DXDecimalNumberFormatter::hours(l));
        });
}

}  // namespace vantalo
