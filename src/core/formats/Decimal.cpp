#include "formats/Decimal.h"

#include <algorithm>
#include <array>
#include <boost/multiprecision/cpp_int.hpp>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace vantalo {

namespace mp = boost::multiprecision;
using U128 = UInt128;
using U256 = mp::uint256_t;
using Big = mp::cpp_int;

const char* decimalErrorText(DecimalError error) {
    switch (error) {
        case DecimalError::None: return "no error";
        case DecimalError::Overflow: return "decimal overflow";
        case DecimalError::Underflow: return "decimal underflow";
        case DecimalError::DivideByZero: return "division by zero";
        case DecimalError::NotANumber: return "not a number";
        case DecimalError::Inexact: return "more significant digits than a decimal holds (38)";
    }
    return "unknown decimal error";
}

namespace {

constexpr U128 pow10u128(int n) {
    U128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

constexpr U128 kCoefficientLimit = pow10u128(Decimal::maxDigits);  // 10^38
constexpr U128 kWord = std::numeric_limits<uint64_t>::max();
constexpr auto kPow10Word = [] {
    std::array<uint64_t, 20> t{};
    t[0] = 1;
    for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
    return t;
}();

const std::array<U256, 78>& pow10Table() {
    static const std::array<U256, 78> table = [] {
        std::array<U256, 78> t{};
        t[0] = 1;
        for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
        return t;
    }();
    return table;
}

constexpr auto kPow10U128 = [] {
    std::array<U128, Decimal::maxDigits + 1> t{};
    t[0] = 1;
    for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
    return t;
}();

int digitCount(U128 x) {
    int d = 1;
    while (d <= Decimal::maxDigits && x >= kPow10U128[size_t(d)]) ++d;
    return d;
}

int digitCount(const U256& v) {
    // Below 2^128 native comparisons do; a quotient's 39 or 40 digits start past 10^38.
    if (v <= U256(~U128(0))) return digitCount(static_cast<U128>(v));
    const auto& p = pow10Table();
    int d = Decimal::maxDigits + 1;
    while (d < 78 && v >= p[size_t(d)]) ++d;
    return d;
}

int digitCount(const Big& v) {
    if (v == 0) return 1;
    return static_cast<int>(v.str().size());
}

U256 pow10Of(const U256&, int n) { return pow10Table()[n]; }
Big pow10Of(const Big&, int n) { return mp::pow(Big(10), static_cast<unsigned>(n)); }

// Divides `mag` by 10^k rounding halves away from zero (magnitudes only).
template <typename Int>
Int roundDivPow10(const Int& mag, int k) {
    if (k <= 0) return mag;
    if (k > digitCount(mag)) return Int(0);
    Int divisor = pow10Of(mag, k);
    Int q = mag / divisor;
    Int r = mag - q * divisor;
    if (r * 2 >= divisor) q += 1;
    return q;
}

}  // namespace

struct DecimalArithmetic {
    static Decimal make(bool negative, U128 coefficient, int exponent) {
        Decimal d;
        d.setCoefficient(coefficient);
        d.exponent_ = static_cast<int8_t>(exponent);
        d.negative_ = negative && coefficient != 0;
        if (coefficient == 0) d.exponent_ = 0;
        return d;
    }

