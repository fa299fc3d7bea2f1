#include "fitmath.h"

// The classic reduce-and-approximate scheme (Cody and Waite's reduction by
// ln 2 split in two parts, Remez-fitted polynomials in the reduced argument,
// as in the freely distributable fdlibm), written for this program: every
// operation is a plain double addition, multiplication or division, so with
// contraction off each target rounds the same way. No operation here raises
// an overflow: results beyond range are returned, not computed.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace cellsim::fit {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// ln 2 = Ln2High + Ln2Low, Ln2High with its last 32 bits zero, so k·Ln2High
// is exact for |k| < 2^20.
constexpr double Ln2High = 6.93147180369123816490e-01;
constexpr double Ln2Low = 1.90821492927058770002e-10;
constexpr double InverseLn2 = 1.44269504088896338700e+00;
// Above this e^x is beyond double range; below ExpUnderflow it rounds to 0.
constexpr double ExpOverflow = 7.09782712893383973096e+02;
constexpr double ExpUnderflow = -7.45133219101941108420e+02;

std::uint64_t Bits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double FromBits(std::uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// The upper 32 bits: sign, exponent and the top of the significand.
std::uint32_t HighWord(double x) { return static_cast<std::uint32_t>(Bits(x) >> 32); }

// 2^k for -1022 ≤ k ≤ 1023, exactly.
double PowerOf2(int k) { return FromBits(static_cast<std::uint64_t>(k + 1023) << 52); }

// y·2^k for y near 1 (in [0.5, 2]) and -1074 ≤ k ≤ 1024: two exact scalings
// where one would leave the normal range, so only the last can round.
double Scale(double y, int k)
{
    if (k > 1000)
        return y * PowerOf2(1000) * PowerOf2(k - 1000);
    if (k < -1000)
        return y * PowerOf2(k + 1000) * PowerOf2(-1000);
    return y * PowerOf2(k);
}

// Reduction x = k·ln 2 + (hi − lo), |hi − lo| ≤ ln 2 / 2, for |x| > ln 2 / 2.
struct Reduced {
    int k;
    double hi;
    double lo;
};

Reduced Reduce(double x)
{
    const bool negative = x < 0;
    const std::uint32_t high = HighWord(x) & 0x7fffffffu;
    if (high < 0x3FF0A2B2u) { // |x| < 1.5 ln 2: k = ±1
        if (!negative)
            return {1, x - Ln2High, Ln2Low};
        return {-1, x + Ln2High, -Ln2Low};
    }
    const int k = static_cast<int>(InverseLn2 * x + (negative ? -0.5 : 0.5));
    const double t = k;
    return {k, x - t * Ln2High, t * Ln2Low};
}

} // namespace

double Exp(double x)
{
    if (x != x)
        return x;
    if (x > ExpOverflow)
        return Infinity;
    if (x < ExpUnderflow)
        return 0;
    // Coefficients of R(r²) ≈ r·(e^r + 1)/(e^r − 1) − 2 on |r| ≤ ln 2 / 2,
    // error below 2^-59.
    constexpr double P1 = 1.66666666666666019037e-01;
    constexpr double P2 = -2.77777777770155933842e-03;
    constexpr double P3 = 6.61375632143793436117e-05;
    constexpr double P4 = -1.65339022054652515390e-06;
    constexpr double P5 = 4.13813679705723846039e-08;

    const std::uint32_t high = HighWord(x) & 0x7fffffffu;
    int k = 0;
    double hi = 0;
    double lo = 0;
    double r = x;
    if (high > 0x3fd62e42u) { // |x| > ln 2 / 2
        const Reduced reduced = Reduce(x);
        k = reduced.k;
        hi = reduced.hi;
        lo = reduced.lo;
        r = hi - lo;
    } else if (high < 0x3e300000u) { // |x| < 2^-28: e^x rounds to 1 + x
        return 1 + x;
    }
    const double t = r * r;
    const double c = r - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    if (k == 0)
        return 1 - ((r * c) / (c - 2.0) - r);
    // e^r = 1 + r + r·c/(2 − c), with r = hi − lo kept apart for accuracy.
    const double y = 1 - ((lo - (r * c) / (2.0 - c)) - hi);
    return Scale(y, k);
}

