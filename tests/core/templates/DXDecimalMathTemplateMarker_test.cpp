#include "templates/DXDecimalMathTemplateMarker.h"

#include <gtest/gtest.h>

#include "TemplateTestSupport.h"
#include "templates/DXCurrencyTemplateFilter.h"
#include "templates/TemplateEngine.h"

namespace vantalo {
namespace {

struct MathCase {
    const char* input;
    const char* expected;
    std::vector<int> errors;
};

TEST(DXDecimalMathTemplateMarkerTest, Forms) {
    const MathCase cases[] = {
        {"{% decimalMath t = 12.50 %}{{ t }}", "12.5", {}},
        {"{% decimalMath t = abc %}{{ t }}", "NaN", {}},
        {"{% decimalMath t = 0.1 %}{% decimalMath t = t + 0.2 %}{{ t }}", "0.3", {}},
        {"{% decimalMath t = 7 %}{% decimalMath t = t - 10 %}{{ t }}", "-3", {}},
        {"{% decimalMath t = 1.5 %}{% decimalMath t = t * amount %}{{ t }}", "18.75", {}},
        {"{% decimalMath t = 1 %}{% decimalMath t = t / 3 %}{{ t }}", "0.33333333333333333333333333333333333333", {}},
        {"{% decimalMath t = 1 %}{% decimalMath t = t / 0 %}{{ t }}", "NaN", {}},
        {"{% decimalMath t = 1 %}{% decimalMath t = t ^ 2 %}{{ t }}", "1", {}},
        // An integer variable is no exact decimal: its name is read as a number.
        {"{% decimalMath t = 1 %}{% decimalMath t = t + five %}{{ t }}", "NaN", {}},
        // Outside every block a new name is not stored (the run has variables here,
        // so it becomes a template variable); inside a block it is the block's.
        {"{% decimalMath fresh = 1 + 2 %}{{ fresh }}", "3", {}},
        {"{% section s %}{% decimalMath inner = 2 * 2 %}{{ inner }}{% /section %}[{{ inner }}]", "4[]", {3}},
        {"{% decimalMath t = 5 %}{% if zero %}{% decimalMath t = 9 %}{% decimalMath t = t + 1 %}{% /if %}{{ t }}", "5", {}},
        {"{% decimalMath t 5 %}{% decimalMath t = 1 + %}{% decimalMath t = 1 + 2 + 3 %}[{{ t }}]", "[]", {3}},
        {"{% decimalMath amount = amount + 1 %}{{ amount }}", "13.5", {}},
    };
    for (const auto& c : cases) {
        test::RecordingDelegate delegate;
        auto engine = test::makeTestEngine(delegate);
        engine->loadMarker(std::make_shared<DXDecimalMathTemplateMarker>(*engine));
        ValueDictionary variables = test::sampleVariables();
        EXPECT_EQ(engine->processTemplate(c.input, variables), c.expected) << c.input;
        EXPECT_EQ(delegate.codes(), c.errors) << c.input;
    }
}

// Report templates start their running totals with form 1 (a global) because
// report runs get no variables.
TEST(DXDecimalMathTemplateMarkerTest, RunningTotalInReportRun) {
    test::RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    engine->loadMarker(std::make_shared<DXDecimalMathTemplateMarker>(*engine));
    engine->loadFilter(std::make_shared<DXCurrencyTemplateFilter>(*engine));
    ValueDictionary sample = test::sampleVariables();
    engine->setObject("rows", sample["items"]);
    const char* text =
        "{% decimalMath total = 0 %}{% for r in rows %}{% decimalMath total = total + r.amount %}{% /for %}"
        "{{ total }} {{ total | currency_format }}";
    EXPECT_EQ(engine->processTemplate(text), "60.75 $60.75");
    EXPECT_TRUE(delegate.errors.empty());
    EXPECT_EQ(engine->objectForKey("total"), Value(*Decimal::parse("60.75")));

    // Without form 1 there is nothing to change and nowhere to keep a new name.
    EXPECT_EQ(engine->processTemplate("{% decimalMath other = 1 + 1 %}[{{ other }}]"), "[]");
}

}  // namespace
}  // namespace vantalo
