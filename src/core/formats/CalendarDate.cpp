/*
 * Turns an instant into Gregorian calendar fields in a time zone, and moves an instant by calendar
 * days, both through ICU. A non-finite instant keeps the struct's default fields; only its instant
 * and zone id are set.
 */
#include "formats/CalendarDate.h"

#include <cmath>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "formats/FormatterLocale.h"

namespace vantalo {

CalendarDate calendarDate(Date date) { return calendarDate(date, systemTimeZoneId()); }

CalendarDate calendarDate(Date date, std::string_view timeZoneId) {
    CalendarDate result;
    result.instant = date;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(timeZoneId.data(), static_cast<int32_t>(timeZoneId.size())))));
    icu::UnicodeString id;
    // The id ICU resolved is reported, not the one asked for, so a caller sees which zone was
    // really used.
    zone->getID(id);
    id.toUTF8String(result.timeZoneId);
    if (!std::isfinite(date.secondsSince1970)) return result;

    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*zone, status);
    // ICU takes milliseconds since 1970.
    calendar.setTime(date.secondsSince1970 * 1000.0, status);
    // The proleptic Gregorian year, so dates before the common era don't wrap.
    int year = calendar.get(UCAL_EXTENDED_YEAR, status);
    // ICU counts months from 0, so this gives 1 for January.
    int month = calendar.get(UCAL_MONTH, status) + 1;
    int day = calendar.get(UCAL_DATE, status);
    int hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    int minute = calendar.get(UCAL_MINUTE, status);
    int second = calendar.get(UCAL_SECOND, status);
    int weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
    // A single failed field leaves every field at its default, never a mix of read and default
    // values.
    if (U_FAILURE(status)) return result;
    result.year = year;
    result.month = month;
    result.day = day;
    result.hour = hour;
    result.minute = minute;
    result.second = second;
    result.weekday = weekday;
    return result;
}

Date addingCalendarDays(Date date, int days, std::string_view timeZoneId) {
    if (!std::isfinite(date.secondsSince1970)) return date;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(timeZoneId.data(), static_cast<int32_t>(timeZoneId.size())))));
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*zone, status);
    // The whole seconds go through the calendar; their fraction is kept as it was.
    const double whole = std::floor(date.secondsSince1970);
    calendar.setTime(whole * 1000.0, status);
    calendar.add(UCAL_DATE, days, status);
    const UDate moved = calendar.getTime(status);
    // Without the calendar, each day counts as 86400 seconds: days = 2 adds 172800.
    if (U_FAILURE(status)) return date.addingSeconds(86400.0 * days);
    // For 1000.25 seconds, 1000 goes through the calendar and 0.25 is added back afterwards.
    return Date{moved / 1000.0 + (date.secondsSince1970 - whole)};
}

}  // namespace vantalo
