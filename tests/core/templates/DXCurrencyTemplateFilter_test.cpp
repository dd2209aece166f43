/*
 * Checks two template filters through a TemplateEngine. The currency filter formats only exact
 * Decimal values. It follows the engine's locale identifier, or the user locale when the
 * identifier is empty, and a custom display function can replace it. The month/year income filter
 * acts only on a company object given exactly two arguments. Each test loads a filter into an
 * engine and compares the output of processTemplate with the expected text.
 */
#include "templates/DXCurrencyTemplateFilter.h"

#include <gtest/gtest.h>

#include "TemplateTestSupport.h"
#include "model/DXCompany.h"
#include "templates/DXIncomeFromMonthYear.h"
#include "templates/TemplateEngine.h"
#include "fakes/FreshUUID.h"

namespace vantalo {
namespace {

// Dereferences the optional from Decimal::parse without a check, so it suits only literals that
// are known to parse, such as "1234.5".
Decimal D(const char* text) { return *Decimal::parse(text); }

TEST(DXCurrencyTemplateFilterTest, FollowsTheEngineLocale) {
    auto engine = TemplateEngine::create();
    engine->loadFilter(std::make_shared<DXCurrencyTemplateFilter>(*engine));
    // Both values are exact decimals. The zero checks that a zero is still written out with two
    // places, as $0.00, and is not dropped.
    ValueDictionary variables{{"a", D("1234.5")}, {"z", D("0")}};
    const char* text = "{{ a | currency_format }}|{{ z | currency_format }}";
    engine->setLocaleIdentifier("en_US");
    EXPECT_EQ(engine->processTemplate(text, variables), "$1,234.50|$0.00");
    engine->setLocaleIdentifier("de_DE");
    EXPECT_EQ(engine->processTemplate(text, variables),
              "1.234,50\xC2\xA0\xE2\x82\xAC|0,00\xC2\xA0\xE2\x82\xAC");
    // Without an identifier the user's locale holds, and the formatter kept from
    // the runs before follows it.
    engine->setLocaleIdentifier("");
    engine->setUserLocale(UserLocale::uniform(FormatterLocale::of("en_US")));
    EXPECT_EQ(engine->processTemplate(text, variables), "$1,234.50|$0.00");
    engine->setUserLocale(UserLocale::uniform(FormatterLocale::of("fr_CH")));
    // Only the presence of CHF is checked, not the whole text. value_or("") turns a failed run
    // into an empty string, so find returns npos and the check fails instead of throwing.
    EXPECT_NE(engine->processTemplate("{{ a | currency_format }}", variables).value_or("").find("CHF"), std::string::npos);
}

TEST(DXCurrencyTemplateFilterTest, OnlyExactDecimalsAreFormatted) {
    test::RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    auto filter = std::make_shared<DXCurrencyTemplateFilter>(*engine);
    engine->loadFilter(filter);
    ValueDictionary variables = test::sampleVariables();
    const char* text = "{{ amount | currency_format }}|{{ five | currency_format }}|{{ name | currency_format }}";
    // Only amount is formatted. five and name come through as their plain text because they are
    // not exact decimals.
    EXPECT_EQ(engine->processTemplate(text, variables), "$12.50|5|Ada");
    // The display function takes over from the locale formatter for the following runs.
    // fixedText(2) gives 12.50 for the sample amount, and values that are not decimals still pass
    // through untouched.
    filter->setCurrencyDisplay([](const Decimal& d) { return "EUR " + d.fixedText(2); });
    EXPECT_EQ(engine->processTemplate(text, variables), "EUR 12.50|5|Ada");
}

TEST(DXIncomeFromMonthYearTest, JoinsItsArgumentsForARecord) {
    auto engine = TemplateEngine::create();
    engine->loadFilter(std::make_shared<DXIncomeFromMonthYear>());
    ValueDictionary variables = test::sampleVariables();
    // Only this entry is a DXCompany. The fresh UUID and a date of zero just satisfy its
    // constructor.
    variables["business"] = ObjectRef(std::make_shared<DXCompany>(freshUUID(), Date{0}));
    struct Case {
        const char* input;
        const char* expected;
    };
    // The first case puts a colon before the arguments and still gets both of them joined. The
    // other two show that a value that is not a company is printed as itself.
    const Case cases[] = {
        {"{{ business | income_from_month_year: 3 2024 }}", "3 2024"},
        {"{{ items.0 | income_from_month_year 3 2024 }}", "record"},  // not a company
        {"{{ name | income_from_month_year 3 2024 }}", "Ada"},
    };
    // The input is streamed into the failure message so that the failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(engine->processTemplate(c.input, variables), c.expected) << c.input;
    // Another number of arguments leaves the company as it is.
    EXPECT_EQ(engine->processTemplate("{{ business | income_from_month_year 3 }}", variables),
              (*variables["business"].objectValue())->objectDescription());
}

}  // namespace
}  // namespace vantalo
