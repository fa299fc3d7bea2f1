#pragma once
// Model-internal: the balance and the scan without the public calls' mode
// switch. Callers run inside an fp::ModelMode.

#include <cstdint>

#include "cellparameters.h"

namespace cellsim::detail {

double Balance(const TCellParameters& p, double v, double i);

// The scan exactly as defined: one balance per step from the start current.
double LiteralScan(const TCellParameters& p, double v, std::uint64_t& evaluations);

// −Jph·A rounded to double; EOverflow beyond double range.
double StartCurrent(const TCellParameters& p);

} // namespace cellsim::detail
