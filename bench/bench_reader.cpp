// Reading measured curves: a file of 10^6 rows (the most the reader takes,
// about 30 MB), as a curve tracer writes it and as the program saves its
// runs, with the points per second as a counter. The goal is below one
// second per file on x86-64.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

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

// Files of odd shapes, each as large as the reader takes (64 MiB): the
// format is found in time linear in the size, so each reads (or is refused)
// in well under a second. The state's range is the size in MiB, so the
// smaller sizes show the growth is linear.
std::string Fill(std::string_view unit, std::size_t bytes, std::string_view tail)
{
    std::string text;
    text.reserve(bytes);
    while (text.size() + unit.size() + tail.size() <= bytes)
        text.append(unit);
    text.append(tail);
    return text;
}

const std::string EightRows = "V (V),I (A)\n-0.1,-0.03\n0,-0.03\n0.1,-0.0299\n0.2,-0.0297\n0.3,-0.029\n"
                              "0.4,-0.026\n0.5,-0.015\n0.6,0.01\n";

void ReadOdd(benchmark::State& state, const std::string& file)
{
    std::size_t points = 0;
    for (auto _ : state) {
        try {
            points = ReadMeasuredCurve(file, "odd.csv").Voltages.size();
        } catch (const EMeasuredCurveError&) {
            points = 0;
        }
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}

std::size_t Size(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) << 20; }

void BlankLinesThenRows(benchmark::State& state)
{
    ReadOdd(state, Fill("\n", Size(state), EightRows));
}

void CommentLinesThenRows(benchmark::State& state)
{
    ReadOdd(state, Fill("# a comment line of the instrument\n", Size(state), EightRows));
}

void OneHugeLine(benchmark::State& state)
{
    ReadOdd(state, Fill("0.1,0.2,", Size(state), "0.3\n"));
}

void MillionRows(benchmark::State& state)
{
    std::string rows = "V (V),I (A)\n";
    char row[64];
    for (std::size_t k = 0; rows.size() + 64 < Size(state) && k < MaximumPoints; ++k) {
        std::snprintf(row, sizeof row, "%.6e,%.6e\n", 1e-6 * static_cast<double>(k), -0.03 + 1e-9 * static_cast<double>(k));
        rows += row;
    }
    ReadOdd(state, rows);
}

void TinyBlocks(benchmark::State& state)
{
    ReadOdd(state, Fill("0,1\n1,2\n2,3\n3,4\n4,5\n5,6\n\n", Size(state), ""));
}

BENCHMARK(BlankLinesThenRows)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(CommentLinesThenRows)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(OneHugeLine)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(MillionRows)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(TinyBlocks)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

BENCHMARK(Instrument)->Unit(benchmark::kMillisecond);
BENCHMARK(InstrumentDecimalComma)->Unit(benchmark::kMillisecond);
BENCHMARK(SavedRun)->Unit(benchmark::kMillisecond);

} // namespace
