#pragma once
// The implicit diode equation and the upward current scan that solves it.
//
//   I = J0·A·(exp(q·(V − I·Rs) / (n·k·T)) − 1) + (V − I·Rs)/Rsh − Jph·A
//
// The scan starts at −Jph·A and steps the current up by CurrentStep until a
// scan current is strictly greater than the right-hand side at that current.

#include <cstdint>

#include "cellparameters.h"

namespace cellsim {

inline constexpr double ElementaryCharge = 1.602e-19;  // q [C]
inline constexpr double BoltzmannConstant = 1.381e-23; // k [J/K]
inline constexpr double CurrentStep = 1e-5;            // scan step [A]

// The right-hand side of the equation at terminal voltage v [V] and trial
// current i [A], in amperes. Raises EZeroDivide, EInvalidOp or EOverflow for
// the faulting step; reports an overflowing exponential through
// ReportMathError and goes on with +∞.
double DiodeBalance(const TCellParameters& p, double v, double i);

// The first scan current strictly greater than its own balance at voltage v.
// Counts the balance evaluations into *evaluations when given.
double SolveCurrent(const TCellParameters& p, double v, std::uint64_t* evaluations = nullptr);

} // namespace cellsim
