// How many objective evaluations the fit takes, and whether it reaches the
// optimum, on seeded random curves of 10 to 1,000 points: the tests' random
// cells (photocurrents from 1 µA to 1 A, Rs and Rsh from negligible to
// dominant, sometimes 0 and ∞), mostly lit, one in twenty dark (fitted on
// the logarithm, Jph held at 0) and one in twenty stopping well before open
// circuit. The reference is the local solver from a dense grid of starts
// over the whole range, as in the fit's tests. Prints the distribution of
// the evaluations (median, 99th percentile, maximum, count above 1,500),
// the curves that took the most, and those whose cost lies above the
// reference's by more than 10^-9 of it.
//
//   fit_study [--quick] [--each] [CURVES [JOBS [FIRST]]]
//       600 curves from seed 0 on 2 threads by default (several minutes of
//       processor time, nearly all the reference's); --quick leaves the
//       reference out, --each prints every curve's seed, kind, points,
//       evaluations, cost and the reference's cost as the curve ends
//   fit_study --curve SEED     one curve's points as CSV (for bench/data)
//   fit_study --fit SEED       one curve's fit: evaluations, cost, the cell and the fit

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "fit.h"
#include "onediode.h"
#include "synthetic.h"

namespace {

using namespace cellsim::fit;

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr std::uint64_t MostEvaluations = 1500;

enum class Kind { Lit, BeforeVoc, Dark };

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Lit: return "lit";
    case Kind::BeforeVoc: return "before-voc";
    case Kind::Dark: return "dark";
    }
    return "";
}

struct StudyCurve {
    synthetic::Curve curve;
    Kind kind = Kind::Lit;
};

// A random cell as the tests draw them, 10 to 1,000 points (log-uniform).
StudyCurve Draw(std::uint64_t seed)
{
    synthetic::Generator g{seed * 1000003 + 29};
    StudyCurve s;
    s.kind = seed % 20 == 7 ? Kind::Dark : seed % 20 == 13 ? Kind::BeforeVoc : Kind::Lit;
    synthetic::Curve& c = s.curve;
    const double iph = g.LogUniform(1e-6, 1);
    const double n = g.Uniform(1, 2.5);
    const double a = n * ThermalVoltage(c.temperature);
    const double voc = g.Uniform(0.3, 0.8);
    const double i0 = iph / std::expm1(voc / a);
    c.truth[FitJph] = s.kind == Kind::Dark ? 0.0 : iph / c.area;
    c.truth[FitJ0] = i0 / c.area;
    const double rsKind = g.Uniform();
    c.truth[FitRs] = rsKind < 0.15 ? 0.0 : g.LogUniform(1e-3, 20) * a / iph;
    const double rshKind = g.Uniform();
    c.truth[FitRsh] = rshKind < 0.15 ? Infinity : voc / iph * g.LogUniform(1, 1e4);
    c.truth[FitN] = n;
    const int points = static_cast<int>(std::lround(10 * std::pow(100.0, g.Uniform())));
    switch (s.kind) {
    case Kind::Lit:
        c.noise = iph * g.LogUniform(1e-5, 1e-2);
        synthetic::Sample(c, g, points, g.Uniform(-0.3, 0), voc * g.Uniform(0.75, 1.25));
        break;
    case Kind::BeforeVoc:
        c.noise = iph * g.LogUniform(1e-5, 1e-2);
        synthetic::Sample(c, g, points, g.Uniform(-0.3, 0), voc * g.Uniform(0.4, 0.9));
        break;
    case Kind::Dark: {
        // Forward bias up to where the diode carries about the lit cell's
        // photocurrent and beyond; noise of 10^-3 … 10^-2 of each current
        // and a small absolute part.
        synthetic::Sample(c, g, points, g.Uniform(0, 0.1), voc * g.Uniform(0.9, 1.3));
        const double relative = g.LogUniform(1e-3, 1e-2);
        for (double& i : c.currents)
            i = i * (1 + relative * g.Normal()) + 1e-3 * i0 * g.Normal();
        break;
    }
    }
    return s;
}

