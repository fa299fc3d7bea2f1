// The current scan and the sweep on any finite parameters, under a budget.
//
// Input (short inputs are padded with zero bytes): byte 0 a mask; bytes
// 1-56 the seven parameters as raw doubles (little-endian, field order of
// TCellParameters), each used when its mask bit (bit 0 = first field) is
// set and the default value otherwise; bytes 57-64 a voltage, used when mask
// bit 7 is set, else SweepStartVoltage; bytes 65-66 the caller's
// floating-point state (fuzz::SetCallerState). NaN and infinities are
// rejected: no field text gives one.
//
// A scan may need astronomically many steps. The runs are bounded by a
// budget that throws OutOfBudget: from the monitor (called every
// MonitorInterval evaluations or reports within one voltage); for scans that
// evaluate every step, from the sink once the steps of the points so far pass
// a limit, and with a negative series resistance from the math-error handler
// after a number of reports. A run that ends that way proves nothing about
// its end.
//
// Properties:
// - no crash, no undefined behaviour, no exception but cellsim::Exception
//   and OutOfBudget;
// - the caller's floating-point state comes back exactly, flags included;
// - the literal scan at the voltage and the fast scanner's first voltage
//   agree: the same current or the same error, and the same reports;
// - SolveCurrent gives the literal scan's outcome under the caller's state;
// - every current of a sweep is a scan current (a repeated sum from the
//   start current), as far as the limit lets the check go;
// - SweepCurve with TSweepMethod::Literal under the default state gives, bit
//   for bit, the points, figures, error and number of reports of
//   TSweepMethod::Fast under the caller's state; when the fast sweep's points
//   show that the literal one fits the budget, it must end within it.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cellparameters.h"
#include "diode.h"
#include "errors.h"
#include "exponential.h"
#include "fpenv.h"
#include "fuzzsupport.h"
#include "scan.h"
#include "sweep.h"

namespace {

using cellsim::TCellParameters;
using cellsim::TSweepMethod;

// Thrown when a run has used its budget; no cellsim::Exception.
struct OutOfBudget { };

// Balance evaluations one literal sweep may spend on the points it delivers.
constexpr std::uint64_t LiteralSweepLimit = 200'000;
// Monitor calls within one voltage that a run may make beyond its known
// need: each stands for MonitorInterval evaluations or reports.
constexpr std::uint64_t SpareBlocks = 1;
// The fast sweep's blocks are math-error reports, cheap to make.
constexpr std::uint64_t FastSweepBlocks = 16;
// SolveCurrent has no budget: it runs only when the literal scan showed it
// short.
constexpr std::uint64_t SolveCurrentLimit = 4096;

// With a negative series resistance every overflowing step of the literal
// scan also asks whether the balance can ever become finite again, which
// costs far more than the step; such runs count their reports against this.
constexpr std::uint64_t CostlyReportLimit = 512;

std::uint64_t g_reports = 0;
std::uint64_t g_reportLimit = UINT64_MAX;
// FUZZ_SCAN_TRACE=1 prints each run's outcome, to look into one input.
bool g_trace = false;
void CountReport(const char*, std::uint64_t count)
{
    if ((g_reports += count) > g_reportLimit)
        throw OutOfBudget {};
}

// Sets the report limit for one run.
class ReportLimit {
public:
    explicit ReportLimit(const TCellParameters& p)
    {
        g_reportLimit = p.SeriesResistance < 0 ? CostlyReportLimit : UINT64_MAX;
    }
    ~ReportLimit() { g_reportLimit = UINT64_MAX; }
    ReportLimit(const ReportLimit&) = delete;
    ReportLimit& operator=(const ReportLimit&) = delete;
};

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

std::string Text(double x)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a (%.17g)", x, x);
    return buffer;
}

