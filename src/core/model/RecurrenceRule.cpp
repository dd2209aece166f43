/*
 * Computes schedule days on a zone-free Gregorian calendar and moves instants within a named zone
 * through ICU. CivilDay converts to and from a day count since 1970. addingUnits uses that count
 * for weeks, and a month index with the day clamped for months and years. RecurrenceRule builds
 * occurrence k as start plus k × interval units, so occurrence, nextAfter and occurrencesBetween
 * recompute each day from the start instead of stepping from the one before. parseEvery and
 * everyText read and write the command-line interval form.
 */
#include "model/RecurrenceRule.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "formats/CalendarDate.h"

namespace vantalo {

namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Floor division, for day counts before 1970.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::unique_ptr<icu::TimeZone> zoneNamed(std::string_view id) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<int32_t>(id.size())))));
}

}  // namespace

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Months outside 1-12 give 0, so any day-of-month check against the result fails.
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

std::optional<CivilDay> CivilDay::parse(std::string_view text) {
    // Only the exact shape YYYY-MM-DD passes: signs, spaces and short fields fail here or in the
    // digit check.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&text](size_t at, size_t length) -> std::optional<int> {
        int value = 0;
        for (size_t i = at; i < at + length; ++i) {
            // Fields are all ASCII digits of at most four characters, so the value cannot overflow
            // an int and the year is at most 9999.
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
    // The day is checked against its own month and year: 2023-02-29 fails while 2024-02-29 passes.
    if (!y || !m || !d || *y < 1900 || *m < 1 || *m > 12 || *d < 1 || *d > daysInMonth(*y, *m)) return std::nullopt;
    return CivilDay{*y, *m, *d};
}

std::string CivilDay::text() const {
    char buffer[32];
    // The zero padding makes the text of a parsed day read back through parse to the same day.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

// The proleptic Gregorian day count (H. Hinnant's days_from_civil).
int64_t CivilDay::dayNumber() const {
    // Years are counted from March so that the leap day ends them; 2024-02-10 is treated as year
    // 2023, shifted month 11.
    const int64_t y = int64_t(year) - (month <= 2 ? 1 : 0);
    // Floor division puts years before 0 into the right 400-year era.
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    // Day of the shifted year from March 1: March is 0 and February 1 is (153 × 11 + 2) / 5 = 337.
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 −
    // 719468 = 0.
    return era * 146097 + doe - 719468;
}

CivilDay CivilDay::fromDayNumber(int64_t z) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Year of the era, correcting for the 4-, 100- and 400-year leap boundaries inside the
    // 146097-day era.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next calendar year, because the shifted year began in
    // March.
    return CivilDay{int(yoe + era * 400 + (m <= 2 ? 1 : 0)), m, d};
}

int CivilDay::weekday() const {
    // 1970-01-01 was a Thursday (4).
    const int64_t shifted = dayNumber() + 3;
    // Floor modulo keeps the result in 1-7 before 1970: day −1 gives 2 + 1 = 3, a Wednesday.
    return int(shifted - floorDiv(shifted, 7) * 7) + 1;
}

CivilDay CivilDay::of(Date instant, std::string_view timeZoneId) {
    CalendarDate local = calendarDate(instant, timeZoneId);
    return CivilDay{local.year, local.month, local.day};
}

std::string_view recurrenceUnitName(RecurrenceUnit unit) {
    switch (unit) {
        case RecurrenceUnit::Week: return "week";
        case RecurrenceUnit::Month: return "month";
        case RecurrenceUnit::Year: return "year";
    }
    // Reached only for a value outside the three enumerators.
    return "month";
}

std::optional<RecurrenceUnit> recurrenceUnitNamed(std::string_view name) {
    // Singular, plural and one-letter forms match, case-sensitively and with no surrounding
    // spaces.
    if (name == "week" || name == "weeks" || name == "w") return RecurrenceUnit::Week;
    if (name == "month" || name == "months" || name == "m") return RecurrenceUnit::Month;
    if (name == "year" || name == "years" || name == "y") return RecurrenceUnit::Year;
    return std::nullopt;
}

CivilDay addingUnits(CivilDay day, RecurrenceUnit unit, int64_t count) {
    // Weeks move by whole days, so nothing is clamped.
    if (unit == RecurrenceUnit::Week) return CivilDay::fromDayNumber(day.dayNumber() + 7 * count);
    const int64_t months = unit == RecurrenceUnit::Year ? 12 * count : count;
    // Months are added to a single month index: 2024-11-30 plus 3 months is 2024 × 12 + 10 + 3 =
    // 24301, which is year 2025, month 2, and the day clamps to 28.
    const int64_t index = int64_t(day.year) * 12 + (day.month - 1) + months;
    const int year = int(floorDiv(index, 12));
    const int month = int(index - int64_t(year) * 12) + 1;
    return CivilDay{year, month, std::min(day.day, daysInMonth(year, month))};
}

int64_t unitsBetween(CivilDay from, CivilDay to, RecurrenceUnit unit) {
    switch (unit) {
        // Rounds down, so a span of −1 day counts as −1 week.
        case RecurrenceUnit::Week: return floorDiv(to.dayNumber() - from.dayNumber(), 7);
        // The days of the month are ignored; only year and month numbers count.
        case RecurrenceUnit::Month: return (int64_t(to.year) - from.year) * 12 + (to.month - from.month);
        case RecurrenceUnit::Year: return int64_t(to.year) - from.year;
    }
    return 0;
}

Date addingCalendarUnits(Date instant, RecurrenceUnit unit, int64_t count, std::string_view timeZoneId) {
    // A non-finite instant or a zero count returns the instant unchanged.
    if (!std::isfinite(instant.secondsSince1970) || count == 0) return instant;
    // The bound keeps 7 × count within int32 for ICU's add.
    if (count > 1000000 || count < -1000000) return instant;
    auto zone = zoneNamed(timeZoneId);
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls do nothing once status holds a failure, so one check after getTime covers every
    // step.
    icu::GregorianCalendar calendar(*zone, status);
    // ICU takes whole milliseconds; the fraction is added back at the end, so 100.25 s moves as
    // 100000 ms and gets its 0.25 back.
    const double whole = std::floor(instant.secondsSince1970);
    calendar.setTime(whole * 1000.0, status);
    switch (unit) {
        case RecurrenceUnit::Week: calendar.add(UCAL_DATE, int32_t(7 * count), status); break;
        case RecurrenceUnit::Month: calendar.add(UCAL_MONTH, int32_t(count), status); break;
        case RecurrenceUnit::Year: calendar.add(UCAL_YEAR, int32_t(count), status); break;
    }
    const UDate moved = calendar.getTime(status);
    if (U_FAILURE(status)) return instant;
    return Date{moved / 1000.0 + (instant.secondsSince1970 - whole)};
}

Date instantOnDay(CivilDay day, Date timeOfDay, std::string_view timeZoneId) {
    const CivilDay from = CivilDay::of(timeOfDay, timeZoneId);
    // The difference in local days between the target and the day the time already falls on; it is
    // clamped so it fits an int.
    const int64_t days = day.dayNumber() - from.dayNumber();
    if (days == 0) return timeOfDay;
    return addingCalendarDays(timeOfDay, int(std::clamp<int64_t>(days, -10000000, 10000000)), timeZoneId);
}

std::optional<std::string> RecurrenceRule::problem() const {
    // Checks run in order, and only the first failing one is reported.
    if (interval < 1 || interval > kLargestInterval)
        return "the interval must be a whole number from 1 to " + std::to_string(kLargestInterval);
    if (until && count) return "a schedule ends on a day or after a number of invoices, not both";
    // An end day equal to the start is allowed.
    if (until && *until < start) return "the end day " + until->text() + " is before the start " + start.text();
    if (count && (*count < 1 || *count > kLargestCount))
        return "the count must be a whole number from 1 to " + std::to_string(kLargestCount);
    return std::nullopt;
}

std::optional<CivilDay> RecurrenceRule::occurrence(int64_t k) const {
    // A count of 3 allows indexes 0, 1 and 2 only.
    if (k < 0 || (count && k >= *count)) return std::nullopt;
    // Counted from the start: monthly from Jan 31, k = 2 is Mar 31, not a day carried over from
    // the clamped Feb 28.
    CivilDay day = addingUnits(start, unit, k * interval);
    if (until && day > *until) return std::nullopt;
    // Years past 9999 end the rule, because text() and parse carry four-digit years only.
    if (day.year > 9999) return std::nullopt;
    return day;
}

std::optional<std::pair<int64_t, CivilDay>> RecurrenceRule::nextAfter(std::optional<CivilDay> after) const {
    // A rule that fails problem() has no occurrences.
    if (problem()) return std::nullopt;
    int64_t k = 0;
    // Close to the answer without walking every occurrence since the start; a
    // step back keeps clamped months and partial weeks on the safe side.
    if (after && *after >= start) k = std::max<int64_t>(0, unitsBetween(start, *after, unit) / interval - 1);
    // Monthly from Jan 31, after Apr 15: k starts at 3 − 1 = 2, Mar 31 is not after Apr 15, so k =
    // 3 gives Apr 30.
    for (;; ++k) {
        auto day = occurrence(k);
        if (!day) return std::nullopt;
        if (!after || *day > *after) return std::make_pair(k, *day);
    }
}

std::vector<std::pair<int64_t, CivilDay>> RecurrenceRule::occurrencesBetween(std::optional<CivilDay> after,
                                                                             CivilDay through, size_t limit) const {
    std::vector<std::pair<int64_t, CivilDay>> list;
    auto next = nextAfter(after);
    if (!next) return list;
    // Stops at the limit, at the end of the rule, or at the first day past `through`.
    for (int64_t k = next->first; list.size() < limit; ++k) {
        auto day = occurrence(k);
        if (!day || *day > through) break;
        list.emplace_back(k, *day);
    }
    return list;
}

std::optional<std::pair<int, RecurrenceUnit>> parseEvery(std::string_view text, std::string& error) {
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    int interval = 1;
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits > 0) {
        // More than four digits is rejected before conversion, so the interval cannot overflow.
        // "0" passes here and fails the range check below.
        if (digits > 4 || std::from_chars(rest.data(), rest.data() + digits, interval).ec != std::errc()) {
            error = "--every: '" + std::string(text) + "' is too large an interval";
            return std::nullopt;
        }
        rest.remove_prefix(digits);
    }
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // The rest must be a unit name exactly; trailing spaces make it fail.
    auto unit = recurrenceUnitNamed(rest);
    if (!unit) {
        error = "--every takes a number and w, m or y (1m, 2w, 1y), got '" + std::string(text) + "'";
        return std::nullopt;
    }
    if (interval < 1 || interval > RecurrenceRule::kLargestInterval) {
        error = "--every: the interval must be from 1 to " + std::to_string(RecurrenceRule::kLargestInterval);
        return std::nullopt;
    }
    return std::make_pair(interval, *unit);
}

std::string everyText(int interval, RecurrenceUnit unit) {
    std::string name(recurrenceUnitName(unit));
    if (interval == 1) return "every " + name;
    // Intervals above 1 use the plural: 2 and Month give "every 2 months".
    return "every " + std::to_string(interval) + " " + name + "s";
}

}  // namespace vantalo
