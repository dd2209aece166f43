#include "formats/DXCurrencyNumberFormatter.h"

#include <unicode/dcfmtsym.h>

#include "formats/IcuNumbers.h"

namespace vantalo {

using namespace icu_numbers;

struct DXCurrencyNumberFormatter::Impl {
    std::string localeName;
    std::unique_ptr<icu::DecimalFormat> currency, decimal, bare;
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
    // An amount that rounds to nothing shows as zero too, never as "-$0.00".
    if (value.isNaN() || !value.rounded(impl_->currency->getMaximumFractionDigits()).isZero())
        return toUtf8(format(*impl_->currency, value));
    // The full zero amount with all its decimals, whatever the locale does with 0.
    const auto* symbols = impl_->currency->getDecimalFormatSymbols();
    icu::UnicodeString zero = format(*impl_->currency, Decimal::one());
    zero.findAndReplace(symbols->getConstSymbol(icu::DecimalFormatSymbols::kOneDigitSymbol),
                        symbols->getConstSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol));
    return toUtf8(zero);
}

const std::string& DXCurrencyNumberFormatter::localeName() const { return impl_->localeName; }

}  // namespace vantalo
