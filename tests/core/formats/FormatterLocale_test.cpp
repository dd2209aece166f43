/*
 * Checks how a locale name is derived from POSIX locale texts and from environment variables. The
 * environment is passed in as a lookup function, so no process state is read. The first test calls
 * localeNameFromPosix directly. The second builds a fake environment from a map and asks two
 * things for the same category: FormatterLocale::user for that single category, and
 * UserLocale::fromEnvironment for all categories. Both must give the same name.
 */
#include "formats/FormatterLocale.h"

#include <gtest/gtest.h>

#include <map>

using namespace vantalo;

namespace {

// Each case pairs an input with the name expected from it. The codeset after the dot and the
// modifier after "@" are dropped, and a hyphen becomes an underscore. "C", "C.UTF-8", "POSIX" and
// the empty text all fall back to en_US.
TEST(FormatterLocaleTest, ReadsPosixLocaleNames) {
    const struct {
        const char* posix;
        const char* expected;
    } cases[] = {
        {"de_DE.UTF-8@euro", "de_DE"}, {"de_DE.UTF-8", "de_DE"}, {"fr_CH.utf8", "fr_CH"},
        {"ja_JP", "ja_JP"},            {"C", "en_US"},           {"C.UTF-8", "en_US"},
        {"POSIX", "en_US"},            {"", "en_US"},            {"de-AT", "de_AT"},
    };
    // Streaming c.posix puts the failing input into the failure message.
    for (const auto& c : cases) EXPECT_EQ(localeNameFromPosix(c.posix), c.expected) << c.posix;
}

// The map is captured by value, so the returned lookup stays usable after its argument is gone. A
// name absent from the map yields nullopt, which is not the same as a variable set to the empty
// text.
EnvironmentLookup environment(std::map<std::string, std::string> variables) {
    return [variables](std::string_view name) -> std::optional<std::string> {
        auto found = variables.find(std::string(name));
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

// LC_ALL wins over the category variable, which wins over LANG. An empty LC_ALL counts as unset,
// so the second case falls through to LC_MONETARY. A category variable only affects its own
// category: in the third case LC_MONETARY is ignored for Numeric. An empty environment gives
// en_US.
TEST(FormatterLocaleTest, FollowsPosixPrecedence) {
    const struct {
        std::map<std::string, std::string> variables;
        LocaleCategory category;
        const char* expected;
    } cases[] = {
        {{{"LC_ALL", "fr_CH.UTF-8"}, {"LC_MONETARY", "de_DE.UTF-8"}, {"LANG", "ja_JP.UTF-8"}},
         LocaleCategory::Monetary, "fr_CH"},
        {{{"LC_ALL", ""}, {"LC_MONETARY", "de_DE.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, LocaleCategory::Monetary, "de_DE"},
        {{{"LC_MONETARY", "de_DE.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, LocaleCategory::Numeric, "ja_JP"},
        {{{"LC_NUMERIC", "de_CH.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, LocaleCategory::Numeric, "de_CH"},
        {{{"LC_TIME", "en_GB.UTF-8"}, {"LANG", "en_US.UTF-8"}}, LocaleCategory::Time, "en_GB"},
        {{{"LC_COLLATE", "sv_SE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, LocaleCategory::Collate, "sv_SE"},
        {{{"LC_PAPER", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, LocaleCategory::Paper, "de_DE"},
        {{{"LC_ALL", "en_CA.UTF-8"}, {"LC_PAPER", "de_DE.UTF-8"}}, LocaleCategory::Paper, "en_CA"},
        {{}, LocaleCategory::Time, "en_US"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatterLocale::user(c.category, environment(c.variables)).localeName, c.expected);
        // Read once for every category, with the same precedence.
        EXPECT_EQ(UserLocale::fromEnvironment(environment(c.variables)).of(c.category).localeName, c.expected);
    }
}

}  // namespace
