/*
 * Steps the voltage up from a fixed start, solves the current at each point, hands the pair to the
 * caller's sink and keeps three running values. SweepCurve holds the floating-point mode over both
 * this loop and the figures it then derives from those values. An exception leaves the caller no
 * result, but points already given to the sink stay delivered.
 */
#include "sweep.h"

#include "errors.h"
#include "extended.h"
#include "fpenv.h"
#include "scan.h"

namespace cellsim {

namespace {

// The points and the tracking values; the figures come after.
struct Tracking {
    double pmax = 0.0; // [W]
    std::optional<double> voc;
    double isc = 0.0; // assigned at the first point, whose voltage is negative
};

Tracking RunSweep(const TCellParameters& p, const PointSink& sink, const TSweepOptions& options, TSweepResult& result)
{

    const detail::Monitor watch(options.Monitor);
    std::optional<detail::FastScanner> fast;
    // Stays false when the literal method was asked for, so that choice is never replaced by a
    // shortcut.
    bool constantBalance = false;
    if (options.Method == TSweepMethod::Fast) {
        if (detail::FastScanner::Applies(p))
            fast.emplace(p);
        else
            constantBalance = p.SeriesResistance == 0;
    }

    Tracking t;
    double v = SweepStartVoltage;
    for (;;) {
        watch(v);
        const double i = fast              ? fast->Solve(v, result.Evaluations)
            : constantBalance ? detail::ConstantBalanceScan(p, v, result.Evaluations)
                              : detail::LiteralScan(p, v, result.Evaluations, watch);
        sink(v, i);
        fp::RestoreModelMode();

        // The product of two doubles cannot fault in the extended range.
        const Extended power = (-Extended(i)) * Extended(v);
        if (power > Extended(t.pmax))
            t.pmax = fp::CheckedToDouble(power);
        // No interpolation: voc is the last voltage whose current was still negative, and stays
        // empty if none was.
        if (i < 0)
            t.voc = v;
        if (v < 0)
            t.isc = i;
        // Tested after the sink and the tracking, so the point that passes a limit is still
        // delivered and counted.
        if (v > StopVoltage || i > StopCurrent)
            return t;
        v = static_cast<double>(Extended(v) + Extended(VoltageStep));
    }
}

} // namespace

TSweepResult SweepCurve(const TCellParameters& p, const PointSink& sink, const TSweepOptions& options)
{
    fp::ModelMode mode;
    TSweepResult result;
    Tracking t;
    try {
        t = RunSweep(p, sink, options, result);
    } catch (const EScanNeverEnds& e) {
        // The scans name the voltage with "."; the message is the run's.
        if (options.DecimalSeparator == '.')
            throw;
        throw EScanNeverEnds(e.Voltage(), options.DecimalSeparator);
    }
    const double pmax = t.pmax, isc = t.isc;
    const std::optional<double> voc = t.voc;

    result.ShortCircuitCurrent = fp::Checked(static_cast<double>(Extended(isc) * Extended(1000.0)));
    result.MaximumPower = fp::Checked(static_cast<double>(Extended(pmax) * Extended(1000.0)));
    // Both pmax's negation and isc are negative, so the quotient is positive: 0.02 with voc 0.6
    // and isc -0.04 gives -0.02 / -0.024, about 0.83.
    if (voc) {
        const Extended denominator = Extended(*voc) * Extended(isc);
        const Extended quotient = fp::Checked((-Extended(pmax)) / denominator);
        result.FillFactor = fp::Checked(static_cast<double>(quotient));
    }
    const Extended incident = Extended(IncidentPowerDensity) * Extended(p.Area);
    const Extended ratio = fp::Checked(Extended(pmax) / incident);
    result.Efficiency = fp::Checked(static_cast<double>(ratio * Extended(100.0)));
    result.OpenCircuitVoltage = voc;
    return result;
}

} // namespace cellsim