    // Rounds a magnitude with exponent to 38 digits and into the exponent range.
    template <typename Int>
    static Decimal::Result normalize(bool negative, Int mag, int64_t exponent) {
        if (mag == 0) return {Decimal(), DecimalError::None};
        // Most values (every amount read from the store) already fit: counting a
        // 256-bit number's digits would cost more than the rest of the work.
        if constexpr (std::is_same_v<Int, U256>)
            if (mag < U256(kCoefficientLimit) && exponent >= Decimal::minExponent)
                return finish(negative, static_cast<U128>(mag), exponent);
        int digits = digitCount(mag);
        if (digits > Decimal::maxDigits) {
            int k = digits - Decimal::maxDigits;
            mag = roundDivPow10(mag, k);
            exponent += k;
            if (digitCount(mag) > Decimal::maxDigits) {
                mag /= 10;
                exponent += 1;
            }
        }
        if (exponent < Decimal::minExponent) {
            int64_t k = Decimal::minExponent - exponent;
            mag = k > 80 ? Int(0) : roundDivPow10(mag, static_cast<int>(k));
            exponent = Decimal::minExponent;
            if (mag == 0) return {Decimal::notANumber(), DecimalError::Underflow};
        }
        // Now mag has at most 38 digits (rounding above may have carried; 10^38 is caught here).
        U256 m = static_cast<U256>(mag);
        if (m >= U256(kCoefficientLimit)) {
            m /= 10;
            exponent += 1;
        }
        return finish(negative, static_cast<U128>(m), exponent);
    }

    // The last steps of normalize, for a coefficient below 10^38 and an exponent
    // at or above the smallest; sums and products of everyday amounts (64-bit
    // coefficients, few digits) come here directly without 256-bit arithmetic.
    static Decimal::Result finish(bool negative, U128 c, int64_t exponent) {
        if (c == 0) return {Decimal(), DecimalError::None};
        // A quotient carries up to 38 trailing zeros: they come off sixteen and
        // four at a time before the last few one by one, to the same result.
        // Everyday amounts fit a word, where the remainders are native operations.
        auto strip = [&exponent](auto& value, int digits, uint64_t unit) {
            while (exponent + digits <= Decimal::maxExponent && value % unit == 0) {
                value /= unit;
                exponent += digits;
            }
        };
        if (c <= kWord) {
            uint64_t word = static_cast<uint64_t>(c);
            strip(word, 16, 10000000000000000ULL);
            strip(word, 4, 10000);
            strip(word, 1, 10);
            c = word;
        } else {
            strip(c, 16, 10000000000000000ULL);
            strip(c, 4, 10000);
            strip(c, 1, 10);
        }
        while (exponent > Decimal::maxExponent && c * 10 < kCoefficientLimit) {
            c *= 10;
            --exponent;
        }
        if (exponent > Decimal::maxExponent) return {Decimal::notANumber(), DecimalError::Overflow};
        return {make(negative, c, static_cast<int>(exponent)), DecimalError::None};
    }

    static Decimal::Result add(const Decimal& a, const Decimal& b, bool subtract) {
        if (a.nan_ || b.nan_) return {Decimal::notANumber(), DecimalError::NotANumber};
        bool bNeg = subtract ? !b.negative_ : b.negative_;
        if (b.coefficient() == 0) return {a, DecimalError::None};
        if (a.coefficient() == 0) return {make(bNeg, b.coefficient(), b.exponent_), DecimalError::None};

        const Decimal* hi = &a;  // the operand with the larger exponent
        const Decimal* lo = &b;
        bool hiNeg = a.negative_, loNeg = bNeg;
        if (b.exponent_ > a.exponent_) {
            std::swap(hi, lo);
            std::swap(hiNeg, loNeg);
        }
        int gap = hi->exponent_ - lo->exponent_;
        const U128 hc = hi->coefficient(), lc = lo->coefficient();
        if (gap <= 19 && hc <= kWord && lc <= kWord) {
            // hc·10^gap + lc < 2^64·10^19 + 2^64 < 2^128: no overflow on this path.
            const U128 x = hc * kPow10Word[gap];
            bool negative = hiNeg;
            U128 r;
            if (hiNeg == loNeg) {
                r = x + lc;
            } else if (x >= lc) {
                r = x - lc;
            } else {
                r = lc - x;
                negative = loNeg;
            }
            if (r < kCoefficientLimit) return finish(negative, r, lo->exponent_);
        }
        if (gap <= 38) {
            U256 x = U256(hi->coefficient()) * pow10Table()[gap];
            U256 y = U256(lo->coefficient());
            if (hiNeg == loNeg) return normalize(hiNeg, U256(x + y), lo->exponent_);
            if (x >= y) return normalize(hiNeg, U256(x - y), lo->exponent_);
            return normalize(loNeg, U256(y - x), lo->exponent_);
        }
        // A wide gap: rare, so exact arbitrary precision is affordable.
        Big x = Big(hi->coefficient()) * mp::pow(Big(10), static_cast<unsigned>(gap));
        Big y = Big(lo->coefficient());
        if (hiNeg == loNeg) return normalize(hiNeg, Big(x + y), lo->exponent_);
        if (x >= y) return normalize(hiNeg, Big(x - y), lo->exponent_);
        return normalize(loNeg, Big(y - x), lo->exponent_);
    }

