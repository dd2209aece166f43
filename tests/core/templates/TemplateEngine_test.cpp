/*
 * Checks a template engine end to end through its public calls. Each test builds an engine,
 * usually through the support helper that attaches a RecordingDelegate. It renders template text
 * with or without a variables dictionary, then compares the output with the error codes, messages
 * and events the delegate collected. TemplateMarker and KeyValueObject subclasses defined here
 * play marker handlers and application records, so tests can count calls and reads or hand back
 * ranges the engine must reject. Two parameterized suites table the rendering and branch-stepping
 * cases; each other test pins down one rule about scoping, delimiters, encodings, budgets or
 * registration.
 */
#include "templates/TemplateEngine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "TemplateTestSupport.h"
#include "support/TempDir.h"

namespace vantalo {
namespace {

using test::DictionaryRecord;
using test::RecordingDelegate;

// One row of the rendering table: a name for the test title, the template text, the exact expected
// output, and the error codes the delegate must have recorded, in the order they were reported.
struct RenderCase {
    const char* name;
    const char* input;
    const char* expected;
    std::vector<int> errors;
};

// Lets gtest show a failing parameter by its name instead of dumping its bytes.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class EngineRenderTest : public ::testing::TestWithParam<RenderCase> {};

// Each case gets a fresh engine and delegate, so codes and the finished count never carry over
// from another case.
TEST_P(EngineRenderTest, RendersWithSampleVariables) {
    const RenderCase& c = GetParam();
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    ValueDictionary variables = test::sampleVariables();
    // Every row, error rows included, must still yield output; a missing one fails the case before
    // the comparisons.
    auto output = engine->processTemplate(c.input, variables);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*output, c.expected);
    // codes() is compared whole, so an extra or reordered error fails the case as surely as a
    // missing one.
    EXPECT_EQ(delegate.codes(), c.errors);
    // The delegate must hear of the end of the run exactly once, also for rows that report errors
    // such as a block left open.
    EXPECT_EQ(delegate.finished, 1);
}

// Worked values from the rows: list indexes count from zero, so items.1 is "B", and "2nd" reads
// its leading digit. A list prints as "1, 2, 3". A name split by a line break leaves the tag as
// text. An end marker that matches no open block, or not the innermost one, stops the output
// there, so "after" never appears. An undefined name in a branch that is off is not reported,
// while an unknown marker there is.
const RenderCase engineCases[] = {
    {"NoTags", "plain <b>text</b>\n", "plain <b>text</b>\n", {}},
    {"Empty", "", "", {}},
    {"Variable", "a {{ five }} b", "a 5 b", {}},
    {"UndefinedVariable", "a {{ missing }} b", "a  b", {3}},
    {"SpacingAndLineBreakInsideDelimiters", "{{five}}|{{ five }}|{{\n  five\n}}", "5|5|5", {}},
    {"BodySplitByLineBreakIsText", "{{ fi\nve }}", "{{ fi\nve }}", {}},
    {"ExpressionArgumentsIgnored", "{{ five and more }}", "5", {}},
    {"EmptyExpression", "[{{ }}]", "[]", {3}},
    {"TextForms", "{{ flag }} {{ zero }} {{ amount }} {{ ratio }} {{ nums }}", "1 0 12.5 0.25 1, 2, 3", {}},
    {"DottedDictionaryPath", "{{ dict.inner.word }}", "deep", {}},
    {"ListIndexThenProperty", "{{ items.1.name }}", "B", {}},
    {"ListIndexLeadingDigits", "{{ items.2nd.name }}", "C", {}},
    {"ListIndexPastEnd", "[{{ items.3.name }}]", "[]", {3}},
    {"KeyOnText", "[{{ name.length }}]", "[]", {3}},
    {"PresetGlobals", "{{ true }}{{ NO }}{{ engine.delimiters.markerStart }}{{ engine.delimiters.filter }}", "10{%|", {}},
    {"LiteralSection", "{% literal %}{{ five }} {% if x %}{% /literal %}{{ five }}", "{{ five }} {% if x %}5", {}},
    {"LiteralStartInsideLiteral", "{% literal %}{% literal %}{% /literal %}", "{% literal %}", {}},
    {"LiteralByExpressionTag", "{{ literal }}{{ five }}{{ /literal }}", "{{ five }}", {}},
    {"LiteralInsideDisabledOutputIsProcessed", "{% if zero %}{% literal %}{% /if %}{% /literal %}x", "x", {}},
    // The first pass's loop variable is a block variable, hidden by the template
    // variable of that name; later passes assign it where it resolves, which is the
    // template variable.
    {"TemplateVariableWinsOverBlockVariable", "{% for five in nums %}{{ five }}{% /for %}", "523", {}},
    {"UnknownMarker", "a{% bogus 1 %}b", "ab", {2}},
    {"UnknownMarkerWhileOutputDisabled", "{% if zero %}{% bogus %}{% /if %}", "", {2}},
    {"UndefinedVariableWhileOutputDisabledIsSilent", "{% if zero %}{{ missing }}{% /if %}", "", {}},
    {"UnknownFilterLeavesValue", "{{ name | nosuchfilter }}", "Ada", {}},
    {"BlockLeftOpen", "{% if flag %}x", "x", {6}},
    {"BlockEndedOutOfOrder", "a{% if flag %}b{% for n in nums %}c{% /if %}after", "abc", {1}},
    {"EndWithoutBlock", "a{% /for %}after", "a", {1}},
    {"NestedLoops", "{% for i in nums %}{% for j in nums %}{{ i }}{{ j }} {% /for %}|{% /for %}",
     "11 12 13 |21 22 23 |31 32 33 |", {}},
    {"ElseInsideNestedBlock", "{% for i in nums %}{% if i = 2 %}two{% else %}{{ i }}{% /if %},{% /for %}", "1,two,3,", {}},
    {"NonBmpBeforeAndInsideTags",
     "\xF0\x9F\x98\x80{% for n in nums %}\xF0\x9D\x84\x9E{{ n }}{% cycle \xF0\x9F\x8D\x8E \"\xF0\x9F\x8D\x8A x\" %}{% /for %}\xF0\x9F\x98\x80",
     "\xF0\x9F\x98\x80\xF0\x9D\x84\x9E" "1\xF0\x9F\x8D\x8E\xF0\x9D\x84\x9E" "2\xF0\x9F\x8D\x8A x\xF0\x9D\x84\x9E" "3\xF0\x9F\x8D\x8E\xF0\x9F\x98\x80",
     {}},
    {"NonBmpInsideCondition", "{% if name isequaltostring \"\xF0\x9F\x98\x80\" %}no{% else %}\xF0\x9F\x98\x80 ok{% /if %}",
     "\xF0\x9F\x98\x80 ok", {}},
    {"IllFormedUtf8BecomesReplacement", "a\xFF{{ five }}", "a\xEF\xBF\xBD" "5", {}},
};

// The third argument turns each row's name into the test's suffix, so row names must be unique and
// valid as gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, EngineRenderTest, ::testing::ValuesIn(engineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Folds a missing output into the text "<nothing>", so a run with no output fails as a plain
// string mismatch. The default null variables runs with no template variables at all, as
// RunGivenNoVariables checks.
std::string render(TemplateEngine& engine, const char* text, const ValueDictionary* variables = nullptr) {
    return engine.processTemplate(text, variables).value_or("<nothing>");
}

// Scopes and dictionaries small and large, with keys that share a length or a
// beginning: each name finds its own entry, and a name of a present length that
// is not there is missing.
TEST(TemplateEngineTest, NamesAreFoundAmongKeysOfTheirLength) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    ValueDictionary variables;
    // Forty keys, k100 to k139, all four characters long, hold 0 to 39. So k107 is 7, and k140, of
    // the same length but absent, must miss.
    for (int i = 0; i < 40; ++i) variables["k" + std::to_string(100 + i)] = i;
    // Keys that are prefixes of one another (abc, abcd, abce, abcde) check that lookup does not
    // stop at a shared beginning.
    variables["row"] = ValueDictionary{{"abc", 3}, {"abcd", 4}, {"abce", 5}, {"abcde", 6}};
    // Globals g100 to g139 hold twice their offset, so g138 gives 76; g99, one character shorter,
    // is missing.
    for (int i = 0; i < 40; ++i) engine->setObject("g" + std::to_string(100 + i), i * 2);
    EXPECT_EQ(render(*engine,
                     "{{ k107 }} {{ k139 }} {{ g100 }} {{ g138 }} {{ row.abce }} {{ row.abc }} {{ row.abcde }} "
                     "[{{ row.abcf }}][{{ k140 }}][{{ g99 }}]",
                     &variables),
              "7 39 0 76 5 3 6 [][][]");
    // One code 3 each for row.abcf, k140 and g99, in the order they appear.
    EXPECT_EQ(delegate.codes(), (std::vector<int>{3, 3, 3}));
    // A block's variable beside another of its length, in a block inside it (a
    // dictionary is visited in the order of its keys).
    delegate.errors.clear();
    // Keys come in byte order abc, abcd, abcde, abce, so each loop yields 3, 4, 6, 5. The outer
    // value 3 pairs with every inner one to give "33,34,36,35,", and so on. The inner variable
    // abce must not be confused with the outer abcd, which has the same length.
    EXPECT_EQ(render(*engine, "{% for abcd in row %}{% for abce in row %}{{ abcd }}{{ abce }},{% /for %}|{% /for %}",
                     &variables),
              "33,34,36,35,|43,44,46,45,|63,64,66,65,|53,54,56,55,|");
    EXPECT_TRUE(delegate.errors.empty());
}

