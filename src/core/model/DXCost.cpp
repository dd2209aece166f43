/*
 * Computes and formats the amount of a cost record from its type and fields, and checks whether
 * that amount can be figured exactly. cost() picks the fields that match costType_; a Time cost
 * converts seconds to hours with hoursOf and rounds to cents. costRangeProblem() repeats the same
 * products with checked decimal operations, so a bad value can be refused before cost() yields
 * NaN. The …UsingFormatter accessors render the fields with the locale reached through context(),
 * which subclasses supply. costPropertyTable() exposes the stored fields and every derived value
 * under string keys, for subclasses to inherit.
 */
#include "model/DXCost.h"

#include <cstdio>

#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/DXDecimalNumberFormatter.h"
#include "formats/UserFormatters.h"
#include "model/RecordContext.h"

namespace vantalo {

// Goes through the virtual context(), so each kind of cost formats with its own record context's
// locale.
const UserLocale& DXCost::formattingLocale() const { return userLocaleOf(context()); }

namespace {

Decimal hoursOf(int32_t seconds) {
    // 3600 = 9 × 400: a multiple of 9 seconds (every tenth, quarter or half hour)
    // is a whole number of ten-thousandths of an hour, 25 for each 9 seconds: the
    // exact quotient, made without a division. Other times are divided.
    if (seconds % 9 == 0) {
        // The magnitude is taken in 64 bits before negating. For example, 1800 s gives 1800 / 9 ×
        // 25 = 5000 at exponent −4, which is 0.5000 h, and 900 s gives 0.2500 h.
        const int64_t s = seconds;
        return Decimal::fromParts(s < 0, UInt128((s < 0 ? -s : s) / 9 * 25), -4).value;
    }
    // Built once. For example, 10 s becomes 10 / 3600, which has no finite decimal form and so
    // carries only as many digits as Decimal division keeps.
    static const Decimal secondsPerHour(3600);
    return Decimal(int64_t(seconds)) / secondsPerHour;
}


// h:mm or h:mm:ss, hours at their natural width; parts truncate toward zero.
std::string clockText(int32_t s, bool withSeconds) {
    // 48 bytes hold three int fields and their separators with room to spare.
    char buffer[48];
    // For example, 5415 s gives h = 1, m = 1815 / 60 = 30 and r = 15, so the text is "1:30:15", or
    // "1:30" without seconds.
    int h = s / 3600, m = (s % 3600) / 60, r = (s % 3600) % 60;
    if (withSeconds)
        std::snprintf(buffer, sizeof buffer, "%d:%0*d:%0*d", h, 2, m, 2, r);
    else
        std::snprintf(buffer, sizeof buffer, "%d:%0*d", h, 2, m);
    return buffer;
}

}  // namespace

// Each case reads only the fields of its own type. For example, Time at rate 75 for 1800 s is 75 ×
// 0.5 = 37.5, rounded to two places, while Product 2.5 × 3 keeps 7.5 with no rounding. A type
// outside the four constants falls to the default.
Decimal DXCost::cost() const {
    switch (costType_) {
        case costtype::fixed: return fixedCost_.get();
        case costtype::time: return (hourlyRate_.get() * hoursOf(timeInSeconds_)).rounded(2);
        case costtype::product: return productCost_.get() * quantityOfProduct_.get();
        case costtype::distance: return mileageCost_.get() * milesTraveled_.get();
        default: return Decimal::zero();
    }
}

// Checks in a fixed order. First, every one of the six decimal fields is tested for NaN, whatever
// the type. Then the product for the current type is tested with checked arithmetic. Fixed needs
// only the first step and reaches the default.
std::optional<std::string> DXCost::costRangeProblem() const {
    const struct {
        const char* name;
        Decimal value;
    } fields[] = {{"fixedCost", fixedCost_.get()},     {"hourlyRate", hourlyRate_.get()},
                  {"productCost", productCost_.get()}, {"quantityOfProduct", quantityOfProduct_.get()},
                  {"mileageCost", mileageCost_.get()}, {"milesTraveled", milesTraveled_.get()}};
    for (const auto& f : fields)
        if (f.value.isNaN()) return std::string(f.name) + " is not a number";
    // multiplyExact fails instead of rounding, so a product that needs more digits than a decimal
    // holds is reported rather than shortened.
    auto product = [](const char* what, const Decimal& a, const Decimal& b) -> std::optional<std::string> {
        auto r = Decimal::multiplyExact(a, b);
        if (r.ok()) return std::nullopt;
        return std::string("the cost (") + what + ") leaves the exact range of a decimal: " + decimalErrorText(r.error);
    };
    switch (costType_) {
        case costtype::product: return product("productCost × quantityOfProduct", productCost_, quantityOfProduct_);
        case costtype::distance: return product("mileageCost × milesTraveled", mileageCost_, milesTraveled_);
        case costtype::time: {
            // Rounded to cents by design; refused when the 38 digits end above the
            // cents (their figure would be a guess) or beyond the range.
            const Decimal hours = hoursOf(timeInSeconds_);
            // multiply may round to fit. An exponent above −2 means the kept digits end above the
            // cents, so if the exact product also fails, the cents would be invented and the
            // result is marked Inexact. When digits were dropped only below the cents, the later
            // rounding to two places covers them and the cost passes.
            auto r = Decimal::multiply(hourlyRate_.get(), hours);
            if (r.ok() && r.value.exponent() > -2 && !Decimal::multiplyExact(hourlyRate_.get(), hours).ok())
                r.error = DecimalError::Inexact;
            // The checked rounding can fail as well, and its error is reported with the same
            // message.
            if (r.ok()) r = r.value.roundedChecked(2);
            if (r.ok()) return std::nullopt;
            return std::string("the cost (hourlyRate × hours of timeInSeconds) leaves the range of a decimal: ") +
                   decimalErrorText(r.error);
        }
        default: return std::nullopt;
    }
}

// Unknown types give none, just as cost() gives zero for them.
std::optional<std::string> DXCost::costTypeAsString() const {
    switch (costType_) {
        case costtype::fixed: return std::string(costtext::fixed);
        case costtype::time: return std::string(costtext::time);
        case costtype::product: return std::string(costtext::product);
        case costtype::distance: return std::string(costtext::distance);
        default: return std::nullopt;
    }
}

// Shares hoursOf with cost(), so the hours shown match the hours billed. For example, 900 s is
// exactly 0.2500 h and shows as 0.25.
Decimal DXCost::timeAsHours() const { return hoursOf(timeInSeconds_).rounded(2); }

std::string DXCost::timeAsHoursInDecimalFormat() const {
    return DXDecimalNumberFormatter::hours(formattingLocale().numeric).stringFromDecimal(timeAsHours());
}

std::string DXCost::timeAsSecondsUsingFormatter() const { return clockText(timeInSeconds_, true); }
std::string DXCost::timeAsMinutesUsingFormatter() const { return clockText(timeInSeconds_, false); }
// Each currency field uses the user's currency formatter for the record's locale; cost() is
// recomputed on every call.
std::string DXCost::costUsingFormatter() const { return userCurrencyFormatter(formattingLocale()).stringFromDecimal(cost()); }
std::string DXCost::hourlyRateUsingFormatter() const { return userCurrencyFormatter(formattingLocale()).stringFromDecimal(hourlyRate_); }
std::string DXCost::productCostUsingFormatter() const { return userCurrencyFormatter(formattingLocale()).stringFromDecimal(productCost_); }
std::string DXCost::mileageCostUsingFormatter() const { return userCurrencyFormatter(formattingLocale()).stringFromDecimal(mileageCost_); }
// Quantities and miles use the quantity number style, not currency.
std::string DXCost::quantityOfProductUsingFormatter() const {
    return DXDecimalNumberFormatter::quantity(formattingLocale().numeric).stringFromDecimal(quantityOfProduct_);
}
std::string DXCost::milesTraveledUsingFormatter() const {
    return DXDecimalNumberFormatter::quantity(formattingLocale().numeric).stringFromDecimal(milesTraveled_);
}

// Lists the same eight keys that copyCostFieldsFrom copies and that costPropertyTable stores; all
// three must change together.
bool DXCost::isCostKey(std::string_view key) {
    return key == "costType" || key == "fixedCost" || key == "hourlyRate" || key == "timeInSeconds" ||
           key == "productCost" || key == "quantityOfProduct" || key == "mileageCost" || key == "milesTraveled";
}

// Assigns the members directly, so the observed setters are bypassed and no owner is told of the
// change.
void DXCost::copyCostFieldsFrom(const DXCost& other) {
    costType_ = other.costType_;
    fixedCost_ = other.fixedCost_;
    hourlyRate_ = other.hourlyRate_;
    timeInSeconds_ = other.timeInSeconds_;
    productCost_ = other.productCost_;
    quantityOfProduct_ = other.quantityOfProduct_;
    mileageCost_ = other.mileageCost_;
    milesTraveled_ = other.milesTraveled_;
}

const PropertyTable& DXCost::costPropertyTable() {
    // Filled once, on first use. The base entries are inherited first, then each stored field with
    // its getter and setter, then the read-only derived values.
    static const PropertyTable table = [] {
        using C = DXCost;
        PropertyTable t;
        t.inherit(basePropertyTable());
        // costType accepts only the four costtype constants.
        t.property<C>("costType", &C::costType, &C::setCostType,
                      oneOf<int32_t>({costtype::fixed, costtype::time, costtype::product, costtype::distance}));
        t.property<C>("fixedCost", &C::fixedCost, &C::setFixedCost);
        t.property<C>("hourlyRate", &C::hourlyRate, &C::setHourlyRate);
        t.property<C>("timeInSeconds", &C::timeInSeconds, &C::setTimeInSeconds);
        t.property<C>("productCost", &C::productCost, &C::setProductCost);
        t.property<C>("quantityOfProduct", &C::quantityOfProduct, &C::setQuantityOfProduct);
        t.property<C>("mileageCost", &C::mileageCost, &C::setMileageCost);
        t.property<C>("milesTraveled", &C::milesTraveled, &C::setMilesTraveled);
        t.derived<C>("cost", &C::cost);
        t.derived<C>("costTypeAsString", &C::costTypeAsString);
        t.derived<C>("costTypeIsFixed", &C::costTypeIsFixed);
        t.derived<C>("costTypeIsTime", &C::costTypeIsTime);
        t.derived<C>("costTypeIsProduct", &C::costTypeIsProduct);
        t.derived<C>("costTypeIsDistance", &C::costTypeIsDistance);
        t.derived<C>("timeAsHours", &C::timeAsHours);
        t.derived<C>("timeAsHoursInDecimalFormat", &C::timeAsHoursInDecimalFormat);
        t.derived<C>("timeAsSecondsUsingFormatter", &C::timeAsSecondsUsingFormatter);
        t.derived<C>("timeAsMinutesUsingFormatter", &C::timeAsMinutesUsingFormatter);
        t.derived<C>("costUsingFormatter", &C::costUsingFormatter);
        t.derived<C>("hourlyRateUsingFormatter", &C::hourlyRateUsingFormatter);
        t.derived<C>("productCostUsingFormatter", &C::productCostUsingFormatter);
        t.derived<C>("mileageCostUsingFormatter", &C::mileageCostUsingFormatter);
        t.derived<C>("quantityOfProductUsingFormatter", &C::quantityOfProductUsingFormatter);
        t.derived<C>("milesTraveledUsingFormatter", &C::milesTraveledUsingFormatter);
        return t;
    }();
    return table;
}

}  // namespace vantalo
