/*
 * Builds the hours and quantity number formatters from ICU decimal formats for one locale. Each
 * instance owns a main format, used for display and tried first when reading, and a bare format
 * tried after it, so typed text may follow either the display form or plain digits. The two
 * factories differ only in how main is set up.
 */
#include "formats/DXDecimalNumberFormatter.h"

#include "formats/IcuNumbers.h"

namespace vantalo {

using namespace icu_numbers;

// main both displays and reads first; bare only serves as the fallback reader.
struct DXDecimalNumberFormatter::Impl {
    std::unique_ptr<icu::DecimalFormat> main, bare;
};

DXDecimalNumberFormatter::DXDecimalNumberFormatter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DXDecimalNumberFormatter::~DXDecimalNumberFormatter() = default;
DXDecimalNumberFormatter::DXDecimalNumberFormatter(DXDecimalNumberFormatter&&) noexcept = default;
DXDecimalNumberFormatter& DXDecimalNumberFormatter::operator=(DXDecimalNumberFormatter&&) noexcept = default;

DXDecimalNumberFormatter DXDecimalNumberFormatter::hours() {
    return hours(FormatterLocale::user(LocaleCategory::Numeric));
}

DXDecimalNumberFormatter DXDecimalNumberFormatter::hours(const FormatterLocale& locale) {
    icu::Locale icuLocale(locale.localeName.c_str());
    auto impl = std::make_unique<Impl>();
    impl->bare = makeFormat(Style::Bare, icuLocale);
    // The pattern's zero section is the positive one and ICU's implicit negative
    // section is "-" and the positive one, so "0.00" says all of "0.00;0.00;-0.00".
    impl->main = makeFormat(Style::Bare, icuLocale);
    UErrorCode status = U_ZERO_ERROR;
    impl->main->applyPattern(u"0.00", status);
    // ICU's kRoundHalfUp rounds halves away from zero, so 1.005 shows as "1.01" and -1.005 as
    // "-1.01".
    impl->main->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
    return DXDecimalNumberFormatter(std::move(impl));
}

DXDecimalNumberFormatter DXDecimalNumberFormatter::quantity() {
    return quantity(FormatterLocale::user(LocaleCategory::Numeric));
}

DXDecimalNumberFormatter DXDecimalNumberFormatter::quantity(const FormatterLocale& locale) {
    icu::Locale icuLocale(locale.localeName.c_str());
    auto impl = std::make_unique<Impl>();
    impl->main = makeFormat(Style::Decimal, icuLocale);
    // Shown fraction digits are capped at two: 1234.567 displays as "1,234.57" in en_US.
    impl->main->setMaximumFractionDigits(2);
    impl->bare = makeFormat(Style::Bare, icuLocale);
    return DXDecimalNumberFormatter(std::move(impl));
}

ParseResult<Decimal> DXDecimalNumberFormatter::parse(std::string_view text) const {
    if (auto value = parseCascade({impl_->main.get(), impl_->bare.get()}, text))
        return ParseResult<Decimal>::accepted(*value);
    // Blank text is checked only after both formats fail, so an empty field reads as 0 rather than
    // being rejected.
    if (isBlank(text)) return ParseResult<Decimal>::accepted(Decimal::zero());
    return ParseResult<Decimal>::rejected();
}

std::string DXDecimalNumberFormatter::stringFromDecimal(const Decimal& value) const {
    return toUtf8(format(*impl_->main, value));
}

}  // namespace vantalo
