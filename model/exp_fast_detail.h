#pragma once
// The inner approximation of the fast exponential, open to its tests and
// tools, which check its error bound against multiple-precision values.

namespace cellsim::detail {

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
