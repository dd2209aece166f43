#include "templates/DXHoursTemplateFilter.h"

#include "formats/DXDecimalNumberFormatter.h"
#include "templates/TemplateEngine.h"

namespace vantalo {

DXHoursTemplateFilter::DXHoursTemplateFilter(TemplateEngine& engine) : engine_(engine) {}
DXHoursTemplateFilter::~DXHoursTemplateFilter() = default;

Value DXHoursTemplateFilter::filterInvoked(const std::string&, const std::vector<std::string>&, const Value& value) {
    if (!value.isNumber() || value.boolValue()) return value;
    auto hours = value.toDecimal();
    if (!hours) return value;
    const FormatterLocale& wanted = engine_.formattingLocale(LocaleCategory::Numeric);
    if (!formatter_ || formatterLocale_ != wanted.localeName) {
        formatterLocale_ = wanted.localeName;
        formatter_ = std::make_unique<DXDecimalNumberFormatter>(DXDecimalNumberFormatter::hours(wanted));
    }
    // Rounded here already: the formatter would round the same way, but a quotient's
    // 38 digits are more than it takes.
    return Value(formatter_->stringFromDecimal(hours->rounded(2)));
}

}  // namespace vantalo
