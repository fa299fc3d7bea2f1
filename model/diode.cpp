#include "diode.h"

#include <cmath>
#include <limits>
#include <optional>

#include "errors.h"
#include "exponential.h"
#include "fpenv.h"
#include "scan.h"
#include "sweep.h"

namespace cellsim {

namespace detail {

namespace {

using Extended = long double;

// The exponential without its report, for evaluations whose report (if any)
// the caller makes itself.
Extended SilentExponential(double x)
{
    if (x >= ExpOverflowThreshold)
        return std::numeric_limits<Extended>::infinity();
    if (x <= ExpUnderflowThreshold)
        return 0.0L;
    return CorrectlyRoundedExp(x);
}

// Steps 6 to 11 once more, testing the flags after each step that can fault:
// raises the error of the first faulting step.
double CheckedBalanceTail(const TCellParameters& p, double v, double i, Extended e)
{
    const Extended e1 = e - 1.0L;
    // +∞ times a zero saturation current is invalid.
    const Extended diode = fp::Checked(e1 * (Extended(p.SaturationCurrentDensity) * Extended(p.Area)));
    const Extended shunt =
        fp::Checked((Extended(v) - Extended(i) * Extended(p.SeriesResistance)) / Extended(p.ShuntResistance));
    const Extended s = fp::Checked(diode + shunt);
    const Extended r = s - Extended(p.PhotocurrentDensity) * Extended(p.Area);
    return fp::Checked(static_cast<double>(r));
}

// Every fault of steps 6 to 11 leaves a NaN or an infinity in the result, so
// a finite result needs no look at the flags. An infinite one may be sound
// (an overflowing exponential); then the flags tell, and only a fault sends
// the evaluation down the slow path that finds its first faulting step.
template <bool Report>
BalanceParts BalanceOf(const TCellParameters& p, double v, double i)
{
    BalanceParts parts;
    parts.x = ExponentArgument(p, v, i);
    parts.e = Report ? Exponential(parts.x) : SilentExponential(parts.x);
    parts.r = UncheckedBalanceTail(p, v, i, parts.e);
    if (!std::isfinite(parts.r)) [[unlikely]] {
        fp::Pin(parts.r);
        if (fp::ReadFlags() != 0) {
            fp::ClearFlags();
            parts.r = CheckedBalanceTail(p, v, i, parts.e);
        }
    }
    return parts;
}

// With a series resistance of zero or below, the exponential's argument
// cannot fall as the current rises. Once it reaches the overflow threshold
// (with J0·A > 0, so the balance is +∞) no later scan current can stop the
// scan, unless a later argument faults: that needs a negative resistance and
// a current large enough, and the largest current the scan can reach is the
// one where adding the step stops changing it.
bool BalanceStaysInfinite(const TCellParameters& p, double v, double i)
{
    if (!(p.SeriesResistance <= 0) || !(Extended(p.SaturationCurrentDensity) * Extended(p.Area) > 0))
        return false;
    if (p.SeriesResistance == 0)
        return true;
    ScanCurrents currents(i);
    const double last = currents.At(currents.StallIndex());
    try {
        ExponentArgument(p, v, last);
    } catch (const EMathError&) {
        return false;
    }
    return true;
}

} // namespace

double ExponentArgument(const TCellParameters& p, double v, double i)
{
    const Extended d = Extended(v) - Extended(i) * Extended(p.SeriesResistance);
    const Extended t = d * Extended(ElementaryCharge);
    const Extended m = (Extended(p.DiodeFactor) * Extended(BoltzmannConstant)) * Extended(p.Temperature);
    // Rounded to double: m = 0 faults here, and so does a quotient beyond
    // double range. Either leaves a NaN or an infinity, and a finite
    // quotient cannot have faulted.
    double x = static_cast<double>(t / m);
    if (!std::isfinite(x)) [[unlikely]] {
        fp::Pin(x);
        fp::RaiseOnFault();
    }
    return x;
}

double UncheckedBalanceTail(const TCellParameters& p, double v, double i, long double e)
{
    const Extended e1 = e - 1.0L;
    const Extended diode = e1 * (Extended(p.SaturationCurrentDensity) * Extended(p.Area));
    const Extended shunt = (Extended(v) - Extended(i) * Extended(p.SeriesResistance)) / Extended(p.ShuntResistance);
    const Extended s = diode + shunt;
    const Extended r = s - Extended(p.PhotocurrentDensity) * Extended(p.Area);
    return static_cast<double>(r);
}

double Balance(const TCellParameters& p, double v, double i) { return BalanceOf<true>(p, v, i).r; }

BalanceParts SilentBalance(const TCellParameters& p, double v, double i) { return BalanceOf<false>(p, v, i); }

double StartCurrent(const TCellParameters& p)
{
    return fp::Checked(static_cast<double>(-Extended(p.PhotocurrentDensity) * Extended(p.Area)));
}

double NextScanCurrent(double i) { return static_cast<double>(Extended(i) + Extended(CurrentStep)); }

double LiteralScan(const TCellParameters& p, double v, std::uint64_t& evaluations, const Monitor& monitor)
{
    double i = StartCurrent(p);
    // Whether a balance of +∞ stays so for every later current: the same
    // answer for the whole scan, so it is worked out once.
    std::optional<bool> infiniteForEver;
    for (std::uint64_t steps = 1;; ++steps) {
        if (steps % MonitorInterval == 0)
            monitor(v);
        const double r = Balance(p, v, i);
        ++evaluations;
        if (i > r)
            return i;
        const double next = NextScanCurrent(i);
        // The same current gives the same balance for ever.
        if (next == i)
            throw EScanNeverEnds(v);
        if (r == std::numeric_limits<double>::infinity() && p.SeriesResistance <= 0) {
            if (!infiniteForEver)
                infiniteForEver = BalanceStaysInfinite(p, v, i);
            if (*infiniteForEver)
                throw EScanNeverEnds(v);
        }
        i = next;
    }
}

} // namespace detail

double DiodeBalance(const TCellParameters& p, double v, double i)
{
    fp::ModelMode mode;
    return detail::Balance(p, v, i);
}

double SolveCurrent(const TCellParameters& p, double v, std::uint64_t* evaluations)
{
    fp::ModelMode mode;
    std::uint64_t count = 0;
    const double i = detail::LiteralScan(p, v, count);
    if (evaluations)
        *evaluations += count;
    return i;
}

} // namespace cellsim