// Pins the exact wording, including the singular and plural forms of the open-block message and
// its list of open markers in opening order. All these errors are continuing ones. In the last row
// the delegate hears of /comment ending a non-existent block, so the comment tag there left no
// block open.
TEST(TemplateEngineTest, ErrorMessagesAreWordForWord) {
    struct Case {
        const char* input;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"{{ missing }}", 3, "\"missing\" is not a valid variable"},
        {"{% bogus %}", 2, "\"bogus\" is not a valid marker"},
        {"{% if flag %}{% section s %}", 6, "Finished processing template, but 2 blocks were left open (if, section)."},
        {"{% if flag %}", 6, "Finished processing template, but 1 block was left open (if)."},
        {"{% /if %}", 1, "Marker \"/if\" reported that a non-existent block ended"},
        {"{% for n in nums %}{% /if %}", 1,
         "Marker \"/if\" reported that a block ended, but current block was started by \"for\" marker"},
        {"{% comment x %}A{% /comment %}B", 1, "Marker \"/comment\" reported that a non-existent block ended"},
    };
    for (const auto& c : cases) {
        RecordingDelegate delegate;
        auto engine = test::makeTestEngine(delegate);
        ValueDictionary variables = test::sampleVariables();
        engine->processTemplate(c.input, variables);
        // ASSERT stops before errors[0] is read when the count is wrong.
        ASSERT_EQ(delegate.errors.size(), 1u) << c.input;
        EXPECT_EQ(delegate.errors[0].code, c.code) << c.input;
        EXPECT_EQ(delegate.errors[0].description, c.message) << c.input;
        EXPECT_TRUE(delegate.errors[0].continuing) << c.input;
    }
}

