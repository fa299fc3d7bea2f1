#pragma once
// Extended numbers for tests, built from their encoding so that the same
// expectations hold for the x87 long double and for the software type, on
// every target (a long double literal is another type off x86-64).

#include <cstdint>
#include <cstring>

#include "extended.h"

namespace extendedvalues {

using cellsim::Extended;
using cellsim::ExtendedFromBits;
using cellsim::SoftExtended;

inline constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;

// The encoding of an Extended, in the software type's shape.
inline SoftExtended ToSoft(SoftExtended x) { return x; }

#if SOLARCELL_EXTENDED_IS_X87
inline SoftExtended ToSoft(long double x)
{
    std::uint64_t significand;
    std::uint16_t signExponent;
    std::memcpy(&significand, &x, 8);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return SoftExtended::FromBits(signExponent, significand);
}
#endif

inline Extended FromSoft(SoftExtended s) { return ExtendedFromBits(s.SignExponent(), s.Significand()); }

inline const Extended Max = ExtendedFromBits(0x7FFE, ~std::uint64_t{0}); // LDBL_MAX of x87
inline const Extended Min = ExtendedFromBits(0x0001, IntegerBit);         // the smallest normal number
inline const Extended TrueMin = ExtendedFromBits(0x0000, 1);              // the smallest subnormal
inline const Extended Infinity = cellsim::ExtendedInfinity();
inline const Extended QuietNaN = cellsim::ExtendedQuietNaN();

// m·2^e rounded to nearest even, into the subnormals (an exact power of two
// for m = 1 within the range).
inline Extended Scaled(std::uint64_t m, int e) { return FromSoft(SoftExtended::FromScaled(false, e + 127, 0, m)); }

inline Extended Pow2(int e) { return Scaled(1, e); }

// The neighbour of a positive finite nonzero x towards zero, and away from it.
inline Extended NextDown(Extended x)
{
    const SoftExtended s = ToSoft(x);
    int field = s.SignExponent() & 0x7FFF;
    std::uint64_t significand = s.Significand();
    if (field > 0 && significand == IntegerBit) {
        --field;
        significand = field == 0 ? IntegerBit - 1 : ~std::uint64_t{0};
    } else {
        --significand;
    }
    return ExtendedFromBits(static_cast<std::uint16_t>(field), significand);
}

inline Extended NextUp(Extended x)
{
    const SoftExtended s = ToSoft(x);
    int field = s.SignExponent() & 0x7FFF;
    std::uint64_t significand = s.Significand() + 1;
    if (significand == 0) {
        ++field;
        significand = IntegerBit;
    } else if (field == 0 && significand == IntegerBit) {
        field = 1; // out of the subnormals
    }
    return ExtendedFromBits(static_cast<std::uint16_t>(field), significand);
}

} // namespace extendedvalues
