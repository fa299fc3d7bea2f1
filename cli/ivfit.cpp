// ivfit: the one-diode model fitted to a measured I-V curve, with the
// parameters as texts to type into the window, their uncertainties, and the
// figures of the measured and of the fitted curve.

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
#include "fitoutput.h"
#include "measuredcurve.h"
#include "measuredfigures.h"
#include "numbertext.h"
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

std::uint64_t g_mathErrors = 0;
void CountMathError(const char*, std::uint64_t count) { g_mathErrors += count; }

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
        throw EFileError(language == Language::English ? file + ": cannot open: " + reason
                                                       : file + " を開けません: " + reason);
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
        throw EFileError(language == Language::English ? file + ": cannot read: " + std::strerror(reason)
                                                       : file + " を読めません: " + std::strerror(reason));
    return bytes;
}

std::string MessageOf(const Exception& e, Language language)
{
    if (const auto* curve = dynamic_cast<const fit::EMeasuredCurveError*>(&e))
        return curve->Text(language);
    if (const auto* fitError = dynamic_cast<const fit::EFitError*>(&e))
        return fitError->Text(language);
    return e.Message();
}

// Field unit per model unit: Jph is typed in mA/cm², Rsh in kΩ.
double FieldScale(int field)
{
    return field == 0 ? 1000.0 : field == 3 ? 0.001 : 1.0;
}

constexpr int FitIndexOfField[ParameterCount] = {0, -1, 1, 2, 3, 4, -1};
constexpr int FieldOfFitIndex[fit::FitParameterCount] = {0, 2, 3, 4, 5};
// The text a shunt resistance "at infinity" gets: the window needs a number,
// and 10^300 kΩ carries no current a sweep can see.
constexpr const char* NoShuntText = "1e300";

int Run(const ivfit::Options& options)
{
    const char separator = options.decimalSeparator.value_or(ReadLocaleDecimalSeparator());
    const Language language = options.language;
    InstallMathErrorHandler(&CountMathError);
    struct sigaction action = {};
    action.sa_handler = &Interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    try {
        std::string texts[ParameterCount];
        for (int k = 0; k < ParameterCount; ++k)
            texts[k] = DefaultEnteredText(k, separator);
        if (options.areaText)
            texts[1] = *options.areaText;
        if (options.temperatureText)
            texts[6] = *options.temperatureText;
        const double area = fit::FieldTextValue(1, texts[1], separator);
        const double temperature = fit::FieldTextValue(6, texts[6], separator);

        fit::FitOptions fitOptions;
        fitOptions.Area = area;
        fitOptions.Temperature = temperature;
        fitOptions.Monitor = &CancelOnInterrupt;
        for (const auto& [field, text] : options.holds) {
            fitOptions.Held[static_cast<std::size_t>(FitIndexOfField[field])] =
                fit::FieldTextValue(field, text, separator);
            texts[field] = text;
        }

        fit::ReadOptions readOptions;
        readOptions.VoltageColumn = options.voltageColumn;
        readOptions.CurrentColumn = options.currentColumn;
        readOptions.VoltageUnit = options.voltageUnit;
        readOptions.CurrentUnit = options.currentUnit;
        readOptions.Convention = options.convention;
        readOptions.Delimiter = options.delimiter;
        if (options.decimalComma)
            readOptions.DecimalComma = true;
        readOptions.Area = area;
        const std::string name = options.file == "-" ? "-" : options.file;
        const fit::MeasuredCurve curve = fit::ReadMeasuredCurve(ReadBytes(options.file, language), name, readOptions);

        const fit::FitResult result = fit::FitMeasuredCurve(curve.Voltages, curve.Currents, fitOptions);

        ivfit::FitReport report;
        report.curve = &curve;
        report.evaluations = result.Evaluations;
        // The texts to type, and the doubles they give: the report is of those.
        fit::FitValues used{};
        for (int j = 0; j < fit::FitParameterCount; ++j) {
            const int field = FieldOfFitIndex[j];
            if (!result.Held[static_cast<std::size_t>(j)])
                texts[field] = result.Bound[static_cast<std::size_t>(j)] == fit::AtBound::Infinity
                                   ? NoShuntText
                                   : fit::ShortestFieldText(field, result.Values[static_cast<std::size_t>(j)], separator);
            used[static_cast<std::size_t>(j)] = fit::FieldTextValue(field, texts[field], separator);
        }
        for (int k = 0; k < ParameterCount; ++k) {
            ivfit::ParameterReport& p = report.parameters[static_cast<std::size_t>(k)];
            p.text = texts[k];
            p.modelValue = fit::FieldTextValue(k, texts[k], separator);
            p.value = ModelValueFromEntered(ParseNumber(texts[k], separator));
            const int j = FitIndexOfField[k];
            if (j < 0) {
                p.held = true;
                continue;
            }
            const auto u = static_cast<std::size_t>(j);
            p.held = result.Held[u];
            p.bound = result.Bound[u];
            const double scale = FieldScale(k);
            const bool logarithmic = k == 2 || k == 3;
            if (result.StandardError[u])
                p.standardError = logarithmic ? *result.StandardError[u] : *result.StandardError[u] * scale;
            if (result.Interval95[u])
                p.interval95 = std::make_pair(result.Interval95[u]->first * scale, result.Interval95[u]->second * scale);
        }
        report.correlations = result.Correlation;

        const fit::Evaluation evaluation = fit::EvaluateFit(curve.Voltages, curve.Currents, used, area, temperature);
        report.rmse = evaluation.Rmse;
        report.fittedCurrents = evaluation.ModelCurrents;
        report.residuals.resize(curve.Currents.size());
        for (std::size_t k = 0; k < curve.Currents.size(); ++k)
            report.residuals[k] = curve.Currents[k] - evaluation.ModelCurrents[k];
        report.measured = fit::FiguresOfMeasuredCurve(curve.Voltages, curve.Currents);

        // The exact program's sweep of the texts, as START runs it.
        try {
            const TCellParameters cell = CellParametersFromTexts(texts, separator);
            double lastCurrent = 0;
            report.figures = SweepCurve(cell, [&](double, double i) { lastCurrent = i; },
                                        {.Method = TSweepMethod::Fast,
                                         .Monitor = [](double) { CancelOnInterrupt(); },
                                         .DecimalSeparator = separator});
            if (lastCurrent < 0)
                report.notes.emplace_back("open-circuit-beyond-sweep");
            if (!(cell.PhotocurrentDensity * cell.Area >= 1e-3))
                report.notes.emplace_back("coarse-current-steps");
        } catch (const ERunCancelled&) {
            throw;
        } catch (const Exception& e) {
            report.sweepErrorClass = e.ClassName();
            report.sweepError = e.Message();
        }
        report.mathErrors = g_mathErrors;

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
        const std::string message = MessageOf(e, language);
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
    std::string usageError;
    const std::optional<ivfit::Options> options = ivfit::ParseOptions(argc, argv, &usageError);
    if (!options) {
        std::fprintf(stderr, "ivfit: %s\nTry 'ivfit --help' for more information.\n", usageError.c_str());
        return 2;
    }
    if (options->help || options->version) {
        Write(options->help ? ivfit::UsageText : "ivfit " SOLARCELL_VERSION "\n");
        return ivsweep::OutputWritten("ivfit") ? 0 : 1;
    }
    const int status = Run(*options);
    if (!ivsweep::OutputWritten("ivfit") && status == 0)
        return 1;
    return status;
}