// Answers to markers that misbehave in each way the engine must catch.
class MisbehavingMarker : public TemplateMarker {
public:
    // Counts end-of-run notices, which MarkerMisbehaviourIsReported expects once per run, even
    // after a fatal error.
    int finished = 0;
    void engineFinishedProcessingTemplate() override { ++finished; }
    // Each marker name triggers one kind of misbehaviour; call carries the block flags and the
    // resume range back to the engine.
    Value markerEncountered(const std::string& marker, const std::vector<std::string>&, TemplateRange,
                            TemplateMarkerCall& call, const BlockFrame*) override {
        // Sets both flags at once. The engine reports this as code 0 and still prints the returned
        // name, giving "abothb".
        if (marker == "both") call.blockStarted = call.blockEnded = true;
        if (marker == "noend") call.blockStarted = true;
        // Stretches the resume range one unit beyond the template's end. The engine rejects it
        // with fatal code 5 and prints nothing after the tag.
        if (marker == "jump") call.nextRange = {call.nextRange.location, call.nextRange.length + 1};
        // A negative location is rejected in the same way, again as fatal code 5.
        if (marker == "back") call.nextRange = {-1, 2};
        // An empty Value prints nothing, which FirstRegistrationOfANameWins relies on.
        if (marker == "silent") return Value();
        return Value(marker);
    }
    // No name here has end markers, so "noend", which starts a block, draws code 4.
    std::optional<std::vector<std::string>> endMarkersForMarker(const std::string&) override { return std::nullopt; }
    // "for" is listed so that it collides with the standard marker of that name.
    std::vector<std::string> markers() override { return {"both", "noend", "jump", "back", "silent", "for"}; }
};

// For the two fatal range errors, output stops at the tag. The continuing errors let the rest of
// the template print. In every case both the marker and the delegate are told once that the run
// finished.
TEST(TemplateEngineTest, MarkerMisbehaviourIsReported) {
    struct Case {
        const char* input;
        const char* expected;
        int code;
        bool continuing;
        const char* message;
    };
    const Case cases[] = {
        {"a{% both %}b", "abothb", 0, true, "Marker \"both\" reported that a block simultaneously began and ended"},
        {"a{% noend %}b", "ab", 4, true, "Marker \"noend\" started a block but did not supply any suitable end-markers"},
        {"a{% jump %}b", "a", 5, false,
         "Fatal Error: Marker handler \"jump\" specified an invalid range to resume processing from"},
        {"a{% back %}b", "a", 5, false,
         "Fatal Error: Marker handler \"back\" specified an invalid range to resume processing from"},
    };
    for (const auto& c : cases) {
        RecordingDelegate delegate;
        auto engine = test::makeTestEngine(delegate);
        auto marker = std::make_shared<MisbehavingMarker>();
        engine->loadMarker(marker);
        EXPECT_EQ(render(*engine, c.input), c.expected) << c.input;
        ASSERT_EQ(delegate.errors.size(), 1u) << c.input;
        EXPECT_EQ(delegate.errors[0].code, c.code) << c.input;
        EXPECT_EQ(delegate.errors[0].continuing, c.continuing) << c.input;
        EXPECT_EQ(delegate.errors[0].description, c.message) << c.input;
        EXPECT_EQ(marker->finished, 1) << c.input;
        EXPECT_EQ(delegate.finished, 1) << c.input;
    }
}

