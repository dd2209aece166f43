#include "formats/DXCurrencyNumberFormatter.h"

#include <unicode/dcfmtsym.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "formats/IcuNumbers.h"

namespace vantalo {

using namespace icu_numbers;

namespace {

// The currency style of a locale taken apart once: affixes, separators, grouping
// and fraction digits, so that an amount is laid out without a trip through ICU.
// It is used only when it agrees with ICU on a range of amounts (sizes, signs,
// roundings); a locale it cannot mirror (other digits, rounding increments,
// significant digits) keeps ICU for every amount.
struct CurrencyLayout {
    std::string positivePrefix, positiveSuffix, negativePrefix, negativeSuffix;
    std::string decimalSeparator, groupingSeparator;
    int primaryGroup = 0, secondaryGroup = 0, minimumGrouping = 1;
    int minimumFraction = 0, maximumFraction = 0, minimumInteger = 1;

    static std::optional<CurrencyLayout> of(const icu::DecimalFormat& format) {
        if (format.areSignificantDigitsUsed() || format.getMultiplier() != 1 || format.getRoundingIncrement() != 0 ||
            format.getFormatWidth() > 0 || format.isScientificNotation() || format.isExponentSignAlwaysShown())
            return std::nullopt;
        const icu::DecimalFormatSymbols* symbols = format.getDecimalFormatSymbols();
        if (!symbols) return std::nullopt;
        const icu::UnicodeString& zero = symbols->getConstSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol);
        if (zero.length() != 1 || zero.charAt(0) != u'0') return std::nullopt;
        CurrencyLayout layout;
        icu::UnicodeString part;
        layout.positivePrefix = toUtf8(format.getPositivePrefix(part));
        layout.positiveSuffix = toUtf8(format.getPositiveSuffix(part));
        layout.negativePrefix = toUtf8(format.getNegativePrefix(part));
        layout.negativeSuffix = toUtf8(format.getNegativeSuffix(part));
        layout.decimalSeparator =
            toUtf8(symbols->getConstSymbol(icu::DecimalFormatSymbols::kMonetarySeparatorSymbol));
        layout.groupingSeparator =
            toUtf8(symbols->getConstSymbol(icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol));
        if (format.isGroupingUsed()) {
            layout.primaryGroup = format.getGroupingSize();
            layout.secondaryGroup = format.getSecondaryGroupingSize();
            if (layout.secondaryGroup <= 0) layout.secondaryGroup = layout.primaryGroup;
            layout.minimumGrouping = format.getMinimumGroupingDigits();
            // Unset, the locale's own rule holds: some group 1234, some start at 10 000.
            if (layout.minimumGrouping < 1)
                layout.minimumGrouping =
                    toUtf8(icu_numbers::format(format, Decimal(1000))).find(layout.groupingSeparator) == std::string::npos
                        ? 2
                        : 1;
        }
        layout.minimumFraction = format.getMinimumFractionDigits();
        layout.maximumFraction = format.getMaximumFractionDigits();
        layout.minimumInteger = format.getMinimumIntegerDigits();
        if (layout.primaryGroup < 0 || layout.maximumFraction > 6 || layout.minimumFraction > layout.maximumFraction ||
            layout.minimumInteger < 0 || layout.minimumInteger > 20)
            return std::nullopt;
        return layout;
    }

    // The amount's text; only for amounts that do not round to zero (the caller
    // shows those as ICU's zero).
    std::string text(const Decimal& value) const {
        const std::string fixed = value.fixedText(maximumFraction);
        std::string_view digits(fixed);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (negative) digits.remove_prefix(1);
        const size_t point = digits.find('.');
        std::string_view whole = digits.substr(0, point);
        std::string_view fraction = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
        while (fraction.size() > size_t(minimumFraction) && fraction.back() == '0') fraction.remove_suffix(1);
        while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
        if (whole == "0" && minimumInteger == 0) whole = {};

        std::string out;
        out.reserve(fixed.size() + 24);
        out += negative ? negativePrefix : positivePrefix;
        const int integerDigits = std::max(int(whole.size()), minimumInteger);
        const bool grouped = primaryGroup > 0 && integerDigits - primaryGroup >= minimumGrouping;
        for (int magnitude = integerDigits - 1; magnitude >= 0; --magnitude) {
            const int fromEnd = integerDigits - 1 - magnitude;  // index into the padded whole part
            const int padding = integerDigits - int(whole.size());
            out += fromEnd < padding ? '0' : whole[size_t(fromEnd - padding)];
            if (grouped && magnitude > 0 && magnitude >= primaryGroup &&
                (magnitude - primaryGroup) % secondaryGroup == 0)
                out += groupingSeparator;
        }
        if (!fraction.empty()) {
            out += decimalSeparator;
            out += fraction;
        }
        for (int i = int(fraction.size()); i < minimumFraction; ++i) out += '0';
        out += negative ? negativeSuffix : positiveSuffix;
        return out;
    }
};

}  // namespace

struct DXCurrencyNumberFormatter::Impl {
    std::string localeName;
    std::unique_ptr<icu::DecimalFormat> currency, decimal, bare;
    // Laid out without ICU once enough amounts were asked for to repay checking
    // the layout (a formatter often shows a handful); then only when it agrees.
    static constexpr int amountsBeforeLayout = 32;
    mutable int amountsShown = 0;
    mutable std::optional<CurrencyLayout> layout;

    void takeLayout() const {
        layout = CurrencyLayout::of(*currency);
        if (!layout) return;
        static const char* const samples[] = {
            "0.01",  "0.5",    "1",       "7.25",     "9.995",     "12.34",       "123.456",    "999.5",
            "1000",  "1234.5", "9999.99", "12345.67", "123456.78", "1234567.891", "12345678.9", "123456789012.34",
            "-0.01", "-1",     "-12.5",   "-1234.56", "-1234567.5", "0.125",      "2.675",      "1e20"};
        for (const char* sample : samples) {
            const Decimal value = *Decimal::parse(sample);
            if (value.rounded(layout->maximumFraction).isZero()) continue;
            if (layout->text(value) != toUtf8(format(*currency, value))) {
                layout.reset();
                return;
            }
        }
    }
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
    if (impl_->amountsShown <= Impl::amountsBeforeLayout && ++impl_->amountsShown > Impl::amountsBeforeLayout)
        impl_->takeLayout();
    if (impl_->layout && !value.isNaN() && !value.rounded(impl_->layout->maximumFraction).isZero())
        return impl_->layout->text(value);
    std::string digits = value.text();
    if (auto found = impl_->remembered.find(digits); found != impl_->remembered.end()) return found->second;
    std::string text = impl_->formatted(value);
    if (impl_->remembered.size() >= Impl::maximumRemembered) impl_->remembered.clear();
    impl_->remembered.emplace(std::move(digits), text);
    return text;
}

const std::string& DXCurrencyNumberFormatter::localeName() const { return impl_->localeName; }

}  // namespace vantalo
