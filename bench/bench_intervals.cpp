// How often the 95 % intervals hold the true values: seeded noisy curves of
// generated cells (laboratory cells, and the tests' random ones), half with
// noise of a fixed size (fitted on the current), half with noise
// proportional to the current (fitted on the relative difference). For each kind of interval, the share of the determined
// intervals (both ends found) that cover the cell's true value, printed per
// parameter and in all; the time is that of fitting every curve with that
// kind of interval.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fit.h"
#include "onediode.h"
#include "synthetic.h"

namespace {

using namespace cellsim::fit;

constexpr int CurvesPerNoise = 120;

// A cell as laboratories measure them: Jph 10–40 mA/cm², n 1.1–1.9,
// Voc 0.45–0.75 V, Rs·A 0.2–4 Ω·cm², Rsh·A 0.3–30 kΩ·cm², 1 cm², 300 K,
// 26–60 points from −0.1 V to 5–15 % past open circuit; absolute noise of
// 10^-4 … 3·10^-3 of the photocurrent, or relative noise of 10^-4 … 3·10^-3
// of each current.
synthetic::Curve Cell(std::uint64_t seed, bool relative)
{
    synthetic::Generator g{seed * 104729 + (relative ? 7 : 3)};
    synthetic::Curve c;
    c.area = 1;
    const double jph = g.Uniform(0.01, 0.04);
    const double n = g.Uniform(1.1, 1.9);
    const double voc = g.Uniform(0.45, 0.75);
    c.truth[FitJph] = jph;
    c.truth[FitJ0] = jph / std::expm1(voc / (n * ThermalVoltage(c.temperature)));
    c.truth[FitRs] = g.LogUniform(0.2, 4);
    c.truth[FitRsh] = g.LogUniform(300, 30000);
    c.truth[FitN] = n;
    const int points = 26 + static_cast<int>(g.Next() % 35);
    synthetic::Sample(c, g, points, -0.1, voc * g.Uniform(1.05, 1.15));
    const double level = g.LogUniform(1e-4, 3e-3);
    for (double& i : c.currents)
        i += level * (relative ? std::fabs(i) : jph * c.area) * g.Normal();
    return c;
}

// The tests' random cells (synthetic::RandomCurve: photocurrents from
// 1 µA to 1 A, Rs and Rsh from negligible to dominant, sometimes 0 and ∞,
// sweeps ending short of or past open circuit, 8–60 points), with their
// absolute noise or, relative, the same points with noise of 10^-4 … 10^-2
// of each current.
synthetic::Curve Random(std::uint64_t seed, bool relative)
{
    synthetic::Curve c = synthetic::RandomCurve(seed + 5000);
    if (!relative)
        return c;
    synthetic::Generator g{seed * 31 + 11};
    const double level = g.LogUniform(1e-4, 1e-2);
    const double noise = c.noise;
    c.noise = 0;
    synthetic::Sample(c, g, static_cast<int>(c.voltages.size()), c.voltages.front(), c.voltages.back());
    c.noise = noise;
    for (double& i : c.currents)
        i += level * std::fabs(i) * g.Normal();
    return c;
}

struct Tally {
    std::array<int, FitParameterCount> determined{};
    std::array<int, FitParameterCount> covered{};
    int open = 0;
    int Determined() const
    {
        int sum = 0;
        for (int d : determined)
            sum += d;
        return sum;
    }
    int Covered() const
    {
        int sum = 0;
        for (int c : covered)
            sum += c;
        return sum;
    }
};

// kind: the intervals; random: the tests' random cells, else laboratory
// cells.
void Coverage(benchmark::State& state, FitIntervals kind, bool random)
{
    const char* names[FitParameterCount] = {"Jph", "J0", "Rsh", "Rs", "n"};
    std::array<Tally, 2> tallies; // absolute noise, relative noise
    std::uint64_t evaluations = 0;
    for (auto _ : state) {
        tallies = {};
        evaluations = 0;
        for (int k = 0; k < 2 * CurvesPerNoise; ++k) {
            const bool relative = k >= CurvesPerNoise;
            const auto seed = static_cast<std::uint64_t>(k % CurvesPerNoise);
            const synthetic::Curve c = random ? Random(seed, relative) : Cell(seed, relative);
            FitOptions o;
            o.Area = c.area;
            o.Temperature = c.temperature;
            o.Objective = relative ? FitObjective::Relative : FitObjective::Current;
            o.Intervals = kind;
            const FitResult r = FitMeasuredCurve(c.voltages, c.currents, o);
            evaluations += r.Evaluations;
            Tally& tally = tallies[relative];
            for (int p = 0; p < FitParameterCount; ++p) {
                tally.open += r.IntervalOpen[p][0] || r.IntervalOpen[p][1];
                if (!r.Interval95[p])
                    continue;
                ++tally.determined[p];
                tally.covered[p] += r.Interval95[p]->first <= c.truth[p] && c.truth[p] <= r.Interval95[p]->second;
            }
        }
    }
    int covered = 0;
    int determined = 0;
    for (int noise = 0; noise < 2; ++noise) {
        const Tally& tally = tallies[static_cast<std::size_t>(noise)];
        std::printf("%-7s intervals, %s cells, %s noise (%d curves):", kind == FitIntervals::Profile ? "profile" : "linear",
                    random ? "random" : "laboratory", noise ? "relative" : "absolute", CurvesPerNoise);
        for (int p = 0; p < FitParameterCount; ++p)
            std::printf(" %s %d/%d", names[p], tally.covered[p], tally.determined[p]);
        std::printf("; %d/%d = %.1f %%, open %d\n", tally.Covered(), tally.Determined(),
                    100.0 * tally.Covered() / tally.Determined(), tally.open);
        covered += tally.Covered();
        determined += tally.Determined();
    }
    std::printf("%-7s intervals, %s cells: %d/%d = %.1f %%\n", kind == FitIntervals::Profile ? "profile" : "linear",
                random ? "random" : "laboratory", covered, determined, 100.0 * covered / determined);
    state.counters["coverage"] = static_cast<double>(covered) / determined;
    state.counters["determined"] = determined;
    state.counters["evaluations/curve"] = static_cast<double>(evaluations) / (2 * CurvesPerNoise);
}

void LinearLaboratory(benchmark::State& state) { Coverage(state, FitIntervals::Linear, false); }
void ProfileLaboratory(benchmark::State& state) { Coverage(state, FitIntervals::Profile, false); }
void LinearRandom(benchmark::State& state) { Coverage(state, FitIntervals::Linear, true); }
void ProfileRandom(benchmark::State& state) { Coverage(state, FitIntervals::Profile, true); }

} // namespace

BENCHMARK(LinearLaboratory)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ProfileLaboratory)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(LinearRandom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ProfileRandom)->Iterations(1)->Unit(benchmark::kSecond);
