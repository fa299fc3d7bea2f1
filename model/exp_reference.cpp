#include "exp_reference.h"

#include <mpfr.h>

namespace cellsim {

namespace {
// One working variable per thread, made on first use and kept.
struct MpfrScratch {
    mpfr_t value;
    MpfrScratch() { mpfr_init2(value, 64); }
    ~MpfrScratch() { mpfr_clear(value); }
};
} // namespace

long double ReferenceExp(double x)
{
    thread_local MpfrScratch scratch;
    mpfr_set_d(scratch.value, x, MPFR_RNDN); // exact: 53 bits into 64
    mpfr_exp(scratch.value, scratch.value, MPFR_RNDN);
    return mpfr_get_ld(scratch.value, MPFR_RNDN); // exact: 64 bits into 64
}

} // namespace cellsim
