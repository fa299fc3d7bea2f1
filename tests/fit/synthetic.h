#pragma once
// Deterministic synthetic measured curves for the fit's tests: known cells,
// voltages short of or past open circuit, Gaussian noise.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fit.h"
#include "onediode.h"

namespace synthetic {

// splitmix64: the same sequence on every target.
struct Generator {
    std::uint64_t state;
    std::uint64_t Next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    double LogUniform(double lo, double hi) { return lo * std::pow(hi / lo, Uniform()); }
    double Normal()
    {
        const double u = 1 - Uniform();
        return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * Uniform());
    }
};

struct Curve {
    cellsim::fit::FitValues truth; // model units; Rsh may be +infinity
    double area = 1;
    double temperature = 300;
    double noise = 0; // standard deviation [A]
    std::vector<double> voltages;
    std::vector<double> currents;
};

// Points of a cell at evenly spaced voltages from vStart to vEnd, with noise.
inline void Sample(Curve& c, Generator& g, int points, double vStart, double vEnd)
{
    const double rsh = c.truth[cellsim::fit::FitRsh];
    const cellsim::fit::DiodeCell cell{c.truth[cellsim::fit::FitJph] * c.area,
                                       c.truth[cellsim::fit::FitJ0] * c.area,
                                       std::isinf(rsh) ? 0.0 : 1 / rsh,
                                       c.truth[cellsim::fit::FitRs],
                                       c.truth[cellsim::fit::FitN],
                                       c.temperature};
    c.voltages.clear();
    c.currents.clear();
    for (int k = 0; k < points; ++k) {
        const double v = vStart + (vEnd - vStart) * k / (points - 1);
        c.voltages.push_back(v);
        c.currents.push_back(cellsim::fit::ModelCurrent(cell, v) + c.noise * g.Normal());
    }
}

// A random cell over the ranges the fit must cover: n from 1 to 2.5,
// photocurrents from 1 µA to 1 A, series and shunt resistances from
// negligible to dominant (sometimes exactly 0 and ∞), open-circuit voltages
// 0.3–0.8 V, sweeps ending short of or past open circuit, 8–60 points,
// noise from 10^-5 to 10^-2 of the photocurrent.
inline Curve RandomCurve(std::uint64_t seed)
{
    using namespace cellsim::fit;
    Generator g{seed * 7919 + 17};
    Curve c;
    const double iph = g.LogUniform(1e-6, 1);
    const double n = g.Uniform(1, 2.5);
    const double a = n * ThermalVoltage(c.temperature);
    const double voc = g.Uniform(0.3, 0.8);
    c.truth[FitJph] = iph / c.area;
    c.truth[FitJ0] = c.truth[FitJph] / std::expm1(voc / a);
    const double rsKind = g.Uniform();
    c.truth[FitRs] = rsKind < 0.15 ? 0.0 : g.LogUniform(1e-3, 20) * a / iph;
    const double rshKind = g.Uniform();
    c.truth[FitRsh] = rshKind < 0.15 ? INFINITY : voc / iph * g.LogUniform(1, 1e4);
    c.truth[FitN] = n;
    c.noise = iph * g.LogUniform(1e-5, 1e-2);
    const int points = 8 + static_cast<int>(g.Next() % 53);
    Sample(c, g, points, g.Uniform(-0.3, 0), voc * g.Uniform(0.75, 1.25));
    return c;
}

// The starts of a reference search: each n, Rs = 0 and each fraction of Rs's
// bound (10 × the voltage span / the largest |I|), Rsh = ∞ and each multiple
// of that bound.
struct StartGrid {
    std::vector<double> diodeFactors;
    std::vector<double> seriesFractions;
    std::vector<double> shuntMultiples;
};

// count values of n log-spaced over the fit's whole range, [0.3, 10].
inline std::vector<double> DiodeFactorsOverRange(int count)
{
    std::vector<double> n;
    for (int k = 0; k < count; ++k)
        n.push_back(0.3 * std::pow(10 / 0.3, static_cast<double>(k) / (count - 1)));
    return n;
}

// The tests' dense grid: 9 values of n, Rs = 0 and 10^-6 … 1 times its bound
// (five, log-spaced), Rsh = ∞ and 10^-3, 1 and 10^3 times it.
inline StartGrid DenseStartGrid()
{
    StartGrid grid;
    grid.diodeFactors = DiodeFactorsOverRange(9);
    for (int k = 1; k < 6; ++k)
        grid.seriesFractions.push_back(std::pow(10.0, -6.0 * (5 - k) / 4));
    for (int k = 1; k < 4; ++k)
        grid.shuntMultiples.push_back(1e-3 * std::pow(10.0, 3.0 * (k - 1)));
    return grid;
}

// What the search must reach: the best fit of the local solver alone from
// every start of the grid, J0 from n and the largest voltage, Jph from the
// current at the smallest. A start the fit refuses is passed over; with none
// fitted, the result's cost and RMSE are +∞.
inline cellsim::fit::FitResult ReferenceFit(const std::vector<double>& voltages, const std::vector<double>& currents,
                                            const cellsim::fit::FitOptions& o, const StartGrid& grid)
{
    using namespace cellsim::fit;
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    const auto [vMin, vMax] = std::minmax_element(voltages.begin(), voltages.end());
    double largest = 0;
    for (double i : currents)
        largest = std::max(largest, std::fabs(i));
    const double rsMax = 10 * (*vMax - *vMin) / largest;
    const double iAtMin = currents[static_cast<std::size_t>(vMin - voltages.begin())];
    const double jph = std::max(-iAtMin, 1e-3 * largest) / o.Area;
    std::vector<double> seriesResistances{0.0};
    for (double f : grid.seriesFractions)
        seriesResistances.push_back(rsMax * f);
    std::vector<double> shuntResistances{Infinity};
    for (double m : grid.shuntMultiples)
        shuntResistances.push_back(rsMax * m);
    FitResult best;
    best.Cost = Infinity;
    best.Rmse = Infinity;
    for (double n : grid.diodeFactors) {
        const double a = n * ThermalVoltage(o.Temperature);
        const double j0 = std::max(jph * std::exp(-*vMax / a), 1e-40);
        for (double rs : seriesResistances)
            for (double rsh : shuntResistances) {
                try {
                    FitResult r = RefineFit(voltages, currents, o, {jph, j0, rsh, rs, n});
                    if (r.Cost < best.Cost)
                        best = std::move(r);
                } catch (const EFitError&) {
                }
            }
    }
    return best;
}

} // namespace synthetic
