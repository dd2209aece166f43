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

}  // namespace
