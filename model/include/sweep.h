#pragma once
// The voltage sweep from −0.2 V upward in 1 mV steps, and the five figures of
// merit of the curve.

#include <cstdint>
#include <functional>
#include <optional>

#include "cellparameters.h"

namespace cellsim {

inline constexpr double SweepStartVoltage = -0.2;   // [V]
inline constexpr double VoltageStep = 0.001;        // [V]
inline constexpr double StopVoltage = 1.0;          // stop after a point above this [V]
inline constexpr double StopCurrent = 0.005;        // stop after a point above this [A]
inline constexpr double IncidentPowerDensity = 0.1; // [W/cm²]

// Receives each point (voltage [V], current [A]) in sweep order. An error it
// throws ends the sweep and reaches the sweep's caller.
using PointSink = std::function<void(double v, double i)>;

struct TSweepResult {
    // [V]; the voltage of the last point with a negative current. Undefined
    // when no point has a negative current.
    std::optional<double> OpenCircuitVoltage;
    double ShortCircuitCurrent = 0; // [mA]
    double MaximumPower = 0;        // [mW]
    // Undefined exactly when OpenCircuitVoltage is.
    std::optional<double> FillFactor;
    double Efficiency = 0; // [%]

    // Balance evaluations the sweep made (not a figure of merit).
    std::uint64_t Evaluations = 0;
};

// How the current at each voltage is found. Both give the same points,
// figures, errors and math-error reports; Literal evaluates the balance at
// every current step, Fast skips evaluations whose outcome is already known.
enum class TSweepMethod { Fast, Literal };

// Looks in on a running sweep with the voltage being worked on: once per
// voltage, and every MonitorInterval balance evaluations within one. It may
// throw, e.g. ERunCancelled, to end the sweep as any error does.
using SweepMonitor = std::function<void(double v)>;
inline constexpr std::uint64_t MonitorInterval = 1u << 16;

// How one sweep runs; all of it belongs to the run, nothing is process-wide.
struct TSweepOptions {
    TSweepMethod Method = TSweepMethod::Fast;
    SweepMonitor Monitor = {};
    // Writes the numbers in the sweep's own error messages.
    char DecimalSeparator = '.';
};

// Runs the sweep, calling the sink once per point, and derives the figures.
// Any error (from the scan, the sink, the monitor or a figure) ends it; the
// points already delivered stay with the sink.
TSweepResult SweepCurve(const TCellParameters& p, const PointSink& sink, const TSweepOptions& options = {});

} // namespace cellsim