TEST(TemplateEngineTest, FirstRegistrationOfANameWins) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    engine->loadMarker(std::make_shared<MisbehavingMarker>());  // "for" is already the standard one
    // The standard for runs twice. The silent marker, whose name was free, is still registered and
    // prints nothing, with no errors.
    EXPECT_EQ(render(*engine, "{% for 1 to 2 %}x{% /for %}{% silent %}"), "xx");
    EXPECT_TRUE(delegate.errors.empty());
}

// A bare TemplateEngine, unlike one from create() or the test helper, has no matcher.
// processTemplate therefore returns no output and reports fatal code 7.
TEST(TemplateEngineTest, NoMatcherReturnsNothingWithFatalError) {
    RecordingDelegate delegate;
    TemplateEngine engine;
    engine.setDelegate(&delegate);
    EXPECT_EQ(engine.processTemplate("a {{ b }}"), std::nullopt);
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(delegate.errors[0].code, 7);
    EXPECT_FALSE(delegate.errors[0].continuing);
    EXPECT_EQ(delegate.errors[0].description, "Fatal Error: No matcher has been configured for the template engine");
    // The delegate is never told that a run finished, since no text was processed.
    EXPECT_EQ(delegate.finished, 0);
}

TEST(TemplateEngineTest, LocalizerTranslatesMessageAndFatalPrefix) {
    RecordingDelegate delegate;
    TemplateEngine engine;
    engine.setDelegate(&delegate);
    // The localizer is called separately for the message and for the "Fatal Error" prefix, and the
    // engine joins the two with ": ".
    engine.setLocalizer([](std::string_view text) {
        return text == "Fatal Error" ? std::string("Schwerer Fehler") : "[" + std::string(text) + "]";
    });
    engine.processTemplate("x");
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(delegate.errors[0].description,
              "Schwerer Fehler: [No matcher has been configured for the template engine]");
}

TEST(TemplateEngineTest, ErrorsWithoutDelegateAreDropped) {
    auto engine = TemplateEngine::create();
    // With no delegate, the undefined x and the stray /if are reported nowhere, yet they still
    // shape the output: x prints nothing and nothing after the /if appears.
    EXPECT_EQ(engine->processTemplate("a{{ x }}{% /if %}b"), "a");
}

TEST(TemplateEngineTest, BlockEventsAndEndOfRunReachTheDelegate) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    ValueDictionary variables = test::sampleVariables();
    engine->processTemplate("{% if flag %}{% for n in nums %}{% /for %}{% /if %}", variables);
    // A loop reports its start once and its end once, however many passes it makes.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start:if", "start:for", "end:for", "end:if"}));
    EXPECT_EQ(delegate.finished, 1);
    // After a balanced run, openBlocks() is empty again.
    EXPECT_TRUE(engine->openBlocks().empty());
}

TEST(TemplateEngineTest, RunGivenNoVariables) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    engine->setObject("source", "S");
    engine->setObject("existing", "old");
    // Outside every block a new name is dropped; inside a block it becomes a block
    // variable; an existing global is changed where it lives.
    EXPECT_EQ(render(*engine, "[{% set fresh source %}{{ fresh }}]"), "[]");
    // Only the first render's undefined fresh is reported.
    EXPECT_EQ(delegate.codes(), std::vector<int>{3});
    // Inside the section, fresh prints "S"; after /section it is gone, so the brackets stay empty.
    EXPECT_EQ(render(*engine, "{% section s %}{% set fresh source %}{{ fresh }}{% /section %}[{{ fresh }}]"), "S[]");
    EXPECT_EQ(render(*engine, "{% set existing source %}{{ existing }}"), "S");
    // The global itself was changed, not a per-run copy.
    EXPECT_EQ(engine->objectForKey("existing"), Value("S"));
    // With no variables passed, the engine holds none, so templateVariables() is empty rather than
    // an empty dictionary.
    EXPECT_EQ(engine->templateVariables(), std::nullopt);
}

TEST(TemplateEngineTest, CallersVariablesAreCopiedButRecordsShared) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    ValueDictionary variables = test::sampleVariables();
    const ValueDictionary before = variables;
    // The two sets write through a list index and a two-level dictionary path, and the output
    // shows the new values "Ada" and 5 within the run.
    EXPECT_EQ(render(*engine, "{% set nums.0 name %}{% set dict.inner.word five %}{{ nums.0 }}{{ dict.inner.word }}", &variables),
              "Ada5");
    EXPECT_EQ(variables, before);  // lists and dictionaries were the run's own copies
    // templateVariables() still returns the run's variables after the run ended, including the
    // changed list.
    auto copy = engine->templateVariables();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ((*copy)["nums"], Value(ValueList{"Ada", 2, 3}));

    // A record is the caller's own: setting its property changes it, once.
    render(*engine, "{% set items.0.name name %}{% set items.0.name name %}", &variables);
    // items holds a DictionaryRecord object shared with the caller, so the change made through the
    // template is visible here.
    auto record = std::dynamic_pointer_cast<DictionaryRecord>(*(*variables["items"].listValue())[0].objectValue());
    EXPECT_EQ(record->valueForKey("name"), Value("Ada"));
    // The second set writes the value the property already holds, and setCount is expected to stay
    // at one.
    EXPECT_EQ(record->setCount, 1);
}

