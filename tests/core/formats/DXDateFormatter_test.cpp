#include "formats/DXDateFormatter.h"

#include <gtest/gtest.h>

#include <memory>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "platform/Clock.h"
#include "fakes/FixedClock.h"

using namespace vantalo;

namespace {

// Midnight of the day in the zone, computed without the formatter.
Date midnight(int year, int month, int day, const char* zone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(zone));
    icu::GregorianCalendar calendar(*tz, status);
    calendar.clear();
    calendar.set(year, month - 1, day);
    return Date{calendar.getTime(status) / 1000.0};
}

struct Zone {
    const char* locale;
    const char* zone;
};

const Zone kEnUS{"en_US", "America/New_York"};
const Zone kDeDE{"de_DE", "Europe/Berlin"};
const Zone kFrCH{"fr_CH", "Europe/Zurich"};
const Zone kJaJP{"ja_JP", "Asia/Tokyo"};

// "Today" is 15 June 2024, midday in every zone used here.
class DXDateFormatterTest : public ::testing::Test {
protected:
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Date{1718452800});  // 2024-06-15 12:00 UTC
    DXDateFormatter formatter(const Zone& z) const {
        return DXDateFormatter(FormatterLocale::of(z.locale, z.zone), [c = clock] { return c->now(); });
    }
};

struct ParseCase {
    Zone zone;
    const char* text;
    int year, month, day;  // year 0: rejected
};

TEST_F(DXDateFormatterTest, ParsesShortDatesForgivingSeparatorsButNeverRollingOver) {
    const ParseCase cases[] = {
        {kEnUS, "3/15/09", 2009, 3, 15},
        {kEnUS, "03/15/2009", 2009, 3, 15},
        {kEnUS, "  3/15/09  ", 2009, 3, 15},
        {kEnUS, "3/15/99", 2099, 3, 15},  // every two-digit year is this century's
        {kEnUS, "3/15/9", 2009, 3, 15},   // a year of 999 or less gets 2000 added
        {kEnUS, "3/15/0009", 2009, 3, 15},
        {kEnUS, "3/15", 2024, 3, 15},  // no year: the current one
        {kEnUS, "12/31", 2024, 12, 31},
        {kEnUS, "3/15/09x", 0, 0, 0},  // left-over text
        {kEnUS, "abc", 0, 0, 0},
        {kEnUS, "t", 0, 0, 0},
        {kEnUS, "12", 0, 0, 0},
        {kDeDE, "15.03.09", 2009, 3, 15},
        {kDeDE, "15.3.2009", 2009, 3, 15},
        {kDeDE, "15.3", 2024, 3, 15},
        {kDeDE, "15/3", 2024, 3, 15},
        {kDeDE, "15.3.", 2024, 3, 15},
        {kDeDE, "15..", 0, 0, 0},
        {kFrCH, "15.03.09", 2009, 3, 15},
        {kFrCH, "1.2", 2024, 2, 1},
        {kJaJP, "2009/03/15", 2009, 3, 15},
        {kJaJP, "09/03/15", 2009, 3, 15},
        {kJaJP, "3/15", 2024, 3, 15},  // the year goes in front where the locale writes it first
        {kJaJP, "12/31", 2024, 12, 31},
        // Regression: the lenient calendar rolled these over into other dates
        // ("2024-03-15" became 2183-08-03 in en_US and 2020-09-13 in de_DE,
        // "31/02/24" 2026-07-02): ISO dates are read in every locale, and a day
        // or month out of range is refused.
        {kEnUS, "2024-03-15", 2024, 3, 15},
        {kDeDE, "2024-03-15", 2024, 3, 15},
        {kFrCH, "2024-02-29", 2024, 2, 29},
        {kJaJP, "2024-03-15", 2024, 3, 15},
        {kEnUS, "2023-02-29", 0, 0, 0},
        {kEnUS, "2024-13-01", 0, 0, 0},
        {kEnUS, "31/02/24", 0, 0, 0},
        {kEnUS, "2/30/24", 0, 0, 0},
        {kEnUS, "13/1/24", 0, 0, 0},
        {kDeDE, "31.02.24", 0, 0, 0},
        {kDeDE, "32.1.", 0, 0, 0},
        {kDeDE, "1.13.2024", 0, 0, 0},
        {kJaJP, "2024/02/30", 0, 0, 0},
        // Regression: a day before 1970-01-02 was stored as a date that reads as none.
        {kEnUS, "1969-12-31", 0, 0, 0},
        {kEnUS, "12/31/1969", 0, 0, 0},
        {kDeDE, "1970-01-01", 0, 0, 0},
        {kEnUS, "1970-01-02", 1970, 1, 2},
    };
    for (const auto& c : cases) {
        auto result = formatter(c.zone).parse(c.text);
        if (c.year == 0) {
            EXPECT_FALSE(result.ok) << c.zone.locale << " '" << c.text << "'";
            continue;
        }
        ASSERT_TRUE(result.ok) << c.zone.locale << " '" << c.text << "'";
        ASSERT_TRUE(result.value.has_value());
        EXPECT_EQ(*result.value, midnight(c.year, c.month, c.day, c.zone.zone))
            << c.zone.locale << " '" << c.text << "' gave " << formatter(c.zone).stringFromDate(*result.value);
    }
}

