#pragma once

#include <cmath>
#include <limits>
#include <optional>

#include "formats/Date.h"
#include "formats/PropertyTable.h"

namespace vantalo {

// A date a record may lack (deleted on, updated on, due, performed), in the 8
// bytes of the date itself where std::optional<Date> takes 16: "none" is held as
// a NaN, which no stored date can be (the store keeps a NaN as NULL, that is as
// none). It reads as std::optional<Date>.
class OptionalDate {
public:
    OptionalDate() = default;
    OptionalDate(std::nullopt_t) {}
    OptionalDate(Date date) : date_(date) {}
    OptionalDate(const std::optional<Date>& date) : date_(date ? *date : noDate()) {}

    bool has_value() const { return !std::isnan(date_.secondsSince1970); }
    explicit operator bool() const { return has_value(); }
    const Date& operator*() const { return date_; }
    const Date* operator->() const { return &date_; }
    std::optional<Date> get() const { return has_value() ? std::optional<Date>(date_) : std::nullopt; }
    operator std::optional<Date>() const { return get(); }

    friend bool operator==(const OptionalDate& a, const OptionalDate& b) { return a.get() == b.get(); }
    friend bool operator==(const OptionalDate& a, const std::optional<Date>& b) { return a.get() == b; }

private:
    static constexpr Date noDate() { return Date{std::numeric_limits<double>::quiet_NaN()}; }
    Date date_ = noDate();
};

template <>
struct ValueTraits<OptionalDate> {
    static constexpr Value::Kind kind = Value::Kind::Date;
    static Value toValue(const OptionalDate& v) { return ValueTraits<std::optional<Date>>::toValue(v.get()); }
};

}  // namespace vantalo
