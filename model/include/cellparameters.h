#pragma once
// The seven parameters of the one-diode model, in the units the model
// computes in. A plain value: no validation, no defaults of its own.

#include <string>

#include "extended.h"

namespace cellsim {

struct TCellParameters {
    double PhotocurrentDensity;      // Jph [A/cm²]
    double Area;                     // A [cm²]
    double SaturationCurrentDensity; // J0 [A/cm²]
    double ShuntResistance;          // Rsh [Ω], whole cell
    double SeriesResistance;         // Rs [Ω], whole cell
    double DiodeFactor;              // n, dimensionless
    double Temperature;              // T [K]
};

// Conversions from a number as entered (an extended number, in the field's
// unit) to the model value. The scaling is done with a 64-bit significand
// before the one rounding to double, so the range check sees the scaled
// value; a result beyond double range raises EOverflow.
double PhotocurrentDensityFromEntered(Extended milliampsPerCm2); // × 0.001
double ShuntResistanceFromEntered(Extended kiloohms);            // × 1000
double ModelValueFromEntered(Extended x);                        // the other five

// Entered numbers in field order: photocurrent density [mA/cm²], area [cm²],
// saturation current density [A/cm²], shunt resistance [kΩ], series
// resistance [Ω], diode factor, temperature [K].
inline constexpr int ParameterCount = 7;

// The initial text of input field `field` (0 to ParameterCount − 1, field
// order), written with the decimal separator in force: "0.5", or "0,5" where
// the separator is ",", so the initial texts always read as numbers.
std::string DefaultEnteredText(int field, char separator);

// Reads the seven field texts in field order, each parsed (ParseNumber) and
// converted before the next is read, so the first bad field raises its error
// (EConvertError, or EOverflow for a value beyond double range).
TCellParameters CellParametersFromTexts(const std::string (&texts)[ParameterCount], char separator);

// The parameters that the initial texts give.
TCellParameters DefaultCellParameters();

} // namespace cellsim
