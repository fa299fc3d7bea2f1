#pragma once
// A measured curve's own figures, read from its points without a model.

#include <optional>
#include <vector>

namespace cellsim::fit {

struct MeasuredFigures {
    // Isc [A] and Voc [V] by linear interpolation between the two points on
    // either side of V = 0 and of I = 0, the first crossing in file order.
    std::optional<double> ShortCircuitCurrent;
    std::optional<double> OpenCircuitVoltage;
    // The largest −V·I of the points [W]; nothing when no point delivers power.
    std::optional<double> MaximumPower;
    std::optional<double> FillFactor; // Pmax / (Voc·Isc), with Isc's magnitude
};

MeasuredFigures FiguresOfMeasuredCurve(const std::vector<double>& voltages, const std::vector<double>& currents);

} // namespace cellsim::fit
