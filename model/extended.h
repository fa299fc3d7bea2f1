#pragma once
// The extended number the model computes with: the x87 unit's long double
// where there is one, SoftExtended everywhere else, or everywhere when the
// build asks for it (SOLARCELL_SOFT_EXTENDED), so both can be compared on one
// machine. Both give the same bits and raise the same fault flags.

#include "softextended.h"

namespace cellsim {

#if defined(__x86_64__) && !defined(SOLARCELL_SOFT_EXTENDED)
using Extended = long double;
inline constexpr bool ExtendedInSoftware = false;
#else
using Extended = SoftExtended;
inline constexpr bool ExtendedInSoftware = true;
#endif

} // namespace cellsim
