/*
 * Checks how templateText prints each kind of Value. Booleans print as 1 or 0. Numbers print in
 * plain decimal with no exponent or trailing zeros, so 1.5e-7 becomes "0.00000015". Dates print in
 * UTC with the fraction of a second dropped. Lists are flattened and joined with commas.
 * Dictionaries are sorted by key, records print their description, bytes print their count, and an
 * empty Value prints as nothing.
 */
#include "templates/TemplateValueText.h"

#include <gtest/gtest.h>

#include "TemplateTestSupport.h"

namespace vantalo {
namespace {

TEST(TemplateValueTextTest, TextForms) {
    struct Case {
        Value value;
        const char* text;
    };
    const Case cases[] = {
        {Value("text as is"), "text as is"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value(-42), "-42"},
        {Value(0.1), "0.1"},
        {Value(-2.5), "-2.5"},
        {Value(1e20), "100000000000000000000"},
        {Value(1.5e-7), "0.00000015"},
        {Value(123456.789), "123456.789"},
        {Value(-0.0), "0"},
        {Value(*Decimal::parse("12.50")), "12.5"},
        {Value(Decimal::notANumber()), "NaN"},
        {Value(Date{0}), "1970-01-01 00:00:00 +0000"},
        {Value(Date{1709649000.75}), "2024-03-05 14:30:00 +0000"},
        {Value(ValueList{1, "a", ValueList{2, 3}}), "1, a, 2, 3"},
        {Value(ValueDictionary{{"b", 2}, {"a", "x"}}), "{a = x; b = 2}"},
        {Value(test::DictionaryRecord::make({})), "record"},
        {Value(Bytes{1, 2, 3}), "<3 bytes>"},
        {Value(), ""},
    };
    // The value's description labels any case that fails.
    for (const auto& c : cases) EXPECT_EQ(templateText(c.value), c.text) << c.value.description();
}

}  // namespace
}  // namespace vantalo
