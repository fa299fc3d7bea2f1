#pragma once
// The reference exponential: MPFR's correctly rounded e^x at 64 bits.
// Slow (about a microsecond), exact; the fast exponential falls back to it.

namespace cellsim {

// e^x rounded to nearest, ties to even, to the 64-bit significand, for any
// finite x whose result is a normal extended number.
long double ReferenceExp(double x);

} // namespace cellsim
