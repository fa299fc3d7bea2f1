#pragma once
// Everything a sweep shows its caller, as one text: each point, the figures,
// the error (class and message) and the math-error reports, all doubles in
// hex-float form. Two sweeps agree exactly when their traces are equal.

#include <QString>

#include <cstdio>
#include <cstdint>

#include "errors.h"
#include "modelfixture.h"
#include "sweep.h"

namespace fixture {

inline void AppendHex(QString& out, double x)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%a ", x);
    out += QString::fromLatin1(buffer);
}

inline void AppendHex(QString& out, const std::optional<double>& x)
{
    if (x)
        AppendHex(out, *x);
    else
        out += "undefined ";
}

struct SweepTrace {
    QString text;
    std::uint64_t evaluations = 0;
    std::uint64_t points = 0;
};

// `budget` bounds the monitor calls within one voltage (each after about
// 65,536 evaluations); past it the sweep is abandoned and the trace says so.
inline SweepTrace TraceSweep(const cellsim::TCellParameters& p, cellsim::TSweepMethod method, int budget = -1)
{
    struct OverBudget {};
    SweepTrace trace;
    ReportCounter reports;
    int calls = 0;
    double voltage = 0;
    const cellsim::SweepMonitor monitor = [&](double v) {
        calls = v == voltage ? calls + 1 : 0;
        voltage = v;
        if (budget >= 0 && calls > budget)
            throw OverBudget{};
    };
    try {
        const cellsim::TSweepResult r = cellsim::SweepCurve(
            p,
            [&](double v, double i) {
                AppendHex(trace.text, v);
                AppendHex(trace.text, i);
                trace.text += '\n';
                ++trace.points;
            },
            {.Method = method, .Monitor = monitor});
        trace.text += "figures ";
        AppendHex(trace.text, r.OpenCircuitVoltage);
        AppendHex(trace.text, r.ShortCircuitCurrent);
        AppendHex(trace.text, r.MaximumPower);
        AppendHex(trace.text, r.FillFactor);
        AppendHex(trace.text, r.Efficiency);
        trace.evaluations = r.Evaluations;
    } catch (const cellsim::Exception& e) {
        trace.text += QString("error %1 %2").arg(e.ClassName(), QString::fromStdString(e.Message()));
    } catch (const OverBudget&) {
        trace.text += "over budget";
    }
    trace.text += QString(" reports %1").arg(reports.count());
    return trace;
}

} // namespace fixture
