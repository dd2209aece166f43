/*
 * Checks the standard filters. The case filters are called directly. The others are rendered in
 * templates on a test engine that holds the sample variables plus one date and three colours. The
 * date tests set an engine's locale and time zone, then compare date_format's text with what ICU's
 * SimpleDateFormat gives for the same pattern, locale, zone and instant, across many combinations.
 * The last test checks how a colour's channels become hex digits.
 */
#include "templates/StandardFilters.h"

#include <gtest/gtest.h>

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "TemplateTestSupport.h"
#include "templates/TemplateColor.h"
#include "templates/TemplateEngine.h"

namespace vantalo {
namespace {

// The case filters work on whole Unicode letters, not bytes. Rows with multi-byte UTF-8 letters
// change case too, and in the fourth row one lowercase letter becomes two capitals, so uppercase
// can make text longer. capitalized raises the first letter after whitespace (a space or a tab)
// and lowers the rest, so an apostrophe or a hyphen starts no new word.
TEST(StandardFiltersTest, CaseFilters) {
    struct Case {
        const char* input;
        const char* upper;
        const char* lower;
        const char* capitalized;
    };
    const Case cases[] = {
        {"hello world", "HELLO WORLD", "hello world", "Hello World"},
        {"mIxEd cAsE\tx", "MIXED CASE\tX", "mixed case\tx", "Mixed Case\tX"},
        {"o'neil-smith", "O'NEIL-SMITH", "o'neil-smith", "O'neil-smith"},
        {"stra\xC3\x9F" "e \xC3\xA9lan", "STRASSE \xC3\x89LAN", "stra\xC3\x9F" "e \xC3\xA9lan", "Stra\xC3\x9F" "e \xC3\x89lan"},
        {"\xC3\x89" "COLE", "\xC3\x89" "COLE", "\xC3\xA9" "cole", "\xC3\x89" "cole"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StandardFilters::uppercase(c.input), c.upper) << c.input;
        EXPECT_EQ(StandardFilters::lowercase(c.input), c.lower) << c.input;
        EXPECT_EQ(StandardFilters::capitalized(c.input), c.capitalized) << c.input;
    }
}

struct FilterCase {
    const char* input;
    const char* expected;
};

// Renders every case with the one engine and variable set, and names the input whenever an output
// differs.
void expectRenders(TemplateEngine& engine, const ValueDictionary& variables, std::initializer_list<FilterCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(engine.processTemplate(c.input, variables), c.expected) << c.input;
}

TEST(StandardFiltersTest, FiltersInTemplates) {
    test::RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    ValueDictionary variables = test::sampleVariables();
    variables["day"] = Date{1709649000};  // 2024-03-05 14:30:00 UTC
    // rgb(1, 0.5, 0.2) becomes ff7f33. Each channel is scaled by 255 and truncated, so 0.5 gives
    // 127 (7f) and 0.2 gives 51 (33).
    variables["accent"] = ObjectRef(TemplateColor::rgb(1, 0.5, 0.2));
    // A gray of 0.5 puts the same 127 in all three channels.
    variables["gray"] = ObjectRef(TemplateColor::white(0.5));
    // A pattern colour has no channels to show, and its hex form is 000000.
    variables["patterned"] = ObjectRef(TemplateColor::pattern("stripes"));
    // A filter given a value of another kind uses its text form or passes it through: uppercase on
    // five gives 5, while date_format on text or a number, and color_format on text, return the
    // value unchanged. date_format with no pattern, or with arguments not given after a colon,
    // falls back to the full form with seconds and zone offset. The option of color_format ignores
    // case, and rgb, which is also how a colour prints on its own, adds a leading #.
    expectRenders(*engine, variables,
                  {
                      {"{{ name | uppercase }}", "ADA"},
                      {"{{ five | uppercase }}", "5"},  // works on the text form
                      {"{{ flag | lowercase }}", "1"},
                      {"{{ items.0.name | lowercase }}", "a"},
                      {"{{ day | date_format: \"yyyy-MM-dd HH:mm\" }}", "2024-03-05 14:30"},
                      {"{{ day | date_format: 'EEEE d MMMM y' }}", "Tuesday 5 March 2024"},
                      {"{{ day | date_format }}", "2024-03-05 14:30:00 +0000"},
                      {"{{ day | date_format a b }}", "2024-03-05 14:30:00 +0000"},
                      {"{{ name | date_format: yyyy }}", "Ada"},
                      {"{{ five | date_format: yyyy }}", "5"},
                      {"{{ accent | color_format: hex }}", "ff7f33"},
                      {"{{ accent | color_format: HeX }}", "ff7f33"},
                      {"{{ gray | color_format: hex }}", "7f7f7f"},
                      {"{{ patterned | color_format: hex }}", "000000"},
                      {"{{ accent | color_format: rgb }}", "#ff7f33"},
                      {"{{ accent }}", "#ff7f33"},
                      {"{{ name | color_format: hex }}", "Ada"},
                  });
    // None of the mismatched inputs above counts as an error.
    EXPECT_TRUE(delegate.errors.empty());
}

// The same instant, 14:30 UTC, shows as 15:30 in Berlin and 09:30 in New York, one hour ahead and
// five behind in March, with day, month and zone names in the engine's language. One engine takes
// both settings again between runs.
TEST(StandardFiltersTest, DatesFollowTheEngineLocaleAndTimeZone) {
    auto engine = TemplateEngine::create();
    ValueDictionary variables{{"day", Date{1709649000}}};
    const char* text = "{{ day | date_format: \"EEEE d. MMMM y, HH:mm zzzz\" }}";
    engine->setLocaleIdentifier("de_DE");
    engine->setTimeZoneIdentifier("Europe/Berlin");
    EXPECT_EQ(engine->processTemplate(text, variables), "Dienstag 5. M\xC3\xA4rz 2024, 15:30 Mitteleurop\xC3\xA4ische Normalzeit");
    engine->setLocaleIdentifier("en_US");
    engine->setTimeZoneIdentifier("America/New_York");
    EXPECT_EQ(engine->processTemplate(text, variables), "Tuesday 5. March 2024, 09:30 Eastern Standard Time");
}

// Dates are laid out without ICU's calendar where a pattern allows; whatever
// the locale, zone, pattern or date, the text is ICU's.
TEST(StandardFiltersTest, DatesShowAsIcuFormatsThem) {
    const char* const locales[] = {"en_US", "de_DE", "fr_FR", "ru_RU", "pl_PL", "ja_JP", "zh_CN", "ko_KR", "ar_EG",
                                   "fa_IR", "he_IL", "th_TH", "hi_IN", "es_ES", "tr_TR", "ja_JP@calendar=japanese"};
    // No/Such_Zone is no zone ID; ICU's createTimeZone falls back to its unknown zone for it, and
    // the engine has to print what that gives.
    const char* const zones[] = {"UTC", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe", "No/Such_Zone"};
    // The patterns cover quoted text and escaped quotes, narrow and short names, stand-alone
    // months, eras, unpadded fields and day periods.
    const char* const patterns[] = {"MMM d, y",       "EEEE, MMMM d, y", "yyyy-MM-dd HH:mm:ss", "dd.MM.yy",
                                    "h:mm a",         "LLLL y",          "EEEEE MMMMM EEEEEE",  "'Week of' d MMM ''yy",
                                    "yyy MMM dd G",   "y-M-d H:m:s",     "hh 'o''clock' aaa",   "d. MMMM yyyy"};
    // Either side of 1600 and 9999, before 1970, daylight-saving changes, leap days.
    const double seconds[] = {-12000000000.0, -11676096000.0, -11644473600.0, -86400.5, -1.0,     0.0,
                              951782400.0,    951868799.0,    1710054000.0,   1710057600.0, 1730613600.0, 1709649000.25,
                              1735689599.999, 4102444800.0,   253402300799.0, 253402300800.0, 1e13};
    ValueList days;
    for (double s : seconds) days.emplace_back(Date{s});
    // 24 more instants, each 29 days and 3571 seconds after the last, so the time of day also
    // moves by just under an hour at every step.
    for (int i = 0; i < 24; ++i) days.emplace_back(Date{1704067200.0 + 86400.0 * 29 * i + 3571.0 * i});
    ValueDictionary variables{{"days", days}};
    // A new engine for every zone and locale pair starts with nothing left over from the pairs
    // before it.
    for (const char* zone : zones) {
        for (const char* locale : locales) {
            auto engine = TemplateEngine::create();
            engine->setLocaleIdentifier(locale);
            engine->setTimeZoneIdentifier(zone);
            for (const char* pattern : patterns) {
                UErrorCode status = U_ZERO_ERROR;
                // The reference formatter is ICU itself, given the same pattern, locale and zone
                // as the engine.
                icu::SimpleDateFormat icu(icu::UnicodeString::fromUTF8(pattern), icu::Locale(locale), status);
                ASSERT_TRUE(U_SUCCESS(status)) << pattern;
                // adoptTimeZone takes ownership of the zone that createTimeZone returns.
                icu.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
                std::string expected;
                for (double s : seconds) {
                    icu::UnicodeString text;
                    // ICU dates are in milliseconds, hence seconds times 1000; fractional seconds
                    // are kept.
                    icu.format(s * 1000.0, text);
                    // toUTF8String appends, so expected gathers every date followed by |. This is
                    // the same layout the template below prints, one date and one | per pass.
                    text.toUTF8String(expected);
                    expected += "|";
                }
                for (int i = 0; i < 24; ++i) {
                    icu::UnicodeString text;
                    // This must stay the same formula as the one that filled days above, or the
                    // two lists part ways.
                    icu.format((1704067200.0 + 86400.0 * 29 * i + 3571.0 * i) * 1000.0, text);
                    text.toUTF8String(expected);
                    expected += "|";
                }
                std::string text = std::string("{% for d in days %}{{ d | date_format: \"") + pattern + "\" }}|{% /for %}";
                // The second run comes after the pattern has printed enough dates to be laid out.
                for (int run = 0; run < 2; ++run)
                    EXPECT_EQ(engine->processTemplate(text, variables), expected)
                        << locale << " " << zone << " " << pattern << " run " << run;
            }
        }
    }
}

// hexText scales each channel by 255 in single precision and truncates: 0.999 gives 254.7 (fe),
// 0.5 gives 127.5 (7f) and 0.1 gives 25.5 (19). Values outside 0 to 1 are clamped first, so 2
// becomes ff and -1 becomes 00.
TEST(StandardFiltersTest, ColourHexTruncatesInSinglePrecision) {
    struct Case {
        double r, g, b;
        const char* hex;
    };
    const Case cases[] = {
        {0, 0, 0, "000000"}, {1, 1, 1, "ffffff"},   {0.999, 0.5, 0.1, "fe7f19"},
        {2, -1, 0.5, "ff007f"},  // outside 0..1: clamped
    };
    for (const auto& c : cases) EXPECT_EQ(TemplateColor::rgb(c.r, c.g, c.b)->hexText(), c.hex);
}

}  // namespace
}  // namespace vantalo
