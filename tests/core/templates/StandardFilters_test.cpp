#include "templates/StandardFilters.h"

#include <gtest/gtest.h>

#include "TemplateTestSupport.h"
#include "templates/TemplateColor.h"
#include "templates/TemplateEngine.h"

namespace vantalo {
namespace {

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

void expectRenders(TemplateEngine& engine, const ValueDictionary& variables, std::initializer_list<FilterCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(engine.processTemplate(c.input, variables), c.expected) << c.input;
}

TEST(StandardFiltersTest, FiltersInTemplates) {
    test::RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    ValueDictionary variables = test::sampleVariables();
    variables["day"] = Date{1709649000};  // 2024-03-05 14:30:00 UTC
    variables["accent"] = ObjectRef(TemplateColor::rgb(1, 0.5, 0.2));
    variables["gray"] = ObjectRef(TemplateColor::white(0.5));
    variables["patterned"] = ObjectRef(TemplateColor::pattern("stripes"));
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
    EXPECT_TRUE(delegate.errors.empty());
}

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
