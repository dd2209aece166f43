#pragma once

#include <compare>

namespace vantalo {

// An instant: seconds since 1970-01-01 00:00:00 UTC, fractions kept. This is the
// store's encoding of every date; a calendar day is a display matter.
struct Date {
    double secondsSince1970 = 0;

    static constexpr Date fromSeconds(double seconds) { return Date{seconds}; }
    constexpr Date addingSeconds(double seconds) const { return Date{secondsSince1970 + seconds}; }
    constexpr double secondsSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }

    friend constexpr bool operator==(Date, Date) = default;
    friend constexpr auto operator<=>(Date a, Date b) { return a.secondsSince1970 <=> b.secondsSince1970; }
};

}  // namespace vantalo
