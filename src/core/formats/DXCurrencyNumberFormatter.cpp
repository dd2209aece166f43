#include "formats/DXCurrencyNumberFormatter.h"

#include <unicode/dcfmtsym.h>

#include <unordered_map>

#include "formats/IcuNumbers.h"

namespace vantalo {

using namespace icu_numbers;

struct DXCurrencyNumberFormatter::Impl {
    std::string localeName;
    std::unique_ptr<icu::DecimalFormat> currency, decimal, bare;
    // The texts of amounts formatted lately, by the amount's digits: a report
    // prints the same prices and payments again and again, and ICU's formatting
    // costs far more than the look-up.
    static constexpr size_t maximumRemembered = 4096;
    mutable std::unordered_map<std::string, std::string> remembered;

    std::string formatted(const Decimal& value) const {
        // An amount that rounds to nothing shows as zero too, never as "-$0.00".
        if (value.isNaN() || !value.rounded(currency->getMaximumFractionDigits()).isZero())
            return toUtf8(format(*currency, value));
        // The full zero amount with all its decimals, whatever the locale does with 0.
        const auto* symbols = currency->getDecimalFormatSymbols();
        icu::UnicodeString zero = format(*currency, Decimal::one());
        zero.findAndReplace(symbols->getConstSymbol(icu::DecimalFormatSymbols::kOneDigitSymbol),
                            symbols->getConstSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol));
        return toUtf8(zero);
    }
};

DXCurrencyNumberFormatter::DXCurrencyNumberFormatter()
    : DXCurrencyNumberFormatter(FormatterLocale::user(LocaleCategory::Monetary)) {}

DXCurrencyNumberFormatter::DXCurrencyNumberFormatter(const FormatterLocale& locale)
    : impl_(std::make_unique<Impl>()) {
    icu::Locale icuLocale(locale.localeName.c_str());
    impl_->localeName = locale.localeName;
    impl_->currency = makeFormat(Style::Currency, icuLocale);
    impl_->decimal = makeFormat(Style::Decimal, icuLocale);
    impl_->bare = makeFormat(Style::Bare, icuLocale);
}

DXCurrencyNumberFormatter::~DXCurrencyNumberFormatter() = default;
DXCurrencyNumberFormatter::DXCurrencyNumberFormatter(DXCurrencyNumberFormatter&&) noexcept = default;
DXCurrencyNumberFormatter& DXCurrencyNumberFormatter::operator=(DXCurrencyNumberFormatter&&) noexcept = default;

ParseResult<Decimal> DXCurrencyNumberFormatter::parse(std::string_view text) const {
    if (auto value = parseCascade({impl_->currency.get(), impl_->decimal.get(), impl_->bare.get()}, text))
        return ParseResult<Decimal>::accepted(*value);
    if (isBlank(text)) return ParseResult<Decimal>::accepted(Decimal::zero());
    return ParseResult<Decimal>::rejected();
}

std::string DXCurrencyNumberFormatter::stringFromDecimal(const Decimal& value) const {
    std::string digits = value.text();
    if (auto found = impl_->remembered.find(digits); found != impl_->remembered.end()) return found->second;
    std::string text = impl_->formatted(value);
    if (impl_->remembered.size() >= Impl::maximumRemembered) impl_->remembered.clear();
    impl_->remembered.emplace(std::move(digits), text);
    return text;
}

const std::string& DXCurrencyNumberFormatter::localeName() const { return impl_->localeName; }

}  // namespace vantalo
