/*
 * Tests the CSV text helpers. They cover how one cell is quoted and guarded, how rows are joined
 * with line feeds, and how a date is written in the local time zone. Each case is a table row, and
 * the test checks each row's written form.
 */
#include "exchange/CSVFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vantalo {
namespace {

// One cell case. The cell's second value marks user text, and only user text gets the formula
// guard.
struct FieldCase {
    const char* name;
    CSVCell cell;
    const char* written;
};

// A field is quoted when it holds a quote, a comma, a space, a carriage return or a line feed.
// User text gets an apostrophe before "=", "+", "-", "@", a tab or a carriage return at the start
// of each line.
TEST(CSVFormatTest, FieldsAreQuotedForQuotesCommasSpacesAndLineBreaksAndUserTextIsGuardedAgainstFormulas) {
    const FieldCase cases[] = {
        {"plain word", {"Bern", true}, "Bern"},
        {"empty", {"", true}, ""},
        {"a space", {"New Client", true}, "\"New Client\""},
        {"comma and quoted word", {"Ask \"Bob\",then", true}, "\"Ask \"\"Bob\"\",then\""},
        {"lone quote", {"5\"", true}, "\"5\"\"\""},
        // Regression: a line break was written unquoted, splitting the record, and
        // the line after it reached the spreadsheet unguarded.
        {"line break only", {"a\nb", true}, "\"a\nb\""},
        {"line break and space", {"a b\nc", true}, "\"a b\nc\""},
        {"carriage return and line feed", {"a\r\nb", true}, "\"a\r\nb\""},
        {"formula on a later line", {"1 Main St\n=1+2", true}, "\"1 Main St\n'=1+2\""},
        {"formula after a carriage return and line feed", {"x\r\n@SUM(A1)", true}, "\"x\r\n'@SUM(A1)\""},
        {"formula after a lone carriage return", {"x\r-1", true}, "\"x\r'-1\""},
        {"every line", {"=a\n=b\n", true}, "\"'=a\n'=b\n\""},
        {"not user text, later line", {"a\n=b", false}, "\"a\n=b\""},
        {"formula", {"=SUM(A1:A9)", true}, "'=SUM(A1:A9)"},
        {"formula with space", {"=1+ 2", true}, "\"'=1+ 2\""},
        {"plus", {"+41 44 000", true}, "\"'+41 44 000\""},
        {"minus", {"-cmd", true}, "'-cmd"},
        {"at", {"@import", true}, "'@import"},
        {"tab", {"\tx", true}, "'\tx"},
        {"carriage return", {"\rx", true}, "\"'\rx\""},
        {"formula sign later in text", {"a=b", true}, "a=b"},
        {"negative number", {"-12.5", false}, "-12.5"},
        {"header with space", {"Created On", false}, "\"Created On\""},
        {"header without space", {"UUID", false}, "UUID"},
        {"not user text starting with =", {"=x", false}, "=x"},
    };
    for (const auto& c : cases) EXPECT_EQ(csvField(c.cell), c.written) << c.name;
}

TEST(CSVFormatTest, RowsEndWithLineFeedsTheLastOneIncluded) {
    // An empty field is written as nothing, so ",d" starts with the separator. An empty table
    // gives an empty string.
    EXPECT_EQ(csvString(std::vector<std::vector<std::string>>{{"a", "b c"}, {"", "d"}}), "a,\"b c\"\n,d\n");
    EXPECT_EQ(csvString(std::vector<std::vector<std::string>>{}), "");
    // The same text is guarded only when it is marked as user text.
    EXPECT_EQ(csvString(std::vector<CSVRow>{{{"=1", true}, {"=1", false}}}), "'=1,=1\n");
}

TEST(CSVFormatTest, DatesShowTheUsersZoneWithItsNumericOffset) {
    // The current TZ is saved so the test can restore it, or unset it if it was unset, and leave
    // other tests unaffected.
    const char* before = std::getenv("TZ");
    std::string saved = before ? before : "";
    struct Case {
        const char* zone;
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {"UTC", 1237887932.75, "2009-03-24 09:45:32 +0000"},
        {"Europe/Zurich", 1237887932, "2009-03-24 10:45:32 +0100"},
        {"Europe/Zurich", 1245836732, "2009-06-24 11:45:32 +0200"},
        {"America/New_York", 0, "1969-12-31 19:00:00 -0500"},
        {"UTC", -0.5, "1969-12-31 23:59:59 +0000"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        // tzset makes the new TZ take effect for local time conversion before the date is
        // formatted.
        tzset();
        // The fractional cases show seconds are rounded down: 0.75 is dropped, and -0.5 falls to
        // the second before zero, 23:59:59, not to zero itself.
        EXPECT_EQ(csvDateText(Date{c.seconds}), c.text) << c.zone << " " << c.seconds;
    }
    if (before)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace vantalo
