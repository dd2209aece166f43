/*
 * Checks the standard markers by rendering each template in a table on its own test engine with a
 * fixed clock. Each case compares both the output and the error codes the recording delegate
 * collected. Separate tests reuse one engine across several runs to show which state a run leaves
 * behind: globals it changed stay, while cycle positions and open block stacks do not. The last
 * test checks how StandardMarkers::integerOfArgument turns a word into an integer.
 */
#include "templates/StandardMarkers.h"

#include <gtest/gtest.h>

#include "TemplateTestSupport.h"
#include "templates/TemplateEngine.h"
#include "fakes/FixedClock.h"

namespace vantalo {
namespace {

using test::RecordingDelegate;

struct MarkerCase {
    const char* name;
    const char* input;
    const char* expected;
    // The codes the delegate recorded during the run, in order; empty means the run reported
    // nothing.
    std::vector<int> errors;
};

// Lets gtest name a failing case by its name field instead of dumping the struct's bytes.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class StandardMarkersTest : public ::testing::TestWithParam<MarkerCase> {};

// Each case runs on a new engine and delegate, so a variable one case sets, or a code it records,
// never reaches another case.
TEST_P(StandardMarkersTest, Renders) {
    const MarkerCase& c = GetParam();
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    FixedClock clock(Date{1717243200});  // 2024-06-01 12:00:00 UTC
    // The fixed clock makes now print the same instant in every run. setClock is given a pointer
    // to this local, which lives until the test ends.
    engine->setClock(&clock);
    ValueDictionary variables = test::sampleVariables();
    EXPECT_EQ(engine->processTemplate(c.input, variables), c.expected);
    EXPECT_EQ(delegate.codes(), c.errors);
}

// Rules the table fixes. The counting form never checks its middle word, its bounds may be
// variables, and a bound that is no number runs no pass. A marker with too few or too many words
// opens no block, so its body prints. In an if, a bare digit and an undefined word are false, true
// and yes in any case are true, empty text and an empty list are true, and a decimal zero is
// false. A side starting with digits is read up to its first non-digit, so 12abc is 12 and 0x10 is
// 0.
const MarkerCase markerCases[] = {
    // for, counting form
    {"CountUp", "{% for 1 to 3 %}{{ currentLoop.currentIndex }}{% /for %}", "123", {}},
    {"CountReversed", "{% for 1 to 3 reversed %}{{ currentLoop.currentIndex }}{% /for %}", "321", {}},
    {"CountEmptyRange", "a{% for 3 to 1 %}x{% /for %}b", "ab", {}},
    {"CountSingle", "{% for 2 to 2 %}{{ currentLoop.currentIndex }}{% /for %}", "2", {}},
    {"CountFromVariables", "{% for zero x five %}{{ currentLoop.currentIndex }}{% /for %}", "012345", {}},
    {"CountNegative", "{% for -2 to 0 %}{{ currentLoop.currentIndex }},{% /for %}", "-2,-1,0,", {}},
    {"CountWithNonNumericBound", "a{% for 1 to name %}x{% /for %}b", "ab", {}},
    {"CountLoopInformation",
     "{% for 2 to 3 %}{{ currentLoop.startIndex }}{{ currentLoop.endIndex }}{{ currentLoop.reversed }} {% /for %}",
     "230 230 ", {}},
    // for, collection form
    {"CollectionOfRecords", "{% for it in items %}{{ currentLoop.currentIndex }}{{ it.name }} {% /for %}", "0A 1B 2C ", {}},
    {"CollectionEmpty", "a{% for it in emptyList %}x{% /for %}b", "ab", {}},
    {"CollectionMissing", "a{% for it in nothing %}x{% /for %}b", "ab", {}},
    {"CollectionNotAList", "a{% for it in name %}x{% /for %}b", "ab", {}},
    {"CollectionReversed", "{% for n in nums reversed %}{{ n }}:{{ currentLoop.currentIndex }} {% /for %}",
     "3:3 2:2 1:1 ", {}},
    {"CollectionOfDictionaryValues", "{% for v in dict %}{{ v.word }}{% /for %}", "deep", {}},
    {"ReversedOnlyAsFourthWord", "{% for n in nums backwards %}{{ n }}{% /for %}", "123", {}},
    {"TooFewArgumentsOpenNoBlock", "a{% for n in %}x{% /for %}b", "ax", {1}},
    {"LoopVariableGoneAfterLoop", "{% for n in nums %}{% /for %}[{{ n }}]", "[]", {3}},
    {"NestedLoopSeesParentLoop",
     "{% for 1 to 2 %}{% for 1 to 2 %}{{ currentLoop.parentLoop.currentIndex }}{{ currentLoop.currentIndex }} {% /for %}{% /for %}",
     "11 12 21 22 ", {}},
    {"ParentLoopThroughAnIf",
     "{% for n in nums %}{% if flag %}{% for 1 to 1 %}{{ currentLoop.parentLoop.currentIndex }}{% /for %}{% /if %}{% /for %}",
     "012", {}},
    {"OuterLoopHasNoParentLoop", "{% for 1 to 1 %}[{{ currentLoop.parentLoop }}]{% /for %}", "[]", {3}},
    {"LoopThatDoesNotRunInsideFalseIf", "{% if zero %}a{% for n in emptyList %}{% /for %}b{% /if %}c", "c", {}},
    {"LoopInsideFalseIfStaysSilent", "{% if zero %}{% for n in nums %}{{ n }}{% /for %}{% /if %}c", "c", {}},
    // A loop walks its list as it was when the loop began, whatever its body
    // does to the variable holding it.
    {"LoopOverAListItsBodyReplaces", "{% for n in nums %}{{ n }}{% set nums five %}{% /for %}|{{ nums }}", "123|5", {}},
    {"ReversedLoopOverAListItsBodyReplaces", "{% for n in nums reversed %}{{ n }}{% set nums five %}{% /for %}|{{ nums }}",
     "321|5", {}},
    {"LoopVariableNamedLikeItsList", "{% for nums in nums %}{{ nums }};{% /for %}|{{ nums }}", "1, 2, 3;2;3;|3", {}},
    {"InnerLoopOverTheListTheOuterReplaces",
     "{% for n in nums %}{% for m in nums %}{{ n }}{{ m }} {% /for %}{% set nums five %}{% /for %}|{{ nums }}",
     "11 12 13 |5", {}},
    {"LoopElementChangedLeavesTheList", "{% for n in nums %}{% set n five %}{{ n }}{% /for %}|{{ nums }}", "555|1, 2, 3", {}},
    // A loop keeps where its information and its element live from pass to
    // pass; a body that changes them, or hides them behind a global of the
    // same name, still sees each later pass as the loop sets it.
    {"LoopInformationChangedInItsBody",
     "{% for n in nums %}{{ currentLoop.startIndex }}{% if n = 2 %}{% set currentLoop.startIndex five %}{% /if %}{% /for %}",
     "000", {}},
    {"LoopInformationHiddenByAGlobal",
     "{% load DXDecimalMathTemplateMarker %}{% for n in nums %}{{ currentLoop.currentIndex }}{% if n = 2 %}"
     "{% decimalMath currentLoop = 7 %}{% /if %}{% /for %}",
     "012", {}},
    {"LoopElementHiddenByAGlobal",
     "{% load DXDecimalMathTemplateMarker %}{% for n in nums %}{{ n }}{% if n = 2 %}{% decimalMath n = 7 %}{% /if %}"
     "{% /for %}|{{ n }}",
     "123|3", {}},
    // A name is found where it lives now: in the block opened latest at a depth
    // where an earlier one closed, and outside once the block hiding it closed.
    {"SecondLoopAtTheSameDepth", "{% for n in nums %}{{ n }}{% /for %}{% for n in items %}{{ n.name }}{% /for %}",
     "123ABC", {}},
    {"NameHiddenByALoopThenUncovered",
     "{% section s %}{% set x five %}{{ x }}{% for x in nums %}{{ x }}{% /for %}{{ x }}{% /section %}", "51235", {}},
    {"NameHiddenInsideALoopBody",
     "{% section s %}{% set who name %}{% for n in nums %}{{ who }}{% section t %}{% for who in items %}{{ who.name }}"
     "{% /for %}{% /section %}{{ who }};{% /for %}{% /section %}",
     "AdaABCAda;AdaABCAda;AdaABCAda;", {}},
    {"AssignedCurrentLoopCannotMakeLoopEndless",
     "{% load DXDecimalMathTemplateMarker %}{% decimalMath currentLoop = 1 %}{% for 1 to 3 %}x{% /for %}", "xxx", {}},
    // if / else
    {"IfTrue", "{% if flag %}yes{% /if %}", "yes", {}},
    {"IfFalseWithElse", "{% if zero %}A{% else %}B{% /if %}", "B", {}},
    {"IfTrueWithElse", "{% if five %}A{% else %}B{% /if %}", "A", {}},
    {"SecondElseIgnored", "{% if zero %}A{% else %}B{% else %}C{% /if %}", "BC", {}},
    {"ElseInsideCommentIgnored", "{% if flag %}A{% comment %}{% else %}{% /comment %}B{% else %}C{% /if %}", "AB", {}},
    {"ElseInsideNestedLoopIgnored", "{% if flag %}{% for n in nums %}{% else %}{{ n }}{% /for %}{% /if %}", "123", {}},
    {"IfInsideFalseIfNeverEnables", "{% if zero %}{% if flag %}A{% else %}B{% /if %}C{% else %}D{% /if %}", "D", {}},
    {"BareDigitIsNoVariable", "{% if 1 %}A{% else %}B{% /if %}", "B", {}},
    {"WordTrue", "{% if true %}A{% /if %}{% if YES %}B{% /if %}{% if no %}C{% /if %}", "AB", {}},
    {"EmptyTextIsTrue", "{% if emptyText %}A{% /if %}", "A", {}},
    {"DecimalZeroIsFalse", "{% load DXDecimalMathTemplateMarker %}{% decimalMath d = 0.00 %}{% if d %}A{% else %}B{% /if %}", "B", {}},
    {"ListIsTrue", "{% if emptyList %}A{% /if %}", "A", {}},
    {"Not", "{% if not zero %}A{% /if %}{% if NOT flag %}B{% /if %}{% if maybe flag %}C{% /if %}", "A", {}},
    {"GreaterLiterals", "{% if 5 > 3 %}A{% /if %}{% if 3 > 5 %}B{% /if %}", "A", {}},
    {"TextVariableEqualsLiteral", "{% if text12 = 12 %}A{% /if %}{% if text12 == 13 %}B{% /if %}", "A", {}},
    {"IntegerComparisons",
     "{% if five >= 5 %}a{% /if %}{% if five <= 4 %}b{% /if %}{% if five != 4 %}c{% /if %}{% if five <> 5 %}d{% /if %}{% if 4 < five %}e{% /if %}",
     "ace", {}},
    {"DigitsThenLetters", "{% if 12abc = 12 %}A{% /if %}{% if 0x10 = 0 %}B{% /if %}", "AB", {}},
    {"NonNumericSideCountsOneIfDefined", "{% if name = 1 %}A{% /if %}{% if undefined = 0 %}B{% /if %}", "AB", {}},
    {"Remainder", "{% if 7 % 2 %}A{% /if %}{% if 6 % 2 %}B{% /if %}{% if 6 % 0 %}C{% /if %}{% if -7 % 2 %}D{% /if %}",
     "A", {}},
    {"IsEqualToString",
     "{% if name isEqualToString \"Ada\" %}A{% /if %}{% if name isequaltostring Bob %}B{% /if %}{% if Bob isnotequaltostring name %}C{% /if %}",
     "AC", {}},
    {"IsEqualToStringUsesWordForNonText", "{% if five isequaltostring five %}A{% /if %}", "A", {}},
    {"AndOr",
     "{% if flag and five %}A{% /if %}{% if flag && zero %}B{% /if %}{% if zero or five %}C{% /if %}{% if zero || nothing %}D{% /if %}",
     "AC", {}},
    {"UnknownOperatorIsFalse", "{% if 1 like 1 %}A{% else %}B{% /if %}", "B", {}},
    {"IfWithoutArgumentsOpensNoBlock", "a{% if %}b{% /if %}c", "ab", {1}},
    {"IfWithFourArgumentsOpensNoBlock", "a{% if a b c d %}b{% /if %}c", "ab", {1}},
    {"ElseOutsideIfDoesNothing", "a{% else %}b", "ab", {}},
    // section, comment
    {"Section", "{% section main %}x{% /section %}", "x", {}},
    {"SectionWithoutNameOpensNoBlock", "a{% section %}b{% /section %}c", "ab", {1}},
    {"Comment", "a{% comment %}{{ missing }}{% bogus %}{% /comment %}b", "ab", {2}},
    {"CommentWithArgumentsDoesNothing", "{% comment x %}A{% /comment %}B", "A", {1}},
    {"CommentInsideFalseIf", "{% if zero %}{% comment %}{% /comment %}a{% /if %}b", "b", {}},
    // now, cycle, set, load
    {"NowIsADate", "{% now %}|{% now | date_format: \"yyyy-MM-dd HH:mm\" %}|{% now | date_format \"HH:mm\" %}",
     "2024-06-01 12:00:00 +0000|2024-06-01 12:00|12 00", {}},
    {"CycleInLoop", "{% for 1 to 4 %}{% cycle odd even %} {% /for %}", "odd even odd even ", {}},
    {"CycleWordsAreNotResolved", "{% for 1 to 2 %}{% cycle five name %}{% /for %}", "fivename", {}},
    {"TwoCycleTagsKeepTheirOwnState", "{% for 1 to 2 %}{% cycle a b %}{% cycle x y z %}{% /for %}", "axby", {}},
    {"CycleWithoutArguments", "a{% cycle %}b", "ab", {}},
    {"SetInsideBlock", "{% section s %}{% set copy name %}{{ copy }}{% /section %}", "Ada", {}},
    {"SetChangesTemplateVariable", "{% set five name %}{{ five }}", "Ada", {}},
    {"SetFromMissingSourceChangesNothing", "{% set five missing %}{{ five }}", "5", {}},
    {"SetNeedsExactlyTwoArguments", "{% set five name extra %}{{ five }}", "5", {}},
    {"SetWhileOutputDisabled", "{% if zero %}{% set five name %}{% /if %}{{ five }}", "5", {}},
    {"SetCannotAssignALiteral", "{% set five 7 %}{{ five }}", "5", {}},
    {"LoadUnknownNameSkipped", "{% load NoSuchType %}ok", "ok", {}},
};

// Names each instance after its case, so names must stay unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StandardMarkersTest, ::testing::ValuesIn(markerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The globals a report's lists live in: a global replaced in a loop's body, or
// sorted in place, leaves the loop walking the list it began with.
TEST(StandardMarkersStateTest, LoopOverAGlobalListTheBodyChanges) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    // Registers decimalMath once for the shared engine; the cases use it to replace the global g.
    engine->loadTypeNamed("DXDecimalMathTemplateMarker");
    // With g holding 3, 1, 2, replacing g in the body still prints 312, or 213 reversed. In the
    // fourth case the second loop replaces g on its first pass yet also prints 312. In the last
    // case, replacing the whole of h leaves the outer loop its three passes, but from the second
    // pass on the inner loop finds no h.list and prints nothing, without an error.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"{% for n in g %}{{ n }}{% decimalMath g = 7 %}{% /for %}|{{ g }}", "312|7"},
        {"{% for n in g reversed %}{{ n }}{% decimalMath g = 7 %}{% /for %}|{{ g }}", "213|7"},
        {"{% for n in g %}{% for m in g %}{{ m }}{% /for %};{% /for %}|{{ g }}", "312;312;312;|3, 1, 2"},
        {"{% for n in g %}{{ n }}{% /for %}{% for n in g %}{{ n }}{% decimalMath g = 7 %}{% /for %}", "312312"},
        // The list inside a dictionary, replaced through its path.
        {"{% for n in h.list reversed %}{{ n }}{% set h.list other %}{% /for %}|{{ h.list }}", "213|9"},
        {"{% for n in h.list %}{% for m in h.list %}{{ m }}{% /for %}{% set h other %};{% /for %}|{{ h }}",
         "312;;;|9"},
    };
    // The engine is shared and earlier cases replaced g, h and other, so they are put back before
    // every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        engine->setObject("g", ValueList{3, 1, 2});
        engine->setObject("h", ValueDictionary{{"list", ValueList{3, 1, 2}}});
        engine->setObject("other", 9);
        EXPECT_EQ(engine->processTemplate(c.input), c.expected);
        // delegate is never cleared, so this holds only while no case so far has recorded any
        // code.
        EXPECT_TRUE(delegate.codes().empty());
    }
}

