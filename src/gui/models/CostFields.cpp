/*
 * Maps each cost type to the stored keys and kinds of its quantity and rate, and writes parsed
 * values into a cost by key. writeCostFieldInRange first writes to a scratch DXExpense holding the
 * cost's amounts and checks that copy's range. It touches the real cost only when that check
 * passes.
 */
#include "models/CostFields.h"

#include <cstdint>

#include "formats/Value.h"
#include "model/DXCost.h"
#include "model/DXExpense.h"

namespace vantalo {

// Any type value outside these three gets nullopt, not only Fixed.
std::optional<CostField> quantityFieldOf(int32_t costType) {
    switch (costType) {
    case costtype::time: return CostField{"timeInSeconds", FieldKind::Hours};
    case costtype::product: return CostField{"quantityOfProduct", FieldKind::Decimal};
    case costtype::distance: return CostField{"milesTraveled", FieldKind::Decimal};
    }
    return std::nullopt;
}

std::optional<CostField> rateFieldOf(int32_t costType) {
    switch (costType) {
    case costtype::time: return CostField{"hourlyRate", FieldKind::Currency};
    case costtype::product: return CostField{"productCost", FieldKind::Currency};
    case costtype::distance: return CostField{"mileageCost", FieldKind::Currency};
    }
    return std::nullopt;
}

bool writeCostField(DXCost& cost, std::string_view key, const Value& value) {
    if (key == "timeInSeconds") {
        auto seconds = value.toInteger();
        // Example: 3,000,000,000 seconds exceeds INT32_MAX and is refused before the narrowing
        // cast.
        if (!seconds || *seconds < INT32_MIN || *seconds > INT32_MAX) return false;
        cost.setTimeInSeconds(static_cast<int32_t>(*seconds));
        return true;
    }
    // Every other key takes a decimal, so a value that is not one fails here, before an unknown
    // key would.
    auto d = value.toDecimal();
    if (!d) return false;
    if (key == "quantityOfProduct")
        cost.setQuantityOfProduct(*d);
    else if (key == "milesTraveled")
        cost.setMilesTraveled(*d);
    else if (key == "hourlyRate")
        cost.setHourlyRate(*d);
    else if (key == "productCost")
        cost.setProductCost(*d);
    else if (key == "mileageCost")
        cost.setMileageCost(*d);
    else if (key == "fixedCost")
        cost.setFixedCost(*d);
    else
        return false;
    return true;
}

bool writeCostFieldInRange(DXCost& cost, std::string_view key, const Value& value, std::string* why) {
    // Tried first on a detached copy: no undo step, no notice.
    DXExpense scratch(cost.uuid().str(), Date{});
    // Each amount is copied so the range check sees the cost exactly as it will be after the
    // write; an amount not copied would be checked at the scratch object's own value.
    scratch.setCostType(cost.costType());
    scratch.setFixedCost(cost.fixedCost());
    scratch.setHourlyRate(cost.hourlyRate());
    scratch.setTimeInSeconds(cost.timeInSeconds());
    scratch.setProductCost(cost.productCost());
    scratch.setQuantityOfProduct(cost.quantityOfProduct());
    scratch.setMileageCost(cost.mileageCost());
    scratch.setMilesTraveled(cost.milesTraveled());
    if (!writeCostField(scratch, key, value)) return false;
    if (auto problem = scratch.costRangeProblem()) {
        if (why) *why = std::string(key) + ": " + *problem;
        return false;
    }
    // The same write repeated on the real cost; its result is what callers get.
    return writeCostField(cost, key, value);
}

}  // namespace vantalo
