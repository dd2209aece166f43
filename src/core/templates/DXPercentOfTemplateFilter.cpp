/*
 * Gives the value's share of a whole, taken from a variable or a literal argument, as a percentage
 * rounded to two places and held between 0 and 100.
 */
#include "templates/DXPercentOfTemplateFilter.h"

#include "templates/TemplateEngine.h"

namespace vantalo {

Value DXPercentOfTemplateFilter::filterInvoked(const std::string&, const std::vector<std::string>& arguments,
                                               const Value& value) {
    const Decimal zero(0), hundred(100);
    if (arguments.size() != 1) return Value(zero);
    std::optional<Decimal> whole;
    Value scratch;
    // A variable is tried first; one that holds no number falls back to parsing the argument's own
    // text.
    if (const Value* variable = engine_.findVariable(arguments[0], scratch)) whole = variable->toDecimal();
    if (!whole) whole = Decimal::parse(arguments[0]);
    auto part = value.toDecimal();
    if (!part || !whole || part->isNaN() || whole->isNaN() || !(*whole > zero)) return Value(zero);
    // Multiplying before dividing: part 3 of whole 8 gives 300 / 8 = 37.5.
    Decimal share = (*part * hundred / *whole).rounded(2);
    if (share.isNaN() || share < zero) return Value(zero);
    if (share > hundred) return Value(hundred);
    return Value(share);
}

}  // namespace vantalo
