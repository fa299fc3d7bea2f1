#pragma once
// The extended number the model computes with: the x87 unit's long double
// where there is one, SoftExtended everywhere else, or everywhere when the
// build asks for it (SOLARCELL_SOFT_EXTENDED), so both can be compared on one
// machine. Both give the same bits and raise the same fault flags.
//
// The model's arithmetic is written once, for Extended. The few things the
// two types spell differently are here: constants from their encoding, the
// infinity, the conversion to an integer. The flags live in fpenv.h.

#include <bit>
#include <cstdint>
#include <limits>

#include "softextended.h"

#if defined(__x86_64__) && !defined(SOLARCELL_SOFT_EXTENDED)
#define SOLARCELL_EXTENDED_IS_X87 1
#else
#define SOLARCELL_EXTENDED_IS_X87 0
#endif

namespace cellsim {

#if SOLARCELL_EXTENDED_IS_X87
using Extended = long double;
inline constexpr bool ExtendedInSoftware = false;
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 extended format");
#else
using Extended = SoftExtended;
inline constexpr bool ExtendedInSoftware = true;
#endif

// The number with this encoding: sign and biased exponent, and the 64-bit
// significand with its integer bit, as the x87 unit stores them.
constexpr Extended ExtendedFromBits(std::uint16_t signExponent, std::uint64_t significand)
{
#if SOLARCELL_EXTENDED_IS_X87
    struct Encoding {
        std::uint64_t significand;
        std::uint16_t signExponent;
        std::uint16_t padding[3];
    };
    static_assert(sizeof(Encoding) == sizeof(long double));
    return std::bit_cast<long double>(Encoding{significand, signExponent, {0, 0, 0}});
#else
    return SoftExtended::FromBits(signExponent, significand);
#endif
}

constexpr Extended ExtendedInfinity() { return ExtendedFromBits(0x7FFF, std::uint64_t{1} << 63); }

// The positive quiet NaN with only the quiet bit set (what
// std::numeric_limits<long double>::quiet_NaN() gives on x87).
constexpr Extended ExtendedQuietNaN() { return ExtendedFromBits(0x7FFF, std::uint64_t{3} << 62); }

// Truncated towards zero; for values within the 64-bit signed range.
inline std::int64_t ToInt64(Extended x)
{
#if SOLARCELL_EXTENDED_IS_X87
    return static_cast<std::int64_t>(x);
#else
    return x.ToInt64();
#endif
}

} // namespace cellsim
