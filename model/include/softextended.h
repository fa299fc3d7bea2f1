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
// Every arithmetic result goes through one rounding routine, soft::RoundPack.
// The roads of ordinary numbers (zeros, subnormals, normal numbers) are
// inline below, so that the model's arithmetic compiles to straight code;
// NaNs, infinities and unsupported encodings take out-of-line roads.

#include <bit>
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
    inline SoftExtended(double x); // NOLINT: widening, implicit like long double's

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
    inline explicit operator double() const;

    // Truncated towards zero, like a conversion to a 64-bit integer on x87:
    // a NaN, an infinity or a value out of range gives INT64_MIN and raises
    // InvalidFlag.
    std::int64_t ToInt64() const;

    friend inline SoftExtended operator+(SoftExtended a, SoftExtended b);
    friend inline SoftExtended operator-(SoftExtended a, SoftExtended b);
    friend inline SoftExtended operator*(SoftExtended a, SoftExtended b);
    friend inline SoftExtended operator/(SoftExtended a, SoftExtended b);
    friend constexpr SoftExtended operator-(SoftExtended a)
    {
        return FromBits(static_cast<std::uint16_t>(a.m_signExponent ^ SignBit), a.m_significand);
    }

    SoftExtended& operator+=(SoftExtended b) { return *this = *this + b; }
    SoftExtended& operator-=(SoftExtended b) { return *this = *this - b; }
    SoftExtended& operator*=(SoftExtended b) { return *this = *this * b; }
    SoftExtended& operator/=(SoftExtended b) { return *this = *this / b; }

    friend inline bool operator==(SoftExtended a, SoftExtended b);
    friend bool operator!=(SoftExtended a, SoftExtended b) { return !(a == b); }
    friend inline bool operator<(SoftExtended a, SoftExtended b);
    friend inline bool operator<=(SoftExtended a, SoftExtended b);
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


