#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/Date.h"

namespace vantalo {

// A day of the Gregorian calendar, without a time or a zone: what a schedule's
// start, end and occurrences are, so a change of the clocks or of the user's zone
// never moves them. Stored as "YYYY-MM-DD".
struct CivilDay {
    int year = 1970;
    int month = 1;  // 1 = January
    int day = 1;

    auto operator<=>(const CivilDay&) const = default;

    // "2026-01-31"; none for anything else (a day the month lacks, a year outside 1900-9999).
    static std::optional<CivilDay> parse(std::string_view text);
    std::string text() const;
    // Days since 1970-01-01 (negative before).
    int64_t dayNumber() const;
    static CivilDay fromDayNumber(int64_t days);
    int weekday() const;  // 1 = Monday ... 7 = Sunday
    // The day an instant falls on in the zone (an unknown zone id is UTC).
    static CivilDay of(Date instant, std::string_view timeZoneId);
};

int daysInMonth(int year, int month);

enum class RecurrenceUnit { Week, Month, Year };

// "w", "m", "y"; the words the store keeps ("week", "month", "year").
std::string_view recurrenceUnitName(RecurrenceUnit unit);
std::optional<RecurrenceUnit> recurrenceUnitNamed(std::string_view name);

// `count` units after `day` (before, when negative). A month or a year that lacks
// the day ends at its last day: the 31st monthly is Feb 28 (29), Apr 30; Feb 29
// yearly is Feb 28 in common years. The result is the day the unit reaches from
// `day` itself, never from an earlier clamped one.
CivilDay addingUnits(CivilDay day, RecurrenceUnit unit, int64_t count);

// The whole units from `from` to `to` as the calendar counts them for a row's
// shift: months and years by their numbers (Jan 31 to Feb 1 is one month), weeks
// by whole weeks, rounded down.
int64_t unitsBetween(CivilDay from, CivilDay to, RecurrenceUnit unit);

// The same local time of day `count` units later in the zone (a month that lacks
// the day ends at its last day); a local time the clocks skip moves on by the gap.
Date addingCalendarUnits(Date instant, RecurrenceUnit unit, int64_t count, std::string_view timeZoneId);

// The instant of `day` at the local time of day of `timeOfDay` in the zone: the
// date a copy made for an earlier day carries.
Date instantOnDay(CivilDay day, Date timeOfDay, std::string_view timeZoneId);

// Every `interval` weeks, months or years from `start`, until a last day or for a
// number of occurrences (or without end). Occurrence k (from 0) is start + k ×
// interval units, each counted from the start so a clamped month never shortens
// the ones after it.
struct RecurrenceRule {
    static constexpr int kLargestInterval = 999;
    static constexpr int64_t kLargestCount = 100000;

    int interval = 1;
    RecurrenceUnit unit = RecurrenceUnit::Month;
    CivilDay start;
    std::optional<CivilDay> until;   // the last day an occurrence may fall on
    std::optional<int64_t> count;    // how many occurrences there are

    // Why the rule cannot be used (an interval below 1, an end before the start,
    // both an end day and a count); none when it can.
    std::optional<std::string> problem() const;

    // Occurrence k, or none past the rule's end.
    std::optional<CivilDay> occurrence(int64_t k) const;
    // The occurrences after `after` (none: from the start) through `through`, in
    // order, at most `limit` of them: (index, day).
    std::vector<std::pair<int64_t, CivilDay>> occurrencesBetween(std::optional<CivilDay> after, CivilDay through,
                                                                 size_t limit) const;
    // The first occurrence after `after` (none: the first of all); none once the rule has ended.
    std::optional<std::pair<int64_t, CivilDay>> nextAfter(std::optional<CivilDay> after) const;
};

// "1m", "2w", "1y" (also "3 months", "week"): the interval and unit the
// command-line tool's --every takes; none, with `error` set, for anything else.
std::optional<std::pair<int, RecurrenceUnit>> parseEvery(std::string_view text, std::string& error);
// "every month", "every 2 weeks", "every year".
std::string everyText(int interval, RecurrenceUnit unit);

}  // namespace vantalo