// A record with a stored price and a total worked out from it, as an invoice's.
class PricedRecord : public KeyValueObject {
public:
    // The stored value; total is computed from it on each read, as three times the price.
    int64_t price = 2;
    Value valueForKey(std::string_view key) const override {
        if (key == "price") return Value(static_cast<long long>(price));
        if (key == "total") return Value(static_cast<long long>(price * 3));
        return Value();
    }
    // Both keys count as present, although keys() lists only price.
    bool hasKey(std::string_view key) const override { return key == "price" || key == "total"; }
    // Only price is writable; a value that does not convert to an integer sets it to 0, and total
    // answers ReadOnly.
    SetValueResult setValueForKey(std::string_view key, const Value& value) override {
        if (key != "price") return SetValueResult::ReadOnly;
        price = value.toInteger().value_or(0);
        return SetValueResult::Ok;
    }
    // Lists price alone, since total is computed rather than stored.
    std::vector<std::string> keys() const override { return {"price"}; }
    std::string objectDescription() const override { return "priced"; }
};

// Computed values are read afresh once the record changed: through the template
// within a run, or by the application between runs.
TEST(TemplateEngineTest, ComputedPropertiesFollowChangesToTheirRecord) {
    // Worked: price 2 gives total 6 twice. Setting r.price to ten makes total read 30. The
    // application then sets price to 1, and the next run reads 3, so no total is kept from an
    // earlier read.
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    auto record = std::make_shared<PricedRecord>();
    ValueDictionary variables{{"r", Value(ObjectRef(record))}, {"ten", 10}};
    EXPECT_EQ(render(*engine, "{{ r.total }} {{ r.total }} {% set r.price ten %}{{ r.total }} {{ r.total }}", &variables),
              "6 6 30 30");
    record->price = 1;
    EXPECT_EQ(render(*engine, "{{ r.total }}", &variables), "3");
    EXPECT_TRUE(delegate.errors.empty());
}

// A report's rows mostly take one branch of each if: the other branch's values
// and conditions are not read (a record read can be a lookup among thousands).
TEST(TemplateEngineTest, OutputThatIsOffReadsNoRecord) {
    // Counts every property read, through a mutable field, because valueForKey is const.
    class CountingRecord : public PricedRecord {
    public:
        mutable int reads = 0;
        Value valueForKey(std::string_view key) const override {
            ++reads;
            return PricedRecord::valueForKey(key);
        }
    };
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    auto record = std::make_shared<CountingRecord>();
    ValueDictionary variables{{"r", Value(ObjectRef(record))}};
    // Only the outer else branch is on. Its if reads r.price once and gets 2, which is true, so
    // its own else with r.total stays off and the brackets stay empty. The first branch, with its
    // nested if and missing name, is skipped.
    EXPECT_EQ(render(*engine,
                     "{% if no %}{{ r.total }}{% if r.price %}{{ r.price }}{% else %}{{ r.total }}{% /if %}"
                     "{{ missing }}{% else %}[{% if r.price %}{% else %}{{ r.total }}{% /if %}]{% /if %}",
                     &variables),
              "[]");
    EXPECT_EQ(record->reads, 1) << "only the if that decides what is printed";
    EXPECT_TRUE(delegate.errors.empty()) << "a missing variable that is not printed is no error";
}

// A block's variables go when it ends: a name read inside it and again behind
// it, or in the next block opened at the same depth (whose variables may take
// the very memory the last one's held), finds what is there now.
TEST(TemplateEngineTest, AClosedBlocksVariablesAreNotReadAfterItEnds) {
    struct Case {
        const char* input;
        const char* expected;
        std::vector<int> errors;
    };
    // Worked for the last row: n runs 1, 2, 3, and v exists only inside the if on the pass where n
    // is 2. So each of the three [{{ v }}] outside it is empty and reports code 3. The second row
    // checks that section b, opened at the same depth, does not see v; the third, that each pass
    // sets its own v afresh.
    const Case cases[] = {
        {"{% section a %}{% set v five %}{{ v }}{% /section %}[{{ v }}]", "5[]", {3}},
        {"{% section a %}{% set v five %}{{ v }}{% /section %}{% section b %}{% set w name %}[{{ v }}]{% /section %}",
         "5[]", {3}},
        {"{% for n in nums %}{% section s %}{% set v n %}{{ v }}{% /section %}{% /for %}", "123", {}},
        {"{% for n in nums %}{% if n = 2 %}{% set v n %}{{ v }}{% /if %}[{{ v }}]{% /for %}", "[]2[][]", {3, 3, 3}},
    };
    for (const auto& c : cases) {
        RecordingDelegate delegate;
        auto engine = test::makeTestEngine(delegate);
        ValueDictionary variables = test::sampleVariables();
        EXPECT_EQ(render(*engine, c.input, &variables), c.expected) << c.input;
        EXPECT_EQ(delegate.codes(), c.errors) << c.input;
    }
}

