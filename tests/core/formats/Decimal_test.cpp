/*
 * Checks Decimal, an exact decimal type that rounds to 38 significant digits, half away from zero.
 * The tests cover parsing to canonical text, the four operations, rounding to a scale, fixed-point
 * text, error reporting, ordering and integer conversion. They also cover the exact parse and
 * exact add and multiply, which refuse any rounded result, and DecimalSum as a running total.
 * Several tests compare a short way against the general one on fixed cases plus thousands of
 * pseudo-random inputs from fixed seeds, so a failure reproduces on every run.
 */
#include "formats/Decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using vantalo::Decimal;
using vantalo::DecimalError;

namespace {

// A literal that fails to parse is reported as a test failure and replaced by NaN, so the
// remaining cases still run.
Decimal D(const char* text) {
    auto d = Decimal::parse(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(Decimal::notANumber());
}

struct TextCase {
    const char* input;
    const char* canonical;
};

TEST(DecimalTest, ParsesToCanonicalText) {
    // Canonical text drops a sign on zero, padding zeros and exponents. The 39-digit case ends in
    // …785, so its last kept digit 8 rounds up to 9.
    const TextCase cases[] = {
        {"12.50", "12.5"},      {"0", "0"},         {"-0", "0"},
        {"0.000", "0"},         {"1", "1"},         {"-1.010", "-1.01"},
        {"+3", "3"},            {".5", "0.5"},      {"1e3", "1000"},
        {"1.5E-2", "0.015"},    {"-0.005", "-0.005"}, {"  7.25 ", "7.25"},
        {"100", "100"},         {"00012.3400", "12.34"},
        {"12345678901234567890.123456789012345678", "12345678901234567890.123456789012345678"},
        // 39 significant digits round half away from zero to 38.
        {"1.23456789012345678901234567890123456785", "1.2345678901234567890123456789012345679"},
        {"-99999999999999999999999999999999999999.5", "-100000000000000000000000000000000000000"},
        {"NaN", "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(D(c.input).text(), c.canonical) << c.input;
}

// Amounts as the store writes them take a short way through the parser; the
// same text with an exponent takes the general one. Both must give the very same
// coefficient, exponent and sign, and flag nothing as rounded.
TEST(DecimalTest, PlainAmountsParseAsTheGeneralParserReadsThem) {
    // Appending "e0" sends the same value through the general parser. parseExact must also report
    // no error for any text the general parser accepts.
    auto same = [](const std::string& text) {
        DecimalError why = DecimalError::None;
        auto shortWay = Decimal::parseExact(text, &why);
        auto general = Decimal::parse(text + "e0");
        // Both ways must first agree on whether the text is a number before their parts are
        // compared.
        ASSERT_EQ(shortWay.has_value(), general.has_value()) << text << " " << int(why);
        if (!general) return;
        EXPECT_EQ(shortWay->coefficient(), general->coefficient()) << text;
        EXPECT_EQ(shortWay->exponent(), general->exponent()) << text;
        EXPECT_EQ(shortWay->isNegative(), general->isNegative()) << text;
        EXPECT_EQ(why, DecimalError::None) << text;
    };
    for (const char* text : {"0", "-0", "+0", "0.", ".0", "-.5", "5.", "12.50", "-1234.5000", "007", "0.000000000000000001",
                             "9999999999999999999", "-9999999999999999999", "999999999999999999.9",
                             ".9999999999999999999", "18446744073709551615", "10000000000000000000",
                             "1000000000000000000", "1.000000000000000000"})
        same(text);
    // Texts the short way must hand on: one digit too many, a second point, signs.
    for (const char* text : {"99999999999999999999", "1.2.3", "--1", "-", "+", ".", "1-", "+-1"})
        EXPECT_EQ(Decimal::parse(text).has_value(), Decimal::parse(std::string(text) + "e0").has_value()) << text;
    // A 20-digit text above 18446744073709551615 still parses exactly through the general way.
    EXPECT_EQ(D("99999999999999999999").text(), "99999999999999999999");
    // The fixed seed 7 makes the 5000 random texts the same on every run.
    std::mt19937_64 random(7);
    for (int n = 0; n < 5000; ++n) {
        std::string text = random() % 3 == 0 ? "-" : "";
        const int digits = int(random() % 20) + 1;
        // When point equals digits, no point is written. Otherwise a point goes before digit
        // number point with even odds.
        const int point = int(random() % uint64_t(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && random() % 2) text += '.';
            // With odds of one in four a digit is forced to 0, giving runs of zeros and texts such
            // as "000".
            text += char('0' + random() % (random() % 4 == 0 ? 1 : 10));
        }
        same(text);
    }
}

TEST(DecimalTest, RejectsMalformedText) {
    // A comma is never accepted as a decimal point.
    for (const char* bad : {"", " ", "abc", "1.2.3", "1e", "--1", "1,5", "12a", "e5", "."})
        EXPECT_FALSE(Decimal::parse(bad).has_value()) << bad;
    // parse refuses junk, while fromText turns the same text into NaN.
    EXPECT_TRUE(Decimal::fromText("abc").isNaN());
}

struct ArithmeticCase {
    const char* a;
    char op;
    const char* b;
    const char* expected;
};

TEST(DecimalTest, ArithmeticIsExact) {
    // Sums and products are exact, while quotients keep 38 significant digits: 2/3 ends in …67. In
    // 1 + 1e-40 the exact sum needs 41 digits, so it rounds back to 1. The square of
    // 18446744073709551615 has 39 digits ending in …225, which becomes …230.
    const ArithmeticCase cases[] = {
        {"0.1", '+', "0.2", "0.3"},
        {"150.00", '+', "7.50", "157.5"},
        {"1", '-', "1.01", "-0.01"},
        {"3", '*', "1.333", "3.999"},
        {"99.99", '*', "0.0825", "8.249175"},
        {"1", '/', "3", "0.33333333333333333333333333333333333333"},
        {"2", '/', "3", "0.66666666666666666666666666666666666667"},
        {"-2", '/', "3", "-0.66666666666666666666666666666666666667"},
        {"10", '/', "4", "2.5"},
        // One-word operands (hours from seconds, a rate over 100) take a shorter
        // division; it must give the very digits of the general one.
        {"18446744073709551615", '/', "3", "6148914691236517205"},
        {"18446744073709551615", '/', "18446744073709551557", "1.0000000000000000031441863002079628687"},
        {"1", '/', "18446744073709551615", "0.000000000000000000054210108624275221703311375920552804341"},
        {"7", '/', "3600", "0.0019444444444444444444444444444444444444"},
        {"5400", '/', "3600", "1.5"},
        {"86399", '/', "3600", "23.999722222222222222222222222222222222"},
        {"12345678901234567890", '/', "7", "1763668414462081127.1428571428571428571"},
        {"19", '/', "100", "0.19"},
        {"8.1", '/', "100", "0.081"},
        {"-5", '/', "0.0003", "-16666.666666666666666666666666666666667"},
        {"0.0001", '/', "7", "0.000014285714285714285714285714285714285714"},
        {"1e-80", '/', "3", "0.0000000000000000000000000000000000000000000000000000000000000000000000000000000033333333333333333333333333333333333333"},
        // The exact quotient has 39 digits ending in 5: a half, rounded away from zero.
        {"18446744073709551615", '/', "134217728", "137438953471.99999999254941940307617188"},
        {"-18446744073709551615", '/', "134217728", "-137438953471.99999999254941940307617188"},
        // Below the smallest exponent the quotient is rounded again, at 10^-128.
        {"1e-120", '/', "7", "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000014285714"},
        {"2e-120", '/', "3", "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000066666667"},
        {"1e100", '+', "1e-100", "10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"},
        {"1", '+', "1e-40", "1"},
        {"1", '-', "0.000000000000000000000000000000000000005", "1"},
        {"12345678901234567890", '*', "12345678901234567890", "152415787532388367501905199875019052100"},
        // Around the short path for 64-bit coefficients: exact below 10^38, rounded at it.
        {"9999999999999999999", '*', "9999999999999999999", "99999999999999999980000000000000000001"},
        {"18446744073709551615", '*', "18446744073709551615", "340282366920938463426481119284349108230"},
        {"18446744073709551616", '*', "2", "36893488147419103232"},
        {"1e19", '-', "1", "9999999999999999999"},
        {"-1e19", '+', "1", "-9999999999999999999"},
        {"18446744073709551615e19", '+', "1", "184467440737095516150000000000000000000"},
        {"9999999999999999999e18", '+', "99999999999999999999", "10000000000000000098999999999999999999"},
        {"5.00", '-', "5", "0"},
        {"-0.05", '+', "0.05", "0"},
        {"1.1", '*', "-1e-127", "-0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000011"},
    };
    // The op character picks the operator, and any character other than +, - or * divides.
    for (const auto& c : cases) {
        Decimal a = D(c.a), b = D(c.b), r;
        switch (c.op) {
            case '+': r = a + b; break;
            case '-': r = a - b; break;
            case '*': r = a * b; break;
            default: r = a / b; break;
        }
        EXPECT_EQ(r.text(), c.expected) << c.a << ' ' << c.op << ' ' << c.b;
    }
}

// rounded(scale) keeps scale digits after the point. A negative scale rounds to tens or hundreds:
// 1234.5 at -2 is 1200 and 15 at -1 is 20.
TEST(DecimalTest, RoundsHalvesAwayFromZero) {
    const struct {
        const char* value;
        int scale;
        const char* expected;
    } cases[] = {
        {"1.005", 2, "1.01"},   {"-1.005", 2, "-1.01"}, {"1.004", 2, "1"},     {"9.715", 2, "9.72"},
        {"0.004", 2, "0"},      {"0.005", 2, "0.01"},   {"-0.005", 2, "-0.01"}, {"8.249175", 2, "8.25"},
        {"59.995", 2, "60"},    {"7.525", 2, "7.53"},   {"2.5", 0, "3"},        {"-2.5", 0, "-3"},
        {"1234.5", -2, "1200"}, {"12", 2, "12"},
        {"15", -1, "20"},       {"-25", -1, "-30"},     {"99.995", 2, "100"},   {"-0.5", 0, "-1"},
        {"0.0049999", 2, "0"},  {"1e-100", 2, "0"},
        {"1.2345678901234567890123456789012345678", 36, "1.234567890123456789012345678901234568"},
        {"99999999999999999999999999999999999999e-38", 37, "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(D(c.value).rounded(c.scale).text(), c.expected) << c.value;
    // fixedText pads with zeros up to the scale.
    EXPECT_EQ(D("12.5").fixedText(2), "12.50");
    // -0.004 rounds to zero and is written without a minus sign.
    EXPECT_EQ(D("-0.004").fixedText(2), "0.00");
}

// Amounts take a short way to their fixed text; it must write what the
// general way (the canonical text, padded) writes, at every scale and size.
TEST(DecimalTest, FixedTextOfAmountsMatchesTheCanonicalTextPadded) {
    // The reference result rounds, takes the canonical text, adds a point if there is none and
    // pads zeros to digits places. At zero or negative digits the canonical text stands as is.
    auto padded = [](const Decimal& value, int digits) {
        std::string s = value.rounded(digits).text();
        if (digits <= 0) return s;
        const size_t point = s.find('.');
        const size_t have = point == std::string::npos ? 0 : s.size() - point - 1;
        if (point == std::string::npos) s.push_back('.');
        s.append(size_t(digits) - have, '0');
        return s;
    };
    std::vector<Decimal> values;
    for (const char* text : {"0", "-0.004", "0.005", "12.5", "-12.5", "1e20", "1e21", "123e18", "18446744073709551615",
                             "18446744073709551616", "-18446744073709551615.5", "0.000000000000000001",
                             "99999999999999999999999999999999999999", "1e-100", "7e5", "-3.14159265358979"})
        values.push_back(D(text));
    // A shift-and-xor generator from a fixed start state, so the 3000 values repeat from run to
    // run.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 3000; ++i) {
        // A random right shift of 0 to 63 bits spreads coefficients over every width up to 64
        // bits. Exponents run from -30 to 9, and every second value is negated.
        const uint64_t c = next() >> (next() % 64);
        const int exponent = int(next() % 40) - 30;
        values.push_back(D((std::to_string(c) + "e" + std::to_string(exponent)).c_str()) * (i % 2 ? D("-1") : D("1")));
    }
    // ASSERT_EQ ends the test at the first mismatch instead of reporting every scale of every
    // value.
    for (const Decimal& value : values)
        for (int digits : {-2, 0, 1, 2, 3, 6, 18, 19})
            ASSERT_EQ(value.fixedText(digits), padded(value, digits)) << value.text() << " at " << digits;
}

TEST(DecimalTest, ErrorsAreVisible) {
    // divide and multiply return the error together with a value. The / operator gives only the
    // value, NaN on division by zero.
    auto divByZero = Decimal::divide(D("1"), D("0"));
    EXPECT_EQ(divByZero.error, DecimalError::DivideByZero);
    EXPECT_TRUE(divByZero.value.isNaN());
    EXPECT_TRUE((D("1") / D("0")).isNaN());

    // 1e127 × 1e100 lies beyond the exponent range, and 1e-100 × 1e-100 lies below it.
    auto overflow = Decimal::multiply(D("1e127"), D("1e100"));
    EXPECT_EQ(overflow.error, DecimalError::Overflow);
    auto underflow = Decimal::multiply(D("1e-100"), D("1e-100"));
    EXPECT_EQ(underflow.error, DecimalError::Underflow);
    // A NaN operand is reported with the NotANumber error.
    EXPECT_EQ(Decimal::add(Decimal::notANumber(), D("1")).error, DecimalError::NotANumber);
}

TEST(DecimalTest, ComparesByValue) {
    // Values compare regardless of trailing zeros.
    EXPECT_EQ(D("1.50"), D("1.5"));
    EXPECT_LT(D("-2"), D("-1.5"));
    EXPECT_LT(D("0"), D("0.0001"));
    EXPECT_GT(D("100"), D("99.999"));
    EXPECT_LT(D("-0.01"), D("0"));
    // NaN orders below even -1e100 and equals itself, so NaN values can be sorted and
    // deduplicated.
    EXPECT_LT(Decimal::notANumber(), D("-1e100"));
    EXPECT_EQ(Decimal::notANumber(), Decimal::notANumber());
    EXPECT_LT(D("-3.25"), D("-3.24"));  // equal exponents: the coefficients decide
    EXPECT_GT(D("12.5"), D("9.5"));
    EXPECT_LT(D("18446744073709551615"), D("18446744073709551616"));
}

TEST(DecimalTest, IntegerConversions) {
    // The int64 minimum converts exactly.
    EXPECT_EQ(Decimal(int64_t(-9223372036854775807LL - 1)).text(), "-9223372036854775808");
    // toInt64 truncates toward zero and gives no value when out of range.
    EXPECT_EQ(D("12.9").toInt64(), 12);
    EXPECT_EQ(D("-12.9").toInt64(), -12);
    EXPECT_FALSE(D("1e30").toInt64().has_value());
    // fromDouble yields the short text 0.1, not the binary expansion of the double.
    EXPECT_EQ(Decimal::fromDouble(0.1).text(), "0.1");
}

// Regression: 41 significant digits or 1e-400 were stored rounded to another
// amount without a word. Outside amounts enter through parseExact.
TEST(DecimalTest, ParseExactRefusesWhatADecimalCannotHold) {
    // 15e-129 is 1.5e-128 and needs a digit below the smallest exponent, so it is Inexact. Zeros
    // past 38 digits carry no information and are dropped without an error.
    const struct {
        const char* text;
        const char* value;  // the text held, when not refused
        DecimalError why;
    } cases[] = {
        {"12.50", "12.5", DecimalError::None},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678", DecimalError::None},
        {"12345678901234567890123456789012345678901", nullptr, DecimalError::Inexact},
        {"1.0000000000000000000000000000000000000001", nullptr, DecimalError::Inexact},
        // Trailing zeros beyond 38 digits lose nothing.
        {"1234567890123456789012345678901234567800000", "1234567890123456789012345678901234567800000",
         DecimalError::None},
        {"0.10000000000000000000000000000000000000000000", "0.1", DecimalError::None},
        {"1e-400", nullptr, DecimalError::Underflow},
        {"1e-128", nullptr, DecimalError::None},  // the smallest exponent: held exactly
        {"15e-129", nullptr, DecimalError::Inexact},
        {"1e400", nullptr, DecimalError::Overflow},
        {"NaN", nullptr, DecimalError::NotANumber},
        {"abc", nullptr, DecimalError::NotANumber},
        {"0", "0", DecimalError::None},
        {"-0.00", "0", DecimalError::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DecimalError why = DecimalError::None;
        auto d = Decimal::parseExact(c.text, &why);
        EXPECT_EQ(why, c.why);
        // Any error must leave no value.
        if (c.why == DecimalError::None) {
            ASSERT_TRUE(d.has_value());
            // A case with no value given is 1e-128, whose text is "0." followed by 127 zeros and a
            // 1.
            EXPECT_EQ(d->text(), c.value ? std::string(c.value) : "0." + std::string(127, '0') + "1");
        } else {
            EXPECT_FALSE(d.has_value());
        }
    }
}

// A running sum must give the very value of adding its terms one by one with +,
// including where + rounds (beyond 38 digits) and where a NaN enters.
// The exact forms refuse a result that had to be rounded to 38 digits; the plain
// ones round it silently (two 38-digit amounts summed to a subtotal off by 2).
TEST(DecimalTest, ExactArithmeticRefusesARoundedResult) {
    // big has 38 digits, so big + big needs 39 digits with a nonzero last digit and is refused. By
    // contrast, 99…90 + 10 carries to 10^38, whose trailing zero is dropped at no loss.
    const std::string big = "98765432109876543210987654321098765432";
    const struct {
        const char* what;
        bool multiply;
        std::string a, b;
        const char* exact;  // none: Inexact
        DecimalError error;
    } cases[] = {
        {"small sum", false, "12.5", "0.25", "12.75", DecimalError::None},
        {"38 digits stay", false, big, "1", "98765432109876543210987654321098765433", DecimalError::None},
        {"39 digits", false, big, big, nullptr, DecimalError::Inexact},
        {"carry to 39 digits with a trailing zero", false, "99999999999999999999999999999999999990", "10",
         "100000000000000000000000000000000000000", DecimalError::None},
        {"wide exponent gap", false, "1e100", "1", nullptr, DecimalError::Inexact},
        {"cancelling", false, "1e100", "-1e100", "0", DecimalError::None},
        {"small product", true, "3", "1.333", "3.999", DecimalError::None},
        {"product of 39 digits", true, "1.5", big, nullptr, DecimalError::Inexact},
        {"product beyond the range", true, "1e100", "1e100", nullptr, DecimalError::Overflow},
        {"NaN", true, "NaN", "1", nullptr, DecimalError::NotANumber},
    };
    for (const auto& c : cases) {
        const Decimal a = *Decimal::parse(c.a), b = *Decimal::parse(c.b);
        // Result pairs a value with an error, and a refused result holds NaN.
        const Decimal::Result r = c.multiply ? Decimal::multiplyExact(a, b) : Decimal::addExact(a, b);
        EXPECT_EQ(r.error, c.error) << c.what;
        if (c.exact) EXPECT_EQ(r.value.text(), c.exact) << c.what;
        else EXPECT_TRUE(r.value.isNaN()) << c.what;
    }
}

TEST(DecimalTest, RunningSumEqualsAddingOneByOne) {
    // Adds with + step by step, rounding wherever + rounds.
    auto chained = [](const std::vector<const char*>& terms) {
        Decimal sum;
        for (const char* t : terms) sum = sum + D(t);
        return sum;
    };
    // Feeds a DecimalSum and reads value() once at the end. Both lambdas must produce identical
    // text, the empty list included.
    auto summed = [](const std::vector<const char*>& terms) {
        vantalo::DecimalSum sum;
        for (const char* t : terms) sum += D(t);
        return sum.value();
    };
    // In 38 nines + 0.5 + 0.5, the first 0.5 already rounds the sum up to 10^38 and the second is
    // then lost. In 1e100 + 1 - 1e100 the 1 is lost the same way, giving 0. A NaN among the terms
    // must persist to the end.
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"0"},
        {"12.50", "7.5", "-20"},
        {"0.1", "0.2", "-0.3", "5"},
        {"1e-128", "1"},
        {"99999999999999999999999999999999999999", "0.5", "0.5"},
        {"99999999999999999999999999999999999999", "1", "-1"},
        {"1e100", "1", "-1e100"},
        {"-0.005", "0.005", "0.01"},
        {"3", "NaN", "4"},
        {"18446744073709551615", "18446744073709551615", "0.000001"},
        {"0.33333333333333333333333333333333333333", "0.66666666666666666666666666666666666667", "1e-38"},
        {"1e127", "1e127", "-1e127"},
    };
    for (const auto& terms : cases) {
        std::string label;
        for (const char* t : terms) label += std::string(t) + " ";
        EXPECT_EQ(summed(terms).text(), chained(terms).text()) << label;
    }
    // Many mixed sequences: amounts of every width, exponents near and far apart.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int sequence = 0; sequence < 2000; ++sequence) {
        Decimal chain;
        vantalo::DecimalSum sum;
        std::string label;
        // i starts at 0 to 11 and counts down to 0, so each sequence has 1 to 12 terms.
        for (int i = int(next() % 12); i >= 0; --i) {
            // About one term in three gets up to 18 digits and the rest up to 5.
            uint64_t digits = next() % (next() % 3 == 0 ? 1000000000000000000ull : 100000ull);
            // Exponents run from -6 to 2, and about one term in seventeen is shifted by -30 to 29
            // to open wide gaps.
            int exponent = int(next() % 9) - 6 + (next() % 17 == 0 ? int(next() % 60) - 30 : 0);
            std::string text = (next() % 3 == 0 ? "-" : "") + std::to_string(digits) + "e" + std::to_string(exponent);
            label += text + " ";
            chain = chain + D(text.c_str());
            sum += D(text.c_str());
        }
        // The label lists every term, so a failing sequence can be replayed by hand.
        ASSERT_EQ(sum.value().text(), chain.text()) << label;
    }
}

}  // namespace
