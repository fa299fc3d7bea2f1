#include "sweep.h"

#include "fpenv.h"
#include "scan.h"

namespace cellsim {

TSweepResult SweepCurve(const TCellParameters& p, const PointSink& sink, TSweepMethod method,
                        const SweepMonitor& monitor)
{
    using Extended = long double;
    fp::ModelMode mode;
    TSweepResult result;

    const detail::Monitor watch(monitor);
    std::optional<detail::FastScanner> fast;
    if (method == TSweepMethod::Fast && detail::FastScanner::Applies(p))
        fast.emplace(p, watch);

    double v = SweepStartVoltage;
    double pmax = 0.0; // [W]
    std::optional<double> voc;
    double isc = 0.0; // assigned at the first point, whose voltage is negative
    for (;;) {
        watch(v);
        const double i =
            fast ? fast->Solve(v, result.Evaluations) : detail::LiteralScan(p, v, result.Evaluations, watch);
        sink(v, i);
        // The sink's own arithmetic is none of the sweep's faults.
        fp::ClearFaultFlags();

        const Extended power = (-Extended(i)) * Extended(v);
        if (power > Extended(pmax))
            pmax = fp::Checked(static_cast<double>(power));
        if (i < 0)
            voc = v;
        if (v < 0)
            isc = i;
        if (v > StopVoltage || i > StopCurrent)
            break;
        v = static_cast<double>(Extended(v) + Extended(VoltageStep));
    }

    result.ShortCircuitCurrent = fp::Checked(static_cast<double>(Extended(isc) * 1000.0L));
    result.MaximumPower = fp::Checked(static_cast<double>(Extended(pmax) * 1000.0L));
    if (voc) {
        const Extended denominator = Extended(*voc) * Extended(isc);
        const Extended quotient = fp::Checked((-Extended(pmax)) / denominator);
        result.FillFactor = fp::Checked(static_cast<double>(quotient));
    }
    const Extended incident = Extended(IncidentPowerDensity) * Extended(p.Area);
    const Extended ratio = fp::Checked(Extended(pmax) / incident);
    result.Efficiency = fp::Checked(static_cast<double>(ratio * 100.0L));
    result.OpenCircuitVoltage = voc;
    return result;
}

} // namespace cellsim