// The type's internals: the rounding routine and the roads of ordinary
// numbers, inline; the rest in softextended.cpp.
namespace soft {

// 128-bit arithmetic: native on x86-64 and aarch64, lowered to 64-bit pairs by
// the compiler on wasm32.
__extension__ typedef unsigned __int128 UInt128;

using Word = std::uint64_t;

// a·b in full from four 32-bit products, for WebAssembly: it has no 64×64 →
// 128-bit multiplication, and its compiler calls a general 128×128-bit
// routine for one, which takes twice as long.
inline UInt128 ProductBy32BitPieces(Word a, Word b)
{
    const Word a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const Word b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const Word p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Each sum stays below 2^64: 3·(2^32 − 1) and (2^32 − 1)^2 + 3·(2^32 − 1).
    const Word middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    const Word high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    return (UInt128{high} << 64) | ((middle << 32) | (p00 & 0xFFFFFFFFu));
}

// a·b in full: the processor's own instruction where there is one.
inline UInt128 Product(Word a, Word b)
{
#if defined(__wasm__)
    return ProductBy32BitPieces(a, b);
#else
    return UInt128{a} * b;
#endif
}

inline constexpr int Bias = SoftExtended::ExponentBias;
inline constexpr int MaxExponent = SoftExtended::MaxExponent;
inline constexpr Word IntegerBit = SoftExtended::IntegerBit;
inline constexpr Word QuietBit = SoftExtended::QuietBit;

inline int LeadingZeros(UInt128 x)
{
    const auto high = static_cast<Word>(x >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<Word>(x));
}

// x / 2^n, with every bit shifted out ORed into bit 0 (the sticky bit), so
// that rounding still sees whether anything was lost.
inline UInt128 ShiftRightJam(UInt128 x, int n)
{
    if (n <= 0)
        return x;
    if (n >= 128)
        return x != 0;
    return (x >> n) | ((x << (128 - n)) != 0);
}

// x / 2^drop rounded to the nearest integer, ties to even; 0 < drop < 128.
inline UInt128 RoundNearestEven(UInt128 x, int drop)
{
    const UInt128 half = UInt128{1} << (drop - 1);
    const UInt128 rest = x & ((half << 1) - 1);
    UInt128 kept = x >> drop;
    if (rest > half || (rest == half && (kept & 1) != 0))
        ++kept;
    return kept;
}

// The two formats results are rounded to.
struct ExtendedFormat {
    static constexpr int Precision = 64;
    static constexpr int MaxExponent = 0x7FFF;
};
struct DoubleFormat {
    static constexpr int Precision = 53;
    static constexpr int MaxExponent = 0x7FF;
};

// A rounded result as fields of its format: the significand holds Precision
// bits, its integer bit set for normal numbers (exponent >= 1), clear for
// subnormals and zero (exponent 0).
struct Packed {
    bool negative;
    int exponent;
    Word significand;
};

// The one place where a result is rounded: sign · s · 2^(e − bias − 127), with
// the format's bias, rounded to nearest even at the format's precision; below
// the normal range to the subnormal precision (one rounding, underflow
// silent); beyond the largest finite number ±∞ with OverflowFlag.
template <typename Format>
inline Packed RoundPack(bool negative, int e, UInt128 s)
{
    constexpr int precision = Format::Precision;
    constexpr int drop = 128 - precision;
    if (s == 0)
        return {negative, 0, 0};
    const int lead = LeadingZeros(s);
    s <<= lead;
    e -= lead;
    bool subnormal = false;
    if (e <= 0) [[unlikely]] {
        // Scale 2^(1 − bias): the subnormals' own.
        s = ShiftRightJam(s, 1 - e);
        e = 1;
        subnormal = true;
    }
    UInt128 kept = RoundNearestEven(s, drop);
    if (kept >> precision != 0) {
        // Rounded up to the next power of two.
        kept >>= 1;
        ++e;
    }
    if (subnormal && (kept >> (precision - 1)) == 0)
        e = 0;
    if (e >= Format::MaxExponent) [[unlikely]] {
        SoftFlags::Raise(SoftOverflowFlag);
        return {negative, Format::MaxExponent, Word{1} << (precision - 1)};
    }
    return {negative, e, static_cast<Word>(kept)};
}

inline SoftExtended Rounded(bool negative, int e, UInt128 s)
{
    const Packed p = RoundPack<ExtendedFormat>(negative, e, s);
    return SoftExtended::FromBits(
        static_cast<std::uint16_t>(p.exponent | (p.negative ? SoftExtended::SignBit : 0)), p.significand);
}

inline SoftExtended Zero(bool negative) { return SoftExtended::FromBits(negative ? SoftExtended::SignBit : 0, 0); }

// An operand taken apart: |x| = significand · 2^(exponent − bias − 63), with
// the subnormals' exponent 0 read as 1.
struct Operand {
    bool negative;
    int exponent;
    Word significand;
};

inline Operand Unpack(SoftExtended x)
{
    const int field = x.SignExponent() & MaxExponent;
    return {(x.SignExponent() & SoftExtended::SignBit) != 0, field == 0 ? 1 : field, x.Significand()};
}

// Numbers every operation takes on its main road: zeros, subnormals, normal
// numbers. (A set integer bit under exponent 0, the pseudo-denormal, reads as
// a normal number of exponent 1, as on the hardware.)
inline bool IsOrdinary(SoftExtended x)
{
    const int field = x.SignExponent() & MaxExponent;
    return field == 0 || (field != MaxExponent && (x.Significand() & IntegerBit) != 0);
}

inline bool IsZero(SoftExtended x) { return (x.SignExponent() & MaxExponent) == 0 && x.Significand() == 0; }

// The roads for NaNs, infinities and unsupported encodings (softextended.cpp).
SoftExtended AddSpecial(SoftExtended a, SoftExtended b, bool negateB);
SoftExtended MultiplySpecial(SoftExtended a, SoftExtended b);
SoftExtended DivideSpecial(SoftExtended a, SoftExtended b);
// Raises the flags of a comparison with a NaN or an unsupported encoding and
// says whether the operands are unordered.
bool Unordered(SoftExtended a, SoftExtended b, bool signalling);
// Doubles other than normal numbers and zeros.
SoftExtended FromUncommonDouble(Word bits);
double ToDoubleSpecial(SoftExtended x);

inline SoftExtended Add(SoftExtended a, SoftExtended b, bool negateB)
{
    if (!IsOrdinary(a) || !IsOrdinary(b)) [[unlikely]]
        return AddSpecial(a, b, negateB);
    Operand x = Unpack(a);
    Operand y = Unpack(b);
    y.negative = y.negative != negateB;
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
        const Operand t = x;
        x = y;
        y = t;
    }
    // One bit of headroom for a carry; the smaller operand aligned, its
    // lost bits kept as a sticky bit.
    const UInt128 large = UInt128{x.significand} << 63;
    const UInt128 small = ShiftRightJam(UInt128{y.significand} << 63, x.exponent - y.exponent);
    if (x.negative == y.negative) {
        const UInt128 sum = large + small;
        if (sum == 0)
            return Zero(x.negative); // (+0) + (+0), (−0) + (−0)
        return Rounded(x.negative, x.exponent + 1, sum);
    }
    const UInt128 difference = large - small;
    if (difference == 0)
        return Zero(false); // an exact zero difference is +0 when rounding to nearest
    return Rounded(x.negative, x.exponent + 1, difference);
}

