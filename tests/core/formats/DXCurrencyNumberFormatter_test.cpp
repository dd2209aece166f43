#include "formats/DXCurrencyNumberFormatter.h"

#include "formats/IcuNumbers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace vantalo;

namespace {

Decimal D(const char* text) { return Decimal::parse(text).value(); }

struct DisplayCase {
    const char* locale;
    const char* value;
    const char* expected;
};

TEST(DXCurrencyNumberFormatterTest, DisplaysInTheLocalesCurrencyStyle) {
    const DisplayCase cases[] = {
        {"en_US", "1234.5", "$1,234.50"},
        {"en_US", "-1234.5", "-$1,234.50"},
        {"en_US", "0.125", "$0.13"},  // halves away from zero, not to even
        {"en_US", "-0.125", "-$0.13"},
        {"en_US", "0", "$0.00"},
        {"en_US", "-0.004", "$0.00"},  // rounds to nothing: no minus sign
        {"en_US", "NaN", "NaN"},
        {"de_DE", "1234.5", "1.234,50\u00A0€"},
        {"de_DE", "-1234.5", "-1.234,50\u00A0€"},
        {"de_DE", "0", "0,00\u00A0€"},
        {"fr_CH", "1234.5", "1\u202F234.50\u00A0CHF"},
        {"fr_CH", "0", "0.00\u00A0CHF"},
        {"ja_JP", "1234.5", "￥1,235"},  // the yen has no minor unit
        {"ja_JP", "0", "￥0"},
        {"ja_JP", "-0.01", "￥0"},
        // Zero turns the locale's own digit one into its digit zero, not only "1".
        {"hi_IN@numbers=deva", "0", "₹०.००"},
        {"hi_IN@numbers=deva", "1", "₹१.००"},
    };
    // One formatter per locale asked every amount twice over, as a report asks it.
    std::map<std::string, DXCurrencyNumberFormatter> formatters;
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            auto& formatter = formatters.try_emplace(c.locale, FormatterLocale::of(c.locale)).first->second;
            EXPECT_EQ(formatter.stringFromDecimal(D(c.value)), c.expected) << c.locale << " " << c.value;
        }
}

// The formatter lays amounts out itself where it can; whatever it does, every
// amount must read as ICU's currency style shows it (zero aside, which has its
// own rule above).
TEST(DXCurrencyNumberFormatterTest, ShowsEveryAmountAsIcuDoes) {
    const char* const locales[] = {"en_US", "de_DE", "fr_FR", "fr_CH", "de_CH", "it_IT", "es_ES", "pl_PL", "sv_SE",
                                   "nl_NL", "pt_BR", "en_IN", "hi_IN", "ja_JP", "ko_KR", "zh_CN", "ar_EG", "he_IL",
                                   "fa_IR", "ru_RU", "tr_TR", "de_AT", "en_GB", "bn_BD", "th_TH", "hi_IN@numbers=deva"};
    const char* const amounts[] = {"0.01",         "0.1",       "0.125",      "0.995",       "1",         "9.99",
                                   "10",           "99.5",      "100",        "999.994",     "999.995",   "1000",
                                   "1234.5",       "9999.999",  "10000",      "12345.678",   "100000",    "123456.7",
                                   "1000000",      "1234567.8", "12345678",   "123456789.5", "1e15",      "12345678901234567.89",
                                   "-0.01",        "-0.5",      "-1",         "-999.995",    "-1234.5",   "-12345.67",
                                   "-1234567.89",  "2.675",     "1.005",      "0.0051",      "7e-3",      "500"};
    for (const char* locale : locales) {
        DXCurrencyNumberFormatter formatter(FormatterLocale::of(locale));
        auto icu = icu_numbers::makeFormat(icu_numbers::Style::Currency, icu::Locale(locale));
        // Twice over: the second round comes after enough amounts to be laid out.
        for (int round = 0; round < 2; ++round)
        for (const char* amount : amounts) {
            Decimal value = D(amount);
            if (value.rounded(icu->getMaximumFractionDigits()).isZero()) continue;
            EXPECT_EQ(formatter.stringFromDecimal(value), icu_numbers::toUtf8(icu_numbers::format(*icu, value)))
                << locale << " " << amount;
        }
    }
}

struct ParseCase {
    const char* locale;
    const char* text;
    const char* expected;  // nullptr: rejected
};

