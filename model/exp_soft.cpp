// e^x correctly rounded to the 64-bit significand, in 128-bit integer fixed
// point: Ziv's strategy as in exp_fast.cpp, with integer arithmetic in place
// of extended products, so it needs no x87 unit and gives the same results.
//
// Method. Values are integers at scale u = 2^-126. With L = ln 2 / 256, k the
// integer nearest to x/L, j = k mod 256 and E = floor(k / 256):
//     x = k·L + r,  e^x = 2^E · 2^(j/256) · e^r,
//     y = T_j + T_j·(e^r − 1),  T_j = 2^(j/256),
// e^r − 1 = r·Q(r) by Horner with Q(r) = 1 + r/2! + … + r^9/10!.
//
// Error bound, in units u of the scaled result y ≈ e^x·2^-E:
//  - Reduction. k is within 1/2 + 2^-34 of x/L (the product x·256/ln 2 in
//    double is off by at most 2^-35 for |x/L| < 2^18.01), so |r| < 0.001354 <
//    2^-9.52. x·2^126 is an integer for k ≠ 0 (then |x| > 2^-10, so the last
//    bit of x is at 2^-62 or above) and is truncated for k = 0 (error < 1 u).
//    k·L·2^126 is formed from the nearest integer to L·2^190 (error ≤ 1/2 of
//    2^-190) as k·Step + ⌊|k|·StepFraction / 2^64⌋, off by less than 1 u +
//    2^-45 u. Both products are taken modulo 2^128; their difference, the
//    reduced argument R, is below 2^117 in magnitude, so the wrap-around
//    cancels. |R − r/u| < 1.0001.
//  - Polynomial. Each coefficient is rounded (≤ 1/2 u) and each product
//    truncated (< 1 u). With q_n the Horner value after coefficient n and
//    |q_(n+1)| ≤ 0.5002 (n ≥ 1), the error of q_n against the exact Q_n(r)
//    obeys e_n ≤ 1.5 + 1.0001·0.5002 + 2^-9.52·e_(n+1) < 2.006.
//    M = R·q_1 is then off by < 1 (truncation) + 1.0001·1.0007 (R's error
//    times |Q| ≤ 1.0007) + 2^-9.52·2.006 + the Taylor remainder
//    Σ_(m≥11) |r|^m/m! < 2^-129.9 = 0.07 u: below 2.08 u.
//  - Assembly. T_j is rounded (≤ 1/2 u); T_j·M is truncated (< 1 u) and
//    carries M's error times T_j < 1.9973 (< 4.16 u) and T_j's error times
//    |e^r − 1| < 2^-9.5. So |y − e^x·2^-E/u| < 0.5 + 1 + 4.16 + 0.01 < 5.7,
//    inside SoftExpApproximationError = 8.
//
// Rounding test. The exact value lies in [y − 8, y + 8] (in u, scaled by
// 2^E). Rounding to nearest is monotone, so when both ends round to the same
// 64-bit number so does e^x, ties included; otherwise a rounding boundary lies
// within 2^-123 of it (8 units), which happens for about 2^-59 of arguments, and
// the multiple-precision reference decides.
//
// Range. y < 1.9974·2^126 < 2^127 and y > 0.9986·2^126, so every value fits a
// signed 128-bit integer; e^x·2^-E·2^E is a normal extended number for every x
// in range, so no flag is raised.

#include "exp_soft.h"

#include <atomic>
#include <bit>
#include <cmath>

#include "exp_reference.h"
#include "exp_soft_tables.h"

