#pragma once

#include <cstdint>

#include "formats/Decimal.h"
#include "formats/PropertyTable.h"

namespace vantalo {

// A record's stored amount (a rate, a quantity, a payment) in 8 bytes where a
// Decimal takes 20: an invoice row keeps six of them, and a hundred thousand rows
// are the bulk of a large store. Every amount a person types (up to sixteen
// digits) is held in the word itself; a wider one, or NaN, in a Decimal of its
// own. It reads as the exact Decimal it was given, digit for digit.
class CompactDecimal {
public:
    CompactDecimal() = default;  // zero
    CompactDecimal(const Decimal& value) { bits_ = encode(value); }
    CompactDecimal(const CompactDecimal& other) : bits_(other.copyBits()) {}
    CompactDecimal(CompactDecimal&& other) noexcept : bits_(other.bits_) { other.bits_ = zeroBits; }
    ~CompactDecimal() { release(); }
    CompactDecimal& operator=(const CompactDecimal& other) {
        if (this != &other) {
            uint64_t copied = other.copyBits();
            release();
            bits_ = copied;
        }
        return *this;
    }
    CompactDecimal& operator=(CompactDecimal&& other) noexcept {
        if (this != &other) {
            release();
            bits_ = other.bits_;
            other.bits_ = zeroBits;
        }
        return *this;
    }
    CompactDecimal& operator=(const Decimal& value) {
        uint64_t encoded = encode(value);
        release();
        bits_ = encoded;
        return *this;
    }

    Decimal get() const {
        if (!isInline()) return *boxed();
        Decimal d;
        uint64_t coefficient = bits_ >> coefficientShift;
        d.setCoefficient(coefficient);
        d.exponent_ = static_cast<int8_t>(static_cast<uint8_t>(bits_ >> exponentShift));
        d.negative_ = (bits_ & negativeBit) != 0;
        return d;
    }
    operator Decimal() const { return get(); }

    friend bool operator==(const CompactDecimal& a, const CompactDecimal& b) {
        return (a.isInline() && b.isInline() && a.bits_ == b.bits_) || a.get() == b.get();
    }
    friend bool operator==(const CompactDecimal& a, const Decimal& b) { return a.get() == b; }

private:
    // Low bit set: the amount itself — bit 1 the sign, bits 2–9 the exponent, the
    // upper 54 bits the coefficient. Low bit clear: a pointer to a Decimal.
    static constexpr uint64_t inlineBit = 1;
    static constexpr uint64_t negativeBit = 2;
    static constexpr int exponentShift = 2;
    static constexpr int coefficientShift = 10;
    static constexpr uint64_t zeroBits = inlineBit;

    bool isInline() const { return (bits_ & inlineBit) != 0; }
    const Decimal* boxed() const { return reinterpret_cast<const Decimal*>(static_cast<uintptr_t>(bits_)); }

    static uint64_t encode(const Decimal& value) {
        UInt128 c = value.coefficient();
        if (!value.isNaN() && c < (UInt128(1) << (64 - coefficientShift))) {
            return inlineBit | (value.isNegative() ? negativeBit : 0) |
                   (uint64_t(static_cast<uint8_t>(value.exponent())) << exponentShift) |
                   (static_cast<uint64_t>(c) << coefficientShift);
        }
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(new Decimal(value)));
    }
    uint64_t copyBits() const { return isInline() ? bits_ : encode(*boxed()); }
    void release() {
        if (!isInline()) delete boxed();
    }

    uint64_t bits_ = zeroBits;
};
static_assert(sizeof(uintptr_t) <= sizeof(uint64_t) && alignof(Decimal) > 1);

template <>
struct ValueTraits<CompactDecimal> {
    static constexpr Value::Kind kind = Value::Kind::Decimal;
    static Value toValue(const CompactDecimal& v) { return Value(v.get()); }
};

}  // namespace vantalo
