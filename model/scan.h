#pragma once
// Model-internal: the balance and the current scans without the public calls'
// mode switch. Callers run inside an fp::ModelMode.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "cellparameters.h"
#include "extended.h"
#include "fpenv.h"

namespace cellsim::detail {

// Calls the sweep's monitor, if any; whatever the monitor's own arithmetic
// left in the flags or the mode is none of the model's.
class Monitor {
public:
    Monitor() = default;
    explicit Monitor(const std::function<void(double)>& f) : m_f(f ? &f : nullptr) {}
    void operator()(double v) const
    {
        if (m_f) {
            (*m_f)(v);
            fp::RestoreModelMode();
        }
    }

private:
    const std::function<void(double)>* m_f = nullptr;
};

// Steps 1 to 4 of the balance: the exponential's argument, rounded to double.
// Raises the fault of the first faulting step.
double ExponentArgument(const TCellParameters& p, double v, double i);

// The balance; reports an overflowing exponential.
double Balance(const TCellParameters& p, double v, double i);

// The balance r with the exponential's argument x and value e on the way.
struct BalanceParts {
    double x;
    Extended e;
    double r;
};

// The same value and the same faults as Balance, without the report.
BalanceParts SilentBalance(const TCellParameters& p, double v, double i);

// Steps 6 to 11 from a given exponential e, rounded as the balance rounds
// them; the flags are left as the steps leave them.
double UncheckedBalanceTail(const TCellParameters& p, double v, double i, Extended e);

// −Jph·A rounded to double; EOverflow beyond double range.
double StartCurrent(const TCellParameters& p);

// The scan current after i: i + CurrentStep, rounded to double.
double NextScanCurrent(double i);

// The scan exactly as defined: one balance per step from the start current.
double LiteralScan(const TCellParameters& p, double v, std::uint64_t& evaluations, const Monitor& monitor = {});

// The scan when Rs = 0 and the fast scanner does not apply: V − I·Rs is V
// for every current, so every evaluation gives the first one's balance (and
// no report: an overflowing exponential makes it ±∞, stopping at once or for
// ever). The stop is the first scan current above it, found by search; the
// evaluations are counted as the literal scan makes them.
double ConstantBalanceScan(const TCellParameters& p, double v, std::uint64_t& evaluations);

// The scan currents I(0) = start, I(k+1) = NextScanCurrent(I(k)), reached by
// index in O(log) time. Within one binade of |I| ≥ 2^-15 every step adds the
// same increment (the sum of a multiple of the binade's unit and the fixed
// step rounds the same way each time), so the sequence is stored as runs of
// equal increments, made as far as they are asked for.
class ScanCurrents {
public:
    explicit ScanCurrents(double start);

    double At(std::uint64_t index);

    // True when the current at index no longer changes with further steps:
    // adding CurrentStep gives the same double.
    bool StalledAt(std::uint64_t index);

    // The first index whose current no longer changes. Every scan reaches
    // one: adding the step stops changing a double near 1.4e11 A.
    std::uint64_t StallIndex();

private:
    // Currents first .. first + count - 1 are (units + k·step)·scale, scale
    // a power of two; a run with step 0 holds the one current start.
    struct Run {
        std::uint64_t first;
        std::uint64_t count; // Stalled: the current stays for ever
        std::int64_t units;
        std::int64_t step;
        double scale;
        double start;
    };
    static constexpr std::uint64_t Stalled = UINT64_MAX;
    static Run MakeRun(std::uint64_t first, double current);
    static double CurrentOf(const Run& run, std::uint64_t index);
    const Run& RunOf(std::uint64_t index);
    void Extend();

    std::vector<Run> m_runs;
    std::size_t m_recent = 0; // the run found last: searches are mostly local
};

// The scan with its outcome found by search instead of one step at a time,
// for parameters under which the balance falls (weakly) as the current rises
// and rises as the voltage rises. Then the literal scan's stop test switches
// from "go on" to "stop" once along the scan currents, its faults lie in a
// prefix (caught by the first evaluation) or a suffix of them, its overflowing
// exponentials in a prefix, and its stop index never falls from one voltage
// to the next. The search finds the same stop, raises the same error at the
// same point and makes the same math-error reports.
class FastScanner {
public:
    explicit FastScanner(const TCellParameters& p);

    static bool Applies(const TCellParameters& p);

    double Solve(double v, std::uint64_t& evaluations);

private:
    enum class Outcome { GoOn, Stop, Fault };
    Outcome Probe(double v, std::uint64_t index, std::uint64_t& evaluations);
    bool Overflows(double v, std::uint64_t index);
    bool FirstEvaluationIsSilent(double v, double x0) const;
    // e^limit ≤ factor: bounds the growth of the exponential over a span
    // of voltages.
    struct GrowthBound {
        double limit = -1;
        Extended factor = Extended(0.0);
    };
    bool StillStops(double v, double x0, GrowthBound& growth);
    void LookAhead(double v);
    void Remember(const BalanceParts& parts);
    double Stopped(std::uint64_t index);

    const TCellParameters& m_p;
    double m_start;
    ScanCurrents m_currents;
    std::uint64_t m_previousStop = 0; // stop index at the previous voltage
    double m_previousStopCurrent = 0; // and its current
    std::uint64_t m_lastAdvance = 0;  // how far it moved from the one before
    bool m_hasPrevious = false;

    // The evaluation of the last probe that stopped, and its index.
    BalanceParts m_stopParts{};
    std::uint64_t m_stopPartsIndex = UINT64_MAX;

    // An upper bound on the exponential, carried from voltage to voltage:
    // e^m_boundX · (1 + 2^-63) ≤ m_boundE.
    bool m_haveBound = false;
    double m_boundX = 0;
    Extended m_boundE = Extended(0.0);
    // From one voltage to the next, and over a look-ahead span.
    GrowthBound m_stepGrowth;
    std::array<GrowthBound, 4> m_lookAheadGrowth; // for 2, 4, 8 and 16 steps
    // The stop is proved to stay up to this voltage; the look-ahead span in
    // voltage steps for the next proof (2, 4, 8 or 16).
    double m_stillThrough = -std::numeric_limits<double>::infinity();
    int m_lookAhead = 2;
};

} // namespace cellsim::detail
