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
// the second stage decides.
//
// Second stage. The same steps with 256-bit integers at scale w = 2^-252:
// x·2^252 is exact for k ≠ 0 (its last bit is at 2^-62 or above) and
// truncated for k = 0; k·L·2^252 comes from the nearest integer to L·2^316 as
// k·Step + ⌊|k|·StepFraction / 2^64⌋ (error < 1 w + 2^18·2^-65 w); both are
// taken modulo 2^256 and their difference lies below 2^243. The polynomial
// has degree 20: its Taylor remainder Σ_(m≥21) |r|^m/m! < 2^-199.9/2^65.5 =
// 2^-265.4 is below 0.0001 w (degree 19 would leave 1.4 w). Every other step
// rounds (≤ 1/2 w) or truncates (< 1 w) exactly as above, with the same
// magnitudes of r, q_n, Q and T_j, so the bound is the same number of units:
// |y − e^x·2^-E/w| < 5.7, and the test uses 8 units, 2^-249. How close e^x
// can come to a midpoint of two 64-bit numbers is a property of the finitely
// many doubles in range; the closest we know of (e^x = 1 + x + x²/2 + … for
// x an odd multiple of 2^-64 or 2^-65) lie 2^-131 away, and a double whose
// e^x comes within 2^-249 of one is not expected to exist (about 2^62
// arguments against a chance of about 2^-185 each, the window's share of the
// spacing 2^-63 of midpoints). Should one exist, the result cannot be
// decided here: SoftCorrectlyRoundedExp then stops with an error instead of
// returning a result that may be wrong.
//
// Range. y < 1.9974·2^126 < 2^127 and y > 0.9986·2^126 (and the same at
// 2^252), so every value fits a signed 128-bit (256-bit) integer;
// e^x·2^-E·2^E is a normal extended number for every x in range, so no flag
// is raised.

#include "exp_soft.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "errors.h"
#include "exp_soft_tables.h"
#include "exp_soft_wide_tables.h"

