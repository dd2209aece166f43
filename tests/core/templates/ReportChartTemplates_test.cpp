// The words report templates have beside the standard ones: largestValue (what
// chart bars scale by), percent_of (a bar's length) and hours_format (hour totals).

#include <gtest/gtest.h>

#include "TemplateTestSupport.h"
#include "templates/DXDecimalMathTemplateMarker.h"
#include "templates/DXHoursTemplateFilter.h"
#include "templates/DXLargestValueTemplateMarker.h"
#include "templates/DXPercentOfTemplateFilter.h"
#include "templates/TemplateEngine.h"

namespace vantalo {
namespace {

// Each literal given to D must be one that Decimal::parse accepts, since its result is
// dereferenced without a check.
Value D(const char* text) { return Value(*Decimal::parse(text)); }

// Every case gets a fresh engine, so a most set by one case is gone in the next. The cases
// expecting [] depend on that, including the one where largestValue sits in a false if.
TEST(ReportChartTemplatesTest, LargestValuePercentOfAndHours) {
    // With amount at 12.5, percent_of: 50 gives 25, and percent_of: 5 would give 250 but is capped
    // at 100. A zero, negative, missing or absent base, or a value that is no number, gives 0.
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"{% largestValue most = items amount %}{{ most }}", "30.5"},
        {"{% largestValue most = months income %}{{ most }}", "200"},
        {"{% largestValue most = months income + other %}{{ most }}", "201"},
        {"{% largestValue most = nested inner.value %}{{ most }}", "7"},
        // Missing lists, keys that are no number and negative values give 0.
        {"{% largestValue most = nothing amount %}{{ most }}", "0"},
        {"{% largestValue most = items name %}{{ most }}", "0"},
        {"{% largestValue most = losses income %}{{ most }}", "0"},
        // Malformed: nothing is set.
        {"{% largestValue most items amount %}[{{ most }}]", "[]"},
        {"{% largestValue most = months income - other %}[{{ most }}]", "[]"},
        {"{% if zero %}{% largestValue most = items amount %}{% /if %}[{{ most }}]", "[]"},

        {"{% largestValue most = months income %}{% for m in months %}{{ m.income | percent_of: most }} {% /for %}",
         "50 100 0 33.33 "},
        {"{{ amount | percent_of: 50 }}", "25"},
        {"{{ amount | percent_of: 5 }}", "100"},
        {"{{ amount | percent_of: 0 }}", "0"},
        {"{{ amount | percent_of: -10 }}", "0"},
        {"{{ amount | percent_of: nothing }}", "0"},
        {"{{ name | percent_of: 10 }}", "0"},
        {"{{ amount | percent_of }}", "0"},
        {"{{ five | percent_of: 20 }}", "25"},
        {"{{ amount | hours_format }}", "12.50"},
        {"{% decimalMath h = 1 %}{% decimalMath h = h / 3 %}{{ h | hours_format }}", "0.33"},
        {"{{ name | hours_format }}", "Ada"},
    };
    for (const auto& c : cases) {
        test::RecordingDelegate delegate;
        auto engine = test::makeTestEngine(delegate);
        engine->loadMarker(std::make_shared<DXLargestValueTemplateMarker>(*engine));
        engine->loadMarker(std::make_shared<DXDecimalMathTemplateMarker>(*engine));
        engine->loadFilter(std::make_shared<DXPercentOfTemplateFilter>(*engine));
        engine->loadFilter(std::make_shared<DXHoursTemplateFilter>(*engine));
        auto month = [](const char* income, const char* other) {
            return Value(ValueDictionary{{"income", D(income)}, {"other", D(other)}});
        };
        // Incomes of 100, 200, 0 and 66.666 make the largest 200, so percent_of gives 50, 100, 0
        // and 33.33 (66.666 / 200 = 33.333, shown to two places). With other added, the sums are
        // 103, 201, 0 and 66.666, so the largest is 201.
        engine->setObject("months", ValueList{month("100", "3"), month("200", "1"), month("0", "0"), month("66.666", "0")});
        // This list's only income is -5, and the largest value never drops below 0.
        engine->setObject("losses", ValueList{month("-5", "0")});
        // A dotted key walks into nested dictionaries, so inner.value reaches 7.
        engine->setObject("nested", ValueList{Value(ValueDictionary{{"inner", ValueDictionary{{"value", D("7")}}}})});
        // As in a report run: everything is a global, and the run gets no variables.
        engine->addEntriesFromDictionary(test::sampleVariables());
        auto output = engine->processTemplate(c.input, nullptr);
        EXPECT_EQ(output.value_or("<none>"), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace vantalo