std::string Describe(const TCellParameters& p, double v)
{
    return "PhotocurrentDensity " + Text(p.PhotocurrentDensity) + "\nArea " + Text(p.Area) +
        "\nSaturationCurrentDensity " + Text(p.SaturationCurrentDensity) + "\nShuntResistance " +
        Text(p.ShuntResistance) + "\nSeriesResistance " + Text(p.SeriesResistance) + "\nDiodeFactor " +
        Text(p.DiodeFactor) + "\nTemperature " + Text(p.Temperature) + "\nvoltage " + Text(v);
}

enum class End { Value, Error, OutOfBudget };

// Counts the monitor's calls: the first for a voltage opens it (the sweep's
// call per voltage), every further one with the same voltage is a block of
// MonitorInterval evaluations or reports.
class Budget {
public:
    explicit Budget(std::uint64_t blocks)
        : m_blocks(blocks)
    {
    }
    void operator()(double v)
    {
        if (m_open && Bits(v) == Bits(m_voltage)) {
            if (m_blocks == 0)
                throw OutOfBudget {};
            --m_blocks;
        }
        m_open = true;
        m_voltage = v;
    }
    // A scan's monitor is called within one voltage only.
    void OpenVoltage(double v)
    {
        m_open = true;
        m_voltage = v;
    }

private:
    std::uint64_t m_blocks;
    bool m_open = false;
    double m_voltage = 0;
};

std::string ErrorText(const cellsim::Exception& e) { return std::string(e.ClassName()) + ": " + e.Message(); }

// Runs f, sorting its end: a value, a cellsim error, or the budget. Any
// other exception breaks a property.
template <typename F> End Guarded(F&& f, std::string& error, const std::string& input)
{
    try {
        f();
        return End::Value;
    } catch (const cellsim::Exception& e) {
        error = ErrorText(e);
        return End::Error;
    } catch (const OutOfBudget&) {
        return End::OutOfBudget;
    } catch (const std::exception& e) {
        fuzz::Fail("only cellsim errors", input + "\n" + typeid(e).name() + ": " + e.what());
    } catch (...) {
        fuzz::Fail("only cellsim errors", input + "\nan exception of unknown type");
    }
}

// Runs f under the caller's state (or the default one) and checks that the
// state comes back.
template <typename F>
End UnderState(std::optional<std::pair<std::uint8_t, std::uint8_t>> caller, F&& f, std::string& error,
    const std::string& input, const char* what)
{
    if (caller)
        fuzz::SetCallerState(caller->first, caller->second);
    else
        fuzz::SetDefaultState();
    const fuzz::FpState before = fuzz::ReadFpState();
    const End end = Guarded(f, error, input);
    const fuzz::FpState after = fuzz::ReadFpState();
    fuzz::SetDefaultState();
    if (!(after == before))
        fuzz::Fail("caller's floating-point state kept",
            input + "\n" + what + "\nbefore: " + fuzz::Describe(before) + "\nafter:  " + fuzz::Describe(after));
    return end;
}

// --------------------------------------------------------------- one voltage

struct ScanOutcome {
    End end = End::Value;
    double current = 0;
    std::string error;
    std::uint64_t reports = 0;
    std::uint64_t evaluations = 0;

    std::string Describe() const
    {
        switch (end) {
        case End::Value:
            return "current " + Text(current);
        case End::Error:
            return error;
        default:
            return "out of budget";
        }
    }
};

ScanOutcome LiteralAt(const TCellParameters& p, double v, const std::string& input)
{
    ScanOutcome o;
    Budget budget(SpareBlocks);
    budget.OpenVoltage(v);
    const std::function<void(double)> monitor = std::ref(budget);
    g_reports = 0;
    const ReportLimit limit(p);
    o.end = UnderState(
        std::nullopt,
        [&] {
            cellsim::fp::ModelMode mode;
            o.current = cellsim::detail::LiteralScan(p, v, o.evaluations, cellsim::detail::Monitor(monitor));
        },
        o.error, input, "literal scan");
    o.reports = g_reports;
    return o;
}

