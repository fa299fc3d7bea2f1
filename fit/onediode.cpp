#include "onediode.h"

// The solution in two stages. First a closed form: with c = 1 + Rs·Gsh and
// B = (V·Gsh − Iph − I0)/c the equation becomes I = B + u with
//   u = (I0/c)·exp((V − Rs·B − Rs·u)/a),   a = n·Vt,
// so w = Rs·u/a solves w·e^w = z (Lambert's W) with
//   ln z = ln(Rs·I0/(a·c)) + (V + Rs·(Iph + I0))/(a·c).
// It is solved in logarithms, y = ln w, y + e^y = ln z, which no exponent
// argument can overflow: ln z is finite for every finite input. Then Newton
// steps on the equation itself, each kept only while it shrinks the
// residual, bring the current to the rounding level of the equation's terms.

#include <cmath>
#include <limits>

#include "diode.h"
#include "fitmath.h"

namespace cellsim::fit {

namespace {

// Above this argument e^x·I0 is formed as e^(x + ln I0): I0 may be far below
// 1 where e^x alone would overflow.
constexpr double LargeArgument = 700;

// I0·(e^x − 1) and I0·e^x.
struct DiodeTerms {
    double diode;
    double exponential;
};

DiodeTerms Diode(double saturation, double x)
{
    if (x > LargeArgument) {
        const double e = Exp(x + Log(saturation));
        return {e - saturation, e};
    }
    const double m = ExpM1(x);
    return {saturation * m, saturation * (m + 1)};
}

// y with y + e^y = L, to the last bits: Newton's method on a convex,
// increasing function, from a start within a factor of the root.
double SolveLogLambert(double logZ)
{
    double y;
    if (logZ < -40)
        return logZ - Exp(logZ); // e^y is below the last bit of y beyond one step
    if (logZ < 1)
        y = logZ - Exp(logZ);
    else
        y = Log(logZ - Log(logZ) + 0.5);
    for (int k = 0; k < 60; ++k) {
        const double e = Exp(y);
        const double step = (y + e - logZ) / (1 + e);
        y -= step;
        if (!(std::fabs(step) > 4e-16 * std::fmax(1.0, std::fabs(y))))
            break;
    }
    return y;
}

} // namespace

DiodeCell DiodeCellFromParameters(const TCellParameters& p)
{
    const double conductance = std::isinf(p.ShuntResistance) ? 0.0 : 1 / p.ShuntResistance;
    return {p.PhotocurrentDensity * p.Area, p.SaturationCurrentDensity * p.Area, conductance,
            p.SeriesResistance, p.DiodeFactor, p.Temperature};
}

double ThermalVoltage(double temperature) { return (BoltzmannConstant * temperature) / ElementaryCharge; }

double ModelCurrent(const DiodeCell& cell, double voltage)
{
    const double a = cell.DiodeFactor * ThermalVoltage(cell.Temperature);
    const double i0 = cell.SaturationCurrent;
    const double g = cell.ShuntConductance;
    const double rs = cell.SeriesResistance;
    const double iph = cell.Photocurrent;
    if (rs == 0)
        return Diode(i0, voltage / a).diode + voltage * g - iph;

    const double c = 1 + rs * g;
    const double b = (voltage * g - (iph + i0)) / c;
    const double logZ = Log(rs) + Log(i0) - Log(a * c) + (voltage + rs * (iph + i0)) / (a * c);
    const double y = SolveLogLambert(logZ);
    const double e = Exp(y);
    const double ratio = a / rs;
    const double u = (e > 1e-290 && ratio < 1e290) ? ratio * e : Exp(y + Log(a) - Log(rs));
    double current = b + u;

    // F(I) = I0·(e^((V − I·Rs)/a) − 1) + (V − I·Rs)·Gsh − Iph − I, falling
    // in I with slope −(1 + Rs·(I0·e^(..)/a + Gsh)).
    const auto residual = [&](double i, double* slope) {
        const double vd = voltage - i * rs;
        const DiodeTerms d = Diode(i0, vd / a);
        *slope = 1 + rs * (d.exponential / a + g);
        return d.diode + vd * g - iph - i;
    };
    double slope;
    double f = residual(current, &slope);
    for (int k = 0; k < 4 && f != 0 && std::isfinite(f); ++k) {
        double nextSlope;
        const double next = current + f / slope;
        const double nextF = residual(next, &nextSlope);
        if (!(std::fabs(nextF) < std::fabs(f)))
            break;
        current = next;
        f = nextF;
        slope = nextSlope;
    }
    return current;
}

double ModelCurrentNear(const DiodeCell& cell, double voltage, double start)
{
    const double a = cell.DiodeFactor * ThermalVoltage(cell.Temperature);
    const double i0 = cell.SaturationCurrent;
    const double g = cell.ShuntConductance;
    const double rs = cell.SeriesResistance;
    const double iph = cell.Photocurrent;
    if (rs == 0 || !std::isfinite(start))
        return ModelCurrent(cell, voltage);
    // F is convex and falling in I, so Newton's steps approach the root
    // from below after the first; quadratic convergence makes a step below
    // 10^-10 of the currents' size the last one worth taking.
    const double size = std::fabs(iph) + i0 + std::fabs(voltage * g);
    double current = start;
    for (int k = 0; k < 8; ++k) {
        const double vd = voltage - current * rs;
        const DiodeTerms d = Diode(i0, vd / a);
        const double f = d.diode + vd * g - iph - current;
        const double slope = 1 + rs * (d.exponential / a + g);
        const double step = f / slope;
        if (!std::isfinite(step))
            break;
        current += step;
        if (std::fabs(step) <= 1e-10 * (std::fabs(current) + size))
            return current;
    }
    return ModelCurrent(cell, voltage);
}

} // namespace cellsim::fit
