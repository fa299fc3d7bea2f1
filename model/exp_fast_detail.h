#pragma once
// The fast exponential on the x87 unit (x86-64 only), and its inner
// approximation, open to its tests and tools, which check its error bound
// against multiple-precision values.

#include <cstdint>

namespace cellsim::detail {

// e^x correctly rounded (to nearest) to the 64-bit significand on the x87
// unit, for ExpUnderflowThreshold < x < ExpOverflowThreshold.
long double X87CorrectlyRoundedExp(double x);

// How many calls of X87CorrectlyRoundedExp, in all threads so far, fell back
// to the multiple-precision reference.
std::uint64_t X87ExpFallbackCount();

// e^x = (High + Low)·2^Exponent + err·2^Exponent, |err| ≤ ExpApproximationError,
// for ExpUnderflowThreshold < x < ExpOverflowThreshold. High + Low lies in
// [0.998, 1.998) and |Low| is at most half an ulp of High.
struct ExpApproximation {
    long double High;
    long double Low;
    int Exponent;
};

inline constexpr long double ExpApproximationError = 0x1p-80L;

ExpApproximation ApproximateExp(double x);

} // namespace cellsim::detail