TEST_F(DXDateFormatterTest, EmptyTextIsNoDate) {
    for (const char* text : {"", "  "}) {
        auto result = formatter(kEnUS).parse(text);
        EXPECT_TRUE(result.ok);
        EXPECT_FALSE(result.value.has_value());
    }
    EXPECT_EQ(formatter(kEnUS).stringFromDate(std::nullopt), "");
}

TEST_F(DXDateFormatterTest, DisplaysTheShortDateInItsZone) {
    const struct {
        Zone zone;
        Date date;
        const char* expected;
    } cases[] = {
        {kEnUS, midnight(2009, 3, 15, "America/New_York"), "3/15/09"},
        {kDeDE, midnight(2009, 3, 15, "Europe/Berlin"), "15.03.09"},
        {kFrCH, midnight(2009, 3, 15, "Europe/Zurich"), "15.03.09"},
        {kJaJP, midnight(2009, 3, 15, "Asia/Tokyo"), "2009/03/15"},
        // 23:30 UTC on the 15th is already the 16th in Berlin and still the 15th in New York.
        {kDeDE, Date{1237159800}, "16.03.09"},
        {kEnUS, Date{1237159800}, "3/15/09"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatter(c.zone).stringFromDate(c.date), c.expected) << c.zone.locale;
}

// One formatter asked again and again, as a report asks it: each instant still
// names its own day in the zone, on both sides of midnight and of the changes to
// and from summer time (days of 23 and 25 hours).
TEST_F(DXDateFormatterTest, OneFormatterNamesEachInstantsDayAcrossMidnightsAndClockChanges) {
    const DXDateFormatter berlin = formatter(kDeDE);
    const struct {
        Date date;
        const char* expected;
    } cases[] = {
        {Date{midnight(2024, 3, 31, "Europe/Berlin").secondsSince1970 - 1}, "30.03.24"},
        {midnight(2024, 3, 31, "Europe/Berlin"), "31.03.24"},
        {Date{midnight(2024, 4, 1, "Europe/Berlin").secondsSince1970 - 1}, "31.03.24"},  // 23 hours later
        {midnight(2024, 4, 1, "Europe/Berlin"), "01.04.24"},
        {Date{midnight(2024, 10, 27, "Europe/Berlin").secondsSince1970 - 1}, "26.10.24"},
        {Date{midnight(2024, 10, 28, "Europe/Berlin").secondsSince1970 - 1}, "27.10.24"},  // 25 hours later
        {midnight(2024, 10, 28, "Europe/Berlin"), "28.10.24"},
        {Date{-86400.5}, "31.12.69"},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) EXPECT_EQ(berlin.stringFromDate(c.date), c.expected) << c.date.secondsSince1970;
}

TEST_F(DXDateFormatterTest, ParsesWhatEachLocaleDisplays) {
    for (const Zone& zone : {kEnUS, kDeDE, kFrCH, kJaJP}) {
        auto f = formatter(zone);
        for (Date day : {midnight(2009, 3, 15, zone.zone), midnight(2024, 12, 31, zone.zone),
                         midnight(2000, 1, 1, zone.zone), midnight(2031, 7, 4, zone.zone)}) {
            auto shown = f.stringFromDate(day);
            auto back = f.parse(shown);
            ASSERT_TRUE(back.ok) << zone.locale << " '" << shown << "'";
            EXPECT_EQ(back.value, day) << zone.locale << " '" << shown << "'";
        }
    }
}

TEST_F(DXDateFormatterTest, TypingTBecomesToday) {
    auto f = formatter(kEnUS);
    for (const char* typed : {"t", "T"}) {
        auto result = f.isPartialStringValid(typed);
        EXPECT_FALSE(result.accept);
        EXPECT_EQ(result.replacement, "6/15/24");
    }
    for (const char* typed : {"", "tu", "3/1", "tT"}) {
        auto result = f.isPartialStringValid(typed);
        EXPECT_TRUE(result.accept) << typed;
        EXPECT_FALSE(result.replacement.has_value()) << typed;
    }
    EXPECT_EQ(formatter(kDeDE).isPartialStringValid("t").replacement, "15.06.24");
}

TEST_F(DXDateFormatterTest, InvalidDateErrorRecord) {
    auto error = formatter(kEnUS).typicalErrorMessageForInvalidDate();
    EXPECT_EQ(error.description, "Invalid Date Format");
    EXPECT_EQ(error.recoverySuggestion, "Please type dates using the format: 6/15/24");
    EXPECT_EQ(error.code, 2048);
    EXPECT_EQ(error.domain, kGeneralErrorDomain);
    EXPECT_EQ(formatter(kJaJP).typicalErrorMessageForInvalidDate().recoverySuggestion,
              "Please type dates using the format: 2024/06/15");
}

TEST_F(DXDateFormatterTest, DisplaysByPattern) {
    Date day = midnight(2009, 3, 15, "Europe/Berlin");
    EXPECT_EQ(formatter(kDeDE).stringFromDate(day, "MMMM yyyy"), "März 2009");
    EXPECT_EQ(formatter(kEnUS).stringFromDate(midnight(2009, 3, 15, "America/New_York"), "MMM d, yyyy"),
              "Mar 15, 2009");
}

}  // namespace
