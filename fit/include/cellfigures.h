#pragma once
// The figures of merit of a cell from the continuous solution of its diode
// equation (onediode.h) over the whole curve: not limited to the sweep's
// −0.2 … 1 V, its 1 mV voltage steps or its 10 µA current steps. Plain
// double arithmetic with the fit's own exp and log: the same doubles on
// every target.

#include <optional>

#include "onediode.h"

namespace cellsim::fit {

// The light's power density the efficiency is taken under [W/cm²]: the
// sweep's 100 mW/cm².
inline constexpr double StandardIrradiance = 0.1;

// Units as the sweep's figures (TSweepResult): Voc [V], Isc [mA], Pmax [mW],
// FF, efficiency [%]. Nothing where the cell delivers no power (Iph ≤ 0).
struct CellFigures {
    std::optional<double> OpenCircuitVoltage;
    double ShortCircuitCurrent = 0; // the current at V = 0, negative for a lit cell
    std::optional<double> MaximumPower;
    std::optional<double> MaximumPowerVoltage; // [V]
    std::optional<double> FillFactor;
    std::optional<double> Efficiency;
};

// Voc is the root of I(V) = 0, Isc the current at exactly 0 V, Pmax the
// largest −V·I(V) between them (P is concave there: a golden-section search
// to the last bits of V). area [cm²] and irradiance [W/cm²] give the
// efficiency; nothing for an irradiance or area that is not a positive
// finite number.
CellFigures FiguresOfCell(const DiodeCell& cell, double area, double irradiance = StandardIrradiance);

// Pmax [W] / (irradiance [W/cm²] × area [cm²]) × 100, formed as the sweep
// forms its efficiency; nothing without a power, with an area or
// irradiance that is not a positive finite number, or where the quotient
// leaves double range.
std::optional<double> EfficiencyPercent(const std::optional<double>& maximumPower, double area, double irradiance);

} // namespace cellsim::fit