    // The quotient below for operands of one word each (hours from seconds, a rate
    // over 100), by long division in 128-bit steps. It yields the very value of the
    // general path: that path takes the floor of a 39- or 40-digit quotient and
    // rounds it to 38 digits halves away from zero, which is the floor of the
    // 38-digit quotient plus one exactly when twice its remainder reaches the divisor.
    // Nothing when the result would fall below the smallest exponent (rounded twice there).
    static std::optional<Decimal::Result> divideWords(const Decimal& a, const Decimal& b) {
        const U128 ac = a.coefficient(), bc = b.coefficient();
        if (ac > kWord || bc > kWord) return std::nullopt;
        const int na = digitCount(ac), nb = digitCount(bc);
        const int s = Decimal::maxDigits + 1 + nb - na;  // at least 20 for one-word operands
        // Whether a·10^s / b reaches 10^39, i.e. a·10^(nb-na) >= b.
        const bool fortyDigits = nb >= na ? ac * kPow10U128[size_t(nb - na)] >= bc : ac >= bc * kPow10U128[size_t(na - nb)];
        int remaining = s - (fortyDigits ? 2 : 1);
        int64_t exponent = int64_t(a.exponent_) - b.exponent_ - remaining;
        U128 q = ac / bc, r = ac % bc;
        while (remaining > 0) {
            const int step = remaining < 19 ? remaining : 19;
            const U128 scaled = r * kPow10Word[size_t(step)];  // r < 2^64, so below 2^128
            q = q * kPow10Word[size_t(step)] + scaled / bc;
            r = scaled % bc;
            remaining -= step;
        }
        if (r >= bc - r) ++q;
        if (q == kCoefficientLimit) {
            q /= 10;
            ++exponent;
        }
        if (exponent < Decimal::minExponent) return std::nullopt;
        return finish(a.negative_ != b.negative_, q, exponent);
    }

    static Decimal::Result multiply(const Decimal& a, const Decimal& b) {
        if (a.nan_ || b.nan_) return {Decimal::notANumber(), DecimalError::NotANumber};
        const U128 ac = a.coefficient(), bc = b.coefficient();
        const int64_t exponent = int64_t(a.exponent_) + b.exponent_;
        if (ac <= kWord && bc <= kWord && exponent >= Decimal::minExponent) {
            U128 p = ac * bc;  // below 2^128
            if (p < kCoefficientLimit) return finish(a.negative_ != b.negative_, p, exponent);
        }
        U256 m = U256(ac) * U256(bc);
        return normalize(a.negative_ != b.negative_, m, exponent);
    }