ScanOutcome FastAt(const TCellParameters& p, double v, const std::string& input)
{
    ScanOutcome o;
    g_reports = 0;
    o.end = UnderState(
        std::nullopt,
        [&] {
            cellsim::fp::ModelMode mode;
            cellsim::detail::FastScanner scanner(p);
            o.current = scanner.Solve(v, o.evaluations);
        },
        o.error, input, "fast scanner");
    o.reports = g_reports;
    return o;
}

bool SameEnd(const ScanOutcome& a, const ScanOutcome& b)
{
    return a.end == b.end && (a.end != End::Value || Bits(a.current) == Bits(b.current)) &&
        (a.end != End::Error || a.error == b.error);
}

// ------------------------------------------------------------------- sweeps

struct SweepOutcome {
    End end = End::Value;
    std::vector<std::pair<double, double>> points;
    cellsim::TSweepResult result;
    std::string error;
    std::uint64_t reports = 0;

    std::string Describe() const
    {
        std::string s = std::to_string(points.size()) + " points";
        if (!points.empty())
            s += ", last (" + Text(points.back().first) + ", " + Text(points.back().second) + ")";
        switch (end) {
        case End::Value: {
            const auto optional = [](const std::optional<double>& x) { return x ? Text(*x) : std::string("none"); };
            return s + ", Voc " + optional(result.OpenCircuitVoltage) + ", Isc " + Text(result.ShortCircuitCurrent) +
                ", Pmax " + Text(result.MaximumPower) + ", FF " + optional(result.FillFactor) + ", Eff " +
                Text(result.Efficiency) + ", " + std::to_string(reports) + " reports";
        }
        case End::Error:
            return s + ", " + error + ", " + std::to_string(reports) + " reports";
        default:
            return s + ", out of budget";
        }
    }
};

bool SameFigures(const cellsim::TSweepResult& a, const cellsim::TSweepResult& b)
{
    const auto same = [](const std::optional<double>& x, const std::optional<double>& y) {
        return x.has_value() == y.has_value() && (!x || Bits(*x) == Bits(*y));
    };
    return same(a.OpenCircuitVoltage, b.OpenCircuitVoltage) &&
        Bits(a.ShortCircuitCurrent) == Bits(b.ShortCircuitCurrent) && Bits(a.MaximumPower) == Bits(b.MaximumPower) &&
        same(a.FillFactor, b.FillFactor) && Bits(a.Efficiency) == Bits(b.Efficiency);
}

bool SamePoints(
    const std::vector<std::pair<double, double>>& a, const std::vector<std::pair<double, double>>& b, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
        if (Bits(a[k].first) != Bits(b[k].first) || Bits(a[k].second) != Bits(b[k].second))
            return false;
    return true;
}

// The start current, or nothing when it overflows.
std::optional<double> StartCurrent(const TCellParameters& p)
{
    try {
        cellsim::fp::ModelMode mode;
        return cellsim::detail::StartCurrent(p);
    } catch (const cellsim::Exception&) {
        return std::nullopt;
    }
}

// Finds currents among the scan currents from start by repeating the step.
// Successive lookups mostly go up, so each goes on from the last one.
class ScanReplay {
public:
    ScanReplay(double start, const std::string& input)
        : m_start(start)
        , m_current(start)
        , m_input(input)
    {
    }

    // The index of current, or nothing when it lies beyond maxIndex or beyond
    // the current where the steps stop changing it. A current that the steps
    // pass over is no scan current.
    std::optional<std::uint64_t> IndexOf(double current, std::uint64_t maxIndex)
    {
        cellsim::fp::ModelMode mode;
        if (current < m_current) {
            m_current = m_start;
            m_index = 0;
        }
        while (m_current < current) {
            if (m_index >= maxIndex)
                return std::nullopt;
            const double next = cellsim::detail::NextScanCurrent(m_current);
            if (next == m_current)
                return std::nullopt;
            m_current = next;
            ++m_index;
        }
        if (m_current != current)
            fuzz::Fail(
                "every current is a scan current", m_input + "\ncurrent " + Text(current) + ", start " + Text(m_start));
        if (m_index > maxIndex)
            return std::nullopt;
        return m_index;
    }

private:
    double m_start;
    double m_current;
    std::uint64_t m_index = 0;
    const std::string& m_input;
};