// setObject("true", false) is undone when the run starts, so {{ true }} still prints 1, while the
// added globals kept and more survive into the second run.
TEST(TemplateEngineTest, GlobalsSurviveRunsAndPresetsAreRestored) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    engine->setObject("kept", "K");
    engine->setObject("true", false);
    engine->addEntriesFromDictionary({{"more", 2}});
    EXPECT_EQ(render(*engine, "{{ kept }}{{ true }}{{ more }}"), "K12");
    EXPECT_EQ(render(*engine, "{{ kept }}"), "K");
}

TEST(TemplateEngineTest, ChangedDelimitersApplyFromTheNextRun) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    ValueDictionary variables = test::sampleVariables();
    engine->setMarkerStartDelimiter("<%");
    engine->setMarkerEndDelimiter("%>");
    engine->setExpressionStartDelimiter("${");
    engine->setExpressionEndDelimiter("}");
    engine->setFilterDelimiter("!");
    // The new delimiters apply from this run, and the old {{ }} form is now plain text; the filter
    // follows "!".
    EXPECT_EQ(render(*engine, "<% if flag %>${ name ! uppercase }<% /if %>{{ five }}", &variables), "ADA{{ five }}");
    // Regular-expression characters in delimiters match literally, "\E" included.
    engine->setExpressionStartDelimiter("(\\E*");
    engine->setExpressionEndDelimiter("*)");
    EXPECT_EQ(render(*engine, "(\\E* five *)", &variables), "5");
    EXPECT_TRUE(delegate.errors.empty());
}

TEST(TemplateEngineTest, EmptyDelimitersNeverStallTheRun) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    // Only the marker delimiters are emptied, yet the expected output shows the expression tag is
    // left unevaluated too, and the run must still end.
    engine->setMarkerStartDelimiter("");
    engine->setMarkerEndDelimiter("");
    // Every position would be an empty marker tag; the text is copied as it is.
    EXPECT_EQ(render(*engine, "text {{ true }}"), "text {{ true }}");
}

// Worked count: the two leading emoji take 4 units, so the first tag starts at 4. "{% mark " is 8
// units, its emoji 2 and " %}" 3, so the tag spans 13. After it come one unit for the two-byte
// character and 10 for "{% mark %}". That gives resume range {17, 11}, the second tag at 18, and a
// total length of 28.
TEST(TemplateEngineTest, RemainingRangeAndTagRangesCountUtf16Units) {
    // Each emoji is two UTF-16 code units: the tag after two of them starts at 4.
    struct RangeRecorder : TemplateMarker {
        std::vector<TemplateRange> ranges, next;
        void engineFinishedProcessingTemplate() override {}
        Value markerEncountered(const std::string&, const std::vector<std::string>&, TemplateRange range,
                                TemplateMarkerCall& call, const BlockFrame*) override {
            ranges.push_back(range);
            next.push_back(call.nextRange);
            return Value();
        }
        std::optional<std::vector<std::string>> endMarkersForMarker(const std::string&) override { return {}; }
        std::vector<std::string> markers() override { return {"mark"}; }
    };
    auto engine = TemplateEngine::create();
    auto marker = std::make_shared<RangeRecorder>();
    engine->loadMarker(marker);
    const char* text = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80{% mark \xF0\x9F\x98\x80 %}\xC3\xA9{% mark %}";
    EXPECT_EQ(engine->processTemplate(text), "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xC3\xA9");
    ASSERT_EQ(marker->ranges.size(), 2u);
    EXPECT_EQ(marker->ranges[0], (TemplateRange{4, 13}));
    EXPECT_EQ(marker->next[0], (TemplateRange{17, 11}));
    EXPECT_EQ(marker->ranges[1], (TemplateRange{18, 10}));
    EXPECT_EQ(engine->templateLength(), 28);
    EXPECT_EQ(engine->remainingRange().location, TemplateRange::notFound);
}

