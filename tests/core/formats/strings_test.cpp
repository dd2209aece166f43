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

TEST(StringsTest, FormatWithObjects) {
    EXPECT_EQ(formatWithObjects("%@ (%@)", {"Sales Tax", "8.25%"}), "Sales Tax (8.25%)");
    EXPECT_EQ(formatWithObjects("%@ (%@)", {"only"}), "only ()");
    EXPECT_EQ(formatWithObjects("%@!", {"%@"}), "%@!");  // objects are not scanned again
    EXPECT_EQ(formatWithObjects("no placeholder", {"x"}), "no placeholder");
}

// Regression: `--json client add $'J\xc3'` aborted the JSON output, and every
// later listing with it.
TEST(StringsTest, UTF8IsCheckedAndIllFormedBytesBecomeReplacementCharacters) {
    const struct {
        std::string text;
        bool valid;
        std::string repaired;
    } cases[] = {
        {"plain", true, "plain"},
        {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80", true, "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"J\xC3", false, "J\xEF\xBF\xBD"},
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong "/"
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
        {"a\xFFz", false, "a\xEF\xBF\xBDz"},
        {std::string("nul\0ok", 6), true, std::string("nul\0ok", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repaired);
        EXPECT_EQ(isValidUTF8(c.text), c.valid);
        EXPECT_EQ(validUTF8(c.text), c.repaired);
        EXPECT_TRUE(isValidUTF8(validUTF8(c.text)));
    }
}

// Regression: a client named $'Evil\e]0;x\a\e[2J' cleared the terminal of whoever
// listed the clients; a line break in a name faked a row of the list, and U+202E
// made the rest of the line read backwards.
TEST(StringsTest, PrintableForTerminalShowsControlAndBidiCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string text, field, message;
    } cases[] = {
        {"Evil\x1b]0;x\a\x1b[2J", "Evil\\x1B]0;x\\x07\\x1B[2J", "Evil\\x1B]0;x\\x07\\x1B[2J"},
        {"tab\tand\nnewline", "tab\\tand\\nnewline", "tab\tand\nnewline"},
        {"cr\rback\bdel\x7f", "cr\\rback\\x08del\\x7F", "cr\\rback\\x08del\\x7F"},
        {"c1 \xC2\x9B" "31m", "c1 \\u009B31m", "c1 \\u009B31m"},  // CSI as one C1 character
        {"Ann \xE2\x80\xAE" "0.01 \xE2\x81\xA6x\xE2\x81\xA9", "Ann \\u202E0.01 \\u2066x\\u2069",
         "Ann \\u202E0.01 \\u2066x\\u2069"},
        {"line\xE2\x80\xA8sep \xE2\x80\x8Fmark", "line\\u2028sep \\u200Fmark", "line\\u2028sep \\u200Fmark"},
        {"Zo\xC3\xAB \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "Zo\xC3\xAB \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
         "Zo\xC3\xAB \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},  // right-to-left letters stay
        {"bad\xC3", "bad" + r, "bad" + r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printableForTerminal(c.text), c.field);
        EXPECT_EQ(printableForTerminal(c.text, TerminalText::Message), c.message);
    }
}

}  // namespace
