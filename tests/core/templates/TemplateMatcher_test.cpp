/*
 * Tests TemplateMatcher through an engine: splitting a tag body into words, finding and splitting
 * the first tag inside a range, and building the regular expression from the delimiters. The
 * matcher works on the template the engine last processed, so each test runs processTemplate
 * first. Ranges are a location and a length counted in UTF-16 units.
 */
#include "templates/TemplateMatcher.h"

#include <gtest/gtest.h>

#include "templates/TemplateEngine.h"

namespace vantalo {
namespace {

using Words = std::vector<std::string>;

TEST(TemplateMatcherTest, ArgumentsFromString) {
    struct Case {
        const char* text;
        Words words;
    };
    // Words split on spaces and tabs. A single or double quote groups words only at the start of a
    // word, and backslashes inside quotes stay as written. An empty quoted word stops the split,
    // so "a \"\" b c" yields only "a".
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"for item in items", {"for", "item", "in", "items"}},
        {"if name isequaltostring \"two words\"", {"if", "name", "isequaltostring", "two words"}},
        {"cycle 'a b' \"c\" d", {"cycle", "a b", "c", "d"}},
        {"say \"he said \\\"hi\\\"\"", {"say", "he said \\\"hi\\\""}},  // backslashes stay
        {"a \"\" b c", {"a"}},                                           // an empty quoted word ends the list
        {"a '' b", {"a"}},
        {"x=\"1 2\"", {"x=\"1", "2\""}},  // quotes count only at the start of a word
        {"\t tabs\tand  spaces ", {"tabs", "and", "spaces"}},
        {"\xF0\x9F\x98\x80 \"\xF0\x9F\x8D\x8E x\"", {"\xF0\x9F\x98\x80", "\xF0\x9F\x8D\x8E x"}},
    };
    // One engine serves every case, because argumentsFromString depends only on its argument.
    auto engine = TemplateEngine::create();
    for (const auto& c : cases) EXPECT_EQ(engine->matcher()->argumentsFromString(c.text), c.words) << c.text;
}

// One expected result of firstMarkerWithinRange: the tag's range as location and length, its type,
// then its name, arguments, filter and filter arguments. An empty optional means the part is
// absent.
struct TagCase {
    const char* text;
    TemplateRange range;
    TemplateMatch::Type type;
    std::optional<std::string> name;
    Words args;
    std::optional<std::string> filter;
    Words filterArgs;
};

TEST(TemplateMatcherTest, FindsAndSplitsTheFirstTag) {
    using T = TemplateMatch::Type;
    // A colon after the filter name keeps the quoted argument whole ("HH:mm"); without one, the
    // argument comes back as "HH mm". Only the first pipe splits off a filter, so "a | b | c"
    // gives filter b with arguments "|" and "c".
    const TagCase cases[] = {
        {"ab {{ x }}", {3, 7}, T::Expression, "x", {}, {}, {}},
        {"{% if a > 3 %}", {0, 14}, T::Marker, "if", {"a", ">", "3"}, {}, {}},
        // Ranges count UTF-16 units: the emoji before the tag is two.
        {"\xF0\x9F\x98\x80 {{ x }}", {3, 7}, T::Expression, "x", {}, {}, {}},
        {"{{\n  x\n}}", {0, 9}, T::Expression, "x", {}, {}, {}},
        {"{{ d | date_format: \"HH:mm\" }}", {0, 30}, T::Expression, "d", {}, "date_format", {"HH:mm"}},
        {"{{ d | date_format \"HH:mm\" }}", {0, 29}, T::Expression, "d", {}, "date_format", {"HH mm"}},
        {"{{ d|date_format:'d MMM' }}", {0, 27}, T::Expression, "d", {}, "date_format", {"d MMM"}},
        {"{{ a | b | c }}", {0, 15}, T::Expression, "a", {}, "b", {"|", "c"}},
        {"{{ a |\n b }}", {0, 12}, T::Expression, "a", {}, "b", {}},
        {"{%  %}", {0, 6}, T::Marker, {}, {}, {}, {}},
        {"{{ a | }}", {0, 9}, T::Expression, "a", {}, {}, {}},
        // The marker pattern comes first, and the shortest body wins.
        {"{% a %}{{ b }}", {0, 7}, T::Marker, "a", {}, {}, {}},
        {"x {{ a }} }}", {2, 7}, T::Expression, "a", {}, {}, {}},
        {"{{ a\n}} {{ b }}", {0, 7}, T::Expression, "a", {}, {}, {}},
        {"{{ a\nb }} {{ c }}", {10, 7}, T::Expression, "c", {}, {}, {}},
    };
    for (const auto& c : cases) {
        auto engine = TemplateEngine::create();
        engine->processTemplate(c.text);  // leaves the template in place for the matcher
        // Passing the template's whole length as the range searches the entire template.
        const TemplateMatch* m = engine->matcher()->firstMarkerWithinRange({0, engine->templateLength()});
        ASSERT_NE(m, nullptr) << c.text;
        EXPECT_EQ(m->range, c.range) << c.text;
        EXPECT_EQ(m->type, c.type) << c.text;
        EXPECT_EQ(m->name, c.name) << c.text;
        EXPECT_EQ(m->args, c.args) << c.text;
        EXPECT_EQ(m->filter, c.filter) << c.text;
        EXPECT_EQ(m->filterArgs, c.filterArgs) << c.text;
    }
}

TEST(TemplateMatcherTest, OnlyTagsWhollyWithinTheRange) {
    auto engine = TemplateEngine::create();
    engine->processTemplate("ab {{ x }} {{ y }}");
    TemplateMatcher& matcher = *engine->matcher();
    EXPECT_EQ(matcher.firstMarkerWithinRange({0, 9}), nullptr);  // cuts the first tag
    // The range {4, 14} covers units 4 to 18, which excludes x (starting at 3) but wholly holds y
    // at 11 to 18.
    const TemplateMatch* m = matcher.firstMarkerWithinRange({4, 14});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "y");
    // A zero-length range at the end, a range past the end and a negative location each give null
    // rather than failing.
    EXPECT_EQ(matcher.firstMarkerWithinRange({18, 0}), nullptr);
    EXPECT_EQ(matcher.firstMarkerWithinRange({40, 3}), nullptr);
    EXPECT_EQ(matcher.firstMarkerWithinRange({-1, 3}), nullptr);
    // The same question later in the run gets the same answer.
    EXPECT_EQ(matcher.firstMarkerWithinRange({0, 18})->range, (TemplateRange{3, 7}));
    EXPECT_EQ(matcher.firstMarkerWithinRange({0, 18})->range, (TemplateRange{3, 7}));
}

TEST(TemplateMatcherTest, PatternIsBuiltFromTheDelimiters) {
    auto engine = TemplateEngine::create();
    engine->processTemplate("");
    // Each delimiter is quoted with \Q...\E so its characters match literally. The bodies are lazy
    // (.*?), so a tag ends at its first closing delimiter. The filter part is an optional group
    // after a pipe.
    EXPECT_EQ(engine->matcher()->pattern(),
              "(?m)(?:(\\Q{%\\E)(?:\\s+)?(.*?)(?:(?:\\s+)?\\Q|\\E(?:\\s+)?(.*?))?(?:\\s+)?\\Q%}\\E|"
              "(\\Q{{\\E)(?:\\s+)?(.*?)(?:(?:\\s+)?\\Q|\\E(?:\\s+)?(.*?))?(?:\\s+)?\\Q}}\\E)");
}

}  // namespace
}  // namespace vantalo
