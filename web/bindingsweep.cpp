// The sweep, in the worker: the seven field texts read, the points, the
// progress and the math errors reported as they come, and the five figures
// with their texts, or the run's error.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "boxtext.h"
#include "cellparameters.h"
#include "errors.h"
#include "exponential.h"
#include "numbertext.h"
#include "runrecord.h"
#include "sweep.h"

#include "bindingvalues.h"

using emscripten::val;
using namespace cellsim::web;

namespace {

// The run in progress: the model's math-error hook is a plain function, so
// it finds the run's callbacks here. A worker runs one sweep at a time.
struct SweepInProgress {
    val* callbacks = nullptr;
    cellsim::MathErrorTally tally;
};
SweepInProgress* g_sweep = nullptr;

void ReportMathErrorToPage(const char* text, std::uint64_t count)
{
    if (g_sweep == nullptr)
        return;
    if (g_sweep->tally.Report(count))
        g_sweep->callbacks->call<void>("mathError", std::string(text));
}

val RunSweep(val texts, const std::string& separatorText, val callbacks)
{
    const char separator = SeparatorFrom(separatorText);
    SweepInProgress sweep;
    sweep.callbacks = &callbacks;
    g_sweep = &sweep;
    cellsim::InstallMathErrorHandler(&ReportMathErrorToPage);
    struct Forget {
        ~Forget() { g_sweep = nullptr; }
    } forget;

    val result = val::object();
    try {
        const std::array<std::string, cellsim::ParameterCount> read = TextsFrom(texts);
        std::string raw[cellsim::ParameterCount];
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            raw[k] = read[k];
        const cellsim::TCellParameters parameters = cellsim::CellParametersFromTexts(raw, separator);
        callbacks.call<void>("started");
        const cellsim::TSweepResult r = cellsim::SweepCurve(
            parameters, [&callbacks](double v, double i) { callbacks.call<void>("point", v, i); },
            {.Monitor = [&callbacks](double v) { callbacks.call<void>("monitor", v); }, .DecimalSeparator = separator});
        result.set("ok", true);
        result.set("figures", FiguresArray(r));
        val figureTexts = val::array();
        const std::optional<double> figures[cellsim::FigureCount] = {
            r.OpenCircuitVoltage, r.ShortCircuitCurrent, r.MaximumPower, r.FillFactor, r.Efficiency};
        for (int k = 0; k < cellsim::FigureCount; ++k)
            figureTexts.set(k, cellsim::FigureText(figures[k], separator));
        result.set("figureTexts", figureTexts);
    } catch (const cellsim::Exception& error) {
        result.set("ok", false);
        result.set("errorClass", std::string(error.ClassName()));
        result.set("message", error.Message());
    } catch (const std::exception& error) {
        result.set("ok", false);
        result.set("errorClass", std::string());
        result.set("message", std::string(error.what()));
    }
    result.set("mathErrorReports", static_cast<double>(sweep.tally.Reports()));
    return result;
}

} // namespace

EMSCRIPTEN_BINDINGS(solarcell_sweep)
{
    using namespace emscripten;
    function("runSweep", &RunSweep);
}
