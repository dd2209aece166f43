/*
 * Keeps percentages as the number shown, so the ICU percent format gets a multiplier of 1 and at
 * most three fraction digits. Reading tries the percent, plain decimal and bare formats in that
 * order, and blank text becomes 0. Display and the tax label both go through the percent format.
 */
#include "formats/DXPercentFormatter.h"

#include "formats/IcuNumbers.h"
#include "formats/strings.h"

namespace vantalo {

using namespace icu_numbers;

struct DXPercentFormatter::Impl {
    std::string localeName;
    // percent displays and reads first; decimal and bare only read, so "8" or "8.0" is accepted
    // without a percent sign.
    std::unique_ptr<icu::DecimalFormat> percent, decimal, bare;
};

DXPercentFormatter::DXPercentFormatter() : DXPercentFormatter(FormatterLocale::user(LocaleCategory::Numeric)) {}

DXPercentFormatter::DXPercentFormatter(const FormatterLocale& locale) : impl_(std::make_unique<Impl>()) {
    icu::Locale icuLocale(locale.localeName.c_str());
    impl_->localeName = locale.localeName;
    impl_->percent = makeFormat(Style::Percent, icuLocale);
    // Stored percentages are already the number shown.
    impl_->percent->setMultiplier(1);
    // Three places: 7.1254 shows as "7.125%".
    impl_->percent->setMaximumFractionDigits(3);
    impl_->decimal = makeFormat(Style::Decimal, icuLocale);
    impl_->bare = makeFormat(Style::Bare, icuLocale);
}

DXPercentFormatter::~DXPercentFormatter() = default;
DXPercentFormatter::DXPercentFormatter(DXPercentFormatter&&) noexcept = default;
DXPercentFormatter& DXPercentFormatter::operator=(DXPercentFormatter&&) noexcept = default;

ParseResult<Decimal> DXPercentFormatter::parse(std::string_view text) const {
    if (auto value = parseCascade({impl_->percent.get(), impl_->decimal.get(), impl_->bare.get()}, text))
        return ParseResult<Decimal>::accepted(*value);
    // Reached only when no format reads the text, so blank input is 0 instead of rejected.
    if (isBlank(text)) return ParseResult<Decimal>::accepted(Decimal::zero());
    return ParseResult<Decimal>::rejected();
}

std::string DXPercentFormatter::stringFromDecimal(const Decimal& value) const {
    return toUtf8(format(*impl_->percent, value));
}

std::string DXPercentFormatter::taxLabelWithRate(std::string_view label, const Decimal& rate) const {
    // The label and the rate's percent text fill the two "%@" slots in that order.
    return formatWithObjects(kTaxLabelWithRateFormat, {std::string(label), stringFromDecimal(rate)});
}

const std::string& DXPercentFormatter::localeName() const { return impl_->localeName; }

}  // namespace vantalo