double ExpM1(double x)
{
    if (x != x)
        return x;
    if (x > ExpOverflow)
        return Infinity;
    if (x < -38.816242111356935) // below -56 ln 2 e^x − 1 rounds to −1
        return -1;
    // Q(z) for the rational form of r/(e^r − 1) on |r| ≤ ln 2 / 2.
    constexpr double Q1 = -3.33333333333331316428e-02;
    constexpr double Q2 = 1.58730158725481460165e-03;
    constexpr double Q3 = -7.93650757867487942473e-05;
    constexpr double Q4 = 4.00821782732936239552e-06;
    constexpr double Q5 = -2.01099218183624371326e-07;

    const std::uint32_t high = HighWord(x) & 0x7fffffffu;
    int k = 0;
    double c = 0; // the rounding error of r = hi − lo
    double r = x;
    if (high > 0x3fd62e42u) {
        const Reduced reduced = Reduce(x);
        k = reduced.k;
        r = reduced.hi - reduced.lo;
        c = (reduced.hi - r) - reduced.lo;
    } else if (high < 0x3c900000u) { // |x| < 2^-54: e^x − 1 rounds to x
        return x;
    }
    const double half = 0.5 * r;
    const double hxs = r * half;
    const double r1 = 1 + hxs * (Q1 + hxs * (Q2 + hxs * (Q3 + hxs * (Q4 + hxs * Q5))));
    const double t = 3.0 - r1 * half;
    double e = hxs * ((r1 - t) / (6.0 - r * t));
    if (k == 0)
        return r - (r * e - hxs);
    e = r * (e - c) - c;
    e -= hxs;
    if (k == -1)
        return 0.5 * (r - e) - 0.5;
    if (k == 1) {
        if (r < -0.25)
            return -2.0 * (e - (r + 0.5));
        return 1 + 2.0 * (r - e);
    }
    if (k <= -2 || k > 56) { // e^x − 1 = 2^k·e^r − 1: the −1 is small beside it, or dominates
        const double y = 1 - (e - r);
        return Scale(y, k) - 1;
    }
    if (k < 20) {
        const double oneLess = 1 - PowerOf2(-k); // 1 − 2^-k, exact
        const double y = oneLess - (e - r);
        return Scale(y, k);
    }
    const double y = (r - (e + PowerOf2(-k))) + 1;
    return Scale(y, k);
}

double Log(double x)
{
    // Coefficients of R(z) ≈ s·(log((1+s)/(1−s)) − 2s)/s³ style series in
    // z = s², s = f/(2 + f), error below 2^-58.
    constexpr double Lg1 = 6.666666666666735130e-01;
    constexpr double Lg2 = 3.999999999940941908e-01;
    constexpr double Lg3 = 2.857142874366239149e-01;
    constexpr double Lg4 = 2.222219843214978396e-01;
    constexpr double Lg5 = 1.818357216161805012e-01;
    constexpr double Lg6 = 1.531383769920937332e-01;
    constexpr double Lg7 = 1.479819860511658591e-01;

    if (x != x)
        return x;
    if (x == 0)
        return -Infinity;
    if (x < 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x == Infinity)
        return x;
    int k = 0;
    if (x < 2.2250738585072014e-308) { // subnormal: scale by 2^54 first
        k = -54;
        x *= 18014398509481984.0;
    }
    std::uint32_t high = HighWord(x);
    k += static_cast<int>(high >> 20) - 1023;
    high &= 0x000fffffu;
    // Normalise the significand into [√2/2, √2): i is 0x100000 when it is
    // at least √2, and then it is halved.
    const std::uint32_t i = (high + 0x95f64u) & 0x100000u;
    const std::uint64_t low = Bits(x) & 0xffffffffu;
    const double m = FromBits((static_cast<std::uint64_t>(high | (i ^ 0x3ff00000u)) << 32) | low);
    k += static_cast<int>(i >> 20);
    const double f = m - 1.0;
    const double dk = k;
    if ((0x000fffffu & (2 + high)) < 3) { // |f| < 2^-20
        if (f == 0)
            return k == 0 ? 0.0 : dk * Ln2High + dk * Ln2Low;
        const double r = f * f * (0.5 - 0.33333333333333333 * f);
        if (k == 0)
            return f - r;
        return dk * Ln2High - ((r - dk * Ln2Low) - f);
    }
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const double r = t2 + t1;
    // Far from 1 (f beyond about ±0.38 relative) the form with f²/2 split
    // off is the more accurate one.
    const int farFrom1 = static_cast<int>(high - 0x6147au) | static_cast<int>(0x6b851u - high);
    if (farFrom1 > 0) {
        const double hfsq = 0.5 * f * f;
        if (k == 0)
            return f - (hfsq - s * (hfsq + r));
        return dk * Ln2High - ((hfsq - (s * (hfsq + r) + dk * Ln2Low)) - f);
    }
    if (k == 0)
        return f - s * (f - r);
    return dk * Ln2High - ((s * (f - r) - dk * Ln2Low) - f);
}

double Sqrt(double x) { return std::sqrt(x); }

} // namespace cellsim::fit
