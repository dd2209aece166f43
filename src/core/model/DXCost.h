#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/CompactDecimal.h"
#include "formats/Decimal.h"
#include "store/DXBaseObject.h"

namespace vantalo {
struct RecordContext;
struct UserLocale;
}  // namespace vantalo

namespace vantalo {

namespace costtype {
inline constexpr int32_t fixed = 1;
inline constexpr int32_t time = 2;
inline constexpr int32_t product = 3;
inline constexpr int32_t distance = 4;
}  // namespace costtype

namespace costtext {
inline constexpr const char* fixed = "Fixed";
inline constexpr const char* time = "Time";
inline constexpr const char* product = "Product";
inline constexpr const char* distance = "Distance";
}  // namespace costtext

// An amount billed or booked: a fixed amount, time at an hourly rate, a quantity
// of a product or a distance at a mileage rate. All seven value fields keep their
// values whatever the type, so switching the type back restores the old cost.
class DXCost : public DXBaseObject {
public:
    DXCost(std::string_view uuid, Date now) : DXBaseObject(uuid, now) {}

    int32_t costType() const { return costType_; }
    void setCostType(int32_t v) { setObserved(costType_, v, "costType"); }
    Decimal fixedCost() const { return fixedCost_; }
    void setFixedCost(Decimal v) { setObserved(fixedCost_, v, "fixedCost"); }
    Decimal hourlyRate() const { return hourlyRate_; }
    void setHourlyRate(Decimal v) { setObserved(hourlyRate_, v, "hourlyRate"); }
    int32_t timeInSeconds() const { return timeInSeconds_; }
    void setTimeInSeconds(int32_t v) { setObserved(timeInSeconds_, v, "timeInSeconds"); }
    Decimal productCost() const { return productCost_; }
    void setProductCost(Decimal v) { setObserved(productCost_, v, "productCost"); }
    Decimal quantityOfProduct() const { return quantityOfProduct_; }
    void setQuantityOfProduct(Decimal v) { setObserved(quantityOfProduct_, v, "quantityOfProduct"); }
    Decimal mileageCost() const { return mileageCost_; }
    void setMileageCost(Decimal v) { setObserved(mileageCost_, v, "mileageCost"); }
    Decimal milesTraveled() const { return milesTraveled_; }
    void setMilesTraveled(Decimal v) { setObserved(milesTraveled_, v, "milesTraveled"); }

    // Time is rounded to cents, halves away from zero; Product and Distance keep
    // every digit of their product; an unknown type costs 0. A failed decimal
    // operation (overflow) gives NaN, never a wrong number.
    Decimal cost() const;
    // Why the cost cannot be figured exactly (a field that is not a number, a
    // product beyond 38 digits or beyond the largest decimal, a Time cost that
    // overflows), naming the fields; none when it can. A value making one is refused
    // where it is typed, so NaN never reaches a total or the store.
    std::optional<std::string> costRangeProblem() const;
    std::optional<std::string> costTypeAsString() const;
    bool costTypeIsFixed() const { return costType_ == costtype::fixed; }
    bool costTypeIsTime() const { return costType_ == costtype::time; }
    bool costTypeIsProduct() const { return costType_ == costtype::product; }
    bool costTypeIsDistance() const { return costType_ == costtype::distance; }

    // The duration in hours to the nearest hundredth; an exact half goes away
    // from zero (18 s is 0.01 h), as the text shows it.
    Decimal timeAsHours() const;
    std::string timeAsHoursInDecimalFormat() const;
    std::string timeAsSecondsUsingFormatter() const;  // "1:30:15"
    std::string timeAsMinutesUsingFormatter() const;  // "1:30"
    std::string costUsingFormatter() const;
    std::string hourlyRateUsingFormatter() const;
    std::string productCostUsingFormatter() const;
    std::string mileageCostUsingFormatter() const;
    std::string quantityOfProductUsingFormatter() const;
    std::string milesTraveledUsingFormatter() const;

    // The cost fields every kind of cost has, for subclasses' tables.
    static const PropertyTable& costPropertyTable();
    // Whether a key is one of the eight fields the cost is computed from.
    static bool isCostKey(std::string_view key);

    // The context of the kind of cost (an invoice row's, an expense's); none here.
    virtual const RecordContext* context() const { return nullptr; }

protected:
    // The locale the `…UsingFormatter` accessors format with.
    const UserLocale& formattingLocale() const;

    // Copies the eight cost fields, for duplicates.
    void copyCostFieldsFrom(const DXCost& other);

    int32_t costType_ = costtype::fixed;
    CompactDecimal fixedCost_;
    CompactDecimal hourlyRate_;
    int32_t timeInSeconds_ = 0;
    CompactDecimal productCost_;
    CompactDecimal quantityOfProduct_ = Decimal(1);
    CompactDecimal mileageCost_;
    CompactDecimal milesTraveled_;
};

}  // namespace vantalo
