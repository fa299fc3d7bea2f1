#include "softextended.h"

#include <bit>
#include <cstring>

namespace cellsim {

namespace {

// 128-bit arithmetic: native on x86-64 and aarch64, lowered to 64-bit pairs by
// the compiler on wasm32.
__extension__ typedef unsigned __int128 UInt128;

using Word = std::uint64_t;

constexpr int Bias = SoftExtended::ExponentBias;
constexpr int MaxExponent = SoftExtended::MaxExponent;
constexpr Word IntegerBit = SoftExtended::IntegerBit;
constexpr Word QuietBit = SoftExtended::QuietBit;

int LeadingZeros(UInt128 x)
{
    const auto high = static_cast<Word>(x >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<Word>(x));
}

// x / 2^n, with every bit shifted out ORed into bit 0 (the sticky bit), so
// that rounding still sees whether anything was lost.
UInt128 ShiftRightJam(UInt128 x, int n)
{
    if (n <= 0)
        return x;
    if (n >= 128)
        return x != 0;
    return (x >> n) | ((x << (128 - n)) != 0);
}

// x / 2^drop rounded to the nearest integer, ties to even; 0 < drop < 128.
UInt128 RoundNearestEven(UInt128 x, int drop)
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
Packed RoundPack(bool negative, int e, UInt128 s)
{
    constexpr int precision = Format::Precision;
    constexpr int drop = 128 - precision;
    if (s == 0)
        return {negative, 0, 0};
    const int lead = LeadingZeros(s);
    s <<= lead;
    e -= lead;
    bool subnormal = false;
    if (e <= 0) {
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
    if (e >= Format::MaxExponent) {
        SoftFlags::Raise(SoftOverflowFlag);
        return {negative, Format::MaxExponent, Word{1} << (precision - 1)};
    }
    return {negative, e, static_cast<Word>(kept)};
}

SoftExtended Pack(const Packed& p)
{
    return SoftExtended::FromBits(
        static_cast<std::uint16_t>(p.exponent | (p.negative ? SoftExtended::SignBit : 0)), p.significand);
}

SoftExtended Rounded(bool negative, int e, UInt128 s) { return Pack(RoundPack<ExtendedFormat>(negative, e, s)); }

SoftExtended Zero(bool negative) { return SoftExtended::FromBits(negative ? SoftExtended::SignBit : 0, 0); }

// An operand taken apart: |x| = significand · 2^(exponent − bias − 63), with
// the subnormals' exponent 0 read as 1.
struct Operand {
    bool negative;
    int exponent;
    Word significand;
};

Operand Unpack(SoftExtended x)
{
    const int field = x.SignExponent() & MaxExponent;
    return {(x.SignExponent() & SoftExtended::SignBit) != 0, field == 0 ? 1 : field, x.Significand()};
}

// Numbers every operation takes on its main road: zeros, subnormals, normal
// numbers. (A set integer bit under exponent 0, the pseudo-denormal, reads as
// a normal number of exponent 1, as on the hardware.)
bool IsOrdinary(SoftExtended x)
{
    const int field = x.SignExponent() & MaxExponent;
    return field == 0 || (field != MaxExponent && (x.Significand() & IntegerBit) != 0);
}

// The unit rejects a clear integer bit under a nonzero exponent: unnormals,
// pseudo-infinities and pseudo-NaNs.
bool IsUnsupported(SoftExtended x)
{
    const int field = x.SignExponent() & MaxExponent;
    return field != 0 && (x.Significand() & IntegerBit) == 0;
}

bool IsNaN(SoftExtended x)
{
    return (x.SignExponent() & MaxExponent) == MaxExponent && x.Significand() != IntegerBit &&
           (x.Significand() & IntegerBit) != 0;
}

bool IsSignallingNaN(SoftExtended x) { return IsNaN(x) && (x.Significand() & QuietBit) == 0; }

bool IsInfinity(SoftExtended x) { return isinf(x); }

bool IsZero(SoftExtended x) { return (x.SignExponent() & MaxExponent) == 0 && x.Significand() == 0; }

SoftExtended Quiet(SoftExtended x) { return SoftExtended::FromBits(x.SignExponent(), x.Significand() | QuietBit); }

SoftExtended Invalid()
{
    SoftFlags::Raise(SoftInvalidFlag);
    return SoftExtended::DefaultNaN();
}

// The result when an operand is a NaN or unsupported; nullopt-like false when
// neither is, so the caller goes on with infinities.
bool NaNResult(SoftExtended a, SoftExtended b, SoftExtended& result)
{
    if (IsUnsupported(a) || IsUnsupported(b)) {
        result = Invalid();
        return true;
    }
    const bool nanA = IsNaN(a);
    const bool nanB = IsNaN(b);
    if (!nanA && !nanB)
        return false;
    const bool signallingA = IsSignallingNaN(a);
    const bool signallingB = IsSignallingNaN(b);
    if (signallingA || signallingB)
        SoftFlags::Raise(SoftInvalidFlag);
    if (nanA && nanB && signallingA == signallingB) {
        // The larger significand; on a tie the positive one.
        if (a.Significand() != b.Significand())
            result = a.Significand() > b.Significand() ? a : b;
        else
            result = signbit(a) ? b : a;
    } else if (nanA && nanB) {
        result = signallingA ? b : a;
    } else {
        result = nanA ? a : b;
    }
    result = Quiet(result);
    return true;
}

SoftExtended Add(SoftExtended a, SoftExtended b, bool negateB)
{
    if (!IsOrdinary(a) || !IsOrdinary(b)) [[unlikely]] {
        SoftExtended result;
        if (NaNResult(a, b, result))
            return result;
        const bool negativeB = signbit(b) != negateB;
        if (IsInfinity(a) && IsInfinity(b))
            return signbit(a) == negativeB ? a : Invalid();
        if (IsInfinity(a))
            return a;
        return SoftExtended::Infinity(negativeB);
    }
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

} // namespace

SoftExtended::SoftExtended(double x)
{
    const auto bits = std::bit_cast<Word>(x);
    const bool negative = (bits >> 63) != 0;
    const int field = static_cast<int>(bits >> 52) & 0x7FF;
    const Word fraction = bits & ((Word{1} << 52) - 1);
    int exponent;
    Word significand;
    if (field == 0x7FF) {
        exponent = MaxExponent;
        significand = IntegerBit | (fraction << 11);
        if (fraction != 0 && (fraction >> 51) == 0) {
            SoftFlags::Raise(SoftInvalidFlag);
            significand |= QuietBit;
        }
    } else if (field == 0) {
        if (fraction == 0) {
            exponent = 0;
            significand = 0;
        } else {
            // A subnormal double is a normal extended number.
            const int lead = std::countl_zero(fraction);
            significand = fraction << lead;
            exponent = Bias + 63 - 1074 - lead;
        }
    } else {
        exponent = field - 1023 + Bias;
        significand = IntegerBit | (fraction << 11);
    }
    *this = FromBits(static_cast<std::uint16_t>(exponent | (negative ? SignBit : 0)), significand);
}

SoftExtended SoftExtended::FromInteger(bool negative, std::uint64_t magnitude)
{
    if (magnitude == 0)
        return Zero(false);
    const int lead = std::countl_zero(magnitude);
    return FromBits(static_cast<std::uint16_t>((Bias + 63 - lead) | (negative ? SignBit : 0)), magnitude << lead);
}

SoftExtended SoftExtended::FromScaled(bool negative, int exponent, std::uint64_t high, std::uint64_t low)
{
    // Far beyond either end the result is the same ∞ or 0; the bound keeps
    // the biased exponent from overflowing an int.
    constexpr int limit = 1 << 20;
    exponent = exponent > limit ? limit : exponent < -limit ? -limit : exponent;
    return Rounded(negative, exponent + Bias, (UInt128{high} << 64) | low);
}

SoftExtended::operator double() const
{
    const Word sign = Word{signbit(*this)} << 63;
    if (!IsOrdinary(*this)) [[unlikely]] {
        if (IsUnsupported(*this)) {
            SoftFlags::Raise(SoftInvalidFlag);
            return std::bit_cast<double>(Word{0xFFF8000000000000});
        }
        if (IsInfinity(*this))
            return std::bit_cast<double>(sign | (Word{0x7FF} << 52));
        if (IsSignallingNaN(*this))
            SoftFlags::Raise(SoftInvalidFlag);
        const Word fraction = ((m_significand | QuietBit) >> 11) & ((Word{1} << 52) - 1);
        return std::bit_cast<double>(sign | (Word{0x7FF} << 52) | fraction);
    }
    const Operand x = Unpack(*this);
    const Packed p = RoundPack<DoubleFormat>(x.negative, x.exponent - Bias + 1023, UInt128{x.significand} << 64);
    // The double does not store its integer bit.
    return std::bit_cast<double>(sign | (Word(p.exponent) << 52) | (p.significand & ((Word{1} << 52) - 1)));
}

std::int64_t SoftExtended::ToInt64() const
{
    constexpr auto indefinite = static_cast<std::int64_t>(Word{1} << 63);
    if (!IsOrdinary(*this)) {
        SoftFlags::Raise(SoftInvalidFlag);
        return indefinite;
    }
    const Operand x = Unpack(*this);
    // |x| < 2^64 from here; the integer part is significand / 2^shift.
    const int shift = Bias + 63 - x.exponent;
    if (shift < 0) {
        SoftFlags::Raise(SoftInvalidFlag);
        return indefinite;
    }
    const Word magnitude = shift >= 64 ? 0 : x.significand >> shift;
    if (magnitude > (x.negative ? Word{1} << 63 : (Word{1} << 63) - 1)) {
        SoftFlags::Raise(SoftInvalidFlag);
        return indefinite;
    }
    return static_cast<std::int64_t>(x.negative ? Word{0} - magnitude : magnitude);
}

SoftExtended operator+(SoftExtended a, SoftExtended b) { return Add(a, b, false); }

SoftExtended operator-(SoftExtended a, SoftExtended b) { return Add(a, b, true); }

SoftExtended operator*(SoftExtended a, SoftExtended b)
{
    const bool negative = signbit(a) != signbit(b);
    if (!IsOrdinary(a) || !IsOrdinary(b)) [[unlikely]] {
        SoftExtended result;
        if (NaNResult(a, b, result))
            return result;
        if (IsZero(a) || IsZero(b))
            return Invalid(); // 0 · ∞
        return SoftExtended::Infinity(negative);
    }
    const Operand x = Unpack(a);
    const Operand y = Unpack(b);
    const UInt128 product = UInt128{x.significand} * y.significand;
    if (product == 0)
        return Zero(negative);
    // |a·b| = product · 2^(ex + ey − 2·bias − 126).
    return Rounded(negative, x.exponent + y.exponent - Bias + 1, product);
}

SoftExtended operator/(SoftExtended a, SoftExtended b)
{
    const bool negative = signbit(a) != signbit(b);
    if (!IsOrdinary(a) || !IsOrdinary(b)) [[unlikely]] {
        SoftExtended result;
        if (NaNResult(a, b, result))
            return result;
        if (IsInfinity(a))
            return IsInfinity(b) ? Invalid() : SoftExtended::Infinity(negative);
        return Zero(negative); // finite / ∞
    }
    Operand x = Unpack(a);
    Operand y = Unpack(b);
    if (y.significand == 0) {
        if (x.significand == 0)
            return Invalid();
        SoftFlags::Raise(SoftZeroDivideFlag);
        return SoftExtended::Infinity(negative);
    }
    if (x.significand == 0)
        return Zero(negative);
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
    const UInt128 dividend = UInt128{x.significand} << (noCarry ? 64 : 63);
    const auto quotient = static_cast<Word>(dividend / y.significand);
    const Word remainder = static_cast<Word>(dividend - UInt128{quotient} * y.significand);
    // The remainder only matters as below, at or above half the divisor (and
    // nonzero), which three values of the bits below the quotient tell.
    Word below = 0;
    if (remainder != 0) {
        const Word rest = y.significand - remainder;
        below = remainder > rest ? 0xC000000000000000 : remainder == rest ? 0x8000000000000000 : 0x4000000000000000;
    }
    const int e = x.exponent - y.exponent + Bias - (noCarry ? 1 : 0);
    return Rounded(negative, e, (UInt128{quotient} << 64) | below);
}

namespace {

// −1, 0, 1 for less, equal, greater; 2 for unordered. Signalling: any NaN
// raises InvalidFlag; quiet: a signalling NaN only. Unsupported encodings
// raise it either way.
int Compare(SoftExtended a, SoftExtended b, bool signalling)
{
    if (!IsOrdinary(a) || !IsOrdinary(b)) [[unlikely]] {
        if (IsUnsupported(a) || IsUnsupported(b)) {
            SoftFlags::Raise(SoftInvalidFlag);
            return 2;
        }
        if (IsNaN(a) || IsNaN(b)) {
            if (signalling || IsSignallingNaN(a) || IsSignallingNaN(b))
                SoftFlags::Raise(SoftInvalidFlag);
            return 2;
        }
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

} // namespace

bool operator==(SoftExtended a, SoftExtended b) { return Compare(a, b, false) == 0; }

bool operator<(SoftExtended a, SoftExtended b) { return Compare(a, b, true) == -1; }

bool operator<=(SoftExtended a, SoftExtended b)
{
    const int order = Compare(a, b, true);
    return order == -1 || order == 0;
}

SoftExtended frexp(SoftExtended x, int* e)
{
    *e = 0;
    if (!IsOrdinary(x))
        return x + x;
    if (IsZero(x))
        return x;
    Operand o = Unpack(x);
    const int lead = std::countl_zero(o.significand);
    o.significand <<= lead;
    o.exponent -= lead;
    *e = o.exponent - (Bias - 1);
    return SoftExtended::FromBits(static_cast<std::uint16_t>((Bias - 1) | (o.negative ? SoftExtended::SignBit : 0)),
                                  o.significand);
}

SoftExtended nearbyint(SoftExtended x)
{
    if (!IsOrdinary(x))
        return x + x;
    const Operand o = Unpack(x);
    // Bits below the binary point: |x| = significand / 2^fraction.
    const int fraction = Bias + 63 - o.exponent;
    if (fraction <= 0 || o.significand == 0)
        return x;
    if (fraction > 64)
        return Zero(o.negative); // |x| < 1/2
    const UInt128 integer = RoundNearestEven(UInt128{o.significand}, fraction);
    if (integer == 0)
        return Zero(o.negative);
    // At most 2^63: exact, through the rounding routine like any result.
    return Rounded(o.negative, Bias + 127, integer);
}

} // namespace cellsim
