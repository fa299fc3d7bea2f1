// e^x correctly rounded to the 64-bit significand, fast (Ziv's strategy): an
// approximation with a proven error bound decides the rounding whenever it can,
// and the multiple-precision reference decides the few cases it cannot.
//
// Method. With L = ln 2 / 256, k the integer nearest to x/L, j = k mod 256 and
// E = floor(k / 256):
//     x = k·L + r,  |r| ≤ L/2 + 2^-41 < R = 0.0013539,
//     e^x = 2^E · 2^(j/256) · e^r.
// r is formed to about 2^-135 from a three-piece L; 2^(j/256) comes from a
// table as Head + Tail (its value rounded to 64 bits) plus Low; e^r − 1 − r is
// a degree-7 Taylor polynomial. The scaled result y = e^x·2^-E is delivered as
// High + Low in long double pairs, and only the products that reach the 2^-80
// level are formed exactly (Dekker's product with Veltkamp's splitting: the
// x87 has no fused multiply-add).
//
// Error bound, in the scaled domain (y < 1.9973, so absolute ≈ relative):
//  - Reduction. t = x·(256/ln 2) in double is within 2^-33 of x/L (|x/L| < 2^18.01),
//    so k is within 1/2 + 2^-33 of x/L, which gives R, and |k| < 2^19.
//    k·Step1 and k·Step2 are exact (19 + 45 bits). x − k·Step1 is exact: for
//    k ≠ 0, |x| > 2^-10, so both terms are multiples of 2^-62 and the
//    difference is below 2^-9. TwoSum makes rh + rl0 = r1 − k·Step2 exactly;
//    folding in k·Step3 (|k·Step3| < 2^-90, |rl0| ≤ 2^-74) and the omitted
//    remainder of L (below 2^-160·2^19) leave |r − (rh + rl)| < 2^-135.
//  - Polynomial. q approximates Q = e^(rh+rl) − 1 − rh. Taylor remainder of
//    degree 7: R^8/8!·e^R < 2^-91. Using rh in place of rh + rl beyond the
//    linear term rl·(1 + rh): |rl|·R²/2 + O(rl²) < 2^-93. Horner in long double:
//    P = 1/2 + rh/6 + … has relative error ≤ 1.01·2^-64 (the final addition to
//    1/2 dominates; the inner errors are damped by |rh| < 2^-9.5), rh² and the
//    product add 2^-64 each, so rh²·P (below 2^-20) is off by ≤ 3.02·2^-84.
//    The sum with rl·(1 + rh) rounds once more (≤ 2^-85).
//    Hence |q − Q| < 0.94·2^-82.
//  - Table. Head + Tail = 2^(j/256) rounded to 64 bits, so |Low| ≤ 2^-64, and
//    Low is that remainder rounded to double (error < 2^-117).
//  - Assembly. Head + Tail = Thi exactly; Thi·rh = ph + pl exactly (Dekker);
//    Thi + ph = yh + e1 exactly (Fast2Sum, |Thi| > |ph|). The low part
//    (Thi·q) + ((e1 + pl) + (Low + Low·rh)) rounds Thi·q (below 2^-19, error
//    ≤ 2^-84), the small sum (below 2^-62, error < 2^-123) and the total
//    (≤ 2^-84); Low·Q is left out (≤ 2^-64·2^-20). With Thi < 1.9946 the
//    polynomial contributes < 1.88·2^-82 and the whole is
//        |y − (High + Low)| < 0.47·2^-80 + 3·2^-84 + 2^-110 < 0.67·2^-80,
//    inside ExpApproximationError = 2^-80 (High + Low is a Fast2Sum, exact).
//
// Rounding test. With B = 2^-80 the real y lies in
// [High + (Low − B), High + (Low + B)]: Low ± B is rounded (|Low| ≤ 2^-64, so
// by less than 2^-126), which the margin between 0.67·2^-80 and B covers.
// Rounding to nearest is monotone, so if both ends round to the same extended
// number, so does y, ties included. Otherwise a rounding boundary lies within
// about 2^-80 of y, which happens for a fraction of about 2^-16 of arguments,
// and the reference decides.
//
// Flags. The arithmetic cannot raise invalid, zero-divide or overflow: every
// operand is finite, the largest intermediate is below 2^53 and e^x·2^-E is
// scaled back by an exact power of two within the extended range. Extended
// numbers cover every double, so a tiny or subnormal x does not underflow
// either (rh² of the smallest double is 2^-2148).

#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>

#include "exp_fast_detail.h"
#include "exp_fast_tables.h"
#include "exp_reference.h"
#include "fpenv.h"