TEST(DXCurrencyNumberFormatterTest, ParsesByCurrencyThenDecimalThenBareDigits) {
    const ParseCase cases[] = {
        {"en_US", "$1,234.50", "1234.5"},
        {"en_US", "-$5.00", "-5"},
        {"en_US", "  $7.25  ", "7.25"},
        {"en_US", "1,234.5", "1234.5"},  // decimal style
        {"en_US", "1234.5", "1234.5"},
        {"en_US", "42", "42"},
        {"en_US", "", "0"},
        {"en_US", "   ", "0"},
        {"en_US", "abc", nullptr},
        {"en_US", "12abc", nullptr},  // a number followed by junk is not a number
        {"en_US", "$", nullptr},
        {"en_US", "12,50", nullptr},  // misplaced grouping is not read as 1250
        {"en_US", "NaN", nullptr},
        {"en_US", "∞", nullptr},
        {"en_US", "1E400", nullptr},  // beyond Decimal's range
        {"de_DE", "1.234,50\u00A0€", "1234.5"},
        {"de_DE", "1.234,50 €", "1234.5"},  // typed with an ordinary space
        {"de_DE", "1.234,50€", "1234.5"},
        {"de_DE", "12,50", "12.5"},
        {"de_DE", "1.234,5", "1234.5"},
        {"de_DE", "12.50", nullptr},  // not 1250
        {"de_DE", "$5", nullptr},
        {"de_DE", "1 2 €", nullptr},  // a space between digits is not dropped to make 12
        {"fr_CH", "1\u202F234.50\u00A0CHF", "1234.5"},
        {"fr_CH", "1 234.50 CHF", "1234.5"},
        {"fr_CH", "12,5", "12.5"},  // fr_CH's plain decimals use a comma
        {"ja_JP", "￥1,235", "1235"},
        {"ja_JP", "1,234.5", "1234.5"},
    };
    for (const auto& c : cases) {
        DXCurrencyNumberFormatter formatter(FormatterLocale::of(c.locale));
        auto result = formatter.parse(c.text);
        if (!c.expected) {
            EXPECT_FALSE(result.ok) << c.locale << " '" << c.text << "' gave " << result.value.text();
            continue;
        }
        EXPECT_TRUE(result.ok) << c.locale << " '" << c.text << "'";
        EXPECT_EQ(result.value.text(), c.expected) << c.locale << " '" << c.text << "'";
    }
}

TEST(DXCurrencyNumberFormatterTest, ParsesWhatEachLocaleDisplays) {
    for (const char* locale : {"en_US", "de_DE", "fr_CH", "ja_JP"}) {
        DXCurrencyNumberFormatter formatter(FormatterLocale::of(locale));
        for (const char* value : {"0", "1", "-1", "1234.5", "-0.01", "1000000", "99.99"}) {
            auto shown = formatter.stringFromDecimal(D(value));
            auto back = formatter.parse(shown);
            ASSERT_TRUE(back.ok) << locale << " '" << shown << "'";
            // The yen shows no minor unit, so compare with what was shown.
            EXPECT_EQ(formatter.stringFromDecimal(back.value), shown) << locale << " " << value;
            if (std::string_view(locale) != "ja_JP") {
                EXPECT_EQ(back.value, D(value)) << locale << " " << value;
            }
        }
    }
}

// A double holds about 16 significant digits; these have 20.
TEST(DXCurrencyNumberFormatterTest, TwentyDigitAmountsSurviveExactly) {
    const DisplayCase cases[] = {
        {"en_US", "123456789012345678.91", "$123,456,789,012,345,678.91"},
        {"en_US", "-987654321098765432.19", "-$987,654,321,098,765,432.19"},
        {"de_DE", "123456789012345678.91", "123.456.789.012.345.678,91\u00A0€"},
    };
    for (const auto& c : cases) {
        DXCurrencyNumberFormatter formatter(FormatterLocale::of(c.locale));
        EXPECT_EQ(formatter.stringFromDecimal(D(c.value)), c.expected);
        auto back = formatter.parse(c.expected);
        ASSERT_TRUE(back.ok) << c.expected;
        EXPECT_EQ(back.value.text(), c.value);
    }
}

TEST(DXCurrencyNumberFormatterTest, UsesTheUsersMonetaryLocale) {
    auto environment = [](std::string_view name) -> std::optional<std::string> {
        if (name == "LC_MONETARY") return "de_DE.UTF-8";
        if (name == "LANG") return "en_US.UTF-8";
        return std::nullopt;
    };
    DXCurrencyNumberFormatter formatter(FormatterLocale::user(LocaleCategory::Monetary, environment));
    EXPECT_EQ(formatter.stringFromDecimal(D("1234.5")), "1.234,50\u00A0€");
}

}  // namespace
