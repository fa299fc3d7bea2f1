#include "exponential.h"

#include "exp_reference.h"
#include "fpenv.h"

namespace cellsim {

long double CorrectlyRoundedExp(double x)
{
    const long double result = ReferenceExp(x);
    // The library's internal arithmetic may leave inexact or other flags.
    fp::ClearFlags();
    return result;
}

} // namespace cellsim
