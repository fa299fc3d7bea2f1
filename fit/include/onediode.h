#pragma once
// The continuous one-diode equation the fit works with: at terminal voltage
// V the current I solves
//   I = I0·(exp((V − I·Rs)/(n·Vt)) − 1) + (V − I·Rs)·Gsh − Iph,
// with the model's q and k (Vt = k·T/q). This is the value the program's
// 10 µA scan approaches as its step shrinks.

#include "cellparameters.h"

namespace cellsim::fit {

// The cell in the fit's own terms, SI units of the whole cell.
struct DiodeCell {
    double Photocurrent;       // Iph [A] = Jph·A
    double SaturationCurrent;  // I0 [A] = J0·A, > 0
    double ShuntConductance;   // Gsh [S] = 1/Rsh, ≥ 0 (0: no shunt)
    double SeriesResistance;   // Rs [Ω], ≥ 0
    double DiodeFactor;        // n > 0
    double Temperature;        // T [K], > 0
};

DiodeCell DiodeCellFromParameters(const TCellParameters& p);

// The thermal voltage k·T/q [V] with the model's constants.
double ThermalVoltage(double temperature);

// The exact solution I(V) (to within a few ulps, the same doubles on every
// target). Finite for every finite V when the cell satisfies the bounds
// above, except +infinity where the exact solution lies beyond double range
// (possible only with Rs = 0 or an Rs of a few hundred powers of ten below
// 1 Ω).
double ModelCurrent(const DiodeCell& cell, double voltage);

// The same solution by Newton's method from a nearby current (the fit's
// previous one at this voltage), falling back to ModelCurrent where that
// does not converge within a few steps. Within a few ulps of ModelCurrent,
// not always the same bits.
double ModelCurrentNear(const DiodeCell& cell, double voltage, double start);

} // namespace cellsim::fit
