#include "models/CostFields.h"

#include <cstdint>

#include "formats/Value.h"
#include "model/DXCost.h"

namespace vantalo {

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
        if (!seconds || *seconds < INT32_MIN || *seconds > INT32_MAX) return false;
        cost.setTimeInSeconds(static_cast<int32_t>(*seconds));
        return true;
    }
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

}  // namespace vantalo
