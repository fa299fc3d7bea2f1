// Cost of one exponential: the fast correctly rounded one, the
// multiple-precision reference it falls back to, and the C library's expl
// (fast, but not correctly rounded).

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "exp_reference.h"
#include "exponential.h"
#include "fpenv.h"

namespace {

using namespace cellsim;

// Fixed arguments: a quarter over the whole range, the rest over [-10, 40],
// where the default sweeps evaluate.
const std::vector<double>& Arguments()
{
    static const std::vector<double> args = [] {
        std::vector<double> v;
        std::mt19937_64 random(42);
        for (int i = 0; i < 4096; ++i) {
            const double u = static_cast<double>(random() >> 11) * 0x1p-53;
            v.push_back(i % 4 == 0 ? -708.0 + 1417.0 * u : -10.0 + 50.0 * u);
        }
        return v;
    }();
    return args;
}

template <long double (*Exp)(double)>
void BM_Exp(benchmark::State& state)
{
    fp::ModelMode mode;
    const std::vector<double>& args = Arguments();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Exp(args[i]));
        i = (i + 1) % args.size();
    }
}

long double LibraryExpl(double x) { return std::exp(static_cast<long double>(x)); }

// One call after another, each depending on the previous one: latency rather
// than throughput.
template <long double (*Exp)(double)>
void BM_ExpChained(benchmark::State& state)
{
    fp::ModelMode mode;
    const std::vector<double>& args = Arguments();
    std::size_t i = 0;
    long double previous = 0;
    for (auto _ : state) {
        // Adds 0 or a tiny amount, but the compiler cannot tell.
        previous = Exp(args[i] + static_cast<double>(previous > 1e4000L));
        i = (i + 1) % args.size();
    }
    benchmark::DoNotOptimize(previous);
}

// What clearing the flags after every call would add. The fast path raises
// no fault flag, so only the rare fallback to the reference clears them.
void BM_ClearFlags(benchmark::State& state)
{
    fp::ModelMode mode;
    for (auto _ : state)
        fp::ClearFlags();
}

} // namespace

BENCHMARK(BM_Exp<CorrectlyRoundedExp>)->Name("CorrectlyRoundedExp");
BENCHMARK(BM_Exp<ReferenceExp>)->Name("ReferenceExp");
BENCHMARK(BM_Exp<LibraryExpl>)->Name("expl");
BENCHMARK(BM_ExpChained<CorrectlyRoundedExp>)->Name("CorrectlyRoundedExp/chained");
BENCHMARK(BM_ExpChained<LibraryExpl>)->Name("expl/chained");
BENCHMARK(BM_ClearFlags)->Name("fp::ClearFlags");