FitOptions OptionsFor(const StudyCurve& s)
{
    FitOptions o;
    o.Area = s.curve.area;
    o.Temperature = s.curve.temperature;
    if (s.kind == Kind::Dark) {
        o.Objective = FitObjective::Log;
        o.Held[FitJph] = 0.0;
    }
    return o;
}

// The best cost of the local solver from 6 × 4 × 3 starts over the whole
// range (n log-spaced over [0.3, 10]; Rs = 0 and 10^-4, 10^-2 and 1 times
// its bound; Rsh = ∞, 10^-3 and 1 times the bound of Rs): a third of the
// tests' dense grid, so that 600 curves take minutes, not an hour.
double ReferenceCost(const synthetic::Curve& c, const FitOptions& o)
{
    const synthetic::StartGrid grid{synthetic::DiodeFactorsOverRange(6), {1e-4, 1e-2, 1}, {1e-3, 1}};
    return synthetic::ReferenceFit(c.voltages, c.currents, o, grid).Cost;
}

struct Outcome {
    std::uint64_t seed = 0;
    Kind kind = Kind::Lit;
    std::size_t points = 0;
    std::uint64_t evaluations = 0;
    double cost = Infinity;
    double reference = Infinity;
    double seconds = 0;
    bool failed = false;
};

Outcome Study(std::uint64_t seed, bool reference)
{
    const StudyCurve s = Draw(seed);
    const FitOptions o = OptionsFor(s);
    Outcome out;
    out.seed = seed;
    out.kind = s.kind;
    out.points = s.curve.voltages.size();
    try {
        const auto start = std::chrono::steady_clock::now();
        const FitResult r = FitMeasuredCurve(s.curve.voltages, s.curve.currents, o);
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out.evaluations = r.Evaluations;
        out.cost = r.Cost;
    } catch (const EFitError&) {
        out.failed = true;
    }
    out.reference = reference ? ReferenceCost(s.curve, o) : Infinity;
    return out;
}

// A curve the fit rejects (an error, e.g. too few points above the current
// floor of the logarithm's objective) counts as reached where no start of
// the reference fits it either.
bool Reached(const Outcome& o)
{
    return o.failed ? !std::isfinite(o.reference) : o.cost <= (1 + 1e-9) * o.reference;
}

