// ivfit: the one-diode model fitted to a measured I-V curve, with the
// parameters as texts to type into the window, their uncertainties, and the
// figures of the measured and of the fitted curve.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "errors.h"
#include "exponential.h"
#include "fieldtext.h"
#include "fit.h"
#include "fitoptions.h"
#include "fitsession.h"
#include "fitoutput.h"
#include "measuredcurve.h"
#include "measuredfigures.h"
#include "messages.h"
#include "numbertext.h"
#include "options.h"
#include "output.h"
#include "sweep.h"

#ifndef SOLARCELL_VERSION
#define SOLARCELL_VERSION "unknown"
#endif

namespace {

using namespace cellsim;
using fit::Language;

volatile std::sig_atomic_t g_interrupted = 0;
void Interrupt(int) { g_interrupted = 1; }
void CancelOnInterrupt()
{
    if (g_interrupted)
        throw ERunCancelled();
}

using ivsweep::Write;

// A file that cannot be opened or read, with the reason.
class EFileError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EFileError"; }
};

// The file's bytes; one byte more than the reader takes at most, so that it
// can refuse a larger file without it being read whole.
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

// What the reader assumed, and the options that would settle it.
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

// A fit refused because the reader had to assume something.
class EAssumptionError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EAssumptionError"; }
};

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

int Run(const ivfit::Options& options, const FitInputs& given, char separator)
{
    const Language language = options.language;
    // The run's own count, as every run of a batch will keep one.
    const MathErrorsOfRun mathErrors;
    struct sigaction action = {};
    action.sa_handler = &Interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    try {
        FitInputs inputs = given;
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
        readOptions.Area = inputs.Options.Area;
        const std::string name = options.file == "-" ? "-" : options.file;
        const std::string bytes = ReadBytes(options.file, language);
        fit::MeasuredCurve curve = fit::ReadMeasuredCurve(bytes, name, readOptions);
        // The area: --area, else the one the file states, else the default,
        // which the reading then says it assumed.
        std::string areaSource = options.areaText ? "option" : "default";
        if (!options.areaText && curve.Reading.StatedArea) {
            areaSource = "file";
            inputs.Options.Area = *curve.Reading.StatedArea;
            inputs.Texts[1] = cellsim::fit::ShortestFieldText(1, *curve.Reading.StatedArea, separator);
            readOptions.Area = inputs.Options.Area;
            curve = fit::ReadMeasuredCurve(bytes, name, readOptions);
        }
        if (areaSource == "default")
            curve.Reading.Assumed.push_back("area");
        if (!curve.Reading.Assumed.empty()) {
            const std::string assumed = AssumedText(curve.Reading, language);
            if (options.strict)
                throw EAssumptionError(ReaderAssumedText(name, assumed, language));
            if (options.format == ivfit::OutputFormat::Table) {
                std::fflush(stdout);
                std::fprintf(stderr, "ivfit: %s%s\n", AssumedNotice.In(language), assumed.c_str());
            }
        }

        // A dark curve spans decades of current, of which the current's own
        // differences see only the largest: its logarithm's, unless asked.
        const bool darkDefault = !options.objective && curve.Reading.Dark;
        inputs.Options.Objective = options.objective ? *options.objective
                                   : darkDefault     ? fit::FitObjective::Log
                                                     : fit::FitObjective::Current;
        inputs.Options.CurrentFloor = options.currentFloor;
        inputs.Options.Sigmas = curve.Sigmas;
        FitOutcome outcome = FitMeasuredCurveFromFields(curve, inputs, separator, &CancelOnInterrupt);
        // The exact program's sweep of the texts, as START runs it.
        SweepFittedCell(outcome, separator, [](double) { CancelOnInterrupt(); });
        const fit::FitResult& result = outcome.Result;
        // The points the objective left out join the reader's, by line.
        if (!result.LeftOut.empty()) {
            for (const fit::FitLeftOut& point : result.LeftOut)
                curve.Reading.LeftOut.push_back({curve.Lines[point.Index], point.Reason});
            std::stable_sort(curve.Reading.LeftOut.begin(), curve.Reading.LeftOut.end(),
                             [](const fit::LeftOutRow& a, const fit::LeftOutRow& b) { return a.Line < b.Line; });
        }

        ivfit::FitReport report;
        report.curve = &curve;
        report.area = inputs.Options.Area;
        report.areaSource = areaSource;
        report.evaluations = result.Evaluations;
        if (darkDefault)
            report.notes.emplace_back("objective-log-dark");
        report.objective = result.Objective;
        report.weighted = result.Weighted;
        report.cost = result.Cost;
        if (result.Objective != fit::FitObjective::Current)
            report.currentFloor = result.CurrentFloor;
        for (int k = 0; k < ParameterCount; ++k) {
            ivfit::ParameterReport& p = report.parameters[static_cast<std::size_t>(k)];
            const std::string& text = outcome.Texts[static_cast<std::size_t>(k)];
            p.text = text;
            p.modelValue = fit::FieldTextValue(k, text, separator);
            p.value = ModelValueFromEntered(ParseNumber(text, separator));
            p.rounded = cellsim::RoundedFieldValue(outcome, k, separator);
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
            const double scale = cellsim::FieldUnitsPerModelUnit(k);
            const bool logarithmic = k == 2 || k == 3;
            if (result.StandardError[u])
                p.standardError = logarithmic ? *result.StandardError[u] : *result.StandardError[u] * scale;
            if (result.Interval95[u])
                p.interval95 = std::make_pair(result.Interval95[u]->first * scale, result.Interval95[u]->second * scale);
        }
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

        switch (options.format) {
        case ivfit::OutputFormat::Table:
            Write(ivfit::TableText(report, separator, language));
            break;
        case ivfit::OutputFormat::Json:
            Write(ivfit::JsonText(report));
            break;
        case ivfit::OutputFormat::Csv:
            Write(ivfit::CsvText(report));
            break;
        }
        return 0;
    } catch (const Exception& e) {
        const std::string message = ErrorText(e, language);
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", ErrorBoxText(message).c_str());
        if (options.format == ivfit::OutputFormat::Json)
            Write(ivfit::JsonErrorText(e.ClassName(), message));
        return dynamic_cast<const ERunCancelled*>(&e) ? 130 : 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    ivfit::Options options;
    std::string usageError;
    if (!ivfit::ParseOptions(argc, argv, options, &usageError))
        return ivsweep::UsageError("ivfit", usageError, options.language);
    if (options.help || options.version) {
        Write(options.help ? cellsim::IvfitHelp.In(options.language) : "ivfit " SOLARCELL_VERSION "\n");
        return ivsweep::OutputWritten("ivfit") ? 0 : 1;
    }
    // Inputs the fit cannot take are bad usage, like a bad option. The texts
    // given take "." unless the option says otherwise; the texts printed, to
    // be typed into the window, the locale's separator.
    const char separator = ivsweep::OutputSeparator(options.decimalSeparator);
    const std::optional<FitInputs> inputs =
        ivfit::CheckedInputs(options, ivsweep::InputSeparator(options.decimalSeparator), separator, &usageError);
    if (!inputs)
        return ivsweep::UsageError("ivfit", usageError, options.language);
    const int status = Run(options, *inputs, separator);
    if (!ivsweep::OutputWritten("ivfit") && status == 0)
        return 1;
    return status;
}
