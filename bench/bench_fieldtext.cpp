// The texts a fit writes into the fields (ReadableFitTexts) against one
// evaluation of the RMSE on the same 10,000-point curve: the ratio of the
// two times is the evaluations the texts cost (a few dozen at most).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fieldtext.h"
#include "fit.h"
#include "onediode.h"

namespace {

using namespace cellsim::fit;

// bench_fit's 10,000-point curve: a 0.5 cm² cell with ±20 µA of noise.
struct Curve {
    std::vector<double> v;
    std::vector<double> i;
    FitResult fit;
};

const Curve& Curve10000()
{
    static const Curve curve = [] {
        Curve c;
        const DiodeCell cell{0.035 * 0.5, 2e-12 * 0.5, 1.0 / 800, 0.4, 1.25, 300};
        std::uint32_t state32 = 12345;
        for (int k = 0; k < 10000; ++k) {
            const double voltage = -0.1 + 0.9 * k / 9999;
            state32 = state32 * 1664525u + 1013904223u;
            const double noise = 2e-5 * ((state32 >> 8) / 8388608.0 - 1);
            c.v.push_back(voltage);
            c.i.push_back(ModelCurrent(cell, voltage) + noise);
        }
        FitOptions options;
        options.Area = 0.5;
        options.Temperature = 300;
        c.fit = FitMeasuredCurve(c.v, c.i, options);
        return c;
    }();
    return curve;
}

void Evaluate10000(benchmark::State& state)
{
    const Curve& c = Curve10000();
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateFit(c.v, c.i, c.fit.Values, 0.5, 300).Rmse);
}

void ReadableTexts10000(benchmark::State& state)
{
    const Curve& c = Curve10000();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadableFitTexts(c.v, c.i, c.fit, 0.5, 300, {}, '.'));
}

} // namespace

BENCHMARK(Evaluate10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadableTexts10000)->Unit(benchmark::kMillisecond);
