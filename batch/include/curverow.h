#pragma once
// The row of one curve in a batch: how it was read, its fit as the field
// texts and their intervals, and the figures of its points.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fit.h"
#include "measuredfigures.h"

namespace cellsim::batch {

struct CurveRow {
    std::string File;           // the path as the batch names it
    std::size_t Block = 1;      // 1-based, of the file's curves; 0: the file as a whole
    std::string Direction;      // of the voltage: "up", "down", "none"
    std::string Error;          // empty when the curve was read and fitted
    std::vector<std::string> Assumed;
    std::size_t Points = 0;
    std::optional<double> Area;        // [cm²] the fit used
    std::optional<double> Temperature; // [K]
    double Irradiance = 0.1;           // [W/cm²]
    std::optional<double> Rmse;        // [A] of the texts' values

    // The five fitted parameters in fit::FitParameter order, in the fields'
    // units (Jph mA/cm², J0 A/cm², Rsh kΩ, Rs Ω, n).
    struct Parameter {
        std::string Text; // the field text: held as given, fitted as found
        bool Held = false;
        fit::AtBound Bound = fit::AtBound::None;
        std::optional<std::pair<double, double>> Interval95;
    };
    std::array<Parameter, fit::FitParameterCount> Parameters;

    fit::MeasuredFigures Measured;      // of the points: Voc [V], Isc [A], Pmax [W], FF
    std::optional<double> Efficiency;   // [%] of the points, under Irradiance
    std::optional<double> HysteresisIndex;
};

} // namespace cellsim::batch
