#pragma once
// The x87 80-bit extended number in software, for processors without x87.
//
// Values and fault flags are those of the x87 unit in the model's mode: round
// to nearest with ties to even, 64-bit precision, every exception masked.
// The format is the hardware's: a sign bit, a 15-bit biased exponent and a
// 64-bit significand whose integer bit is stored; exponent 0 holds zeros and
// subnormals (scale 2^-16382), exponent 0x7FFF infinities (significand
// 0x8000000000000000) and NaNs (quiet when bit 62 is set).
//
// What the hardware does, and this type with it:
//  - A result beyond the largest finite value is ±∞ and raises OverflowFlag;
//    a result below the normal range is rounded once to the subnormal
//    precision, silently (underflow and inexact are not tracked).
//  - Invalid operations (∞ − ∞, 0 × ∞, 0 / 0, ∞ / ∞, a signalling NaN
//    operand, an operand in an encoding the unit does not support) raise
//    InvalidFlag; where no NaN operand gives the result it is the "real
//    indefinite" NaN, negative with significand 0xC000000000000000.
//  - NaN operands: a signalling NaN becomes quiet (bit 62 set); of two NaNs
//    a quiet one wins over a signalling one, otherwise the larger
//    significand, and on equal significands the positive one.
//  - A finite nonzero number divided by zero is ±∞ and raises ZeroDivideFlag.
//  - <, <=, >, >= are signalling comparisons (InvalidFlag for any NaN), ==
//    and != quiet ones (InvalidFlag for a signalling NaN only), as g++
//    compiles them for long double (fcomi and fucomi).
//  - Unary minus and fabs change the sign bit only, never a flag.
//
// Every arithmetic result goes through one rounding routine in the .cpp.

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace cellsim {

// The fault flags: the bits of the x87 status word, which are also fpenv.h's.
inline constexpr std::uint32_t SoftInvalidFlag = 0x01;
inline constexpr std::uint32_t SoftZeroDivideFlag = 0x04;
inline constexpr std::uint32_t SoftOverflowFlag = 0x08;

// The fault flags raised by SoftExtended operations on this thread since they
// were last cleared: the software's status word. Sticky like the hardware's.
class SoftFlags {
public:
    static std::uint32_t Read() { return s_raised; }
    static void Clear() { s_raised = 0; }
    static void Raise(std::uint32_t flags) { s_raised |= flags; }

private:
    static inline thread_local std::uint32_t s_raised = 0;
};

class SoftExtended {
public:
    static constexpr int ExponentBias = 16383;
    static constexpr std::uint16_t MaxExponent = 0x7FFF;
    static constexpr std::uint16_t SignBit = 0x8000;
    static constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;
    static constexpr std::uint64_t QuietBit = std::uint64_t{1} << 62;

    // +0.
    constexpr SoftExtended() = default;

    // Exact. A signalling NaN raises InvalidFlag and becomes quiet.
    SoftExtended(double x); // NOLINT: widening, implicit like long double's

    // Exact (every 64-bit integer fits the significand).
    template <std::integral I>
    SoftExtended(I x) // NOLINT: implicit like long double's
        : SoftExtended(FromInteger(IsNegative(x), Magnitude(x)))
    {
    }

    // The encoding as the hardware stores it in its ten bytes.
    static constexpr SoftExtended FromBits(std::uint16_t signExponent, std::uint64_t significand)
    {
        SoftExtended x;
        x.m_signExponent = signExponent;
        x.m_significand = significand;
        return x;
    }
    constexpr std::uint16_t SignExponent() const { return m_signExponent; }
    constexpr std::uint64_t Significand() const { return m_significand; }

    // ±(high·2^64 + low)·2^(exponent − 127), rounded like every result of
    // the type (to nearest even, subnormals, OverflowFlag beyond the range):
    // for computations done in wider fixed point, such as the exponential.
    static SoftExtended FromScaled(bool negative, int exponent, std::uint64_t high, std::uint64_t low);

    static constexpr SoftExtended Infinity(bool negative = false)
    {
        return FromBits(static_cast<std::uint16_t>(MaxExponent | (negative ? SignBit : 0)), IntegerBit);
    }
    // The "real indefinite" NaN of invalid operations.
    static constexpr SoftExtended DefaultNaN() { return FromBits(MaxExponent | SignBit, IntegerBit | QuietBit); }

    // Rounded to nearest double, ties to even, into the double's subnormals;
    // OverflowFlag beyond its range, InvalidFlag for a signalling NaN (which
    // keeps the top 52 bits of its fraction and becomes quiet).
    explicit operator double() const;

    // Truncated towards zero, like a conversion to a 64-bit integer on x87:
    // a NaN, an infinity or a value out of range gives INT64_MIN and raises
    // InvalidFlag.
    std::int64_t ToInt64() const;

    friend SoftExtended operator+(SoftExtended a, SoftExtended b);
    friend SoftExtended operator-(SoftExtended a, SoftExtended b);
    friend SoftExtended operator*(SoftExtended a, SoftExtended b);
    friend SoftExtended operator/(SoftExtended a, SoftExtended b);
    friend constexpr SoftExtended operator-(SoftExtended a)
    {
        return FromBits(static_cast<std::uint16_t>(a.m_signExponent ^ SignBit), a.m_significand);
    }

    SoftExtended& operator+=(SoftExtended b) { return *this = *this + b; }
    SoftExtended& operator-=(SoftExtended b) { return *this = *this - b; }
    SoftExtended& operator*=(SoftExtended b) { return *this = *this * b; }
    SoftExtended& operator/=(SoftExtended b) { return *this = *this / b; }

    friend bool operator==(SoftExtended a, SoftExtended b);
    friend bool operator!=(SoftExtended a, SoftExtended b) { return !(a == b); }
    friend bool operator<(SoftExtended a, SoftExtended b);
    friend bool operator<=(SoftExtended a, SoftExtended b);
    friend bool operator>(SoftExtended a, SoftExtended b) { return b < a; }
    friend bool operator>=(SoftExtended a, SoftExtended b) { return b <= a; }

    // Classification, no flags. Encodings the hardware does not support
    // (a clear integer bit with a nonzero exponent) count as NaN here, as
    // every operation treats them as invalid.
    friend constexpr bool signbit(SoftExtended x) { return (x.m_signExponent & SignBit) != 0; }
    friend constexpr bool isnan(SoftExtended x)
    {
        const int e = x.m_signExponent & MaxExponent;
        if (e == MaxExponent)
            return x.m_significand != IntegerBit;
        return e != 0 && (x.m_significand & IntegerBit) == 0;
    }
    friend constexpr bool isinf(SoftExtended x)
    {
        return (x.m_signExponent & MaxExponent) == MaxExponent && x.m_significand == IntegerBit;
    }
    friend constexpr bool isfinite(SoftExtended x) { return !isnan(x) && !isinf(x); }
    friend constexpr SoftExtended fabs(SoftExtended x)
    {
        return FromBits(static_cast<std::uint16_t>(x.m_signExponent & MaxExponent), x.m_significand);
    }

    // x = m·2^e with 1/2 <= |m| < 1 for finite nonzero x (subnormals
    // included); zero gives zero and e = 0; ∞ and NaN give x + x and e = 0.
    friend SoftExtended frexp(SoftExtended x, int* e);

    // The nearest integer, ties to even, as x87's frndint in the model's
    // mode: the sign of a zero result is the operand's; a signalling NaN
    // raises InvalidFlag.
    friend SoftExtended nearbyint(SoftExtended x);

private:
    template <std::integral I>
    static constexpr bool IsNegative(I x)
    {
        if constexpr (std::is_signed_v<I>)
            return x < 0;
        else
            return false;
    }
    // |x| without overflow, INT64_MIN included.
    template <std::integral I>
    static constexpr std::uint64_t Magnitude(I x)
    {
        const auto bits = static_cast<std::uint64_t>(x);
        return IsNegative(x) ? std::uint64_t{0} - bits : bits;
    }
    static SoftExtended FromInteger(bool negative, std::uint64_t magnitude);

    std::uint64_t m_significand = 0;
    std::uint16_t m_signExponent = 0;
};

} // namespace cellsim