namespace cellsim {

namespace {

// This file is the x87 unit's own evaluation: its arithmetic is the x87
// long double whichever type the model uses.
using X87Extended = long double;
static_assert(std::numeric_limits<long double>::digits == 64, "the x87 extended format");

std::atomic<std::uint64_t> g_fallbacks{0};

// 2^e for an exponent within the extended range, built from its encoding.
inline X87Extended Pow2(int e)
{
    struct Encoding {
        std::uint64_t significand;
        std::uint16_t signExponent;
        std::uint16_t padding[3];
    };
    static_assert(sizeof(Encoding) == sizeof(X87Extended));
    return std::bit_cast<X87Extended>(
        Encoding{std::uint64_t{1} << 63, static_cast<std::uint16_t>(e + 16383), {0, 0, 0}});
}

[[gnu::always_inline]] inline detail::ExpApproximation Approximate(double x)
{
    using namespace detail;

    // k = nearest integer to x·256/ln 2: adding 1.5·2^52 rounds the product to
    // an integer, which then sits in the low bits of the encoding.
    const double shifted = x * ExpInvStep + 0x1.8p52;
    const auto k = static_cast<std::int32_t>(std::bit_cast<std::uint64_t>(shifted));
    const X87Extended kx = shifted - 0x1.8p52;
    const int j = k & ((1 << ExpTableBits) - 1);
    const int exponent = k >> ExpTableBits;

    // r = x − k·L as rh + rl.
    const X87Extended r1 = X87Extended(x) - kx * X87Extended(ExpStep1);
    const X87Extended k2 = -(kx * X87Extended(ExpStep2));
    const X87Extended rh = r1 + k2; // TwoSum: rh + rl0 = r1 + k2 exactly
    const X87Extended r1Part = rh - k2;
    const X87Extended k2Part = rh - r1Part;
    const X87Extended rl0 = (r1 - r1Part) + (k2 - k2Part);
    const X87Extended rl = rl0 - kx * X87Extended(ExpStep3);

    // q ≈ e^(rh+rl) − 1 − rh as rh²·P(rh) + rl·(1 + rh),
    // P = 1/2 + rh/3! + … + rh^5/7! by Horner.
    const X87Extended* const c = ExpCoefficient;
    X87Extended p = c[3] + rh * c[4];
    p = c[2] + rh * p;
    p = c[1] + rh * p;
    p = c[0] + rh * p;
    p = 0.5L + rh * p;
    const X87Extended q = (rh * rh) * p + rl * (1.0L + rh);

    // Thi·rh exactly as ph + pl: the table holds Thi already split.
    const ExpTableEntry& t = ExpTable[j];
    const X87Extended head = t.Head;
    const X87Extended tail = t.Tail;
    const X87Extended low = t.Low;
    const X87Extended thi = head + tail;
    const X87Extended split = rh * 4294967297.0L; // 2^32 + 1
    const X87Extended rhHead = split - (split - rh);
    const X87Extended rhTail = rh - rhHead;
    const X87Extended ph = thi * rh;
    const X87Extended pl = (((head * rhHead - ph) + head * rhTail) + tail * rhHead) + tail * rhTail;

    // Thi·(1 + rh + q) + Low·(1 + rh).
    const X87Extended yh = thi + ph;
    const X87Extended e1 = ph - (yh - thi);
    const X87Extended yl = thi * q + ((e1 + pl) + (low + low * rh));
    const X87Extended high = yh + yl;
    return {high, yl - (high - yh), exponent};
}

} // namespace

namespace detail {

ExpApproximation ApproximateExp(double x) { return Approximate(x); }

long double X87CorrectlyRoundedExp(double x)
{
    const detail::ExpApproximation y = Approximate(x);
    const X87Extended up = y.High + (y.Low + detail::ExpApproximationError);
    const X87Extended down = y.High + (y.Low - detail::ExpApproximationError);
    if (up == down) [[likely]] {
        // A power of two within double range loads as a double: building the
        // ten-byte encoding in memory defeats store forwarding.
        if (y.Exponent >= -1022 && y.Exponent <= 1023) [[likely]]
            return up * X87Extended(std::bit_cast<double>(std::uint64_t(y.Exponent + 1023) << 52));
        return up * Pow2(y.Exponent);
    }

    g_fallbacks.fetch_add(1, std::memory_order_relaxed);
    const long double result = ReferenceExp(x);
    // The library's internal arithmetic may leave inexact or other flags.
    fp::x87::ClearFlags();
    return result;
}

std::uint64_t X87ExpFallbackCount() { return g_fallbacks.load(std::memory_order_relaxed); }

} // namespace detail

} // namespace cellsim