TEST(TemplateEngineTest, ReadsTemplateFilesInTheirEncoding) {
    test::TempDir dir;
    // Writes raw bytes with no conversion, so each file holds exactly the bytes given, and returns
    // its path.
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
        return dir.file(name);
    };
    ValueDictionary variables{{"v", "\xC3\xA9t\xC3\xA9"}};
    auto engine = TemplateEngine::create();
    // Sixteen bytes: a two-byte little-endian byte order mark, then seven UTF-16LE units, "a{{v}}"
    // and one more character. The explicit length keeps the embedded zero bytes.
    const std::string utf16le("\xFF\xFE" "a\0{\0{\0v\0}\0}\0\xE9\0", 16);
    // The UTF-16 file is converted to UTF-8 before rendering, so variable and text come out in one
    // encoding.
    EXPECT_EQ(engine->processTemplateInFileAtPath(write("le.html", utf16le), &variables), "a\xC3\xA9t\xC3\xA9\xC3\xA9");
    // The UTF-8 byte order mark does not appear in the output.
    EXPECT_EQ(engine->processTemplateInFileAtPath(write("bom.html", "\xEF\xBB\xBF{{v}}"), &variables),
              "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(engine->processTemplateInFileAtPath(write("plain.html", "caf\xC3\xA9 {{v}}"), &variables),
              "caf\xC3\xA9 \xC3\xA9t\xC3\xA9");
    // A missing file and a directory both yield no output.
    EXPECT_EQ(engine->processTemplateInFileAtPath(dir.file("missing.html"), &variables), std::nullopt);
    EXPECT_EQ(engine->processTemplateInFileAtPath(dir.path(), &variables), std::nullopt);
}

// Malformed templates of every kind end with output and errors, never a crash
// or a hang.
TEST(TemplateEngineTest, MalformedTemplatesNeverCrash) {
    // The pieces include tag delimiters, marker names, operators, quotes, a non-BMP character and
    // a lone invalid byte. Random joins of them form unbalanced tags, stray ends and broken text.
    const char* pieces[] = {"{%", "%}", "{{", "}}", "|", ":", "\"", "'", " ", "\n", "for", "/for", "if", "/if",
                            "else", "in", "nums", "items", "x", "1", "3", "reversed", "literal", "/literal",
                            "comment", "/comment", "section", "/section", "cycle", "set", "load", "decimalMath",
                            "=", "+", "/", "0", "uppercase", "date_format", "\xF0\x9F\x98\x80", "\xFF", "."};
    // A fixed seed makes every run build the same 3000 templates, so a failure can be reproduced
    // from the streamed text.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 60);
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    ValueDictionary variables = test::sampleVariables();
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
        auto output = engine->processTemplate(text, variables);
        // Every template must still yield output; ASSERT stops at the first that does not and
        // prints it.
        ASSERT_TRUE(output.has_value()) << text;
    }

    // Nesting this deep is past the default budget; here it must still just work.
    TemplateBudget deep;
    deep.maxOpenBlocks = 20000;
    engine->setBudget(deep);
    std::string open, close;
    // 5000 repetitions of three blocks make 15000 nested blocks, under the raised limit of 20000.
    for (int i = 0; i < 5000; ++i) {
        open += "{% if flag %}{% for 1 to 1 %}{% section s %}";
        close += "{% /section %}{% /for %}{% /if %}";
    }
    EXPECT_EQ(engine->processTemplate(open + "x" + close, variables), "x");
    delegate.errors.clear();
    EXPECT_EQ(engine->processTemplate(open + "x", variables), "x");  // all left open
    EXPECT_EQ(delegate.codes(), std::vector<int>{6});
    // An expression tag with no closing delimiter is kept as text inside the still-open if.
    auto unclosed = engine->processTemplate("{% if flag %}{{ name", variables);
    EXPECT_EQ(unclosed, "{{ name");
}

// A delegate that takes errors but no block events: the engine may then step
// over a branch it found quiet on an earlier pass of a loop.
struct ErrorsOnlyDelegate : RecordingDelegate {
    // Answering false lets the engine step over quiet branches. QuietStretchTest compares this
    // against the plain RecordingDelegate, which walks every tag.
    bool wantsBlockEvents() const override { return false; }
};

// One template for the stepping comparison, with an optional tag budget.
struct StretchCase {
    const char* name;
    const char* input;
    int64_t maxTags = 0;  // 0: the default budget
};

void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }

class QuietStretchTest : public ::testing::TestWithParam<StretchCase> {};

// Stepping over a stretch must never change what a run prints or tells: each
// template renders as it does for a delegate that watches every block (which
// walks every tag).
TEST_P(QuietStretchTest, StepsOverBranchesAsIfWalkingThem) {
    // Seven rows: flag is true for n 0, 3 and 6, other for even n, and each row has a two-item
    // list. total starts as Decimal 0 for decimalMath.
    const StretchCase& c = GetParam();
    ValueList rows;
    for (int i = 0; i < 7; ++i)
        rows.push_back(ValueDictionary{{"n", i}, {"flag", i % 3 == 0}, {"other", i % 2 == 0}, {"items", ValueList{1, 2}}});
    ValueDictionary variables{{"rows", rows}, {"total", Decimal(0)}};
    // Each delegate gets its own engine; a nonzero maxTags replaces the default budget.
    auto render = [&](RecordingDelegate& delegate) {
        auto engine = test::makeTestEngine(delegate);
        if (c.maxTags) {
            TemplateBudget budget;
            budget.maxTags = c.maxTags;
            engine->setBudget(budget);
        }
        // Twice: the second run must not step by what the first one saw.
        auto first = engine->processTemplate(c.input, variables);
        auto second = engine->processTemplate(c.input, variables);
        EXPECT_EQ(first, second);
        return second;
    };
    RecordingDelegate walking;
    ErrorsOnlyDelegate stepping;
    const auto walked = render(walking);
    const auto stepped = render(stepping);
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(stepped, walked);
    // Errors must match in count, wording, line and column, not just in output, so a stepped-over
    // branch still reports what a walk would.
    ASSERT_EQ(stepping.errors.size(), walking.errors.size());
    for (size_t i = 0; i < walking.errors.size(); ++i) {
        EXPECT_EQ(stepping.errors[i].description, walking.errors[i].description);
        EXPECT_EQ(stepping.errors[i].error.line, walking.errors[i].error.line);
        EXPECT_EQ(stepping.errors[i].error.column, walking.errors[i].error.column);
    }
}