// −1, 0, 1 for less, equal, greater; 2 for unordered.
inline int Compare(SoftExtended a, SoftExtended b, bool signalling)
{
    if (!IsOrdinary(a) || !IsOrdinary(b)) [[unlikely]] {
        if (Unordered(a, b, signalling))
            return 2;
    }
    if (IsZero(a) && IsZero(b))
        return 0;
    const Operand x = Unpack(a);
    const Operand y = Unpack(b);
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    int magnitude = 0;
    if (x.exponent != y.exponent)
        magnitude = x.exponent < y.exponent ? -1 : 1;
    else if (x.significand != y.significand)
        magnitude = x.significand < y.significand ? -1 : 1;
    return x.negative ? -magnitude : magnitude;
}

} // namespace soft

inline SoftExtended::SoftExtended(double x)
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int field = static_cast<int>(bits >> 52) & 0x7FF;
    if (field == 0 || field == 0x7FF) [[unlikely]] {
        *this = soft::FromUncommonDouble(bits);
        return;
    }
    m_signExponent = static_cast<std::uint16_t>((field - 1023 + ExponentBias) | ((bits >> 63) != 0 ? SignBit : 0));
    m_significand = IntegerBit | (bits << 11);
}

inline SoftExtended::operator double() const
{
    if (!soft::IsOrdinary(*this)) [[unlikely]]
        return soft::ToDoubleSpecial(*this);
    const soft::Operand x = soft::Unpack(*this);
    const soft::Packed p = soft::RoundPack<soft::DoubleFormat>(x.negative, x.exponent - ExponentBias + 1023,
                                                               soft::UInt128{x.significand} << 64);
    // The double does not store its integer bit.
    return std::bit_cast<double>((std::uint64_t{p.negative} << 63) | (std::uint64_t(p.exponent) << 52) |
                                 (p.significand & ((std::uint64_t{1} << 52) - 1)));
}

inline SoftExtended operator+(SoftExtended a, SoftExtended b) { return soft::Add(a, b, false); }

inline SoftExtended operator-(SoftExtended a, SoftExtended b) { return soft::Add(a, b, true); }

inline SoftExtended operator*(SoftExtended a, SoftExtended b)
{
    if (!soft::IsOrdinary(a) || !soft::IsOrdinary(b)) [[unlikely]]
        return soft::MultiplySpecial(a, b);
    const bool negative = signbit(a) != signbit(b);
    const soft::Operand x = soft::Unpack(a);
    const soft::Operand y = soft::Unpack(b);
    const soft::UInt128 product = soft::Product(x.significand, y.significand);
    if (product == 0)
        return soft::Zero(negative);
    // |a·b| = product · 2^(ex + ey − 2·bias − 126).
    return soft::Rounded(negative, x.exponent + y.exponent - SoftExtended::ExponentBias + 1, product);
}

inline SoftExtended operator/(SoftExtended a, SoftExtended b)
{
    if (!soft::IsOrdinary(a) || !soft::IsOrdinary(b) || soft::IsZero(b)) [[unlikely]]
        return soft::DivideSpecial(a, b);
    const bool negative = signbit(a) != signbit(b);
    soft::Operand x = soft::Unpack(a);
    soft::Operand y = soft::Unpack(b);
    if (x.significand == 0)
        return soft::Zero(negative);
    // Both significands normalized to [2^63, 2^64).
    const int leadX = std::countl_zero(x.significand);
    x.significand <<= leadX;
    x.exponent -= leadX;
    const int leadY = std::countl_zero(y.significand);
    y.significand <<= leadY;
    y.exponent -= leadY;
    // A 64-bit quotient with its integer bit set: the dividend shifted by 63
    // or 64 places.
    const bool noCarry = x.significand < y.significand;
    const soft::UInt128 dividend = soft::UInt128{x.significand} << (noCarry ? 64 : 63);
    const auto quotient = static_cast<std::uint64_t>(dividend / y.significand);
    const auto remainder = static_cast<std::uint64_t>(dividend - soft::Product(quotient, y.significand));
    // The remainder only matters as below, at or above half the divisor (and
    // nonzero), which three values of the bits below the quotient tell.
    std::uint64_t below = 0;
    if (remainder != 0) {
        const std::uint64_t rest = y.significand - remainder;
        below = remainder > rest ? 0xC000000000000000 : remainder == rest ? 0x8000000000000000 : 0x4000000000000000;
    }
    const int e = x.exponent - y.exponent + SoftExtended::ExponentBias - (noCarry ? 1 : 0);
    return soft::Rounded(negative, e, (soft::UInt128{quotient} << 64) | below);
}

inline bool operator==(SoftExtended a, SoftExtended b) { return soft::Compare(a, b, false) == 0; }

inline bool operator<(SoftExtended a, SoftExtended b) { return soft::Compare(a, b, true) == -1; }

inline bool operator<=(SoftExtended a, SoftExtended b)
{
    const int order = soft::Compare(a, b, true);
    return order == -1 || order == 0;
}

} // namespace cellsim
