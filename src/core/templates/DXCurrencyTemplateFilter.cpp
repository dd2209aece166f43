#include "templates/DXCurrencyTemplateFilter.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/ucurr.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "templates/TemplateEngine.h"

namespace vantalo {

namespace {

// ICU's formatters are immutable once built; one per locale serves every call.
const icu::number::LocalizedNumberFormatter& currencyFormatter(const std::string& localeIdentifier) {
    static std::mutex mutex;
    static std::map<std::string, icu::number::LocalizedNumberFormatter> formatters;
    std::lock_guard lock(mutex);
    auto it = formatters.find(localeIdentifier);
    if (it != formatters.end()) return it->second;
    icu::Locale locale = localeIdentifier.empty() ? icu::Locale::getDefault() : icu::Locale(localeIdentifier.c_str());
    UErrorCode status = U_ZERO_ERROR;
    UChar currency[4] = {};
    ucurr_forLocale(locale.getName(), currency, 4, &status);
    auto formatter = icu::number::NumberFormatter::withLocale(locale);
    if (U_SUCCESS(status) && currency[0]) {
        UErrorCode unitStatus = U_ZERO_ERROR;
        icu::CurrencyUnit unit(currency, unitStatus);
        if (U_SUCCESS(unitStatus)) {
            return formatters.emplace(localeIdentifier, formatter.unit(unit)).first->second;
        }
    }
    // A locale without a currency (the POSIX one): plain amounts with two decimals.
    return formatters.emplace(localeIdentifier, formatter.precision(icu::number::Precision::fixedFraction(2)))
        .first->second;
}

std::string format(const icu::number::LocalizedNumberFormatter& formatter, const std::string& number) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = formatter.formatDecimal(icu::StringPiece(number.data(), static_cast<int32_t>(number.size())), status);
    std::string out;
    if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(out);
    return U_SUCCESS(status) ? out : number;
}

}  // namespace

std::string DXCurrencyTemplateFilter::localeCurrencyText(const Decimal& amount, const std::string& localeIdentifier) {
    const auto& formatter = currencyFormatter(localeIdentifier);
    if (amount.isNaN()) return amount.text();
    if (amount.isZero()) {
        // Zero shows as the form of 1 with every 1 turned into 0: "$0.00".
        std::string text = format(formatter, "1");
        std::replace(text.begin(), text.end(), '1', '0');
        return text;
    }
    return format(formatter, amount.text());
}

DXCurrencyTemplateFilter::DXCurrencyTemplateFilter(TemplateEngine& engine) : engine_(engine) {}
DXCurrencyTemplateFilter::~DXCurrencyTemplateFilter() = default;

Value DXCurrencyTemplateFilter::filterInvoked(const std::string&, const std::vector<std::string>&, const Value& value) {
    const Decimal* amount = value.decimalValue();
    if (!amount) return value;
    return Value(display_ ? display_(*amount) : localeCurrencyText(*amount, engine_.localeIdentifier()));
}

}  // namespace vantalo