// The cases cover a cycle that must still turn in a skipped branch, loops and literals inside one,
// an error told on each pass, an unbalanced end inside, a budget of 40 tags running out
// mid-stretch, and an else that turns output off.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuietStretchTest,
    ::testing::Values(
        StretchCase{"IfElseTakenByRow", "{% for r in rows %}{% if r.flag %}A{{ r.n }}{% else %}B{{ r.n }}{% /if %};{% /for %}"},
        StretchCase{"NestedBlocksSetAndMath",
                    "{% for r in rows %}{% if r.flag %}{% set last r.n %}{% if r.other %}x{% else %}y{% /if %}"
                    "{% section s %}{% comment %}c{% /comment %}{% /section %}{% decimalMath total = total + r.n %}"
                    "{% /if %}{{ last }}.{{ total }};{% /for %}"},
        StretchCase{"CycleInTheSkippedBranchStillTurns",
                    "{% for r in rows %}{% if r.flag %}{% cycle a b c %}{% /if %}{% cycle x y %};{% /for %}"},
        StretchCase{"LoopInTheSkippedBranch",
                    "{% for r in rows %}{% if r.flag %}{% for i in r.items %}{{ i }}{% /for %}{% /if %}{{ r.n }};{% /for %}"},
        StretchCase{"ErrorInTheSkippedBranchIsToldEachPass",
                    "{% for r in rows %}{% if r.flag %}{% nosuchmarker %}{% /if %}{{ r.n }}{% /for %}"},
        StretchCase{"UnbalancedSkippedBranch", "{% for r in rows %}{% if r.flag %}{% /for %}{% /if %}{{ r.n }}{% /for %}"},
        StretchCase{"LiteralInTheSkippedBranch",
                    "{% for r in rows %}{% if r.flag %}{% literal %}{{ r.n }}{% /literal %}{% /if %}{{ r.n }};{% /for %}"},
        StretchCase{"TagBudgetEndsInsideAStretch",
                    "{% for r in rows %}{% if r.flag %}{% if r.other %}{% /if %}{% if r.other %}{% /if %}{% /if %}"
                    "{{ r.n }}{% /for %}",
                    40},
        StretchCase{"ElseSwitchesOutputOff",
                    "{% for r in rows %}{% if r.other %}{{ r.n }}{% else %}{% if r.flag %}z{% /if %}-{% /if %};{% /for %}"}));

// A marker loaded partway through a run takes a name a branch not taken used
// before: from then on its tags there are met, although output is off.
TEST(TemplateEngineTest, NameLoadedLaterIsMetInABranchNotTaken) {
    struct Counting : TemplateMarker {
        // Counts every call, whether output is on or off.
        int calls = 0;
        void engineFinishedProcessingTemplate() override {}
        Value markerEncountered(const std::string&, const std::vector<std::string>&, TemplateRange, TemplateMarkerCall&,
                                const BlockFrame*) override {
            ++calls;
            return Value();
        }
        std::optional<std::vector<std::string>> endMarkersForMarker(const std::string&) override { return std::nullopt; }
        std::vector<std::string> markers() override { return {"late"}; }
    };
    // Each call uses a fresh engine and marker. Registering the type does not load it: "late" is
    // unknown until load Late runs on the first pass, after the late tag was already met there.
    auto calls = [](TemplateEngineDelegate* delegate) {
        auto engine = TemplateEngine::create();
        engine->setDelegate(delegate);
        auto counting = std::make_shared<Counting>();
        engine->registerMarkerType("Late", [counting](TemplateEngine&) { return counting; });
        engine->processTemplate("{% for 1 to 6 %}{% if no %}{% late %}{% /if %}{% if no %}{% load Late %}{% /if %}"
                                "{% /for %}");
        return counting->calls;
    };
    // load works with output off as well: the name is known from the second
    // pass on, and each later pass meets the tag in the branch not taken.
    RecordingDelegate walking;
    // The first pass meets late before it is loaded, and passes two to six call it, giving five
    // calls. The count is the same with no delegate at all.
    EXPECT_EQ(calls(&walking), 5);
    EXPECT_EQ(calls(nullptr), 5);
}

}  // namespace
}  // namespace vantalo
