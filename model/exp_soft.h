#pragma once
// e^x correctly rounded to the 64-bit significand on the software extended
// number: the same results as CorrectlyRoundedExp, bit for bit, without the
// x87 unit.

#include <cstdint>
#include <optional>

#include "softextended.h"

namespace cellsim {

// e^x rounded to nearest, for ExpUnderflowThreshold < x < ExpOverflowThreshold.
// No report, no range rules, no flags. Throws Exception for an argument whose
// result neither stage can decide (none is known; see exp_soft.cpp).
SoftExtended SoftCorrectlyRoundedExp(double x);

// How many calls of SoftCorrectlyRoundedExp, in all threads so far, the
// 128-bit evaluation could not decide, so that the 256-bit one did.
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

// e^x = Scaled·2^(Exponent − 252) + err·2^(Exponent − 252) with
// |err| <= WideSoftExpApproximationError; Scaled is the 256-bit integer of
// Words, most significant first, in [0.998·2^252, 2^253).
struct WideSoftExpApproximation {
    std::uint64_t Words[4];
    int Exponent;
};

inline constexpr std::uint64_t WideSoftExpApproximationError = 8; // units of 2^-252 of the scaled value

WideSoftExpApproximation ApproximateWideSoftExp(double x);

// The second stage alone: e^x from the 256-bit evaluation, rounded, or
// nothing when a rounding boundary lies within its error bound of 2^-249.
std::optional<SoftExtended> WideSoftExp(double x);

} // namespace detail

} // namespace cellsim
