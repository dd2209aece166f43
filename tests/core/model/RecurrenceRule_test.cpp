// The calendar of recurring schedules: occurrences as days of the calendar
// (month ends clamp, leap days, counts and end days), the shift of row dates by
// units in the user's zone across a change of the clocks, and --every's words.
#include <gtest/gtest.h>

#include "formats/CalendarDate.h"
#include "model/RecurrenceRule.h"

namespace vantalo {
namespace {

// Parses a day written as text. On a bad text the test records a failure naming it and goes on
// with a default-constructed CivilDay rather than reading an empty optional.
CivilDay day(const char* text) {
    auto parsed = CivilDay::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(CivilDay{});
}

// Collects the text of each occurrence that occurrencesBetween yields, up to and including the
// through day. It starts after the optional after day or, without one, from the rule's start. The
// first element of each pair is ignored.
std::vector<std::string> daysThrough(const RecurrenceRule& rule, const char* through, const char* after = nullptr) {
    std::vector<std::string> list;
    std::optional<CivilDay> from;
    if (after) from = day(after);
    for (const auto& [k, d] : rule.occurrencesBetween(from, day(through), 1000)) list.push_back(d.text());
    return list;
}

// Sets only the interval, unit and start, leaving count and until at the rule's defaults; cases
// that need an end set them on the returned copy, as withCount and withUntil below do.
RecurrenceRule rule(int interval, RecurrenceUnit unit, const char* start) {
    RecurrenceRule r;
    r.interval = interval;
    r.unit = unit;
    r.start = day(start);
    return r;
}

// Each occurrence is taken from the start day, not from the one before it, so a clamp does not
// carry over: every three months from 2025-11-30 gives 2026-02-28 and then 2026-05-30, not
// 2026-05-28.
TEST(RecurrenceRuleTest, OccurrencesFollowTheCalendar) {
    using U = RecurrenceUnit;
    struct Case {
        const char* name;
        RecurrenceRule rule;
        const char* through;
        std::vector<std::string> expected;
    };
    RecurrenceRule withCount = rule(1, U::Month, "2026-01-15");
    withCount.count = 3;
    // The March occurrence falls on the 31st, after an until of the 30th, so only January and the
    // clamped February 28 remain.
    RecurrenceRule withUntil = rule(1, U::Month, "2026-01-31");
    withUntil.until = day("2026-03-30");
    // Here the until day is itself an occurrence, 2026-03-30, and the case keeps it, so the end
    // day is inclusive.
    RecurrenceRule untilOnTheDay = rule(2, U::Week, "2026-03-02");
    untilOnTheDay.until = day("2026-03-30");
    const Case cases[] = {
        {"the 31st clamps to each month's end, and the next month is 31 again",
         rule(1, U::Month, "2026-01-31"),
         "2026-07-31",
         {"2026-01-31", "2026-02-28", "2026-03-31", "2026-04-30", "2026-05-31", "2026-06-30", "2026-07-31"}},
        {"a leap year's February ends on the 29th", rule(1, U::Month, "2024-01-31"), "2024-03-31",
         {"2024-01-31", "2024-02-29", "2024-03-31"}},
        {"Feb 29 yearly is Feb 28 in common years", rule(1, U::Year, "2024-02-29"), "2028-12-31",
         {"2024-02-29", "2025-02-28", "2026-02-28", "2027-02-28", "2028-02-29"}},
        {"every two weeks", rule(2, U::Week, "2026-03-02"), "2026-04-14",
         {"2026-03-02", "2026-03-16", "2026-03-30", "2026-04-13"}},
        {"weekly across a year's end", rule(1, U::Week, "2026-12-24"), "2027-01-08",
         {"2026-12-24", "2026-12-31", "2027-01-07"}},
        {"every three months on the 30th", rule(3, U::Month, "2025-11-30"), "2026-12-31",
         {"2025-11-30", "2026-02-28", "2026-05-30", "2026-08-30", "2026-11-30"}},
        {"a count ends it", withCount, "2027-01-01", {"2026-01-15", "2026-02-15", "2026-03-15"}},
        {"an end day ends it, the clamped month's day counting", withUntil, "2027-01-01",
         {"2026-01-31", "2026-02-28"}},
        {"an end day on an occurrence keeps it", untilOnTheDay, "2027-01-01",
         {"2026-03-02", "2026-03-16", "2026-03-30"}},
        {"nothing before the start", rule(1, U::Month, "2026-06-01"), "2026-05-31", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(daysThrough(c.rule, c.through), c.expected) << c.name;
}

TEST(RecurrenceRuleTest, TheNextOccurrenceComesAfterTheDayDone) {
    RecurrenceRule monthly = rule(1, RecurrenceUnit::Month, "2026-01-31");
    // The after day is exclusive: starting after 2026-02-28, itself an occurrence, the list opens
    // with 2026-03-31.
    EXPECT_EQ(daysThrough(monthly, "2026-05-31", "2026-02-28"),
              (std::vector<std::string>{"2026-03-31", "2026-04-30", "2026-05-31"}));
    // A day between occurrences, and one long after the start.
    EXPECT_EQ(monthly.nextAfter(day("2026-03-01"))->second.text(), "2026-03-31");
    EXPECT_EQ(monthly.nextAfter(day("2036-02-28"))->second.text(), "2036-02-29");  // a leap year
    EXPECT_EQ(monthly.nextAfter(day("2037-02-28"))->second.text(), "2037-03-31");
    // With no day done, the next occurrence is the start itself.
    EXPECT_EQ(monthly.nextAfter(std::nullopt)->second.text(), "2026-01-31");
    RecurrenceRule weekly = rule(1, RecurrenceUnit::Week, "2026-01-01");
    // Weekly occurrences from Thursday 2026-01-01 stay on Thursdays, so the one after Wednesday
    // 2030-06-05 falls the next day.
    EXPECT_EQ(weekly.nextAfter(day("2030-06-05"))->second.text(), "2030-06-06");
    weekly.count = 2;
    // With count 2 the occurrences are 2026-01-01 and 2026-01-08, so nothing follows the second
    // and nextAfter gives an empty result.
    EXPECT_FALSE(weekly.nextAfter(day("2026-01-08")));
}

// problem() flags an interval of zero, an until before the start, a count together with an until,
// and a count of zero; the first rule, with neither end, has none.
TEST(RecurrenceRuleTest, ProblemsAreNamed) {
    RecurrenceRule r = rule(1, RecurrenceUnit::Month, "2026-01-31");
    EXPECT_FALSE(r.problem());
    r.interval = 0;
    EXPECT_TRUE(r.problem());
    r.interval = 1;
    r.until = day("2026-01-30");
    EXPECT_TRUE(r.problem());
    r.until = day("2026-12-31");
    r.count = 4;
    EXPECT_TRUE(r.problem());
    r.until.reset();
    r.count = 0;
    EXPECT_TRUE(r.problem());
}

// Each bad text breaks a different rule: 2026 has no February 29, the month needs two digits,
// month 13 does not exist, a day in 1899 is refused, and a time part, empty text or letters are
// not a day.
TEST(RecurrenceRuleTest, DaysParseStrictly) {
    for (const char* bad : {"2026-02-29", "2026-2-03", "2026-13-01", "1899-12-31", "2026-01-01T00:00", "", "abcd-ef-gh"})
        EXPECT_FALSE(CivilDay::parse(bad)) << bad;
    EXPECT_EQ(CivilDay::parse("2024-02-29")->text(), "2024-02-29");
    // Day numbers convert both ways without loss, negative ones included.
    for (int64_t n : {-1000000, -1, 0, 1, 59, 730000})
        EXPECT_EQ(CivilDay::fromDayNumber(n).dayNumber(), n);
    // With Thursday 4 and Sunday 7, Monday is 1.
    EXPECT_EQ(day("1970-01-01").weekday(), 4);  // a Thursday
    EXPECT_EQ(day("2026-03-29").weekday(), 7);  // a Sunday
}

// Units are added to the local calendar date in the zone and the wall-clock hour is kept, so the
// UTC gap shifts with the offset: 2026-03-01 09:00Z plus a month lands on 2026-04-01 10:00 CEST,
// which is 08:00Z, one hour short of 31 days.
TEST(RecurrenceRuleTest, RowDatesMoveByCalendarUnitsAcrossClockChanges) {
    // 2026-03-29 the clocks in Berlin go from 02:00 to 03:00; 2026-10-25 back.
    const char* berlin = "Europe/Berlin";
    struct Case {
        const char* name;
        double instant;  // UTC seconds
        RecurrenceUnit unit;
        int64_t count;
        const char* localDay;
        int localHour;
    };
    const Case cases[] = {
        // 2026-03-01 10:00 CET = 09:00Z
        {"a month across the spring change keeps ten o'clock", 1772355600, RecurrenceUnit::Month, 1, "2026-04-01", 10},
        {"a week across the spring change", 1774429200 /* 2026-03-25 10:00 CET */, RecurrenceUnit::Week, 1,
         "2026-04-01", 10},
        {"a week across the autumn change", 1776765600 + 86400 * 182 /* 2026-10-20 12:00 CEST */,
         RecurrenceUnit::Week, 1, "2026-10-27", 12},
        {"the 31st a month on", 1769850000 /* 2026-01-31 10:00 CET */, RecurrenceUnit::Month, 1, "2026-02-28", 10},
        {"back a year onto a common year's February", 1709200800 /* 2024-02-29 11:00 CET */, RecurrenceUnit::Year, 1,
         "2025-02-28", 11},
    };
    for (const Case& c : cases) {
        // The moved instant is read back as Berlin calendar fields, so the day and hour are
        // checked in local time.
        Date moved = addingCalendarUnits(Date{c.instant}, c.unit, c.count, berlin);
        CalendarDate local = calendarDate(moved, berlin);
        EXPECT_EQ((CivilDay{local.year, local.month, local.day}.text()), c.localDay) << c.name;
        EXPECT_EQ(local.hour, c.localHour) << c.name;
    }
}

TEST(RecurrenceRuleTest, ADayIsTheLocalDayOfTheZone) {
    // 2026-03-28 23:30 UTC is already the 29th in Berlin, still the 28th in New York.
    const Date instant{1774740600};
    EXPECT_EQ(CivilDay::of(instant, "Europe/Berlin").text(), "2026-03-29");
    EXPECT_EQ(CivilDay::of(instant, "America/New_York").text(), "2026-03-28");
    // The same time of day on an earlier day, across the spring change.
    const Date earlier = instantOnDay(day("2026-03-20"), instant, "Europe/Berlin");
    // instantOnDay keeps the local time of day of the given instant, 00:30 in Berlin here, and
    // puts it on another day of the same zone even though the offset changes in between.
    CalendarDate local = calendarDate(earlier, "Europe/Berlin");
    EXPECT_EQ(local.day, 20);
    EXPECT_EQ(local.hour, 0);
    EXPECT_EQ(local.minute, 30);
    // Moving an instant onto its own local day returns it unchanged.
    EXPECT_EQ(instantOnDay(day("2026-03-29"), instant, "Europe/Berlin").secondsSince1970, instant.secondsSince1970);
}

TEST(RecurrenceRuleTest, EveryTakesANumberAndAUnit) {
    std::string error;
    struct Case {
        const char* text;
        int interval;
        RecurrenceUnit unit;
    };
    // A count with a one-letter unit, a count and a unit word after a space, or a unit alone
    // standing for one are all accepted.
    for (const Case& c : {Case{"1m", 1, RecurrenceUnit::Month}, Case{"2w", 2, RecurrenceUnit::Week},
                          Case{"1y", 1, RecurrenceUnit::Year}, Case{"m", 1, RecurrenceUnit::Month},
                          Case{"3 months", 3, RecurrenceUnit::Month}, Case{"week", 1, RecurrenceUnit::Week}}) {
        auto every = parseEvery(c.text, error);
        ASSERT_TRUE(every) << c.text << ": " << error;
        EXPECT_EQ(every->first, c.interval) << c.text;
        EXPECT_EQ(every->second, c.unit) << c.text;
    }
    // Refused: zero, counts of 1000 or more, an unknown unit, empty text, a negative and a
    // fractional count.
    for (const char* bad : {"0m", "1000m", "99999999999m", "2x", "", "-1m", "1.5m"}) {
        // Clearing first means the check below sees only this text's error message.
        error.clear();
        EXPECT_FALSE(parseEvery(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // everyText gives the unit in the plural with its count, and leaves the count out when it is
    // one.
    EXPECT_EQ(everyText(2, RecurrenceUnit::Week), "every 2 weeks");
    EXPECT_EQ(everyText(1, RecurrenceUnit::Year), "every year");
}

}  // namespace
}  // namespace vantalo
