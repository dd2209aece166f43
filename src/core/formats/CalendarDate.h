#pragma once

#include <string>
#include <string_view>

#include "formats/Date.h"

namespace vantalo {

// An instant seen as a Gregorian calendar date and time of day in a time zone.
struct CalendarDate {
    Date instant;
    std::string timeZoneId;
    int year = 1970;
    int month = 1;    // 1 = January
    int day = 1;      // of the month
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 5;  // 1 = Sunday ... 7 = Saturday

    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// The instant as a calendar date in the system's current time zone (TZ honoured).
CalendarDate calendarDate(Date date);
// The instant as a calendar date in the given zone; an unknown zone id is UTC.
CalendarDate calendarDate(Date date, std::string_view timeZoneId);

// The same local time of day `days` calendar days later (earlier when negative)
// in the zone: across a change of the clocks that is not days × 86400 seconds.
// A local time the change skips moves on by the gap, as the zone's clocks do.
Date addingCalendarDays(Date date, int days, std::string_view timeZoneId);

}  // namespace vantalo
