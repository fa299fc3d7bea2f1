// One whole sweep per iteration, for each parameter set and scan method,
// with the balance evaluations it makes as a counter.

#include <benchmark/benchmark.h>

#include <string>

#include "cellparameters.h"
#include "sweep.h"

namespace {

using namespace cellsim;

TCellParameters With(int field, double value)
{
    TCellParameters p = DefaultCellParameters();
    double* fields[] = {&p.PhotocurrentDensity, &p.Area,          &p.SaturationCurrentDensity, &p.ShuntResistance,
                        &p.SeriesResistance,    &p.DiodeFactor,   &p.Temperature};
    if (field >= 0)
        *fields[field] = value;
    return p;
}

void Sweep(benchmark::State& state, TCellParameters p, TSweepMethod method)
{
    std::uint64_t evaluations = 0;
    std::size_t points = 0;
    for (auto _ : state) {
        points = 0;
        const TSweepResult r = SweepCurve(p, [&](double, double) { ++points; }, {.Method = method});
        evaluations = r.Evaluations;
        benchmark::DoNotOptimize(r.Efficiency);
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["points"] = static_cast<double>(points);
}

const bool registered = [] {
    const struct {
        const char* name;
        TCellParameters p;
        bool literalToo;
    } sets[] = {
        {"default", With(-1, 0), true},
        {"area2", With(1, 2.0), true},
        {"rs5000", With(4, 5000.0), true},
        // The literal scan of this one takes minutes.
        {"area100", With(1, 100.0), false},
        // Floods of math-error reports: billions of overflowing evaluations,
        // reported in bulk by the fast scan.
        {"jph1e5", With(0, 100.0), false},
        {"area1e4", With(1, 1e4), false},
    };
    for (const auto& set : sets) {
        for (const TSweepMethod method : {TSweepMethod::Literal, TSweepMethod::Fast}) {
            if (method == TSweepMethod::Literal && !set.literalToo)
                continue;
            const std::string name =
                std::string("Sweep/") + set.name + (method == TSweepMethod::Fast ? "/fast" : "/literal");
            benchmark::RegisterBenchmark(name.c_str(), Sweep, set.p, method)->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
