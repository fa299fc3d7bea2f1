/*
 * Derives the key figures of a measured current-voltage curve, interpolating its axis crossings
 * but taking peak power from the measured points alone; a figure the data cannot give stays empty.
 */
#include "measuredfigures.h"

#include <cstddef>

namespace cellsim::fit {

namespace {

// The value of y where x crosses zero between two points, by the straight
// line through them; the point itself where it lies on zero.
std::optional<double> CrossingAtZero(const std::vector<double>& x, const std::vector<double>& y)
{
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (x[k] == 0)
            return y[k];
        if (k + 1 == x.size())
            break;
        const double x0 = x[k], x1 = x[k + 1];
        // Strictly opposite signs keep x1 - x0 from being zero; the first crossing in row order
        // wins.
        if ((x0 < 0 && x1 > 0) || (x0 > 0 && x1 < 0)) {
            const double y0 = y[k], y1 = y[k + 1];
            // Voltages -0.1 and 0.1 with currents -3.1 and -2.9 give -3.0.
            return y0 + (0 - x0) * ((y1 - y0) / (x1 - x0));
        }
    }
    return std::nullopt;
}

} // namespace

MeasuredFigures FiguresOfMeasuredCurve(const std::vector<double>& voltages, const std::vector<double>& currents)
{
    MeasuredFigures figures;
    figures.ShortCircuitCurrent = CrossingAtZero(voltages, currents);
    figures.OpenCircuitVoltage = CrossingAtZero(currents, voltages);
    for (std::size_t k = 0; k < voltages.size(); ++k) {
        // Delivered power counts as positive, so current is negative there.
        const double power = -(voltages[k] * currents[k]);
        if (power > 0 && (!figures.MaximumPower || power > *figures.MaximumPower))
            figures.MaximumPower = power;
    }
    if (figures.MaximumPower && figures.OpenCircuitVoltage && figures.ShortCircuitCurrent) {
        // With 0.6 and -3 the product is 1.8; a maximum power of 1.35 then gives 0.75.
        const double product = *figures.OpenCircuitVoltage * -*figures.ShortCircuitCurrent;
        if (product > 0)
            figures.FillFactor = *figures.MaximumPower / product;
    }
    return figures;
}

} // namespace cellsim::fit
