// The global fit: a 26-point curve (bench/data/curve26.csv, copied
// inline so the benchmark needs no file), a 10,000-point curve, the four
// slow cases of bench/data (read from there), and one model current; the
// objective evaluations per fit as a counter.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fit.h"
#include "measuredcurve.h"
#include "onediode.h"

namespace {

using namespace cellsim::fit;

// bench/data/curve26.csv: a 0.5 cm² cell (Jph 35 mA/cm², J0 2e-12 A/cm²,
// Rsh 800 Ω, Rs 0.4 Ω, n 1.25, 300 K) with 20 µA of noise, from −0.1 V to
// past open circuit.
const std::vector<double> Voltages26{-0.1000, -0.0640, -0.0280, 0.0080, 0.0440, 0.0800, 0.1160, 0.1520, 0.1880, 0.2240, 0.2600, 0.2960, 0.3320, 0.3680, 0.4040, 0.4400, 0.4760, 0.5120, 0.5480, 0.5840, 0.6200, 0.6560, 0.6920, 0.7280, 0.7640, 0.8000};
const std::vector<double> Currents26{-1.765507e-02, -1.759345e-02, -1.753147e-02, -1.746464e-02, -1.743403e-02, -1.737656e-02, -1.734968e-02, -1.728552e-02, -1.726178e-02, -1.723547e-02, -1.718286e-02, -1.710384e-02, -1.709553e-02, -1.700285e-02, -1.698554e-02, -1.696316e-02, -1.691391e-02, -1.682070e-02, -1.681116e-02, -1.665449e-02, -1.647616e-02, -1.588962e-02, -1.426665e-02, -9.804518e-03, 1.437887e-03, 2.470935e-02};

FitOptions Options()
{
    FitOptions o;
    o.Area = 0.5;
    o.Temperature = 300;
    return o;
}

void Fit(benchmark::State& state, const std::vector<double>& v, const std::vector<double>& i)
{
    std::uint64_t evaluations = 0;
    for (auto _ : state) {
        const FitResult r = FitMeasuredCurve(v, i, Options());
        evaluations = r.Evaluations;
        benchmark::DoNotOptimize(r.Rmse);
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["points"] = static_cast<double>(v.size());
}

void Fit26(benchmark::State& state) { Fit(state, Voltages26, Currents26); }

// The same cell sampled at 10,000 voltages with deterministic noise (a
// fixed sequence of ±20 µA steps from a linear congruential generator).
void Fit10000(benchmark::State& state)
{
    const DiodeCell cell{0.035 * 0.5, 2e-12 * 0.5, 1.0 / 800, 0.4, 1.25, 300};
    std::vector<double> v;
    std::vector<double> i;
    std::uint32_t state32 = 12345;
    for (int k = 0; k < 10000; ++k) {
        const double voltage = -0.1 + 0.9 * k / 9999;
        state32 = state32 * 1664525u + 1013904223u;
        const double noise = 2e-5 * ((state32 >> 8) / 8388608.0 - 1);
        v.push_back(voltage);
        i.push_back(ModelCurrent(cell, voltage) + noise);
    }
    Fit(state, v, i);
}

// A curve of bench/data, read as ivfit reads it, fitted at 1 cm² and 300 K.
void FitFile(benchmark::State& state, const char* name)
{
    std::ifstream in(std::string(BENCH_DATA_DIR) + "/" + name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const MeasuredCurve curve = ReadMeasuredCurve(bytes, name);
    FitOptions o;
    o.Area = 1;
    o.Temperature = 300;
    std::uint64_t evaluations = 0;
    for (auto _ : state) {
        const FitResult r = FitMeasuredCurve(curve.Voltages, curve.Currents, o);
        evaluations = r.Evaluations;
        benchmark::DoNotOptimize(r.Rmse);
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["points"] = static_cast<double>(curve.Voltages.size());
}

// A 26-point curve that stops before open circuit (J0, n and Rs poorly
// determined), and a 1,000-point curve whose series resistance drops
// several n·Vt at the photocurrent.
void Fit26BeforeVoc(benchmark::State& state) { FitFile(state, "curve26-before-voc.csv"); }
void Fit1000HighRs(benchmark::State& state) { FitFile(state, "curve1000-high-rs.csv"); }
// Two random cells (bench/fit_study seeds 329 and 525) whose series
// resistance dominates the whole curve.
void Fit21RsDominated(benchmark::State& state) { FitFile(state, "curve21-rs-dominated.csv"); }
void Fit194RsDominated(benchmark::State& state) { FitFile(state, "curve194-rs-dominated.csv"); }

void OneModelCurrent(benchmark::State& state)
{
    const DiodeCell cell{0.035 * 0.5, 2e-12 * 0.5, 1.0 / 800, 0.4, 1.25, 300};
    double voltage = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ModelCurrent(cell, voltage));
        voltage = voltage < 0.8 ? voltage + 0.001 : -0.1;
    }
}

} // namespace

BENCHMARK(Fit26)->Unit(benchmark::kMillisecond);
BENCHMARK(Fit10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Fit26BeforeVoc)->Unit(benchmark::kMillisecond);
BENCHMARK(Fit1000HighRs)->Unit(benchmark::kMillisecond);
BENCHMARK(Fit21RsDominated)->Unit(benchmark::kMillisecond);
BENCHMARK(Fit194RsDominated)->Unit(benchmark::kMillisecond);
BENCHMARK(OneModelCurrent);
