#include "formats/strings.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace vantalo;

namespace {

struct Case {
    const char* input;
    const char* expected;
};

TEST(StringsTest, EscapedForHTML) {
    const Case cases[] = {
        {"Smith & Sons", "Smith &amp; Sons"},
        {"<b>\"Bob's\"</b>", "&lt;b&gt;&quot;Bob&apos;s&quot;&lt;/b&gt;"},
        {"&lt;", "&amp;lt;"},  // the ampersand first, so entities are not left half-escaped
        {"Müller", "Müller"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapedForHTML(c.input), c.expected);
        EXPECT_EQ(toXMLValue(c.input), c.expected);
    }
}

TEST(StringsTest, ReplaceNewLinesWithBRs) {
    EXPECT_EQ(replaceNewLinesWithBRs("1 Main St\nSpringfield\n"), "1 Main St<br />Springfield<br />");
    EXPECT_EQ(replaceNewLinesWithBRs("none"), "none");
}

TEST(StringsTest, GsubReplacesEachEntryInTurn) {
    ValueDictionary replacements{
        {"{client}", Value("Acme & Co")},
        {"{count}", Value(3)},
        {"{rate}", Value(Decimal::parse("8.25").value())},
        {"", Value("never")},  // matches nothing rather than everywhere
    };
    EXPECT_EQ(gsub("Dear {client}, {count} items at {rate}%; {client}.", replacements),
              "Dear Acme & Co, 3 items at 8.25%; Acme & Co.");
    // One entry after the other: the first's output is seen by the second.
    EXPECT_EQ(gsub("a", ValueDictionary{{"a", Value("b")}, {"b", Value("c")}}), "c");
}

TEST(StringsTest, ContainsString) {
    const struct {
        const char* text;
        const char* part;
        bool ignoringCase;
        bool expected;
    } cases[] = {
        {"Invoice 42", "voice", false, true},
        {"Invoice 42", "VOICE", false, false},
        {"Invoice 42", "VOICE", true, true},
        {"STRASSE", "straße", true, true},  // full case folding
        {"Émile", "éMI", true, true},
        {"abc", "abcd", true, false},
        {"abc", "", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(containsString(c.text, c.part, c.ignoringCase), c.expected) << c.text << " / " << c.part;
}

TEST(StringsTest, EndsWithString) {
    EXPECT_TRUE(endsWithString("Modern.VOInvoiceTemplate", ".VOInvoiceTemplate"));
    EXPECT_FALSE(endsWithString("Modern.VOReportTemplate", ".VOInvoiceTemplate"));
    EXPECT_FALSE(endsWithString("e", "template"));
    EXPECT_TRUE(endsWithString("x", ""));
}

TEST(StringsTest, ReturnOnlyAlphaNumericCharacters) {
    const Case cases[] = {
        {"INV-2024/001", "INV2024001"},
        {"Müller & Söhne, 42!", "MüllerSöhne42"},
        {"Cafe\u0301 東京 ٣", "Cafe\u0301東京٣"},  // combining marks, other scripts and digits stay
        {"\xff\xfe", ""},                            // malformed UTF-8 is dropped, never a crash
    };
    for (const auto& c : cases) EXPECT_EQ(returnOnlyAlphaNumericCharacters(c.input), c.expected) << c.input;
}

TEST(StringsTest, RemovesCharactersInSet) {
    EXPECT_EQ(dx_stringByRemovingCharactersInSet("(555) 123-4567", "()- "), "5551234567");
    EXPECT_EQ(dx_stringByRemovingCharactersInSet("12 €, 3 £", "€£"), "12 , 3 ");
    EXPECT_EQ(dx_stringByRemovingCharactersInSet("abc", ""), "abc");
    std::string text = "a-b-c";
    dx_deleteCharactersInSet(text, "-");
    EXPECT_EQ(text, "abc");
}

TEST(StringsTest, UuidIsUpperCaseRandomVersion4) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string id = uuid();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(StringsTest, FormatWithObjects) {
    EXPECT_EQ(formatWithObjects("%@ (%@)", {"Sales Tax", "8.25%"}), "Sales Tax (8.25%)");
    EXPECT_EQ(formatWithObjects("%@ (%@)", {"only"}), "only ()");
    EXPECT_EQ(formatWithObjects("%@!", {"%@"}), "%@!");  // objects are not scanned again
    EXPECT_EQ(formatWithObjects("no placeholder", {"x"}), "no placeholder");
}

}  // namespace
