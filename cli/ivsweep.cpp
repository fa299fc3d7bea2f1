// ivsweep: one sweep of the cell model from field texts, for scripts,
// teaching and checking results against the window.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "errors.h"
#include "exponential.h"
#include "messages.h"
#include "numbertext.h"
#include "options.h"
#include "output.h"
#include "sweep.h"

namespace {

std::uint64_t g_mathErrors = 0;
volatile std::sig_atomic_t g_interrupted = 0;

void Interrupt(int) { g_interrupted = 1; }

// Ctrl-C ends the run as an error does, at the sweep's next look-in.
void CancelOnInterrupt(double)
{
    if (g_interrupted)
        throw cellsim::ERunCancelled();
}

// The first report of the run is shown at once; the rest are counted and
// summed up in one line at the end.
void CountMathError(const char* text, std::uint64_t count)
{
    if (g_mathErrors == 0)
        std::fprintf(stderr, "%s\n", text);
    g_mathErrors += count;
}

void CloseMathErrorReports()
{
    if (g_mathErrors > 1)
        std::fprintf(stderr, "%llu further math-error reports (%llu in all)\n",
                     static_cast<unsigned long long>(g_mathErrors - 1), static_cast<unsigned long long>(g_mathErrors));
}

int Run(const ivsweep::Options& options)
{
    using namespace ivsweep;
    // The texts given take "." unless the option says otherwise; what is
    // printed takes the locale's separator, as the window writes it.
    const char inputSeparator = InputSeparator(options.decimalSeparator);
    const char separator = OutputSeparator(options.decimalSeparator);
    cellsim::InstallMathErrorHandler(&CountMathError);
    struct sigaction action = {};
    action.sa_handler = &Interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    std::vector<Point> points;
    try {
        std::string texts[cellsim::ParameterCount];
        FieldTexts(options, inputSeparator, texts);
        const cellsim::TCellParameters parameters = cellsim::CellParametersFromTexts(texts, inputSeparator);

        if (options.format == OutputFormat::Csv)
            Write(CsvHeader());
        const auto sink = [&](double v, double i) {
            points.push_back({v, i});
            if (options.format == OutputFormat::Csv)
                Write(CsvRow(points.back()));
        };
        const cellsim::TSweepResult result = cellsim::SweepCurve(
            parameters, sink,
            {.Method = options.literal ? cellsim::TSweepMethod::Literal : cellsim::TSweepMethod::Fast,
             .Monitor = &CancelOnInterrupt,
             .DecimalSeparator = separator});

        CloseMathErrorReports();
        if (options.format == OutputFormat::Table)
            Write(TableText(result, points.size(), separator));
        else if (options.format == OutputFormat::Json)
            Write(JsonText(JsonResult(points, result, separator, g_mathErrors)));
        return 0;
    } catch (const cellsim::Exception& e) {
        CloseMathErrorReports();
        std::fflush(stdout);
        // The model's text in Japanese; in English, a sentence of its parts.
        const std::string message = cellsim::ErrorText(e, options.language);
        std::fprintf(stderr, "%s\n", cellsim::ErrorBoxText(message).c_str());
        if (options.format == OutputFormat::Json)
            Write(JsonText(JsonError(points, e.ClassName(), message)));
        // The shell's status for a run ended by SIGINT.
        return dynamic_cast<const cellsim::ERunCancelled*>(&e) ? 130 : 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    using namespace ivsweep;
    Options options;
    std::string usageError;
    if (!ParseOptions(argc, argv, options, &usageError))
        return UsageError("ivsweep", usageError, options.language);
    if (options.help) {
        Write(cellsim::IvsweepHelp.In(options.language));
        return OutputWritten("ivsweep") ? 0 : 1;
    }
    if (options.version) {
        Write("ivsweep " SOLARCELL_VERSION "\n");
        return OutputWritten("ivsweep") ? 0 : 1;
    }
    const int status = Run(options);
    if (!OutputWritten("ivsweep") && status == 0)
        return 1;
    return status;
}
