#pragma once
// Extended numbers to and from MPFR, by their encoding: mpfr_get_ld and
// mpfr_set_ld mean the x87 format only on x86-64.

#include <stdint.h> // before mpfr.h: its intmax_t functions

#include <mpfr.h>

#include "extendedvalues.h"

namespace extendedvalues {

// v rounded to the 64-bit significand and the x87 range (subnormals
// included).
inline Extended FromMpfr(mpfr_srcptr v)
{
    if (mpfr_zero_p(v))
        return mpfr_signbit(v) ? -Extended(0.0) : Extended(0.0);
    mpfr_t t;
    mpfr_init2(t, 64);
    mpfr_set(t, v, MPFR_RNDN);
    mpz_t z;
    mpz_init(z);
    const mpfr_exp_t e = mpfr_get_z_2exp(z, t); // t = z·2^e, |z| < 2^64
    const bool negative = mpz_sgn(z) < 0;
    mpz_abs(z, z);
    const std::uint64_t m = mpz_get_ui(z);
    mpz_clear(z);
    mpfr_clear(t);
    const Extended x = Scaled(m, static_cast<int>(e));
    return negative ? -x : x;
}

// x exactly; rop needs 64 bits.
inline void SetMpfr(mpfr_ptr rop, Extended x)
{
    const SoftExtended s = ToSoft(x);
    const int field = s.SignExponent() & 0x7FFF;
    mpfr_set_uj_2exp(rop, s.Significand(), (field == 0 ? 1 : field) - 16383 - 63, MPFR_RNDN);
    if ((s.SignExponent() & 0x8000) != 0)
        mpfr_neg(rop, rop, MPFR_RNDN);
}

} // namespace extendedvalues
