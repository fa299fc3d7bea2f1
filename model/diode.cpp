#include "diode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "errors.h"
#include "exponential.h"
#include "extended.h"
#include "fpenv.h"
#include "scan.h"
#include "sweep.h"

namespace cellsim {

namespace detail {

namespace {

using std::fabs;
using std::isfinite;

// The exponential without its report, for evaluations whose report (if any)
// the caller makes itself.
Extended SilentExponential(double x)
{
    if (x >= ExpOverflowThreshold)
        return ExtendedInfinity();
    if (x <= ExpUnderflowThreshold)
        return Extended(0.0);
    return CorrectlyRoundedExp(x);
}

// Steps 6 to 11 once more, testing the flags after each step that can fault:
// raises the error of the first faulting step.
double CheckedBalanceTail(const TCellParameters& p, double v, double i, Extended e)
{
    const Extended e1 = e - Extended(1.0);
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

// n·k·T [J], the divisor of the exponential's argument.
Extended DiodeThermalEnergy(const TCellParameters& p)
{
    return (Extended(p.DiodeFactor) * Extended(BoltzmannConstant)) * Extended(p.Temperature);
}

// Whether the exponential's argument q·(V − I·Rs)/(n·k·T) can only rise (or
// stay) as the current rises: every rounded step of it is monotone, so this
// follows from the signs of Rs and n·k·T.
bool ArgumentNeverFalls(const TCellParameters& p)
{
    const Extended m = DiodeThermalEnergy(p);
    return (p.SeriesResistance <= 0 && m > 0) || (p.SeriesResistance >= 0 && m < 0);
}

// The largest current the scan can reach from i: the one where adding the
// step stops changing it.
double LastScanCurrent(double i)
{
    ScanCurrents currents(i);
    return currents.At(currents.StallIndex());
}

// Called after a balance of +∞ at current i. When the argument cannot fall
// it stays at or above the overflow threshold, and (with J0·A > 0) the
// balance stays +∞ for every later current: no later scan current can stop
// the scan, unless a later argument faults, which a monotone argument does
// only if it faults at the largest current the scan can reach.
bool BalanceStaysInfinite(const TCellParameters& p, double v, double i)
{
    if (!ArgumentNeverFalls(p) || !(Extended(p.SaturationCurrentDensity) * Extended(p.Area) > 0))
        return false;
    if (p.SeriesResistance == 0)
        return true;
    try {
        ExponentArgument(p, v, LastScanCurrent(i));
    } catch (const EMathError&) {
        return false;
    }
    return true;
}

// Called after current i went on (i ≤ its balance), with a negative shunt
// resistance and Rs > 0. Then the shunt term (V − I·Rs)/Rsh rises with slope
// Rs/|Rsh| in I and may outgrow the current.
//
// The argument is monotone in I, and so is every rounded step after it: for
// every scan current I from i up to the largest one the scan can reach (the
// last), the exponential lies between its values at i and at the last, and
// the diode term between the two diode terms D made from those. With Dlow the
// smaller one, the rounded balance is at least the rounded chain
//   L(I) = ((Dlow + shunt(I)) − Jph·A),
// which differs from the exact affine y(I) = (I·Rs − V)/|Rsh| + Dlow − Jph·A
// by less than 8·2^-64·M(I), M(I) = (|V| + |I|·Rs)/|Rsh| + |Dlow| + |Jph·A| + |I|
// bounding every intermediate. y(I) − I − 2^-56·M(I) is concave in I (M is
// convex), so if it is ≥ 0 at i and at the last current, the balance is ≥ I
// all the way: the scan never stops.
//
// No later evaluation may fault either: the argument faults between i and the
// last current only if it faults at the last; 0·∞ needs J0·A = 0 and an
// infinite exponential at an end; and the balance stays below the chain with
// the larger diode term (from an exponential below 1.8e308 where it is
// finite), monotone in I, whose value at the last current must round to a
// finite double.
bool ShuntOutgrowsCurrent(const TCellParameters& p, double v, double i)
{
    if (!(p.ShuntResistance < 0 && p.SeriesResistance > 0))
        return false;
    constexpr Extended infinity = ExtendedInfinity();
    // 1.8e308 rounded to the 64-bit significand: above the largest double.
    constexpr Extended aboveDoubleRange = ExtendedFromBits(0x43FF, 0x802A0C91080AE601);
    const Extended saturation = Extended(p.SaturationCurrentDensity) * Extended(p.Area);
    const Extended photocurrent = Extended(p.PhotocurrentDensity) * Extended(p.Area);
    const auto diodeTerm = [&](Extended e) { return (e - Extended(1.0)) * saturation; };
    const double last = LastScanCurrent(i);
    bool proved = false;
    try {
        const Extended atFirst = SilentBalance(p, v, i).e;
        const Extended atLast = SilentExponential(ExponentArgument(p, v, last));
        const Extended low = std::min(atFirst, atLast);
        const Extended high = std::max(atFirst, atLast);
        const Extended diodeLow = std::min(diodeTerm(low), diodeTerm(high));
        const Extended highFinite = std::min(high, aboveDoubleRange);
        const Extended resistance = Extended(p.SeriesResistance);
        const Extended shunt = -Extended(p.ShuntResistance);
        const auto marginHolds = [&](double current) {
            const Extended c = Extended(current);
            const Extended lead = (c * resistance - Extended(v)) / shunt + diodeLow - photocurrent - c;
            const Extended bound = (fabs(Extended(v)) + fabs(c) * resistance) / shunt + fabs(diodeLow) +
                fabs(photocurrent) + fabs(c);
            return lead >= bound * Extended(0x1p-56);
        };
        if (!(saturation == 0 && high == infinity) && isfinite(diodeLow) && marginHolds(i) &&
            marginHolds(last)) {
            fp::ClearFlags();
            const double highest = UncheckedBalanceTail(p, v, last, saturation >= 0 ? highFinite : low);
            proved = std::isfinite(highest) && fp::ReadFlags() == 0;
        }
    } catch (const EMathError&) {
        proved = false;
    }
    fp::ClearFaultFlags();
    return proved;
}

} // namespace

double ExponentArgument(const TCellParameters& p, double v, double i)
{
    const Extended d = Extended(v) - Extended(i) * Extended(p.SeriesResistance);
    const Extended t = d * Extended(ElementaryCharge);
    const Extended m = DiodeThermalEnergy(p);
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

double UncheckedBalanceTail(const TCellParameters& p, double v, double i, Extended e)
{
    const Extended e1 = e - Extended(1.0);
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
        if (r == std::numeric_limits<double>::infinity()) {
            if (!infiniteForEver)
                infiniteForEver = BalanceStaysInfinite(p, v, i);
            if (*infiniteForEver)
                throw EScanNeverEnds(v);
        }
        // The shunt term's margin over the current grows with the current, so
        // a proof that fails now may hold later: tried at steps 1, 2, 4, 8, ….
        if (p.ShuntResistance < 0 && (steps & (steps - 1)) == 0 && ShuntOutgrowsCurrent(p, v, i))
            throw EScanNeverEnds(v);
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
