#pragma once
// e^x correctly rounded to the 64-bit significand on the software extended
// number: the same results as CorrectlyRoundedExp, bit for bit, without the
// x87 unit.

#include <cstdint>

#include "softextended.h"

namespace cellsim {

// e^x rounded to nearest, for ExpUnderflowThreshold < x < ExpOverflowThreshold.
// No report, no range rules, no flags.
SoftExtended SoftCorrectlyRoundedExp(double x);

// How many calls of SoftCorrectlyRoundedExp, in all threads so far, the
// fixed-point evaluation could not decide, so that the multiple-precision
// reference did.
std::uint64_t SoftExpFallbackCount();

namespace detail {

// e^x = Scaled·2^(Exponent − 126) + err·2^(Exponent − 126) with
// |err| <= SoftExpApproximationError; Scaled = High·2^64 + Low lies in
// [0.998·2^126, 2^127).
struct SoftExpApproximation {
    std::uint64_t High;
    std::uint64_t Low;
    int Exponent;
};

inline constexpr std::uint64_t SoftExpApproximationError = 8; // units of 2^-126 of the scaled value

SoftExpApproximation ApproximateSoftExp(double x);

// The multiple-precision reference, on the software type.
SoftExtended SoftReferenceExp(double x);

} // namespace detail

} // namespace cellsim