namespace cellsim {

namespace {

__extension__ typedef unsigned __int128 UInt128;
__extension__ typedef __int128 Int128;

using detail::ExpSoftWords;
using soft::Product;
using detail::WideSoftExpApproximationError;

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
    const UInt128 p00 = Product(a0, b0);
    const UInt128 p01 = Product(a0, b1);
    const UInt128 p10 = Product(a1, b0);
    const UInt128 p11 = Product(a1, b1);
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

// The second stage's numbers: 256-bit integers modulo 2^256, least
// significant word first; negative values in two's complement.
struct Wide {
    std::uint64_t w[4];
};

constexpr int WideScale = 252;
constexpr int WideDegree = 20;

constexpr Wide WideValue(const detail::ExpSoftWideWords& words)
{
    return {{words.Words[3], words.Words[2], words.Words[1], words.Words[0]}};
}

Wide Add(Wide a, Wide b)
{
    Wide sum{};
    UInt128 carry = 0;
    for (int i = 0; i < 4; ++i) {
        carry += UInt128{a.w[i]} + b.w[i];
        sum.w[i] = static_cast<std::uint64_t>(carry);
        carry >>= 64;
    }
    return sum;
}

Wide Negate(Wide a)
{
    for (std::uint64_t& word : a.w)
        word = ~word;
    return Add(a, Wide{{1, 0, 0, 0}});
}

bool IsNegative(Wide a) { return (a.w[3] >> 63) != 0; }

// ⌊a·b / 2^252⌋ for a, b ≥ 0 with a·b < 2^508.
Wide MultiplyWideScaled(Wide a, Wide b)
{
    std::uint64_t p[8] = {};
    for (int i = 0; i < 4; ++i) {
        UInt128 carry = 0;
        for (int j = 0; j < 4; ++j) {
            carry += Product(a.w[i], b.w[j]) + p[i + j];
            p[i + j] = static_cast<std::uint64_t>(carry);
            carry >>= 64;
        }
        p[i + 4] = static_cast<std::uint64_t>(carry);
    }
    // 252 = 3·64 + 60.
    Wide result{};
    for (int k = 0; k < 4; ++k)
        result.w[k] = (p[k + 3] >> 60) | (p[k + 4] << 4);
    return result;
}

// a·b·2^-252 truncated towards zero; b >= 0.
Wide MultiplyWideScaledSigned(Wide a, Wide b)
{
    if (IsNegative(a))
        return Negate(MultiplyWideScaled(Negate(a), b));
    return MultiplyWideScaled(a, b);
}

// x·2^252 modulo 2^256, truncated towards zero where x has bits below 2^-252.
Wide WideScaledArgument(double x)
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int field = static_cast<int>(bits >> 52) & 0x7FF;
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (field != 0) {
        significand |= std::uint64_t{1} << 52;
        exponent = field - 1075;
    }
    const int shift = exponent + WideScale;
    Wide scaled{};
    if (shift >= 0 && shift < 256) {
        const int word = shift / 64;
        const int bit = shift % 64;
        scaled.w[word] = significand << bit;
        if (bit != 0 && word < 3)
            scaled.w[word + 1] = significand >> (64 - bit);
    } else if (shift < 0 && shift > -64) {
        scaled.w[0] = significand >> -shift;
    }
    return (bits >> 63) != 0 ? Negate(scaled) : scaled;
}

// y·2^(exponent − 252) rounded to 64 bits. y >= 2^252·0.99 has at least 124
// bits above its low 128, so folding the low half into one sticky bit keeps
// the rounding, ties included.
SoftExtended RoundWideScaled(int exponent, Wide y)
{
    const std::uint64_t sticky = (y.w[0] | y.w[1]) != 0 ? 1 : 0;
    return SoftExtended::FromScaled(false, exponent + 3, y.w[3], y.w[2] | sticky);
}

std::string HexText(double x)
{
    char text[40];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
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
    UInt128 kl = magnitude * Value(ExpSoftStep) + (Product(magnitude, ExpSoftStepFraction) >> 64);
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

WideSoftExpApproximation ApproximateWideSoftExp(double x)
{
    const double shifted = x * ExpSoftInvStep + 0x1.8p52;
    const auto k = static_cast<std::int32_t>(std::bit_cast<std::uint64_t>(shifted));
    const int j = k & ((1 << TableBits) - 1);
    const int exponent = k >> TableBits;

    // |k|·Step + ⌊|k|·StepFraction / 2^64⌋, |k| < 2^19.
    const std::uint64_t magnitude = k < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(k))
                                          : static_cast<std::uint64_t>(k);
    const Wide step = WideValue(ExpSoftWideStep);
    Wide kl{};
    UInt128 carry = Product(magnitude, ExpSoftWideStepFraction) >> 64;
    for (int i = 0; i < 4; ++i) {
        carry += Product(magnitude, step.w[i]);
        kl.w[i] = static_cast<std::uint64_t>(carry);
        carry >>= 64;
    }
    if (k < 0)
        kl = Negate(kl);
    const Wide r = Add(WideScaledArgument(x), Negate(kl));

    Wide q = WideValue(ExpSoftWideInverseFactorial[WideDegree]);
    for (int n = WideDegree - 1; n >= 1; --n)
        q = Add(WideValue(ExpSoftWideInverseFactorial[n]), MultiplyWideScaledSigned(r, q));
    const Wide m = MultiplyWideScaledSigned(r, q); // e^r − 1

    const Wide t = WideValue(ExpSoftWidePowerTable[j]);
    const Wide y = Add(t, MultiplyWideScaledSigned(m, t));
    return {{y.w[3], y.w[2], y.w[1], y.w[0]}, exponent};
}

std::optional<SoftExtended> WideSoftExp(double x)
{
    const WideSoftExpApproximation a = ApproximateWideSoftExp(x);
    const Wide y{{a.Words[3], a.Words[2], a.Words[1], a.Words[0]}};
    const Wide error{{WideSoftExpApproximationError, 0, 0, 0}};
    const SoftExtended up = RoundWideScaled(a.Exponent, Add(y, error));
    const SoftExtended down = RoundWideScaled(a.Exponent, Add(y, Negate(error)));
    if (up.SignExponent() == down.SignExponent() && up.Significand() == down.Significand())
        return up;
    return std::nullopt;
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
    if (const std::optional<SoftExtended> wide = detail::WideSoftExp(x))
        return *wide;
    throw Exception("exp: the result of exp(" + HexText(x) + ") cannot be rounded");
}

std::uint64_t SoftExpFallbackCount() { return g_fallbacks.load(std::memory_order_relaxed); }

} // namespace cellsim