    static Decimal::Result divide(const Decimal& a, const Decimal& b) {
        if (a.nan_ || b.nan_) return {Decimal::notANumber(), DecimalError::NotANumber};
        if (b.coefficient() == 0) return {Decimal::notANumber(), DecimalError::DivideByZero};
        if (a.coefficient() == 0) return {Decimal(), DecimalError::None};
        if (auto quick = divideWords(a, b)) return *quick;
        int na = digitCount(U256(a.coefficient()));
        int nb = digitCount(U256(b.coefficient()));
        // Scale the dividend so the quotient has 39 or 40 digits; the floor of the
        // quotient then decides half-away rounding exactly (halves are whole numbers).
        int s = Decimal::maxDigits + 1 + nb - na;
        if (s < 0) s = 0;
        U256 n = U256(a.coefficient()) * pow10Table()[s];
        U256 q = n / U256(b.coefficient());
        return normalize(a.negative_ != b.negative_, q, int64_t(a.exponent_) - b.exponent_ - s);
    }
};

Decimal::Decimal(int64_t value) {
    negative_ = value < 0;
    U128 mag = negative_ ? U128(-(value + 1)) + 1 : U128(value);
    auto r = DecimalArithmetic::finish(negative_, mag, 0);
    *this = r.value;
}

Decimal Decimal::notANumber() {
    Decimal d;
    d.nan_ = true;
    return d;
}

Decimal::Result Decimal::fromParts(bool negative, UInt128 coefficient, int exponent) {
    return DecimalArithmetic::normalize(negative, U256(coefficient), exponent);
}

std::optional<Decimal> Decimal::parse(std::string_view text) { return parseReporting(text, nullptr); }

std::optional<Decimal> Decimal::parseExact(std::string_view text, DecimalError* why) {
    bool rounded = false;
    auto d = parseReporting(text, &rounded);
    DecimalError error = DecimalError::None;
    if (!d)
        error = DecimalError::NotANumber;
    else if (d->isNaN())  // the text "NaN", or a magnitude beyond the largest
        error = text.find_first_of("Nn") != std::string_view::npos ? DecimalError::NotANumber : DecimalError::Overflow;
    else if (rounded)
        error = d->isZero() ? DecimalError::Underflow : DecimalError::Inexact;
    if (why) *why = error;
    if (error != DecimalError::None) return std::nullopt;
    return d;
}

namespace {
// Every amount in the store is written like "-1234.50": at most 19 digits, one
// point, no exponent. Such a text fits a word with nothing dropped or rounded,
// so it needs none of the general parser's checks; it ends as the general path
// does, in `finish`, so the value is the same to the last digit. Anything else
// (an exponent, more digits, a stray character) is left to the general parser.
std::optional<Decimal> parsePlainShort(std::string_view text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
    if (text.size() - i > 20) return std::nullopt;  // 19 digits and a point at most
    uint64_t value = 0;
    int digits = 0, fraction = 0;
    bool seenPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c < '0' || c > '9' || digits == 19) return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
        ++digits;
        fraction += seenPoint;
    }
    if (digits == 0) return std::nullopt;
    return DecimalArithmetic::finish(negative, U128(value), -fraction).value;
}
}  // namespace

std::optional<Decimal> Decimal::parseReporting(std::string_view text, bool* rounded) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (text == "NaN" || text == "nan") return notANumber();
    if (auto plain = parsePlainShort(text)) return *plain;

    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';

    U128 coefficient = 0;
    int digits = 0;        // significant digits kept in coefficient
    int64_t exponent = 0;  // adjusted for dropped and fraction digits
    bool anyDigit = false, seenPoint = false;
    int roundDigit = -1;   // first dropped digit, decides rounding
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            if (seenPoint) return std::nullopt;
            seenPoint = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        anyDigit = true;
        int v = c - '0';
        if (digits == 0 && v == 0) {
            if (seenPoint) --exponent;  // leading zero after the point
            continue;
        }
        if (digits < maxDigits) {
            coefficient = coefficient * 10 + U128(v);
            ++digits;
            if (seenPoint) --exponent;
        } else {
            if (roundDigit < 0) roundDigit = v;
            if (v != 0 && rounded) *rounded = true;
            if (!seenPoint) ++exponent;
        }
    }
    if (!anyDigit) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) expNegative = text[i++] == '-';
        if (i >= text.size()) return std::nullopt;
        int64_t e = 0;
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (c < '0' || c > '9') return std::nullopt;
            if (e < 100000) e = e * 10 + (c - '0');
        }
        exponent += expNegative ? -e : e;
    }
    if (i != text.size()) return std::nullopt;
    if (rounded && coefficient != 0) {
        // Below the smallest exponent the value would lose digits (or become 0).
        U128 c = coefficient;
        int64_t e = exponent;
        while (c % 10 == 0) {
            c /= 10;
            ++e;
        }
        if (e < minExponent) *rounded = true;
    }
    if (roundDigit >= 5) {
        auto r = DecimalArithmetic::normalize(negative, U256(coefficient) + 1, exponent);
        if (!r.ok()) return r.error == DecimalError::Overflow ? std::optional(notANumber()) : std::nullopt;
        return r.value;
    }
    auto r = DecimalArithmetic::normalize(negative, U256(coefficient), exponent);
    if (r.error == DecimalError::Underflow) return Decimal();
    if (!r.ok()) return notANumber();
    return r.value;
}

