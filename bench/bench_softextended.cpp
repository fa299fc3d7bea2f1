// Cost of one extended operation in software (SoftExtended) against the x87
// unit (long double), on operands like the model's: normal numbers of
// moderate size, each result rounded to 64 bits, flags kept.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "fpenv.h"
#include "softextended.h"

namespace {

using cellsim::SoftExtended;

constexpr std::size_t OperandCount = 4096;

// Doubles between 1e-6 and 1e6 of either sign, widened to T.
template <typename T>
const std::vector<T>& Left()
{
    static const std::vector<T> v = [] {
        std::vector<T> operands;
        std::mt19937_64 random(1);
        std::uniform_real_distribution<double> exponent(-6.0, 6.0);
        for (std::size_t i = 0; i < OperandCount; ++i) {
            double x = std::pow(10.0, exponent(random));
            if (random() & 1)
                x = -x;
            operands.push_back(T(x));
        }
        return operands;
    }();
    return v;
}

template <typename T>
const std::vector<T>& Right()
{
    static const std::vector<T> v = [] {
        std::vector<T> operands = Left<T>();
        // Another order of the same values: no result is trivially 0 or x.
        std::mt19937_64 random(2);
        std::shuffle(operands.begin(), operands.end(), random);
        return operands;
    }();
    return v;
}

struct Add {
    template <typename T>
    static T Apply(T a, T b) { return a + b; }
};
struct Multiply {
    template <typename T>
    static T Apply(T a, T b) { return a * b; }
};
struct Divide {
    template <typename T>
    static T Apply(T a, T b) { return a / b; }
};
struct Less {
    template <typename T>
    static bool Apply(T a, T b) { return a < b; }
};

template <typename T, typename Operation>
void BM_Binary(benchmark::State& state)
{
    cellsim::fp::ModelMode mode;
    const std::vector<T>& a = Left<T>();
    const std::vector<T>& b = Right<T>();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Operation::Apply(a[i], b[i]));
        i = (i + 1) % OperandCount;
    }
}

template <typename T>
void BM_ToDouble(benchmark::State& state)
{
    cellsim::fp::ModelMode mode;
    // Products, so that the values have more than 53 significant bits.
    std::vector<T> values;
    for (std::size_t i = 0; i < OperandCount; ++i)
        values.push_back(Left<T>()[i] * Right<T>()[i]);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(static_cast<double>(values[i]));
        i = (i + 1) % OperandCount;
    }
}

template <typename T>
void BM_FromDouble(benchmark::State& state)
{
    cellsim::fp::ModelMode mode;
    std::vector<double> values;
    for (std::size_t i = 0; i < OperandCount; ++i)
        values.push_back(static_cast<double>(Left<T>()[i]));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(T(values[i]));
        i = (i + 1) % OperandCount;
    }
}

} // namespace

BENCHMARK(BM_Binary<long double, Add>)->Name("add/x87");
BENCHMARK(BM_Binary<SoftExtended, Add>)->Name("add/soft");
BENCHMARK(BM_Binary<long double, Multiply>)->Name("multiply/x87");
BENCHMARK(BM_Binary<SoftExtended, Multiply>)->Name("multiply/soft");
BENCHMARK(BM_Binary<long double, Divide>)->Name("divide/x87");
BENCHMARK(BM_Binary<SoftExtended, Divide>)->Name("divide/soft");
BENCHMARK(BM_Binary<long double, Less>)->Name("less/x87");
BENCHMARK(BM_Binary<SoftExtended, Less>)->Name("less/soft");
BENCHMARK(BM_ToDouble<long double>)->Name("to double/x87");
BENCHMARK(BM_ToDouble<SoftExtended>)->Name("to double/soft");
BENCHMARK(BM_FromDouble<long double>)->Name("from double/x87");
BENCHMARK(BM_FromDouble<SoftExtended>)->Name("from double/soft");
