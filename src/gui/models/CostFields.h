#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "widgets/Formatters.h"

namespace vantalo {

class DXCost;
class Value;

// Which stored field of a cost (an expense or an invoice row) holds its quantity and
// its rate, by cost type: the one table both cost tables edit through.
struct CostField {
    const char* key;
    FieldKind kind;
};
// Hours, a product's quantity or a distance; none for a Fixed cost.
std::optional<CostField> quantityFieldOf(int32_t costType);
// Hourly rate, unit price or mileage rate; none for a Fixed cost, whose amount is fixedCostField.
std::optional<CostField> rateFieldOf(int32_t costType);
inline constexpr CostField fixedCostField{"fixedCost", FieldKind::Currency};

// Stores a parsed value in one of those fields. False, changing nothing, when the
// value is not a number or does not fit the field (hours beyond what seconds hold).
bool writeCostField(DXCost& cost, std::string_view key, const Value& value);
// As writeCostField, but refused (false, nothing changed) when the cost would then
// leave the exact range of a decimal; why goes to `why` when given.
bool writeCostFieldInRange(DXCost& cost, std::string_view key, const Value& value, std::string* why = nullptr);

}  // namespace vantalo
