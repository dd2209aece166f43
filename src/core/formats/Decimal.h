#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vantalo {

__extension__ typedef unsigned __int128 UInt128;

// What went wrong in a Decimal operation. Arithmetic never throws: a failed
// operation yields NaN through the operators, and the checked forms also say why.
enum class DecimalError {
    None,
    Overflow,      // the result's magnitude exceeds the largest representable value
    Underflow,     // a non-zero result is too small to represent and would become 0
    DivideByZero,
    NotANumber,    // an operand was NaN, or the text did not parse
    Inexact,       // the text has more significant digits than a Decimal holds
};

const char* decimalErrorText(DecimalError error);

// An exact decimal number: up to 38 significant digits, a sign, a power-of-ten
// exponent in [minExponent, maxExponent], or NaN. Money, rates, quantities and
// percentages are Decimals, never floating point.
//
// Arithmetic rounds to 38 significant digits, halves away from zero;
// rounded(scale) rounds to `scale` fraction digits, halves away from zero.
class Decimal {
public:
    static constexpr int maxDigits = 38;
    static constexpr int minExponent = -128;
    static constexpr int maxExponent = 127;

    struct Result;

    constexpr Decimal() = default;  // zero
    Decimal(int value) : Decimal(static_cast<int64_t>(value)) {}
    Decimal(int64_t value);
    Decimal(long long value) : Decimal(static_cast<int64_t>(value)) {}

    static Decimal notANumber();
    static Decimal zero() { return Decimal(); }
    static Decimal one() { return Decimal(1); }

    // Parses "12.50", "-0.005", "+3", ".5", "1e3", "1.5E-2" and "NaN". Leading and
    // trailing white space is ignored. More than 38 significant digits are rounded
    // halves away from zero. Anything else yields nullopt.
    static std::optional<Decimal> parse(std::string_view text);
    // As parse, but refuses any text a Decimal cannot hold exactly: more than 38
    // significant digits, below the smallest exponent, beyond the largest, or NaN.
    // Outside amounts enter this way, so nothing is stored rounded without a word.
    static std::optional<Decimal> parseExact(std::string_view text, DecimalError* why = nullptr);
    // As parse, but an unparsable text becomes NaN (the store's reading rule).
    static Decimal fromText(std::string_view text);
    // The exact decimal value of a double's shortest round-trip text.
    static Decimal fromDouble(double value);

    // Canonical text: "12.5", "0", "1", "-1.01", "NaN"; never exponent notation,
    // never trailing fraction zeros.
    std::string text() const;
    // Fixed-point text with exactly `fractionDigits` digits after the point,
    // rounded halves away from zero ("12.50").
    std::string fixedText(int fractionDigits) const;

    bool isNaN() const { return nan_; }
    bool isZero() const { return !nan_ && coefficient() == 0; }
    bool isNegative() const { return !nan_ && negative_; }
    // Number of digits after the decimal point in the canonical text.
    int scale() const { return exponent_ < 0 ? -exponent_ : 0; }
    int exponent() const { return exponent_; }
    UInt128 coefficient() const {
        UInt128 c;
        std::memcpy(&c, words_, sizeof c);
        return c;
    }

    Decimal negated() const;
    Decimal abs() const;
    Decimal rounded(int scale) const;
    // Whole part, truncated toward zero; nullopt when NaN or out of 64-bit range.
    std::optional<int64_t> toInt64() const;
    double toDouble() const;

    // Checked arithmetic: the value (NaN on error) and the error.
    static Result add(const Decimal& a, const Decimal& b);
    static Result subtract(const Decimal& a, const Decimal& b);
    static Result multiply(const Decimal& a, const Decimal& b);
    static Result divide(const Decimal& a, const Decimal& b);
    Result roundedChecked(int scale) const;
    // As add and multiply, but a result that had to be rounded to 38 digits is an
    // error too (Inexact): for figures that must come out exact, such as a
    // subtotal of amounts or a quantity times a unit price.
    static Result addExact(const Decimal& a, const Decimal& b);
    static Result multiplyExact(const Decimal& a, const Decimal& b);

    // Total order for sorting: NaN sorts before every number and equals NaN.
    static int compare(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
        return compare(a, b) <=> 0;
    }

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal operator-() const { return negated(); }
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    Decimal& operator*=(const Decimal& other) { return *this = *this * other; }
    Decimal& operator/=(const Decimal& other) { return *this = *this / other; }

    // Builds a value from parts, normalising and rounding to 38 digits; used by
    // the formatters that read ICU's decimal strings.
    static Result fromParts(bool negative, UInt128 coefficient, int exponent);

private:
    static std::optional<Decimal> parseReporting(std::string_view text, bool* rounded);

    void setCoefficient(UInt128 c) { std::memcpy(words_, &c, sizeof c); }

    // The coefficient (< 10^38, no trailing zeros unless the exponent forbids it)
    // kept as four words rather than one 16-byte-aligned integer: a record holds
    // several amounts, and 20 bytes apiece instead of 32 is a fifth of a line item.
    uint32_t words_[4] = {};
    int8_t exponent_ = 0;                // the exponent range fits a byte exactly
    bool negative_ = false;              // never set for zero
    bool nan_ = false;

    friend struct DecimalArithmetic;
    friend class CompactDecimal;
    friend class DecimalSum;
};

// A running total that gives the very value of adding the same Decimals one by
// one with +, for less work: while every partial sum has at most 38 digits it is
// kept as a 128-bit magnitude at the smallest exponent seen, unnormalised. Such
// partial sums are exactly what + gives, since + rounds only beyond 38 digits; at
// the first that would need more (or a NaN) the total goes on with + itself.
class DecimalSum {
public:
    DecimalSum& operator+=(const Decimal& value);
    Decimal value() const;

private:
    UInt128 magnitude_ = 0;
    int exponent_ = 0;
    bool negative_ = false;
    bool exact_ = true;  // else the total is in chain_
    Decimal chain_;
};

struct Decimal::Result {
    Decimal value;
    DecimalError error = DecimalError::None;
    bool ok() const { return error == DecimalError::None; }
};

}  // namespace vantalo
