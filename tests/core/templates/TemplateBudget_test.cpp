/*
 * Checks that a template run stays within a TemplateBudget, and that failures inside filters and
 * markers turn into template errors. Each budget case sets one small limit and runs a template
 * built to exceed it. It then expects exactly one fatal BudgetExceeded error naming the limit,
 * bounded output, one finished notice, and an engine that renders its next run normally. Further
 * tests cover a large ordinary template fitting the defaults, repeated errors cut off at
 * maxReportedErrors, files refused before they are read, and error positions given as line and
 * column counted in characters.
 */
#include "templates/TemplateBudget.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "TemplateTestSupport.h"
#include "support/TempDir.h"
#include "templates/DXCurrencyTemplateFilter.h"
#include "templates/TemplateEngine.h"

namespace vantalo {
namespace {

using test::RecordingDelegate;

// Builds piece repeated times times; reserve makes a single allocation, and a times of 0 gives
// empty text.
std::string repeated(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Templates a hostile theme could hold: each ends its run with one fatal budget
// error and the output produced so far, instead of running out of memory or time.
struct BudgetCase {
    const char* name;
    std::string text;
    TemplateBudget budget;       // small limits keep the cases fast; the mechanism is the same
    const char* messagePart;     // in the error's description
    size_t maxOutput;            // the output stays below this
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

// Starts from the default budget and lets a captureless lambda change one field, so each case
// differs from the defaults in one limit only.
TemplateBudget with(void (*change)(TemplateBudget&)) {
    TemplateBudget b;
    change(b);
    return b;
}

class TemplateBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(TemplateBudgetTest, EndsTheRunWithABudgetError) {
    const BudgetCase& c = GetParam();
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    engine->setBudget(c.budget);
    auto output = engine->processTemplate(c.text, test::sampleVariables());
    // Even a run ended by a fatal error returns the output made so far, not an empty optional.
    ASSERT_TRUE(output.has_value());
    EXPECT_LT(output->size(), c.maxOutput);
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(delegate.errors[0].code, int(TemplateEngineErrorCode::BudgetExceeded));
    // continuing false marks the error as the one that ended the run.
    EXPECT_FALSE(delegate.errors[0].continuing);
    EXPECT_NE(delegate.errors[0].description.find(c.messagePart), std::string::npos) << delegate.errors[0].description;
    // The delegate's finished count is 1, so a run cut short still ends with exactly one finish.
    EXPECT_EQ(delegate.finished, 1);
    // The engine is fine for the next run.
    delegate.errors.clear();
    EXPECT_EQ(engine->processTemplate("{{ five }}", test::sampleVariables()), "5");
    EXPECT_TRUE(delegate.errors.empty());
}

// Worked numbers: two nested 100,000-pass loops would print 10^10 x characters, but the pass limit
// of 50,000 stops them below 60,000 bytes. A 1000-byte body meets the 1 MiB output limit less than
// 2000 bytes past it. 100,000 nested ifs fail before x prints. ab{{ five }} plus 1000 spaces is 12
// + 1000 = 1012 bytes, over the 1000 allowed, so it is refused before any output.
INSTANTIATE_TEST_SUITE_P(
    HostileTemplates, TemplateBudgetTest,
    ::testing::Values(
        BudgetCase{"nested_loops_of_100000_passes_each",
                   "{% for 1 to 100000 %}{% for 1 to 100000 %}x{% /for %}{% /for %}",
                   with([](TemplateBudget& b) { b.maxLoopPasses = 50'000; }), "passes", 60'000},
        BudgetCase{"loop_to_2147483647_fills_the_output_budget",
                   "{% for 1 to 2147483647 %}" + repeated("0123456789", 100) + "{% /for %}",
                   with([](TemplateBudget& b) { b.maxOutputBytes = 1 << 20; }), "output", (1 << 20) + 2000},
        BudgetCase{"loop_to_2147483647_with_default_limits", "{% for 1 to 2147483647 %}" +
                   repeated("0123456789", 1000) + "{% /for %}", TemplateBudget{}, "output", (size_t(64) << 20) + 20'000},
        BudgetCase{"100000_nested_blocks", repeated("{% if true %}", 100'000) + "x", TemplateBudget{}, "nested", 1},
        BudgetCase{"tags_that_print_nothing_forever", "{% for 1 to 2147483647 %}{% if false %}{% /if %}{% /for %}",
                   with([](TemplateBudget& b) { b.maxTags = 100'000; }), "tags", 1},
        BudgetCase{"a_line_of_unclosed_markers", repeated("{%", 20'000),
                   with([](TemplateBudget& b) { b.maxMatchWork = 50; }), "opened but not closed", 1},
        BudgetCase{"a_marker_start_with_filter_delimiters_and_no_end", "{%" + repeated("| ", 20'000),
                   with([](TemplateBudget& b) { b.maxMatchWork = 50; }), "opened but not closed", 1},
        BudgetCase{"a_template_longer_than_the_budget", "ab{{ five }}" + repeated(" ", 1000),
                   with([](TemplateBudget& b) { b.maxTemplateBytes = 1000; }), "1012 bytes long", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// 20,000 rows, each with a cycle, an uppercase filter and an if, print over 800,000 bytes without
// reaching any default limit.
TEST(TemplateBudgetTest, ARealInvoiceStaysFarBelowTheDefaults) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    ValueList rows;
    for (int i = 0; i < 20'000; ++i) rows.emplace_back(ValueDictionary{{"name", "Row " + std::to_string(i)}, {"n", i}});
    ValueDictionary variables{{"rows", rows}};
    auto output = engine->processTemplate(
        "<table>{% for r in rows %}<tr class=\"{% cycle odd even %}\"><td>{{ r.name | uppercase }}</td>"
        "<td>{% if r.n > 5 %}{{ r.n }}{% else %}-{% /if %}</td></tr>{% /for %}</table>",
        variables);
    EXPECT_TRUE(delegate.errors.empty());
    // Each row prints more than 40 bytes, so this shows every row was rendered.
    EXPECT_GT(output->size(), 20'000u * 40);
}

TEST(TemplateBudgetTest, AFaultRepeatedByALoopIsToldABoundedNumberOfTimes) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    // {{ missing }} fails once per pass, 1000 times, yet the run goes on to print done.
    EXPECT_EQ(engine->processTemplate("{% for 1 to 1000 %}{{ missing }}{% /for %}done", test::sampleVariables()),
              "done");
    const int limit = TemplateBudget{}.maxReportedErrors;
    // The first maxReportedErrors faults are reported, then one TooManyErrors, then nothing more.
    ASSERT_EQ(delegate.errors.size(), size_t(limit) + 1);
    EXPECT_EQ(delegate.errors[limit - 1].code, int(TemplateEngineErrorCode::InvalidVariable));
    EXPECT_EQ(delegate.errors[limit].code, int(TemplateEngineErrorCode::TooManyErrors));
    // A fatal error is told even past the limit.
    delegate.errors.clear();
    // The stray end tag after the loop is fatal and is still the last error reported, even though
    // the limit was already reached.
    engine->processTemplate("{% for 1 to 1000 %}{{ missing }}{% /for %}{% /if %}", test::sampleVariables());
    EXPECT_EQ(delegate.errors.back().code, int(TemplateEngineErrorCode::BlockEndedWithoutBlock));
}

TEST(TemplateBudgetTest, FilesThatAreNoTemplateAreNotRead) {
    test::TempDir dir;
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    // /dev/zero never ends; processTemplateInFileAtPath returns no output for it and records no
    // error.
    EXPECT_EQ(engine->processTemplateInFileAtPath("/dev/zero"), std::nullopt);
    EXPECT_TRUE(delegate.errors.empty());

    // With room for 100 bytes, a file of 101 bytes is refused with BudgetExceeded, and the error
    // names the file as its template.
    TemplateBudget small;
    small.maxTemplateBytes = 100;
    engine->setBudget(small);
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // read.
    std::ofstream(dir.file("long.html")) << repeated("x", 101);
    EXPECT_EQ(engine->processTemplateInFileAtPath(dir.file("long.html")), std::nullopt);
    ASSERT_EQ(delegate.codes(), std::vector<int>{int(TemplateEngineErrorCode::BudgetExceeded)});
    EXPECT_EQ(delegate.errors[0].error.templateName, dir.file("long.html"));
}

// Filters and markers that fail: the rendering reports a template error and goes
// on (a filter) or ends with the output so far (a marker); no exception escapes.
struct Throwing : TemplateFilter, TemplateMarker {
    // Throws on every call, so any value passed through broken makes the filter fail.
    Value filterInvoked(const std::string&, const std::vector<std::string>&, const Value&) override {
        throw std::runtime_error("no locale data");
    }
    std::vector<std::string> filters() override { return {"broken"}; }
    void engineFinishedProcessingTemplate() override {}
    // Throws on every call, whenever explode is met.
    Value markerEncountered(const std::string&, const std::vector<std::string>&, TemplateRange, TemplateMarkerCall&,
                            const BlockFrame*) override {
        throw std::runtime_error("out of order");
    }
    std::optional<std::vector<std::string>> endMarkersForMarker(const std::string&) override { return std::nullopt; }
    std::vector<std::string> markers() override { return {"explode"}; }
};

// One object serves as both filter and marker. A failing filter leaves its value as it was (Ada
// prints) and reports a continuing error. A failing marker ends the run with the output so far, a,
// and its description starts with Fatal Error.
TEST(TemplateFailureTest, FailuresInsideFiltersAndMarkersBecomeTemplateErrors) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    auto throwing = std::make_shared<Throwing>();
    engine->loadFilter(throwing);
    engine->loadMarker(throwing);
    ValueDictionary variables = test::sampleVariables();
    // The instant at 0 seconds, printed in the fallback full form when date_format fails.
    variables["when"] = Date{0};

    EXPECT_EQ(engine->processTemplate("a{{ name | broken }}b", variables), "aAdab");
    ASSERT_EQ(delegate.codes(), std::vector<int>{int(TemplateEngineErrorCode::FilterFailed)});
    EXPECT_EQ(delegate.errors[0].description, "Filter \"broken\" failed: no locale data");
    EXPECT_TRUE(delegate.errors[0].continuing);

    delegate.errors.clear();
    EXPECT_EQ(engine->processTemplate("a{% explode %}b", variables), "a");
    ASSERT_EQ(delegate.codes(), std::vector<int>{int(TemplateEngineErrorCode::MarkerFailed)});
    EXPECT_EQ(delegate.errors[0].description, "Fatal Error: Marker \"explode\" failed: out of order");

    // A locale ICU has no number data for (a numbering system that does not
    // exist): both formatting filters report it and print the value as it is.
    delegate.errors.clear();
    engine->loadFilter(std::make_shared<DXCurrencyTemplateFilter>(*engine));
    // Neither filter can format under this locale: date_format prints the date in its default full
    // form and currency_format prints 12.5, each with a FilterFailed code. The first description
    // carries ICU's error name.
    engine->setLocaleIdentifier("en@numbers=bogus");
    EXPECT_EQ(engine->processTemplate("{{ when | date_format: \"y\" }}|{{ amount | currency_format }}", variables),
              "1970-01-01 00:00:00 +0000|12.5");
    EXPECT_EQ(delegate.codes(), (std::vector<int>{int(TemplateEngineErrorCode::FilterFailed),
                                                  int(TemplateEngineErrorCode::FilterFailed)}));
    EXPECT_NE(delegate.errors[0].description.find("U_UNSUPPORTED_ERROR"), std::string::npos);
}

// Where an error happened, in lines and characters as an editor counts them,
// although the engine counts UTF-16 units.
struct PositionCase {
    const char* name;
    const char* text;
    int line;
    int column;
    const char* expected;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class TemplateErrorPositionTest : public ::testing::TestWithParam<PositionCase> {};

// Only the first error is checked. expected is the end tag the engine was waiting for, and is
// empty when there is none.
TEST_P(TemplateErrorPositionTest, NamesLineAndColumn) {
    const PositionCase& c = GetParam();
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    engine->processTemplate(c.text, test::sampleVariables());
    ASSERT_FALSE(delegate.errors.empty());
    const TemplateEngineError& error = delegate.errors.front().error;
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, c.column);
    EXPECT_EQ(error.expected, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, TemplateErrorPositionTest,
    ::testing::Values(
        PositionCase{"first_column", "{{ missing }}", 1, 1, ""},
        PositionCase{"after_text", "ab{{ missing }}", 1, 3, ""},
        PositionCase{"after_characters_of_two_utf16_units", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80x{{ missing }}", 1, 4, ""},
        PositionCase{"after_accents", "caf\xC3\xA9 {{ missing }}", 1, 6, ""},
        PositionCase{"unix_lines", "a\nb\n  {{ missing }}", 3, 3, ""},
        PositionCase{"windows_lines", "a\r\nb\r\n\xF0\x9F\x98\x80{{ missing }}", 3, 2, ""},
        PositionCase{"old_mac_lines", "a\r\r{{ missing }}", 3, 1, ""},
        PositionCase{"inside_a_loop", "{% for n in nums %}\n  {{ n.missing }}{% /for %}", 2, 3, ""},
        PositionCase{"block_left_open_at_its_opening_tag", "x\n  {% if flag %}\n{% for n in nums %}{% /for %}", 2, 3,
                     "{% /if %}"},
        PositionCase{"end_tag_of_another_block", "{% for n in nums %}\n{% if flag %}{% /for %}", 2, 14, "{% /if %}"},
        PositionCase{"end_tag_without_block", "ok\n\n   {% /comment %}", 3, 4, "" }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantalo
