/*
 * Checks that valueFromJson refuses text that is nested too deep or is too long, with a fixed
 * message in its error argument. It also checks that text nested exactly to the depth limit is
 * accepted. Each case runs through one loop.
 */
#include "Json.h"

#include <gtest/gtest.h>

namespace vantalo {
namespace {

// Gives depth opening marks followed by as many closing marks, so nested(2, '[', ']') gives
// "[[]]".
std::string nested(size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
}

// `--vars` files are outside input: nesting and size are refused past the
// limits with a clear message, never by exhausting the stack.
TEST(JsonTest, VariablesNestedTooDeepOrTooLongAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        JsonLimits limits;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {"arrays_nested_100000_deep", nested(100'000, '[', ']'), {}, "nested deeper than 100 levels"},
        {"objects_nested_100000_deep", [] {
             std::string s;
             // Each pass opens one object with key a, so 100000 objects surround the number 1
             // before the closing braces are appended.
             for (int i = 0; i < 100'000; ++i) s += "{\"a\":";
             return s + "1" + std::string(100'000, '}');
         }(), {}, "nested deeper than 100 levels"},
        {"at_the_depth_limit", nested(100, '[', ']'), {}, ""},
        {"one_past_the_depth_limit", nested(101, '[', ']'), {}, "nested deeper than 100 levels"},
        {"longer_than_the_size_limit", "[1, 2, 3]", JsonLimits{8, 100}, "longer than 8 bytes"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto value = valueFromJson(c.text, error, c.limits);
        // An empty expected message marks a case that must parse. Otherwise the value must be
        // absent and the error text must match exactly: "[1, 2, 3]" is 9 bytes against a size
        // limit of 8.
        if (*c.error == '\0') {
            EXPECT_TRUE(value.has_value()) << c.name << ": " << error;
        } else {
            EXPECT_FALSE(value.has_value()) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

}  // namespace
}  // namespace vantalo
