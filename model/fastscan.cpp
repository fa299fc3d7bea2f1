#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "diode.h"
#include "errors.h"
#include "exponential.h"
#include "extended.h"
#include "fpenv.h"
#include "scan.h"
#include "sweep.h"

namespace cellsim::detail {

using std::fabs;

namespace {
// 1.8e308 and 1.7e308 rounded to the 64-bit significand: just above the
// largest double, and a margin below it.
constexpr Extended AboveDoubleRange = ExtendedFromBits(0x43FF, 0x802A0C91080AE601);
constexpr Extended BelowDoubleRange = ExtendedFromBits(0x43FE, 0xF2168983B9DBB274);
// 1 + 2^-60, 1 + 2^-61 and 1.01 rounded to the 64-bit significand.
constexpr Extended OnePlus2ToMinus60 = ExtendedFromBits(0x3FFF, 0x8000000000000008);
constexpr Extended OnePlus2ToMinus61 = ExtendedFromBits(0x3FFF, 0x8000000000000004);
constexpr Extended OnePointZeroOne = ExtendedFromBits(0x3FFF, 0x8147AE147AE147AE);
} // namespace

// ---------------------------------------------------------------- ScanCurrents

ScanCurrents::ScanCurrents(double start) { m_runs.push_back(MakeRun(0, start)); }

// A run starts at a current and takes every following current whose step
// from its predecessor is regular: the exact sum of the predecessor and the
// step stays inside the predecessor's binade, so the sum rounds onto the
// binade's grid (unit u) with the same offset each time. With the
// predecessor at units·u and the offset at step·u, the exact sum lies below
// (units + step + 1)·u in magnitude, which bounds the regular steps. An
// offset could still depend on the parity of units when the rounding is a
// tie; two regular steps of equal size, from currents of both parities when
// step is odd, rule that out.
ScanCurrents::Run ScanCurrents::MakeRun(std::uint64_t first, double current)
{
    Run run{first, 1, 0, 0, 1.0, current};
    const double next = NextScanCurrent(current);
    if (next == current) {
        run.count = Stalled;
        return run;
    }
    // Below 2^-15 the binades are a few steps wide: one current per run.
    if (!(std::fabs(current) >= 0x1p-15))
        return run;
    const int binade = std::ilogb(current);
    const double after = NextScanCurrent(next);
    if (std::ilogb(next) != binade || std::ilogb(after) != binade || next - current != after - next)
        return run;

    const int exponent = binade - 52;
    run.units = static_cast<std::int64_t>(std::scalbn(current, -exponent));
    run.scale = std::scalbn(1.0, exponent);
    const std::int64_t step = static_cast<std::int64_t>(std::scalbn(next - current, -exponent));
    constexpr std::int64_t Low = std::int64_t(1) << 52;
    constexpr std::int64_t High = std::int64_t(1) << 53;
    // Step k (from current k to k + 1, k ≥ 0) is regular while
    // units + k·step + step + 1 stays within -2^52 (negative currents rise
    // towards zero) or 2^53 (positive currents rise away from it).
    const std::int64_t room = current < 0 ? -Low - step - 1 - run.units : High - step - 1 - run.units;
    if (room < step) // fewer than two regular steps
        return run;
    run.step = step;
    run.count = static_cast<std::uint64_t>(room / step) + 2;
    return run;
}

double ScanCurrents::CurrentOf(const Run& run, std::uint64_t index)
{
    if (run.step == 0)
        return run.start;
    // Exact: an integer below 2^53 times a power of two, in the normal range.
    return static_cast<double>(run.units + static_cast<std::int64_t>(index - run.first) * run.step) * run.scale;
}

void ScanCurrents::Extend()
{
    const Run& last = m_runs.back();
    const std::uint64_t lastIndex = last.first + last.count - 1;
    m_runs.push_back(MakeRun(lastIndex + 1, NextScanCurrent(CurrentOf(last, lastIndex))));
}

const ScanCurrents::Run& ScanCurrents::RunOf(std::uint64_t index)
{
    const auto holds = [index](const Run& r) { return index >= r.first && index - r.first < r.count; };
    if (holds(m_runs[m_recent]))
        return m_runs[m_recent];
    while (m_runs.back().count != Stalled && index - m_runs.back().first >= m_runs.back().count)
        Extend();
    const auto after =
        std::upper_bound(m_runs.begin(), m_runs.end(), index, [](std::uint64_t i, const Run& r) { return i < r.first; });
    m_recent = static_cast<std::size_t>(after - 1 - m_runs.begin());
    return m_runs[m_recent];
}

double ScanCurrents::At(std::uint64_t index) { return CurrentOf(RunOf(index), index); }

bool ScanCurrents::StalledAt(std::uint64_t index) { return RunOf(index).count == Stalled; }

std::uint64_t ScanCurrents::StallIndex()
{
    while (m_runs.back().count != Stalled)
        Extend();
    return m_runs.back().first;
}

// ---------------------------------------------------------------- ConstantBalanceScan

double ConstantBalanceScan(const TCellParameters& p, double v, std::uint64_t& evaluations)
{
    const double start = StartCurrent(p);
    const double r = Balance(p, v, start);
    ++evaluations;
    if (start > r)
        return start;
    // +∞ (J0·A > 0 and an overflowing exponential) is never exceeded.
    if (r == std::numeric_limits<double>::infinity())
        throw EScanNeverEnds(v);
    // The currents never fall: search for the first one above r, doubling,
    // then bisecting.
    ScanCurrents currents(start);
    std::uint64_t below = 0, above = 1;
    while (!(currents.At(above) > r)) {
        if (currents.StalledAt(above))
            throw EScanNeverEnds(v);
        below = above;
        above *= 2;
    }
    while (above - below > 1) {
        const std::uint64_t middle = below + (above - below) / 2;
        (currents.At(middle) > r ? above : below) = middle;
    }
    evaluations += above;
    return currents.At(above);
}

// ---------------------------------------------------------------- FastScanner

bool FastScanner::Applies(const TCellParameters& p)
{
    // Every rounded step of the balance is then monotone: falling in the
    // current, rising in the voltage (the exponential is correctly rounded,
    // hence monotone, and so are its range rules).
    const Extended saturation = Extended(p.SaturationCurrentDensity) * Extended(p.Area);
    const Extended thermal = (Extended(p.DiodeFactor) * Extended(BoltzmannConstant)) * Extended(p.Temperature);
    return p.SeriesResistance >= 0 && p.ShuntResistance > 0 && saturation >= 0 && thermal > 0;
}

FastScanner::FastScanner(const TCellParameters& p)
    : m_p(p), m_start(StartCurrent(p)), m_currents(m_start)
{
}

FastScanner::Outcome FastScanner::Probe(double v, std::uint64_t index, std::uint64_t& evaluations)
{
    const double i = m_currents.At(index);
    ++evaluations;
    try {
        const BalanceParts parts = SilentBalance(m_p, v, i);
        if (!(i > parts.r))
            return Outcome::GoOn;
        m_stopParts = parts;
        m_stopPartsIndex = index;
        return Outcome::Stop;
    } catch (const EMathError&) {
        return Outcome::Fault;
    }
}

bool FastScanner::Overflows(double v, std::uint64_t index)
{
    try {
        return ExponentArgument(m_p, v, m_currents.At(index)) >= ExpOverflowThreshold;
    } catch (const EMathError&) {
        // Past index 0 only a falling argument can fault: far below.
        return false;
    }
}

// The first evaluation at this voltage goes on without a trace when the
// previous voltage went past it (the balance only rose since), its argument
// does not overflow (no report), and its balance cannot exceed double range
// upwards (the one fault a rise could bring): e^x < 1.8e308 below the
// threshold, so the balance is below 1.8e308·J0·A + |V − I·Rs|/Rsh + |Jph·A|.
bool FastScanner::FirstEvaluationIsSilent(double v, double x0) const
{
    if (!m_hasPrevious || m_previousStop == 0 || x0 >= ExpOverflowThreshold)
        return false;
    const Extended saturation = Extended(m_p.SaturationCurrentDensity) * Extended(m_p.Area);
    const Extended d = Extended(v) - Extended(m_start) * Extended(m_p.SeriesResistance);
    const Extended bound =
        AboveDoubleRange * saturation + fabs(d) / Extended(m_p.ShuntResistance) + fabs(Extended(m_start));
    return bound < BelowDoubleRange;
}

void FastScanner::Remember(const BalanceParts& parts)
{
    // e is e^x rounded to 64 bits (relative error 2^-64); 0 and +∞ carry no
    // usable bound.
    m_haveBound = parts.e > Extended(0.0) && parts.e < ExtendedInfinity();
    m_boundX = parts.x;
    m_boundE = parts.e * OnePlus2ToMinus60;
}

// Whether the scan at this voltage stops where it stopped at the previous
// one, proved without evaluating the exponential. The balance at that
// current only rose with the voltage, so every smaller index still goes on;
// it stays below the current if an upper bound of it does. The bound takes
// the balance's own rounded steps from an upper bound of its exponential:
// every step is monotone, so it bounds the rounded balance itself.
bool FastScanner::StillStops(double v, double x0, GrowthBound& growthBound)
{
    if (!m_haveBound || !m_hasPrevious || !(x0 < ExpOverflowThreshold))
        return false;
    const std::uint64_t stop = m_previousStop;
    if (stop > 0 && !FirstEvaluationIsSilent(v, x0))
        return false;
    const double i = m_previousStopCurrent;
    double x = x0;
    if (stop > 0) {
        try {
            x = ExponentArgument(m_p, v, i);
        } catch (const EMathError&) {
            return false;
        }
    }

    Extended exponentialBound = m_boundE;
    if (x > m_boundX) {
        // e^x = e^boundX · e^(x − boundX), the difference formed with a
        // relative error below 2^-64.
        const Extended growth = Extended(x) - Extended(m_boundX);
        // A factor made for a much larger growth would bound this one too,
        // but loosely.
        if (!(growth * OnePlus2ToMinus60 <= Extended(growthBound.limit)) ||
            growth * OnePointZeroOne * OnePointZeroOne < Extended(growthBound.limit)) {
            if (!(growth < Extended(1.0)))
                return false;
            // Room for the slightly varying steps of the coming voltages.
            growthBound.limit = static_cast<double>(growth * OnePointZeroOne);
            growthBound.factor = CorrectlyRoundedExp(growthBound.limit) * OnePlus2ToMinus61;
        }
        exponentialBound = m_boundE * growthBound.factor * OnePlus2ToMinus60;
    }
    const double balanceBound = UncheckedBalanceTail(m_p, v, i, exponentialBound);
    // Its steps carry every fault into the result as a NaN or an infinity:
    // a finite bound left no flag behind.
    if (!std::isfinite(balanceBound)) [[unlikely]]
        fp::ClearFlags();
    if (!(i > balanceBound))
        return false;
    if (x > m_boundX) {
        m_boundX = x;
        m_boundE = exponentialBound;
    }
    return true;
}

// After the stop was proved at v: tries to prove it at a voltage further on.
// Everything the proof rests on is monotone in the voltage: the balance at
// the stop (it stays below the current), the arguments at the start and at
// the stop (finite and below the overflow threshold at both ends, so at every
// voltage between) and the first evaluation's bound (largest at one end). So
// the stop holds, without a fault or a report, at every voltage up to there.
void FastScanner::LookAhead(double v)
{
    const double ahead = v + m_lookAhead * VoltageStep;
    bool proved = false;
    // The bound at v stays: the one carried to the voltage ahead is looser.
    const double boundX = m_boundX;
    const Extended boundE = m_boundE;
    try {
        // Each span keeps its own growth factor: the growth over a span
        // changes slowly from voltage to voltage.
        GrowthBound& growth = m_lookAheadGrowth[std::countr_zero(static_cast<unsigned>(m_lookAhead)) - 1];
        proved = StillStops(ahead, ExponentArgument(m_p, ahead, m_start), growth);
    } catch (const EMathError&) {
    }
    m_boundX = boundX;
    m_boundE = boundE;
    if (proved) {
        m_stillThrough = ahead;
        // 16 steps raise the argument by about 0.6 at room temperature; the
        // proof takes a growth below 1.
        m_lookAhead = std::min(2 * m_lookAhead, 16);
    } else {
        m_lookAhead = 2;
    }
}

// The scan stops at this index with this current.
double FastScanner::Stopped(std::uint64_t index)
{
    m_stillThrough = -std::numeric_limits<double>::infinity();
    if (m_stopPartsIndex == index)
        Remember(m_stopParts);
    m_stopPartsIndex = UINT64_MAX;
    m_lastAdvance = m_hasPrevious ? index - m_previousStop : 0;
    m_previousStop = index;
    m_previousStopCurrent = m_currents.At(index);
    m_hasPrevious = true;
    return m_previousStopCurrent;
}

double FastScanner::Solve(double v, std::uint64_t& evaluations)
{
    if (m_hasPrevious && v <= m_stillThrough) {
        m_lastAdvance = 0;
        return m_previousStopCurrent;
    }
    // The literal scan's first evaluation faults at its fourth step exactly
    // when this does.
    const double x0 = ExponentArgument(m_p, v, m_start);
    // A stop that moved by two or more at the last voltage moves again: the
    // proof would fail, and the search starts right anyway.
    if (m_lastAdvance < 2 && StillStops(v, x0, m_stepGrowth)) {
        m_lastAdvance = 0;
        LookAhead(v);
        return m_previousStopCurrent;
    }

    // Length of the run of overflowing arguments at the start of the scan.
    std::uint64_t overflowing = 0;
    if (!FirstEvaluationIsSilent(v, x0)) {
        double r;
        if (x0 < ExpOverflowThreshold) {
            // No report to make: the silent evaluation faults alike.
            const BalanceParts parts = SilentBalance(m_p, v, m_start);
            r = parts.r;
            m_stopParts = parts;
            m_stopPartsIndex = 0;
        } else {
            r = Balance(m_p, v, m_start);
        }
        ++evaluations;
        if (m_start > r)
            return Stopped(0);
        if (x0 >= ExpOverflowThreshold) {
            // With Rs = 0 the argument never falls: the balance stays +∞.
            if (m_p.SeriesResistance == 0 && r == std::numeric_limits<double>::infinity())
                throw EScanNeverEnds(v);
            std::uint64_t below = 0, above = 1;
            while (Overflows(v, above)) {
                if (m_currents.StalledAt(above))
                    throw EScanNeverEnds(v);
                below = above;
                above *= 2;
            }
            while (above - below > 1) {
                const std::uint64_t middle = below + (above - below) / 2;
                (Overflows(v, middle) ? below : above) = middle;
            }
            overflowing = above;
        }
    }

    // Every index below `low` goes on: below the previous stop (the balance
    // only rose since) or overflowing (+∞). Search upwards for the first
    // index that does not go on: doubling, then bisection.
    std::uint64_t low = std::max<std::uint64_t>({overflowing, m_hasPrevious ? m_previousStop : 0, 1});
    std::uint64_t goesOn = low - 1; // low ≥ 1
    std::uint64_t stop = low;
    Outcome outcome = Outcome::GoOn;
    // Past a run of overflowing arguments the balance is largest at the run's
    // end. Having risen since, it may lie beyond double range there now: the
    // first fault the literal scan meets, which the first evaluation (+∞)
    // cannot show. Past that index it only falls: no search start can skip a
    // fault there once it has been probed.
    if (overflowing > 0) {
        const Outcome atEnd = Probe(v, overflowing, evaluations);
        if (atEnd == Outcome::Fault || (atEnd == Outcome::Stop && overflowing == low)) {
            stop = overflowing;
            goesOn = overflowing - 1;
            outcome = atEnd;
        } else if (overflowing == low) {
            goesOn = low;
            stop = low + 1;
        }
    }
    if (stop - goesOn == 1 && outcome == Outcome::GoOn) {
        // The stop moves smoothly from voltage to voltage: the search starts
        // where the last advance would take it, which mostly leaves two
        // probes. Any start above goesOn finds the same first index that does
        // not go on.
        if (m_hasPrevious && m_lastAdvance < UINT64_MAX - m_previousStop)
            stop = std::max(stop, m_previousStop + m_lastAdvance);
        outcome = Probe(v, stop, evaluations);
    }
    if (outcome == Outcome::GoOn) {
        goesOn = stop;
        std::uint64_t width = 1;
        for (;;) {
            // A current that no longer changes keeps its balance for ever.
            if (m_currents.StalledAt(goesOn))
                throw EScanNeverEnds(v);
            stop = goesOn + width;
            outcome = Probe(v, stop, evaluations);
            if (outcome != Outcome::GoOn)
                break;
            goesOn = stop;
            width *= 2;
        }
    } else {
        // Downwards from the start, doubling, until an index goes on.
        for (std::uint64_t width = 1; stop - goesOn > width; width *= 2) {
            const std::uint64_t below = stop - width;
            const Outcome o = Probe(v, below, evaluations);
            if (o == Outcome::GoOn) {
                goesOn = below;
                break;
            }
            stop = below;
            outcome = o;
        }
    }
    while (stop - goesOn > 1) {
        const std::uint64_t middle = goesOn + (stop - goesOn) / 2;
        const Outcome o = Probe(v, middle, evaluations);
        if (o == Outcome::GoOn) {
            goesOn = middle;
        } else {
            stop = middle;
            outcome = o;
        }
    }

    // The reports the literal scan makes on its way up (the first one, if
    // any, came with the evaluation at index 0), in one call.
    if (overflowing > 1)
        ReportMathError(ExpOverflowText, overflowing - 1);

    if (outcome == Outcome::Fault) {
        // Raises the literal scan's error at this current.
        Balance(m_p, v, m_currents.At(stop));
        ++evaluations;
        // Not reached: the same evaluation faulted silently.
        throw EInvalidOp();
    }
    return Stopped(stop);
}

} // namespace cellsim::detail