namespace cellsim {

namespace {

__extension__ typedef unsigned __int128 UInt128;
__extension__ typedef __int128 Int128;

using detail::ExpSoftWords;

constexpr int Scale = 126;
constexpr int TableBits = 8;
constexpr int Degree = 10;

std::atomic<std::uint64_t> g_fallbacks{0};

constexpr UInt128 Value(ExpSoftWords w) { return (UInt128{w.High} << 64) | w.Low; }

// ⌊a·b / 2^126⌋ for a·b < 2^254.
UInt128 MultiplyScaled(UInt128 a, UInt128 b)
{
    const auto a1 = static_cast<std::uint64_t>(a >> 64);
    const auto a0 = static_cast<std::uint64_t>(a);
    const auto b1 = static_cast<std::uint64_t>(b >> 64);
    const auto b0 = static_cast<std::uint64_t>(b);
    const UInt128 p00 = UInt128{a0} * b0;
    const UInt128 p01 = UInt128{a0} * b1;
    const UInt128 p10 = UInt128{a1} * b0;
    const UInt128 p11 = UInt128{a1} * b1;
    // a·b = p11·2^128 + (p01 + p10)·2^64 + p00; bits 64…127 in middle.
    const UInt128 middle = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
    const UInt128 high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
    return (high << 2) | (static_cast<std::uint64_t>(middle) >> 62);
}

// a·b·2^-126 truncated towards zero; b >= 0.
Int128 MultiplyScaled(Int128 a, UInt128 b)
{
    if (a < 0)
        return -static_cast<Int128>(MultiplyScaled(-static_cast<UInt128>(a), b));
    return static_cast<Int128>(MultiplyScaled(static_cast<UInt128>(a), b));
}

// x·2^126 modulo 2^128, truncated towards zero where x has bits below 2^-126.
UInt128 ScaledArgument(double x)
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int field = static_cast<int>(bits >> 52) & 0x7FF;
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (field != 0) {
        significand |= std::uint64_t{1} << 52;
        exponent = field - 1075;
    }
    const int shift = exponent + Scale;
    UInt128 scaled = 0;
    if (shift >= 0)
        scaled = shift < 128 ? UInt128{significand} << shift : 0;
    else if (shift > -64)
        scaled = significand >> -shift;
    return (bits >> 63) != 0 ? -scaled : scaled;
}

SoftExtended RoundScaled(int exponent, UInt128 y)
{
    return SoftExtended::FromScaled(false, exponent, static_cast<std::uint64_t>(y >> 64),
                                    static_cast<std::uint64_t>(y));
}

} // namespace

namespace detail {

SoftExpApproximation ApproximateSoftExp(double x)
{
    // k = nearest integer to x·256/ln 2: adding 1.5·2^52 rounds the product to
    // an integer, which then sits in the low bits of the encoding.
    const double shifted = x * ExpSoftInvStep + 0x1.8p52;
    const auto k = static_cast<std::int32_t>(std::bit_cast<std::uint64_t>(shifted));
    const int j = k & ((1 << TableBits) - 1);
    const int exponent = k >> TableBits;

    const std::uint64_t magnitude = k < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(k))
                                          : static_cast<std::uint64_t>(k);
    UInt128 kl = magnitude * Value(ExpSoftStep) + ((UInt128{magnitude} * ExpSoftStepFraction) >> 64);
    if (k < 0)
        kl = -kl;
    const auto r = static_cast<Int128>(ScaledArgument(x) - kl);

    UInt128 q = Value(ExpSoftInverseFactorial[Degree]);
    for (int n = Degree - 1; n >= 1; --n)
        q = static_cast<UInt128>(static_cast<Int128>(Value(ExpSoftInverseFactorial[n])) + MultiplyScaled(r, q));
    const Int128 m = MultiplyScaled(r, q); // e^r − 1

    const UInt128 t = Value(ExpSoftPowerTable[j]);
    const Int128 tm = m < 0 ? -MultiplyScaled(-m, t) : MultiplyScaled(m, t);
    const auto y = static_cast<UInt128>(static_cast<Int128>(t) + tm);
    return {static_cast<std::uint64_t>(y >> 64), static_cast<std::uint64_t>(y), exponent};
}

SoftExtended SoftReferenceExp(double x)
{
    // The reference has a 64-bit significand, which any long double holds
    // exactly (the x87 format, or a quad on other processors).
    int e = 0;
    const long double m = std::frexp(ReferenceExp(x), &e); // [1/2, 1)
    const auto significand = static_cast<std::uint64_t>(std::ldexp(m, 64));
    return SoftExtended::FromScaled(false, e + 63, 0, significand);
}

} // namespace detail

SoftExtended SoftCorrectlyRoundedExp(double x)
{
    const detail::SoftExpApproximation a = detail::ApproximateSoftExp(x);
    const UInt128 y = (UInt128{a.High} << 64) | a.Low;
    // y·2^(E − 126) = y·2^((E + 1) − 127).
    const SoftExtended up = RoundScaled(a.Exponent + 1, y + detail::SoftExpApproximationError);
    const SoftExtended down = RoundScaled(a.Exponent + 1, y - detail::SoftExpApproximationError);
    if (up.SignExponent() == down.SignExponent() && up.Significand() == down.Significand()) [[likely]]
        return up;
    g_fallbacks.fetch_add(1, std::memory_order_relaxed);
    return detail::SoftReferenceExp(x);
}

std::uint64_t SoftExpFallbackCount() { return g_fallbacks.load(std::memory_order_relaxed); }

} // namespace cellsim
