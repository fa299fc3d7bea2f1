#include "cellfigures.h"

#include <cmath>

#include "fitmath.h"

namespace cellsim::fit {

namespace {

// The current through the cell's terminals at open circuit is zero, so no
// current flows through Rs and Voc solves
//   f(V) = I0·(e^(V/a) − 1) + V·Gsh − Iph = 0,
// increasing and convex in V. Newton's method from the root without a shunt
// (which lies at or beyond the root) approaches it from above; the value
// with the smallest |f| seen is kept, so rounding cannot make it worse.
double OpenCircuitVoltage(const DiodeCell& cell)
{
    const double a = cell.DiodeFactor * ThermalVoltage(cell.Temperature);
    const double i0 = cell.SaturationCurrent;
    const double g = cell.ShuntConductance;
    const double iph = cell.Photocurrent;
    const auto f = [&](double v, double* slope) {
        const double x = v / a;
        // e^x·I0 as e^(x + ln I0) where e^x alone would overflow.
        const double e = x > 700 ? Exp(x + Log(i0)) : i0 * Exp(x);
        *slope = e / a + g;
        return (x > 700 ? e - i0 : i0 * ExpM1(x)) + v * g - iph;
    };
    double v = a * Log(1 + iph / i0);
    double slope;
    double value = f(v, &slope);
    double best = v;
    double bestValue = value;
    for (int k = 0; k < 100 && value != 0 && std::isfinite(value); ++k) {
        const double next = v - value / slope;
        // Above the root every step must go down; one that does not is
        // rounding.
        if (value > 0 && !(next < v))
            break;
        v = next;
        value = f(v, &slope);
        if (std::fabs(value) < std::fabs(bestValue)) {
            best = v;
            bestValue = value;
        }
    }
    return best;
}

double Power(const DiodeCell& cell, double v) { return -(v * ModelCurrent(cell, v)); }

} // namespace

std::optional<double> EfficiencyPercent(const std::optional<double>& maximumPower, double area, double irradiance)
{
    if (!maximumPower || !(area > 0) || !std::isfinite(area) || !(irradiance > 0) || !std::isfinite(irradiance))
        return std::nullopt;
    // A light or an area near the bottom of double range gives no number.
    const double efficiency = (*maximumPower / (irradiance * area)) * 100;
    return std::isfinite(efficiency) ? std::optional<double>(efficiency) : std::nullopt;
}

CellFigures FiguresOfCell(const DiodeCell& cell, double area, double irradiance)
{
    CellFigures figures;
    const double isc = ModelCurrent(cell, 0);
    figures.ShortCircuitCurrent = isc * 1000;
    if (!(cell.Photocurrent > 0) || !(isc < 0))
        return figures;
    const double voc = OpenCircuitVoltage(cell);
    if (!(voc > 0) || !std::isfinite(voc))
        return figures;
    figures.OpenCircuitVoltage = voc;

    // −V·I(V) is concave on [0, Voc] (I(V) is increasing and convex), so a
    // golden-section search finds its one maximum; it ends when the two
    // inner points no longer differ.
    constexpr double InverseGolden = 0.6180339887498949; // (√5 − 1)/2
    double lo = 0;
    double hi = voc;
    double c = hi - InverseGolden * (hi - lo);
    double d = lo + InverseGolden * (hi - lo);
    double pc = Power(cell, c);
    double pd = Power(cell, d);
    double bestV = pc >= pd ? c : d;
    double bestP = pc >= pd ? pc : pd;
    for (int k = 0; k < 200 && c < d; ++k) {
        if (pc >= pd) {
            hi = d;
            d = c;
            pd = pc;
            c = hi - InverseGolden * (hi - lo);
            pc = Power(cell, c);
            if (pc > bestP) {
                bestP = pc;
                bestV = c;
            }
        } else {
            lo = c;
            c = d;
            pc = pd;
            d = lo + InverseGolden * (hi - lo);
            pd = Power(cell, d);
            if (pd > bestP) {
                bestP = pd;
                bestV = d;
            }
        }
    }
    if (!(bestP > 0))
        return figures;
    figures.MaximumPower = bestP * 1000;
    figures.MaximumPowerVoltage = bestV;
    figures.FillFactor = (-1 * bestP) / (voc * isc);
    figures.Efficiency = EfficiencyPercent(bestP, area, irradiance);
    return figures;
}

} // namespace cellsim::fit
