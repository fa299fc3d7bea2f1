#pragma once
// One ivfit run short of its output: a file's bytes read as ivfit reads them
// (the area settled from the option, the file or the default), then the fit
// and the exact sweep of the fitted texts, into the report ivfit's writers
// take. ivfit and the Python package both run it, so their reports cannot
// differ.

#include <functional>
#include <string>

#include "errors.h"
#include "fitlanguage.h"
#include "fitoptions.h"
#include "fitoutput.h"
#include "fitsession.h"
#include "batchrows.h"
#include "measuredcurve.h"

namespace ivfit {

using cellsim::EFileError;

// The file's bytes ("-": standard input), as every front end reads them
// (cellsim::ReadFileBytes).
inline std::string ReadBytes(const std::string& file, cellsim::fit::Language language)
{
    return cellsim::ReadFileBytes(file, file, language);
}

// What the reader assumed, each key with the option that would settle it.
using cellsim::AssumedText;

// The reader's options from ivfit's, with the area [cm²] for densities.
cellsim::fit::ReadOptions ReadOptionsOf(const Options& options, double area);

using cellsim::ReadCurve;

// How ivfit reads and fits each curve, from its options and the checked
// inputs (CheckedInputs).
cellsim::CurveFitOptions CurveFitOptionsOf(const Options& options, const cellsim::FitInputs& given);

// Reads the curve from its bytes: the area is the option's, else the one the
// file states (inputs then take it, value and text written with separator),
// else the default, which the reading then lists as assumed ("area"). With
// options.strict an assumption throws EAssumptionError.
ReadCurve ReadAsIvfit(const std::string& bytes, const std::string& name, const Options& options,
                      cellsim::FitInputs& inputs, char separator);

// The fit of the curve as ivfit runs it (the objective, the current floor,
// the standard deviations and the irradiance from the options; a dark
// curve on the logarithm unless asked otherwise) and the exact sweep of the
// fitted texts as START runs it (a sweep error goes into the report, not
// out), with the math errors of this run alone. The points the objective
// left out join curve's reading. cancel is called while both run and may
// throw ERunCancelled. The curve must outlive the report.
FitReport FitAndSweep(cellsim::fit::MeasuredCurve& curve, cellsim::FitInputs inputs, const Options& options,
                      const std::string& areaSource, char separator, const std::function<void()>& cancel);

// The report ivfit's writers take, of a curve read and fitted as above.
FitReport ReportOf(const cellsim::fit::MeasuredCurve& curve, const cellsim::FitInputs& inputs,
                   const cellsim::CurveFit& fitted, const std::string& areaSource, char separator,
                   cellsim::fit::Language language);

} // namespace ivfit