// Three passes of a two-word cycle give odd, even, odd. If a cycle kept its place between runs,
// the second run would begin with even.
TEST(StandardMarkersStateTest, CycleStartsOverInEveryRun) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    const char* text = "{% for 1 to 3 %}{% cycle odd even %}{% /for %}";
    EXPECT_EQ(engine->processTemplate(text), "oddevenodd");
    EXPECT_EQ(engine->processTemplate(text), "oddevenodd");
}

TEST(StandardMarkersStateTest, StacksAreEmptiedWhenARunEndsEarly) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    ValueDictionary variables = test::sampleVariables();
    // The first run ends at the mismatched end tag with an if and a loop open.
    EXPECT_EQ(engine->processTemplate("{% if zero %}{% for n in nums %}{% /if %}", variables), "");
    EXPECT_EQ(engine->processTemplate("{% if flag %}A{% else %}B{% /if %}", variables), "A");
    EXPECT_EQ(delegate.codes(), std::vector<int>{1});
}

TEST(StandardMarkersStateTest, LoadRegistersNamedTypesOnce) {
    RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    // decimalMath is no known marker until it is loaded, so this run records code 2.
    EXPECT_EQ(engine->processTemplate("{% decimalMath x = 2 %}"), "");
    EXPECT_EQ(delegate.codes(), std::vector<int>{2});  // not registered yet
    // One load marker takes several type names, registers those that exist and skips Nope without
    // a code. decimalMath prints 2.50 as 2.5.
    EXPECT_EQ(engine->processTemplate(
                  "{% load DXDecimalMathTemplateMarker DXIncomeFromMonthYear Nope %}{% decimalMath x = 2.50 %}{{ x }}"),
              "2.5");
    // income_from_month_year works here although only the previous run loaded
    // DXIncomeFromMonthYear, and the x set in that run is still there. Loading the same type again
    // adds no code.
    EXPECT_EQ(engine->processTemplate("{% load DXDecimalMathTemplateMarker %}{{ x | income_from_month_year 3 2024 }}"),
              "2.5");  // not a record: unchanged
    EXPECT_EQ(delegate.codes(), std::vector<int>{2});
}

// A word starting with a sign or digit is read as a literal up to its first non-digit; any other
// word is looked up as a variable. A decimal gives its whole part (amount gives 12) and a text
// gives its leading number (text12 gives 12). Text that is no number, a list, an undefined word or
// an empty word gives nothing. Values beyond 32 bits saturate at INT32_MAX or INT32_MIN. Unlike in
// if, a defined word that is no number does not count as 1.
TEST(StandardMarkersStateTest, IntegerOfArgument) {
    auto engine = TemplateEngine::create();
    ValueDictionary variables = test::sampleVariables();
    engine->processTemplate("", variables);  // makes the variables resolvable
    struct Case {
        const char* word;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"", std::nullopt},      {"0", 0},          {"007", 7},          {"12abc", 12},
        {"-4", -4},              {"+4", 4},         {"abc", std::nullopt}, {"five", 5},
        {"text12", 12},          {"amount", 12},    {"flag", 1},         {"name", std::nullopt},
        {"ratio", 0},            {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"nums", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(StandardMarkers::integerOfArgument(*engine, c.word), c.value) << c.word;
}

}  // namespace
}  // namespace vantalo
