#pragma once
// The fit's own elementary functions in plain double arithmetic: the same
// results on every target, unlike the platform's math library. Never raise
// a floating-point exception or a math-error report.

namespace cellsim::fit {

// e^x, faithfully rounded (error below 1 ulp); +infinity above about 709.78,
// 0 below about -745.13; NaN for NaN.
double Exp(double x);
// Natural logarithm, faithfully rounded; -infinity for 0, NaN for x < 0.
double Log(double x);
// e^x - 1 without cancellation near 0.
double ExpM1(double x);
// Square root (IEEE sqrt is correctly rounded on every target).
double Sqrt(double x);

} // namespace cellsim::fit
