/*
 * Works out the extended results that plain rounding does not cover, and converts extended numbers
 * to and from doubles and integers. The two-operand helpers first let NaNResult settle unsupported
 * encodings and NaNs, and deal with infinities and zeros only when it declines. The conversions,
 * frexp and nearbyint take a number apart into sign, exponent and significand and rebuild it with
 * integer operations. A fault never stops a calculation: it returns a masked result and leaves a
 * sticky bit in the thread's SoftFlags, so a caller that wants to know about one operation must
 * clear the flags before it.
 */
#include "softextended.h"

namespace cellsim {

namespace soft {

namespace {

// The unit rejects a clear integer bit under a nonzero exponent: unnormals,
// pseudo-infinities and pseudo-NaNs.
bool IsUnsupported(SoftExtended x)
{
    // Exponent 0 is exempt because zeros and subnormals rightly have a clear integer bit.
    const int field = x.SignExponent() & MaxExponent;
    return field != 0 && (x.Significand() & IntegerBit) == 0;
}

bool IsNaN(SoftExtended x)
{
    // Narrower than the header's isnan, which also counts unsupported encodings; here they must
    // stay apart because they give the default NaN instead of passing on an operand.
    return (x.SignExponent() & MaxExponent) == MaxExponent && x.Significand() != IntegerBit &&
           (x.Significand() & IntegerBit) != 0;
}

bool IsSignallingNaN(SoftExtended x) { return IsNaN(x) && (x.Significand() & QuietBit) == 0; }

SoftExtended Quiet(SoftExtended x) { return SoftExtended::FromBits(x.SignExponent(), x.Significand() | QuietBit); }

SoftExtended Invalid()
{
    SoftFlags::Raise(SoftInvalidFlag);
    return SoftExtended::DefaultNaN();
}

// The result when an operand is a NaN or unsupported; false when neither is,
// so the caller goes on with infinities.
bool NaNResult(SoftExtended a, SoftExtended b, SoftExtended& result)
{
    // Tested before the NaNs, so an unsupported operand gives the default NaN even when the other
    // operand is a NaN with its own significand.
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

} // namespace

// Serves both sum and difference: negateB flips the sign of b only where b counts as an infinity,
// so a NaN passed through a subtraction keeps its sign. For ∞ − ∞, negativeB becomes true against
// a positive a, which is invalid; ∞ − (−∞) makes it false and returns a.
SoftExtended AddSpecial(SoftExtended a, SoftExtended b, bool negateB)
{
    SoftExtended result;
    if (NaNResult(a, b, result))
        return result;
    // At least one infinity.
    const bool negativeB = signbit(b) != negateB;
    if (isinf(a) && isinf(b))
        return signbit(a) == negativeB ? a : Invalid();
    if (isinf(a))
        return a;
    return SoftExtended::Infinity(negativeB);
}

SoftExtended MultiplySpecial(SoftExtended a, SoftExtended b)
{
    SoftExtended result;
    if (NaNResult(a, b, result))
        return result;
    // At least one infinity.
    if (IsZero(a) || IsZero(b))
        return Invalid();
    return SoftExtended::Infinity(signbit(a) != signbit(b));
}

// Expects a NaN, an unsupported encoding, an infinity or a zero divisor. Infinities go first, so
// the last step sees only finite operands, and 0 / 0 leaves as invalid before the zero-divide flag
// is raised.
SoftExtended DivideSpecial(SoftExtended a, SoftExtended b)
{
    const bool negative = signbit(a) != signbit(b);
    SoftExtended result;
    if (NaNResult(a, b, result))
        return result;
    if (isinf(a))
        return isinf(b) ? Invalid() : SoftExtended::Infinity(negative); // ∞ / 0 raises nothing
    if (isinf(b))
        return Zero(negative);
    // A finite number divided by zero.
    if (IsZero(a))
        return Invalid();
    SoftFlags::Raise(SoftZeroDivideFlag);
    return SoftExtended::Infinity(negative);
}

// True means the operands have no order. Infinities alone return false without a flag, as they
// compare like numbers; signalling decides only whether a quiet NaN raises the flag.
bool Unordered(SoftExtended a, SoftExtended b, bool signalling)
{
    if (IsUnsupported(a) || IsUnsupported(b)) {
        SoftFlags::Raise(SoftInvalidFlag);
        return true;
    }
    if (!IsNaN(a) && !IsNaN(b))
        return false;
    if (signalling || IsSignallingNaN(a) || IsSignallingNaN(b))
        SoftFlags::Raise(SoftInvalidFlag);
    return true;
}

// Only for exponent fields 0 and 0x7FF: a normal double would be misread as a subnormal or a zero.
// Zero falls through both branches and keeps just its sign.
SoftExtended FromUncommonDouble(Word bits)
{
    const bool negative = (bits >> 63) != 0;
    const int field = static_cast<int>(bits >> 52) & 0x7FF;
    const Word fraction = bits & ((Word{1} << 52) - 1);
    int exponent = 0;
    Word significand = 0;
    if (field == 0x7FF) {
        exponent = MaxExponent;
        // Shifting by 11 puts the 52 fraction bits right below the integer bit, so the double's
        // quiet bit 51 lands on bit 62.
        significand = IntegerBit | (fraction << 11);
        if (fraction != 0 && (fraction >> 51) == 0) {
            SoftFlags::Raise(SoftInvalidFlag);
            significand |= QuietBit;
        }
    } else if (fraction != 0) {
        // A subnormal double is a normal extended number.
        const int lead = std::countl_zero(fraction);
        significand = fraction << lead;
        // The smallest subnormal, 2^-1074, has fraction 1 and lead 63, which gives significand
        // 2^63 and exponent Bias − 1074.
        exponent = Bias + 63 - 1074 - lead;
    }
    return SoftExtended::FromBits(static_cast<std::uint16_t>(exponent | (negative ? SoftExtended::SignBit : 0)),
                                  significand);
}

double ToDoubleSpecial(SoftExtended x)
{
    const Word sign = Word{signbit(x)} << 63;
    if (IsUnsupported(x)) {
        SoftFlags::Raise(SoftInvalidFlag);
        return std::bit_cast<double>(Word{0xFFF8000000000000}); // the double's default NaN
    }
    if (isinf(x))
        return std::bit_cast<double>(sign | (Word{0x7FF} << 52));
    if (IsSignallingNaN(x))
        SoftFlags::Raise(SoftInvalidFlag);
    // The top 52 bits of the fraction, quiet.
    const Word fraction = ((x.Significand() | QuietBit) >> 11) & ((Word{1} << 52) - 1);
    // The quiet bit was set before the low 11 bits were dropped, so the fraction cannot be zero
    // and a NaN cannot turn into an infinity.
    return std::bit_cast<double>(sign | (Word{0x7FF} << 52) | fraction);
}

} // namespace soft

using namespace soft;

SoftExtended SoftExtended::FromInteger(bool negative, std::uint64_t magnitude)
{
    // Zero has no leading bit to normalise, and the shift by 64 it would need is undefined.
    if (magnitude == 0)
        return Zero(false);
    const int lead = std::countl_zero(magnitude);
    // For 5, lead is 61: the exponent is Bias + 2 and the significand 5·2^61, that is 1.25 · 4.
    return FromBits(static_cast<std::uint16_t>((Bias + 63 - lead) | (negative ? SignBit : 0)), magnitude << lead);
}

SoftExtended SoftExtended::FromScaled(bool negative, int exponent, std::uint64_t high, std::uint64_t low)
{
    // Far beyond either end the result is the same ∞ or 0; the bound keeps
    // the biased exponent from overflowing an int.
    constexpr int limit = 1 << 20;
    exponent = exponent > limit ? limit : exponent < -limit ? -limit : exponent;
    // With exponent 0, high 2^63 and low 0 the value is 2^127 · 2^-127 = 1.
    return Rounded(negative, exponent + Bias, (UInt128{high} << 64) | low);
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
    // For 2.5 the shift is 62 and leaves 2; the sign is applied afterwards, so −2.5 gives −2.
    // Shifts of 64 or more are undefined in C++, hence the explicit 0.
    const Word magnitude = shift >= 64 ? 0 : x.significand >> shift;
    // The negative side reaches one further: −2^63 converts without a flag, while +2^63 returns
    // the same bits with the flag raised.
    if (magnitude > (x.negative ? Word{1} << 63 : (Word{1} << 63) - 1)) {
        SoftFlags::Raise(SoftInvalidFlag);
        return indefinite;
    }
    return static_cast<std::int64_t>(x.negative ? Word{0} - magnitude : magnitude);
}

SoftExtended frexp(SoftExtended x, int* e)
{
    *e = 0;
    // Adding x to itself keeps an infinity, quiets a NaN and raises the flag where the operand
    // calls for it.
    if (!IsOrdinary(x))
        return x + x;
    if (IsZero(x))
        return x;
    Operand o = Unpack(x);
    const int lead = std::countl_zero(o.significand);
    // Normalising first lets subnormals share the path below. For 8 the exponent is Bias + 3, so e
    // is 4 and the result 0.5.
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
    // From 2^63 upwards no bits lie below the binary point, so x is already an integer; a zero
    // returns here with its sign.
    if (fraction <= 0 || o.significand == 0)
        return x;
    if (fraction > 64)
        return Zero(o.negative); // |x| < 1/2
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and −0.5 gives 0, which the next
    // test returns as −0.
    const UInt128 integer = RoundNearestEven(UInt128{o.significand}, fraction);
    if (integer == 0)
        return Zero(o.negative);
    // At most 2^63: exact, through the rounding routine like any result.
    return Rounded(o.negative, Bias + 127, integer);
}

} // namespace cellsim
