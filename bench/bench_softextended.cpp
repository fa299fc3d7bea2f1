// Cost of one extended operation in software (SoftExtended) against the x87
// unit (long double), on operands like the model's: normal numbers of
// moderate size, each result rounded to 64 bits, flags kept. Then the
// exponential on each, and one evaluation of the diode balance written the
// way the model writes it, as a first measure of the software model's speed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "diode.h"
#include "exp_fast_detail.h"
#include "exp_soft.h"
#include "exponential.h"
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

// Arguments over [-10, 40], where the default sweeps evaluate.
const std::vector<double>& ExpArguments()
{
    static const std::vector<double> v = [] {
        std::vector<double> args;
        std::mt19937_64 random(42);
        for (std::size_t i = 0; i < OperandCount; ++i)
            args.push_back(-10.0 + 50.0 * (static_cast<double>(random() >> 11) * 0x1p-53));
        return args;
    }();
    return v;
}

long double HardwareExp(double x) { return cellsim::detail::X87CorrectlyRoundedExp(x); }
SoftExtended SoftExp(double x) { return cellsim::SoftCorrectlyRoundedExp(x); }
// The second stage alone, which decides the rare arguments the first cannot.
SoftExtended WideSoftExp(double x) { return *cellsim::detail::WideSoftExp(x); }

template <typename T, T (*Exp)(double)>
void BM_Exp(benchmark::State& state)
{
    cellsim::fp::ModelMode mode;
    const std::vector<double>& args = ExpArguments();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Exp(args[i]));
        i = (i + 1) % OperandCount;
    }
}

// The balance of the default cell at voltage v and current i: the
// exponential's argument rounded to double, the exponential, the diode and
// shunt currents, rounded to double; the model's sequence of operations
// (without its flag tests).
template <typename T, T (*Exp)(double)>
double Balance(double v, double i)
{
    constexpr double jph = 0.01, area = 0.5, j0 = 1e-13, rsh = 50000.0, rs = 10.0, n = 1.0, temperature = 300.0;
    const T d = T(v) - T(i) * T(rs);
    const T t = d * T(cellsim::ElementaryCharge);
    const T m = (T(n) * T(cellsim::BoltzmannConstant)) * T(temperature);
    const auto x = static_cast<double>(t / m);
    const T e = Exp(x);
    const T diode = (e - T(1.0)) * (T(j0) * T(area));
    const T shunt = (T(v) - T(i) * T(rs)) / T(rsh);
    return static_cast<double>((diode + shunt) - T(jph) * T(area));
}

template <typename T, T (*Exp)(double)>
void BM_Balance(benchmark::State& state)
{
    cellsim::fp::ModelMode mode;
    std::size_t k = 0;
    for (auto _ : state) {
        // Voltages over the sweep, currents near the solution.
        const double v = -0.2 + 0.001 * static_cast<double>(k % 800);
        benchmark::DoNotOptimize(Balance<T, Exp>(v, -0.005));
        ++k;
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
BENCHMARK(BM_Exp<long double, HardwareExp>)->Name("exp/x87");
BENCHMARK(BM_Exp<SoftExtended, SoftExp>)->Name("exp/soft");
BENCHMARK(BM_Exp<SoftExtended, WideSoftExp>)->Name("exp/soft, 256-bit stage");
BENCHMARK(BM_Balance<long double, HardwareExp>)->Name("balance/x87");
BENCHMARK(BM_Balance<SoftExtended, SoftExp>)->Name("balance/soft");