// What a literal scan spends to reach points: evaluations (index + 1 each)
// and monitor blocks.
struct Cost {
    std::uint64_t evaluations = 0;
    std::uint64_t blocks = 0;

    // Adds a point's scan; false once the evaluations pass limit.
    bool Add(ScanReplay& replay, double current, std::uint64_t limit)
    {
        if (evaluations >= limit)
            return false;
        const auto index = replay.IndexOf(current, limit - evaluations - 1);
        if (!index)
            return false;
        evaluations += *index + 1;
        blocks += (*index + 1) / cellsim::MonitorInterval;
        return true;
    }
};

// One sweep. When evaluationLimit is given the sink stops the run once the
// delivered points needed more evaluations than that.
SweepOutcome Sweep(const TCellParameters& p, TSweepMethod method,
    std::optional<std::pair<std::uint8_t, std::uint8_t>> caller, std::uint64_t blocks,
    std::optional<std::uint64_t> evaluationLimit, const std::string& input)
{
    SweepOutcome o;
    o.points.reserve(1201);
    Budget budget(blocks);
    const cellsim::SweepMonitor monitor = std::ref(budget);
    const std::optional<double> start = evaluationLimit ? StartCurrent(p) : std::nullopt;
    std::optional<ScanReplay> replay;
    if (start)
        replay.emplace(*start, input);
    Cost spent;
    const cellsim::PointSink sink = [&](double v, double i) {
        o.points.emplace_back(v, i);
        if (replay && !spent.Add(*replay, i, *evaluationLimit))
            throw OutOfBudget {};
    };
    g_reports = 0;
    std::optional<ReportLimit> limit;
    if (evaluationLimit)
        limit.emplace(p);
    o.end = UnderState(
        caller, [&] { o.result = cellsim::SweepCurve(p, sink, {.Method = method, .Monitor = monitor}); }, o.error, input,
        method == TSweepMethod::Fast ? "fast sweep" : "literal sweep");
    o.reports = g_reports;
    return o;
}

