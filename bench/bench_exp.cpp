// Cost of one exponential: the model's correctly rounded one (the x87 or
// the software type's, as built), the multiple-precision reference it falls
// back to, and the C library's expl (fast, but not correctly rounded).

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

template <auto Exp>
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
template <auto Exp>
void BM_ExpChained(benchmark::State& state)
{
    using std::isinf;
    fp::ModelMode mode;
    const std::vector<double>& args = Arguments();
    std::size_t i = 0;
    decltype(Exp(0.0)) previous{};
    for (auto _ : state) {
        // Adds 0, but the compiler cannot tell.
        previous = Exp(args[i] + static_cast<double>(isinf(previous)));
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
