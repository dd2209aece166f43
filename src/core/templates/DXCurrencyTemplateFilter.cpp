/*
 * Formats decimal values as currency text in the engine's monetary locale, or through an installed
 * display function.
 */
#include "templates/DXCurrencyTemplateFilter.h"

#include "formats/DXCurrencyNumberFormatter.h"
#include "templates/TemplateEngine.h"

namespace vantalo {

DXCurrencyTemplateFilter::DXCurrencyTemplateFilter(TemplateEngine& engine) : engine_(engine) {}
DXCurrencyTemplateFilter::~DXCurrencyTemplateFilter() = default;

Value DXCurrencyTemplateFilter::filterInvoked(const std::string&, const std::vector<std::string>&, const Value& value) {
    const Decimal* amount = value.decimalValue();
    // Any non-decimal value passes through unchanged.
    if (!amount) return value;
    // An installed display takes precedence over the formatter.
    if (display_) return Value(display_(*amount));
    const FormatterLocale& wanted = engine_.formattingLocale(LocaleCategory::Monetary);
    // The formatter is rebuilt only when the monetary locale name changes, so a run of amounts in
    // one locale shares it.
    if (!formatter_ || formatterLocale_ != wanted.localeName) {
        formatterLocale_ = wanted.localeName;
        formatter_ = std::make_unique<DXCurrencyNumberFormatter>(wanted);
    }
    return Value(formatter_->stringFromDecimal(*amount));
}

}  // namespace vantalo