bool SameSweep(const SweepOutcome& a, const SweepOutcome& b)
{
    return a.end == b.end && a.points.size() == b.points.size() && SamePoints(a.points, b.points, a.points.size()) &&
        (a.end != End::Value || SameFigures(a.result, b.result)) && (a.end != End::Error || a.error == b.error) &&
        a.reports == b.reports;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cellsim::InstallMathErrorHandler(&CountReport);
    g_trace = std::getenv("FUZZ_SCAN_TRACE") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t in[67] = {};
    std::memcpy(in, data, size < sizeof in ? size : sizeof in);
    const std::uint8_t mask = in[0];

    TCellParameters p = cellsim::DefaultCellParameters();
    double* const fields[7] = {&p.PhotocurrentDensity, &p.Area, &p.SaturationCurrentDensity, &p.ShuntResistance,
        &p.SeriesResistance, &p.DiodeFactor, &p.Temperature};
    for (int k = 0; k < 7; ++k)
        if (mask & (1u << k))
            std::memcpy(fields[k], in + 1 + 8 * k, 8);
    double v = cellsim::SweepStartVoltage;
    if (mask & 0x80)
        std::memcpy(&v, in + 57, 8);
    for (const double* f : fields)
        if (!std::isfinite(*f))
            return -1;
    if (!std::isfinite(v))
        return -1;
    const std::pair<std::uint8_t, std::uint8_t> caller {in[65], in[66]};
    const std::string input = Describe(p, v);
    fuzz::SetDefaultState();

    // One voltage.
    const ScanOutcome literal = LiteralAt(p, v, input);
    if (g_trace)
        std::fprintf(stderr, "%s\nliteral scan: %s, %llu reports\n", input.c_str(), literal.Describe().c_str(),
            static_cast<unsigned long long>(literal.reports));
    if (cellsim::detail::FastScanner::Applies(p)) {
        const ScanOutcome fast = FastAt(p, v, input);
        if (g_trace)
            std::fprintf(stderr, "fast scanner: %s, %llu reports\n", fast.Describe().c_str(),
                static_cast<unsigned long long>(fast.reports));
        if (literal.end != End::OutOfBudget && fast.end != End::OutOfBudget &&
            (!SameEnd(literal, fast) || literal.reports != fast.reports))
            fuzz::Fail("fast scanner equals literal scan",
                input + "\nliteral: " + literal.Describe() + ", " + std::to_string(literal.reports) +
                    " reports\nfast:    " + fast.Describe() + ", " + std::to_string(fast.reports) + " reports");
    }
    if (literal.end != End::OutOfBudget && literal.evaluations <= SolveCurrentLimit) {
        ScanOutcome solved;
        solved.end = UnderState(
            caller, [&] { solved.current = cellsim::SolveCurrent(p, v, &solved.evaluations); }, solved.error, input,
            "SolveCurrent");
        if (!SameEnd(solved, literal))
            fuzz::Fail("SolveCurrent equals the literal scan",
                input + "\nliteral: " + literal.Describe() + "\nSolveCurrent: " + solved.Describe());
    }

    // The sweep. Without the fast scanner the fast method scans literally;
    // then the sink holds the budget.
    const bool fastApplies = cellsim::detail::FastScanner::Applies(p);
    const std::optional<double> start = StartCurrent(p);
    const SweepOutcome fast = fastApplies ? Sweep(p, TSweepMethod::Fast, caller, FastSweepBlocks, std::nullopt, input)
                                          : Sweep(p, TSweepMethod::Fast, caller, SpareBlocks, LiteralSweepLimit, input);
    if (g_trace)
        std::fprintf(stderr, "fast sweep: %s\n", fast.Describe().c_str());
    if (!fastApplies || fast.end == End::OutOfBudget)
        return 0;

    // The literal sweep runs under the default state: a difference is then
    // either the fast path's or a dependence on the caller's state, and both
    // are faults.
    Cost cost;
    if (start) {
        ScanReplay replay(*start, input);
        for (const auto& point : fast.points) {
            if (!cost.Add(replay, point.second, LiteralSweepLimit)) {
                if (g_trace)
                    std::fprintf(stderr, "literal sweep: beyond the limit\n");
                return 0;
            }
        }
    }
    const SweepOutcome slow =
        Sweep(p, TSweepMethod::Literal, std::nullopt, cost.blocks + SpareBlocks, LiteralSweepLimit, input);
    if (g_trace)
        std::fprintf(stderr, "literal sweep: %s\n", slow.Describe().c_str());
    // The budget covers every point of the fast sweep, so a literal sweep
    // that agrees can run out only at the voltage where the fast one failed,
    // after the same points.
    const bool inconclusive = slow.end == End::OutOfBudget && fast.end == End::Error &&
        slow.points.size() == fast.points.size() && SamePoints(fast.points, slow.points, fast.points.size());
    if (!inconclusive && !SameSweep(fast, slow)) {
        std::string detail =
            input + "\nfast (caller's state): " + fast.Describe() + "\nliteral (default state): " + slow.Describe();
        const std::size_t common = std::min(fast.points.size(), slow.points.size());
        for (std::size_t k = 0; k < common; ++k) {
            if (Bits(fast.points[k].first) != Bits(slow.points[k].first) ||
                Bits(fast.points[k].second) != Bits(slow.points[k].second)) {
                detail += "\nfirst different point, number " + std::to_string(k + 1) + ": voltage " +
                    Text(fast.points[k].first) + ", fast current " + Text(fast.points[k].second) +
                    ", literal current " + Text(slow.points[k].second);
                break;
            }
        }
        fuzz::Fail("fast sweep equals literal sweep", detail);
    }
    return 0;
}
