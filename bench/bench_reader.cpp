// Reading measured curves: a file of 10^6 rows (the most the reader takes,
// about 30 MB), as a curve tracer writes it and as the program saves its
// runs, with the points per second as a counter. The goal is below one
// second per file on x86-64.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "measuredcurve.h"

namespace {

using namespace cellsim::fit;

// A header and 10^6 rows of a sweep from −0.2 V to 0.8 V and back, the
// numbers in the given printf form (an instrument's "%.6e", or the
// shortest round-trip texts of saved runs, 17 digits at most).
std::string File(const char* header, const char* format, char delimiter)
{
    std::string text = header;
    char row[96];
    for (std::size_t k = 0; k < MaximumPoints; ++k) {
        const double t = static_cast<double>(k % 20000) / 10000.0; // 0 … 2
        const double v = -0.2 + (t < 1 ? t : 2 - t);
        const double i = -0.03 + 1e-12 * (static_cast<double>(k % 977) + 1) * (v > 0 ? 1e10 * v * v * v : 1);
        std::snprintf(row, sizeof row, format, v, delimiter, i);
        text += row;
    }
    return text;
}

void Read(benchmark::State& state, const std::string& file)
{
    std::size_t points = 0;
    for (auto _ : state) {
        const MeasuredCurve curve = ReadMeasuredCurve(file, "bench.csv");
        points = curve.Voltages.size();
        benchmark::DoNotOptimize(curve.Currents.data());
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["bytes"] = static_cast<double>(file.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(points));
}

void Instrument(benchmark::State& state)
{
    static const std::string file = File("# sweep\nVoltage (V),Current (A)\n", "%.6e%c%.6e\n", ',');
    Read(state, file);
}

void InstrumentDecimalComma(benchmark::State& state)
{
    static std::string file = [] {
        std::string f = File("Spannung [V];Strom [mA]\n", "%.5f%c%.4f\n", ';');
        for (char& c : f)
            if (c == '.')
                c = ',';
        return f;
    }();
    Read(state, file);
}

void SavedRun(benchmark::State& state)
{
    static const std::string file = File("# run 1\nvoltage_V,current_A\n", "%.17g%c%.17g\n", ',');
    Read(state, file);
}

BENCHMARK(Instrument)->Unit(benchmark::kMillisecond);
BENCHMARK(InstrumentDecimalComma)->Unit(benchmark::kMillisecond);
BENCHMARK(SavedRun)->Unit(benchmark::kMillisecond);

} // namespace
