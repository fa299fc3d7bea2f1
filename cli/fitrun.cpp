#include "fitrun.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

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

namespace {

// The option that settles what the reader assumed under this key.
const char* SettlingOption(const std::string& key)
{
    if (key == "columns")
        return "--columns";
    if (key == "voltage-unit")
        return "--voltage-unit";
    if (key == "current-unit")
        return "--current-unit";
    if (key == "convention")
        return "--convention";
    if (key == "block")
        return "--block";
    if (key == "area")
        return "--area";
    return nullptr;
}

} // namespace

std::string ReadBytes(const std::string& file, Language language)
{
    std::FILE* f = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
    if (!f) {
        const std::string reason = std::strerror(errno);
        throw EFileError(CannotOpenFileText(file, reason, language));
    }
    std::string bytes;
    char buffer[65536];
    while (bytes.size() <= fit::MaximumBytes) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        bytes.append(buffer, n);
        if (n < sizeof buffer)
            break;
    }
    const bool failed = std::ferror(f) != 0;
    const int reason = errno;
    if (f != stdin)
        std::fclose(f);
    if (failed)
        throw EFileError(CannotReadFileText(file, std::strerror(reason), language));
    return bytes;
}

std::string AssumedText(const fit::Reading& reading, Language language)
{
    std::string out;
    for (const std::string& key : reading.Assumed) {
        out += out.empty() ? "" : ", ";
        out += key;
        if (const char* option = SettlingOption(key))
            out += std::string(" (") + option + ")";
        else if (key == "left-out")
            out += LinesOpen.In(language);
        if (key == "left-out") {
            std::vector<std::size_t> lines;
            for (const fit::LeftOutRow& row : reading.LeftOut)
                lines.push_back(row.Line);
            out += measured::LeftOutLinesText(lines, language);
            out += LinesClose.In(language);
        }
    }
    return out;
}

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
    if (options.decimalComma)
        readOptions.DecimalComma = true;
    readOptions.Area = area;
    return readOptions;
}

ReadCurve ReadAsIvfit(const std::string& bytes, const std::string& name, const Options& options, FitInputs& inputs,
                      char separator)
{
    fit::ReadOptions readOptions = ReadOptionsOf(options, inputs.Options.Area);
    ReadCurve out{fit::ReadMeasuredCurve(bytes, name, readOptions), options.areaText ? "option" : "default"};
    fit::MeasuredCurve& curve = out.Curve;
    // The area: --area, else the one the file states, else the default,
    // which the reading then says it assumed.
    if (!options.areaText && curve.Reading.StatedArea) {
        out.AreaSource = "file";
        inputs.Options.Area = *curve.Reading.StatedArea;
        inputs.Texts[1] = fit::ShortestFieldText(1, *curve.Reading.StatedArea, separator);
        readOptions.Area = inputs.Options.Area;
        curve = fit::ReadMeasuredCurve(bytes, name, readOptions);
    }
    if (out.AreaSource == "default")
        curve.Reading.Assumed.push_back("area");
    if (options.strict && !curve.Reading.Assumed.empty())
        throw EAssumptionError(ReaderAssumedText(name, AssumedText(curve.Reading, options.language), options.language));
    return out;
}

FitReport FitAndSweep(fit::MeasuredCurve& curve, FitInputs inputs, const Options& options,
                      const std::string& areaSource, char separator, const std::function<void()>& cancel)
{
    const Language language = options.language;
    // The run's own count, so that runs on other threads keep theirs.
    const MathErrorsOfRun mathErrors;
    ChooseObjective(inputs, curve.Reading, options.objective);
    inputs.Options.CurrentFloor = options.currentFloor;
    inputs.Options.Sigmas = curve.Sigmas;
    inputs.Options.Intervals = options.intervals;
    FitOutcome outcome = FitMeasuredCurveFromFields(curve, inputs, separator, cancel);
    // The exact program's sweep of the texts, as START runs it.
    SweepFittedCell(outcome, separator, [&](double) {
        if (cancel)
            cancel();
    });
    const fit::FitResult& result = outcome.Result;
    // The points the objective left out join the reader's, by line (by
    // number from 1 for points given without a file).
    if (!result.LeftOut.empty()) {
        for (const fit::FitLeftOut& point : result.LeftOut)
            curve.Reading.LeftOut.push_back(
                {point.Index < curve.Lines.size() ? curve.Lines[point.Index] : point.Index + 1, point.Reason});
        std::stable_sort(curve.Reading.LeftOut.begin(), curve.Reading.LeftOut.end(),
                         [](const fit::LeftOutRow& a, const fit::LeftOutRow& b) { return a.Line < b.Line; });
    }

    FitReport report;
    report.curve = &curve;
    report.area = inputs.Options.Area;
    report.areaSource = areaSource;
    report.evaluations = result.Evaluations;
    report.objective = result.Objective;
    report.weighted = result.Weighted;
    report.cost = result.Cost;
    if (result.Objective != fit::FitObjective::Current)
        report.currentFloor = result.CurrentFloor;
    for (int k = 0; k < ParameterCount; ++k) {
        ParameterReport& p = report.parameters[static_cast<std::size_t>(k)];
        const std::string& text = outcome.Texts[static_cast<std::size_t>(k)];
        p.text = text;
        p.modelValue = fit::FieldTextValue(k, text, separator);
        p.value = ModelValueFromEntered(ParseNumber(text, separator));
        p.rounded = RoundedFieldValue(outcome, k, separator);
        p.roundedText = p.rounded.Value;
        for (char& c : p.roundedText)
            if (c == separator)
                c = '.';
        const int j = FitParameterOfField[k];
        if (j < 0) {
            p.held = true;
            continue;
        }
        const auto u = static_cast<std::size_t>(j);
        p.held = result.Held[u];
        p.bound = result.Bound[u];
        const double scale = FieldUnitsPerModelUnit(k);
        const bool logarithmic = k == 2 || k == 3;
        if (result.StandardError[u])
            p.standardError = logarithmic ? *result.StandardError[u] : *result.StandardError[u] * scale;
        if (result.Interval95[u])
            p.interval95 = std::make_pair(result.Interval95[u]->first * scale, result.Interval95[u]->second * scale);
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
    if (!outcome.Figures) {
        report.sweepErrorClass = outcome.SweepErrorClass;
        report.sweepError = ErrorText(outcome.SweepErrorClass, outcome.SweepError, language);
    }
    for (std::string& key : FitNoteKeys(outcome))
        report.notes.push_back(std::move(key));
    report.mathErrors = mathErrors.Count();
    return report;
}

} // namespace ivfit