void PrintCurve(std::uint64_t seed)
{
    const StudyCurve s = Draw(seed);
    std::printf("voltage_V,current_A\n");
    for (std::size_t k = 0; k < s.curve.voltages.size(); ++k)
        std::printf("%.17g,%.17g\n", s.curve.voltages[k], s.curve.currents[k]);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--fit") == 0) {
        const StudyCurve s = Draw(std::strtoull(argv[2], nullptr, 10));
        FitResult r;
        try {
            r = FitMeasuredCurve(s.curve.voltages, s.curve.currents, OptionsFor(s));
        } catch (const EFitError& e) {
            std::printf("%s, %zu points: %s\n", KindName(s.kind), s.curve.voltages.size(), e.Text(Language::English).c_str());
            return 1;
        }
        std::printf("%s, %zu points: %llu evaluations, cost %.17g\n", KindName(s.kind), s.curve.voltages.size(),
                    static_cast<unsigned long long>(r.Evaluations), r.Cost);
        std::printf("cell n %g, Rs %g, Rsh %g; fit n %g, Rs %g, Rsh %g\n", s.curve.truth[FitN], s.curve.truth[FitRs],
                    s.curve.truth[FitRsh], r.Values[FitN], r.Values[FitRs], r.Values[FitRsh]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--curve") == 0) {
        PrintCurve(std::strtoull(argv[2], nullptr, 10));
        return 0;
    }
    bool reference = true;
    bool each = false;
    std::vector<const char*> numbers;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--quick") == 0)
            reference = false;
        else if (std::strcmp(argv[k], "--each") == 0)
            each = true;
        else
            numbers.push_back(argv[k]);
    }
    const int curves = numbers.size() > 0 ? std::atoi(numbers[0]) : 600;
    const int jobs = std::max(1, numbers.size() > 1 ? std::atoi(numbers[1]) : 2);
    const std::uint64_t first = numbers.size() > 2 ? std::strtoull(numbers[2], nullptr, 10) : 0;
    std::vector<Outcome> outcomes(static_cast<std::size_t>(std::max(curves, 0)));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    std::mutex printing;
    for (int j = 0; j < jobs; ++j)
        workers.emplace_back([&] {
            for (std::size_t k; (k = next++) < outcomes.size();) {
                outcomes[k] = Study(first + k, reference);
                if (!each)
                    continue;
                // As each curve ends, so that a long run shows its progress.
                const Outcome& o = outcomes[k];
                const std::lock_guard<std::mutex> lock(printing);
                std::printf("%llu %s %zu %llu %.17g %.17g\n", static_cast<unsigned long long>(o.seed), KindName(o.kind),
                            o.points, static_cast<unsigned long long>(o.evaluations), o.cost, o.reference);
                std::fflush(stdout);
            }
        });
    for (std::thread& w : workers)
        w.join();

    std::vector<std::uint64_t> evaluations;
    int above = 0;
    int missed = 0;
    int rejected = 0;
    double seconds = 0;
    for (const Outcome& o : outcomes) {
        if (!o.failed)
            evaluations.push_back(o.evaluations);
        above += o.evaluations > MostEvaluations;
        missed += !Reached(o);
        rejected += o.failed;
        seconds += o.seconds;
    }
    std::sort(evaluations.begin(), evaluations.end());
    const auto quantile = [&](double q) {
        return evaluations.empty() ? 0 : evaluations[static_cast<std::size_t>(q * (evaluations.size() - 1))];
    };
    std::printf("%d curves (seeds %llu-%llu): evaluations median %llu, 90 %% %llu, 99 %% %llu, max %llu; "
                "%d above %llu; %d above the reference optimum%s; %d rejected by the fit; fits %.2f s in all\n",
                curves, static_cast<unsigned long long>(first), static_cast<unsigned long long>(first + curves - 1),
                static_cast<unsigned long long>(quantile(0.5)), static_cast<unsigned long long>(quantile(0.9)),
                static_cast<unsigned long long>(quantile(0.99)),
                static_cast<unsigned long long>(evaluations.empty() ? 0 : evaluations.back()), above,
                static_cast<unsigned long long>(MostEvaluations), reference ? missed : 0,
                reference ? "" : " (not sought)", rejected, seconds);
    std::vector<const Outcome*> shown;
    for (const Outcome& o : outcomes)
        shown.push_back(&o);
    std::stable_sort(shown.begin(), shown.end(),
                     [](const Outcome* a, const Outcome* b) { return a->evaluations > b->evaluations; });
    std::printf("most evaluations, and every curve above the reference:\n");
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const Outcome& o = *shown[k];
        if (k >= 10 && (!reference || Reached(o)) && !o.failed)
            continue;
        std::printf("  seed %4llu %-10s %4zu points: %5llu evaluations, %7.2f ms, cost %.17g, reference %.17g%s\n",
                    static_cast<unsigned long long>(o.seed), KindName(o.kind), o.points,
                    static_cast<unsigned long long>(o.evaluations), 1e3 * o.seconds, o.cost, o.reference,
                    o.failed ? (Reached(o) ? "  REJECTED (the reference fits none either)" : "  REJECTED")
                    : !reference || Reached(o) ? "" : "  ABOVE");
    }
    return above == 0 && (!reference || missed == 0) ? 0 : 1;
}
