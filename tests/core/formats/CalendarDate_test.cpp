#include "formats/CalendarDate.h"

#include <gtest/gtest.h>

using namespace vantalo;

namespace {

TEST(CalendarDateTest, SeesTheInstantInTheZone) {
    const Date instant{1237159800};  // 2009-03-15 23:30:00 UTC, a Sunday
    const struct {
        const char* zone;
        int year, month, day, hour, minute, weekday;
        const char* zoneId;
    } cases[] = {
        {"UTC", 2009, 3, 15, 23, 30, 1, "UTC"},
        {"Europe/Berlin", 2009, 3, 16, 0, 30, 2, "Europe/Berlin"},
        {"America/Los_Angeles", 2009, 3, 15, 16, 30, 1, "America/Los_Angeles"},  // daylight time from 8 March
        {"Asia/Kolkata", 2009, 3, 16, 5, 0, 2, "Asia/Kolkata"},
        {"No/Such_Zone", 2009, 3, 15, 23, 30, 1, "Etc/Unknown"},  // behaves as UTC
    };
    for (const auto& c : cases) {
        CalendarDate d = calendarDate(instant, c.zone);
        EXPECT_EQ(d.instant, instant);
        EXPECT_EQ(d.timeZoneId, c.zoneId) << c.zone;
        EXPECT_EQ(d.year, c.year) << c.zone;
        EXPECT_EQ(d.month, c.month) << c.zone;
        EXPECT_EQ(d.day, c.day) << c.zone;
        EXPECT_EQ(d.hour, c.hour) << c.zone;
        EXPECT_EQ(d.minute, c.minute) << c.zone;
        EXPECT_EQ(d.second, 0) << c.zone;
        EXPECT_EQ(d.weekday, c.weekday) << c.zone;
    }
}

// Days are counted on the zone's calendar: across a change of the clocks the
// local time of day stays, so the instants are not days × 86400 seconds apart.
TEST(CalendarDateTest, AddingCalendarDaysKeepsTheLocalTimeOfDay) {
    const struct {
        const char* what;
        double from;
        int days;
        const char* zone;
        double to;
    } cases[] = {
        // 2026-03-20 23:30 in Berlin (22:30 UTC); summer time starts on the 29th.
        {"over the spring change", 1774045800, 14, "Europe/Berlin", 1774045800 + 14 * 86400 - 3600},
        {"over the autumn change", 1792531800, 14, "Europe/Berlin", 1792531800 + 14 * 86400 + 3600},
        {"no change in UTC", 1774045800, 14, "UTC", 1774045800 + 14 * 86400},
        {"backwards", 1774045800 + 14 * 86400 - 3600, -14, "Europe/Berlin", 1774045800},
        {"no days", 1774045800.25, 0, "Europe/Berlin", 1774045800.25},
        {"fractions kept", 1774045800.5, 1, "UTC", 1774045800.5 + 86400},
    };
    for (const auto& c : cases) EXPECT_EQ(addingCalendarDays(Date{c.from}, c.days, c.zone), Date{c.to}) << c.what;
    // The day a Berlin evening is due on is 14 days on, the same evening.
    const CalendarDate due = calendarDate(addingCalendarDays(Date{1774045800}, 14, "Europe/Berlin"), "Europe/Berlin");
    EXPECT_EQ(due.month, 4);
    EXPECT_EQ(due.day, 3);
    EXPECT_EQ(due.hour, 23);
    EXPECT_EQ(due.minute, 30);
}

}  // namespace