Decimal Decimal::fromText(std::string_view text) {
    auto d = parse(text);
    return d ? *d : notANumber();
}

Decimal Decimal::fromDouble(double value) {
    if (!std::isfinite(value)) return notANumber();
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return notANumber();
    return fromText(std::string_view(buffer, end - buffer));
}

namespace {
std::string coefficientDigits(U128 c) {
    if (c == 0) return "0";
    char buffer[40];
    int n = 0;
    // Amounts fit 64 bits: divided there, by a multiplication, rather than by
    // the library's 128-bit division for every digit.
    while (c > UINT64_MAX) {
        buffer[n++] = char('0' + int(c % 10));
        c /= 10;
    }
    for (uint64_t v = uint64_t(c); v > 0; v /= 10) buffer[n++] = char('0' + int(v % 10));
    std::string s(n, '0');
    for (int i = 0; i < n; ++i) s[i] = buffer[n - 1 - i];
    return s;
}
}  // namespace

std::string Decimal::text() const {
    if (nan_) return "NaN";
    if (coefficient() == 0) return "0";
    std::string digits = coefficientDigits(coefficient());
    std::string out;
    if (negative_) out.push_back('-');
    if (exponent_ >= 0) {
        out += digits;
        out.append(size_t(exponent_), '0');
    } else {
        int fraction = -exponent_;
        int whole = int(digits.size()) - fraction;
        if (whole > 0) {
            out.append(digits, 0, size_t(whole));
            out.push_back('.');
            out.append(digits, size_t(whole));
        } else {
            out += "0.";
            out.append(size_t(-whole), '0');
            out += digits;
        }
        // Canonical values carry no trailing zeros, except at the exponent ceiling.
        while (!out.empty() && out.back() == '0' && out.find('.') != std::string::npos) out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    return out;
}

std::string Decimal::fixedText(int fractionDigits) const {
    if (nan_) return "NaN";
    Decimal r = rounded(fractionDigits);
    // An amount (64-bit coefficient, a few fraction digits) is written straight
    // into a buffer: every amount of a report passes here.
    if (fractionDigits >= 0 && fractionDigits <= 18 && r.exponent_ <= 20 && r.coefficient() <= UINT64_MAX) {
        // c × 10^e with e >= -fractionDigits: its digits, then the zeros up to
        // `fractionDigits` places, kept least significant first.
        char digits[64];
        int n = 0;
        for (int zeros = fractionDigits + r.exponent_; zeros > 0; --zeros) digits[n++] = '0';
        for (uint64_t c = uint64_t(r.coefficient()); c > 0; c /= 10) digits[n++] = char('0' + int(c % 10));
        while (n <= fractionDigits) digits[n++] = '0';
        std::string s;
        s.reserve(size_t(n) + 2);
        if (r.negative_) s.push_back('-');
        for (int i = n - 1; i >= 0; --i) {
            s.push_back(digits[i]);
            if (i == fractionDigits && i > 0) s.push_back('.');
        }
        return s;
    }
    std::string s = r.text();
    if (fractionDigits <= 0) return s;
    size_t point = s.find('.');
    size_t have = point == std::string::npos ? 0 : s.size() - point - 1;
    if (point == std::string::npos) s.push_back('.');
    s.append(size_t(fractionDigits) - have, '0');
    return s;
}

Decimal Decimal::negated() const {
    if (nan_ || coefficient() == 0) return *this;
    Decimal d = *this;
    d.negative_ = !negative_;
    return d;
}

Decimal Decimal::abs() const { return negative_ ? negated() : *this; }

Decimal::Result Decimal::roundedChecked(int scale) const {
    if (nan_) return {notANumber(), DecimalError::NotANumber};
    if (exponent_ >= -scale) return {*this, DecimalError::None};
    int k = -scale - exponent_;
    if (k <= maxDigits && -scale >= minExponent) {
        // Native division: the coefficient and 10^k both fit 128 bits. A k beyond
        // the digits gives 0 as below, since twice the remainder stays short of 10^k.
        const U128 divisor = kPow10U128[size_t(k)], c = coefficient();
        U128 q = c / divisor;
        const U128 r = c - q * divisor;
        if (r >= divisor - r) ++q;
        return DecimalArithmetic::finish(negative_, q, -scale);
    }
    U256 mag = roundDivPow10(U256(coefficient()), k);
    return DecimalArithmetic::normalize(negative_, mag, int64_t(exponent_) + k);
}

Decimal Decimal::rounded(int scale) const { return roundedChecked(scale).value; }

std::optional<int64_t> Decimal::toInt64() const {
    if (nan_) return std::nullopt;
    U256 mag = coefficient();
    if (exponent_ > 0) {
        if (exponent_ > 20) return std::nullopt;
        mag *= pow10Table()[exponent_];
    } else if (exponent_ < 0) {
        if (-exponent_ > 40) return 0;
        mag /= pow10Table()[-exponent_];
    }
    if (mag > U256(std::numeric_limits<int64_t>::max()) + (negative_ ? 1 : 0)) return std::nullopt;
    U128 m = static_cast<U128>(mag);
    return negative_ ? int64_t(-(m - 1)) - 1 : int64_t(m);
}

double Decimal::toDouble() const {
    if (nan_) return std::numeric_limits<double>::quiet_NaN();
    std::string s = text();
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

DecimalSum& DecimalSum::operator+=(const Decimal& term) {
    if (!exact_) {
        chain_ = chain_ + term;
        return *this;
    }
    const U128 c = term.coefficient();
    if (!term.nan_ && c == 0) return *this;
    // Both terms at the smaller exponent, each below 10^38, or the chain takes over.
    auto scaled = [](U128 m, int by, U128& out) {
        if (m == 0) {
            out = 0;
            return true;
        }
        if (by > Decimal::maxDigits || m >= kCoefficientLimit / kPow10U128[size_t(by)]) return false;
        out = m * kPow10U128[size_t(by)];
        return true;
    };
    U128 mine = magnitude_, theirs = c;
    int exponent = magnitude_ == 0 ? term.exponent_ : std::min(exponent_, int(term.exponent_));
    bool fits = !term.nan_ && scaled(magnitude_, exponent_ - exponent, mine) &&
                scaled(c, term.exponent_ - exponent, theirs);
    U128 sum = 0;
    bool negative = negative_;
    if (fits) {
        if (negative_ == term.negative_) {
            sum = mine + theirs;  // each below 10^38: no overflow
        } else if (mine >= theirs) {
            sum = mine - theirs;
        } else {
            sum = theirs - mine;
            negative = term.negative_;
        }
        fits = sum < kCoefficientLimit;
    }
    if (!fits) {
        chain_ = value() + term;  // the exact total so far, then on with +
        exact_ = false;
        return *this;
    }
    magnitude_ = sum;
    exponent_ = sum == 0 ? 0 : exponent;
    negative_ = sum != 0 && negative;
    return *this;
}

Decimal DecimalSum::value() const {
    if (!exact_) return chain_;
    return DecimalArithmetic::finish(negative_, magnitude_, exponent_).value;
}

Decimal::Result Decimal::add(const Decimal& a, const Decimal& b) { return DecimalArithmetic::add(a, b, false); }
Decimal::Result Decimal::subtract(const Decimal& a, const Decimal& b) { return DecimalArithmetic::add(a, b, true); }
Decimal::Result Decimal::multiply(const Decimal& a, const Decimal& b) { return DecimalArithmetic::multiply(a, b); }
Decimal::Result Decimal::divide(const Decimal& a, const Decimal& b) { return DecimalArithmetic::divide(a, b); }

namespace {

// A Decimal as an arbitrary-precision signed integer times 10^(its exponent - e),
// for e at or below its exponent.
Big scaledTo(const Decimal& d, int e) {
    Big v = Big(d.coefficient()) * mp::pow(Big(10), static_cast<unsigned>(d.exponent() - e));
    return d.isNegative() ? Big(-v) : v;
}

// Whether `result` is exactly the value `exact` × 10^e.
bool equalsExactly(const Decimal& result, const Big& exact, int e) {
    if (result.exponent() >= e) return scaledTo(result, e) == exact;
    return scaledTo(result, result.exponent()) == exact * mp::pow(Big(10), static_cast<unsigned>(e - result.exponent()));
}

}  // namespace

Decimal::Result Decimal::addExact(const Decimal& a, const Decimal& b) {
    Result r = add(a, b);
    if (!r.ok()) return r;
    const int e = std::min(a.exponent(), b.exponent());
    if (!equalsExactly(r.value, Big(scaledTo(a, e) + scaledTo(b, e)), e)) return {notANumber(), DecimalError::Inexact};
    return r;
}

Decimal::Result Decimal::multiplyExact(const Decimal& a, const Decimal& b) {
    Result r = multiply(a, b);
    if (!r.ok()) return r;
    if (!equalsExactly(r.value, Big(scaledTo(a, a.exponent()) * scaledTo(b, b.exponent())), a.exponent() + b.exponent()))
        return {notANumber(), DecimalError::Inexact};
    return r;
}

Decimal operator+(const Decimal& a, const Decimal& b) { return Decimal::add(a, b).value; }
Decimal operator-(const Decimal& a, const Decimal& b) { return Decimal::subtract(a, b).value; }
Decimal operator*(const Decimal& a, const Decimal& b) { return Decimal::multiply(a, b).value; }
Decimal operator/(const Decimal& a, const Decimal& b) { return Decimal::divide(a, b).value; }

int Decimal::compare(const Decimal& a, const Decimal& b) {
    if (a.nan_ || b.nan_) return a.nan_ == b.nan_ ? 0 : (a.nan_ ? -1 : 1);
    if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
    if (a.coefficient() == 0 || b.coefficient() == 0) {
        if (a.coefficient() == b.coefficient()) return 0;
        int sign = a.coefficient() == 0 ? -1 : 1;  // the non-zero one's sign decides
        bool nonZeroNegative = a.coefficient() == 0 ? b.negative_ : a.negative_;
        return nonZeroNegative ? -sign : sign;
    }
    // Same sign, both non-zero: compare magnitudes by adjusted exponent, then digits.
    if (a.exponent_ == b.exponent_) {  // normalised: the coefficients decide
        const U128 x = a.coefficient(), y = b.coefficient();
        const int mag = x < y ? -1 : (x > y ? 1 : 0);
        return a.negative_ ? -mag : mag;
    }
    int da = digitCount(U256(a.coefficient())) + a.exponent_;
    int db = digitCount(U256(b.coefficient())) + b.exponent_;
    int mag = 0;
    if (da != db) {
        mag = da < db ? -1 : 1;
    } else {
        int e = std::min(a.exponent_, b.exponent_);
        U256 x = U256(a.coefficient()) * pow10Table()[a.exponent_ - e];
        U256 y = U256(b.coefficient()) * pow10Table()[b.exponent_ - e];
        mag = x < y ? -1 : (x > y ? 1 : 0);
    }
    return a.negative_ ? -mag : mag;
}

}  // namespace vantalo
