/*
 * Carries ivfit's options into the reader and the fit, and turns the fit's outcome into the report
 * that the writers print. The area travels in FitInputs: ReadAsIvfit runs first and may change it
 * there, and FitAndSweep then builds its options afresh from those inputs, so reading and fitting
 * go by the same area. ReportOf runs last and does no fitting; it copies the results and converts
 * the parameters from the model's units to the units of the fields.
 */
#include "fitrun.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "exponential.h"
#include "fieldtext.h"
#include "fit.h"
#include "measuredview.h"
#include "messages.h"
#include "numbertext.h"
#include "sweep.h"

namespace ivfit {

using namespace cellsim;
using fit::Language;


// The area comes as a number of its own because Options holds it only as an optional text.
fit::ReadOptions ReadOptionsOf(const Options& options, double area)
{
    fit::ReadOptions readOptions;
    readOptions.VoltageColumn = options.voltageColumn;
    readOptions.CurrentColumn = options.currentColumn;
    readOptions.VoltageUnit = options.voltageUnit;
    readOptions.CurrentUnit = options.currentUnit;
    readOptions.Convention = options.convention;
    readOptions.Delimiter = options.delimiter;
    readOptions.Block = options.block;
    readOptions.SigmaColumn = options.sigmaColumn;
    readOptions.MinimumVoltage = options.minimumVoltage;
    readOptions.MaximumVoltage = options.maximumVoltage;
    // Passed on only when asked for; otherwise the field keeps the default that ReadOptions gives
    // it.
    if (options.decimalComma)
        readOptions.DecimalComma = true;
    readOptions.Area = area;
    return readOptions;
}

CurveFitOptions CurveFitOptionsOf(const Options& options, const FitInputs& given)
{
    CurveFitOptions out;
    out.Given = given;
    // Tells an area the user typed from a default, which the number in given.Options.Area alone
    // cannot show.
    out.AreaGiven = options.areaText.has_value();
    out.Reading = ReadOptionsOf(options, given.Options.Area);
    out.Strict = options.strict;
    out.Objective = options.objective;
    out.CurrentFloor = options.currentFloor;
    out.Intervals = options.intervals;
    out.MessageLanguage = options.language;
    return out;
}

ReadCurve ReadAsIvfit(const std::string& bytes, const std::string& name, const Options& options, FitInputs& inputs,
                      char separator)
{
    return ReadCurveAsFitted(bytes, name, options.block, CurveFitOptionsOf(options, inputs), inputs, separator);
}

FitReport FitAndSweep(fit::MeasuredCurve& curve, FitInputs inputs, const Options& options,
                      const std::string& areaSource, char separator, const std::function<void()>& cancel)
{
    // inputs is this function's own copy, and the same object goes to the fit and to the report.
    const CurveFit fitted = FitAndSweepCurve(curve, inputs, CurveFitOptionsOf(options, inputs), separator, cancel);
    return ReportOf(curve, inputs, fitted, areaSource, separator, options.language);
}

FitReport ReportOf(const fit::MeasuredCurve& curve, const FitInputs& inputs, const CurveFit& fitted,
                   const std::string& areaSource, char separator, Language language)
{
    const FitOutcome& outcome = fitted.Outcome;
    const fit::FitResult& result = outcome.Result;
    FitReport report;
    report.curve = &curve;
    report.area = inputs.Options.Area;
    report.areaSource = areaSource;
    report.evaluations = result.Evaluations;
    report.objective = result.Objective;
    report.weighted = result.Weighted;
    report.cost = result.Cost;
    // Stays empty for a fit on the current itself, which uses no floor.
    if (result.Objective != fit::FitObjective::Current)
        report.currentFloor = result.CurrentFloor;
    for (int k = 0; k < ParameterCount; ++k) {
        ParameterReport& p = report.parameters[static_cast<std::size_t>(k)];
        const std::string& text = outcome.Texts[static_cast<std::size_t>(k)];
        p.text = text;
        // Both values are parsed from the printed text, not taken from the fit's unrounded result,
        // so they are what typing that text gives.
        p.modelValue = fit::FieldTextValue(k, text, separator);
        p.value = ModelValueFromEntered(ParseNumber(text, separator));
        p.rounded = RoundedFieldValue(outcome, k, separator);
        p.roundedText = p.rounded.Value;
        // With a comma in force "0,612" becomes "0.612"; with a point the loop changes nothing.
        for (char& c : p.roundedText)
            if (c == separator)
                c = '.';
        // A negative index marks a field the fit has no parameter for. It is reported as held, and
        // its errors, interval and bound keep their empty defaults.
        const int j = FitParameterOfField[k];
        if (j < 0) {
            p.held = true;
            continue;
        }
        const auto u = static_cast<std::size_t>(j);
        p.held = result.Held[u];
        p.bound = result.Bound[u];
        const double scale = FieldUnitsPerModelUnit(k);
        // Fields 2 and 3 (J0 and Rsh) have the error of their natural logarithm. A change of unit
        // only shifts a logarithm, so that error is not scaled: 0.1 means about 10 % in either
        // unit.
        const bool logarithmic = k == 2 || k == 3;
        if (result.StandardError[u])
            p.standardError = logarithmic ? *result.StandardError[u] : *result.StandardError[u] * scale;
        // Interval ends are values even for the logarithmic fields, so they are scaled for every
        // parameter.
        if (result.Interval95[u])
            p.interval95 = std::make_pair(result.Interval95[u]->first * scale, result.Interval95[u]->second * scale);
        // An end that was not found stays empty, and the open flag is copied separately for each
        // side.
        for (int side = 0; side < 2; ++side) {
            if (const auto& end = result.ProfileEnd[u][static_cast<std::size_t>(side)])
                p.profileEnd[static_cast<std::size_t>(side)] = *end * scale;
            p.intervalOpen[static_cast<std::size_t>(side)] = result.IntervalOpen[u][static_cast<std::size_t>(side)];
        }
    }
    report.intervals = result.Intervals;
    report.intervalsConditionalOn = fit::ConditionalParameters(result);
    report.intervalsOpenOn = fit::OpenIntervalParameters(result);
    report.correlations = result.Correlation;
    report.rmse = outcome.Rmse;
    report.fittedCurrents = outcome.FittedCurrents;
    report.residuals = outcome.Residuals;
    report.measured = outcome.Measured;
    report.measuredEfficiency = outcome.MeasuredEfficiency;
    report.continuous = outcome.Continuous;
    report.irradiance = outcome.Irradiance;
    report.figures = outcome.Figures;
    // Without figures the report carries the error's class, which does not depend on the language,
    // and its text in the language asked for.
    if (!outcome.Figures) {
        report.sweepErrorClass = outcome.SweepErrorClass;
        report.sweepError = ErrorText(outcome.SweepErrorClass, outcome.SweepError, language);
    }
    for (std::string& key : FitNoteKeys(outcome))
        report.notes.push_back(std::move(key));
    report.mathErrors = fitted.MathErrors;
    return report;
}

} // namespace ivfit
