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

#include "batchrun.h"
#include "errors.h"
#include "exponential.h"
#include "fieldtext.h"
#include "fit.h"
#include "fitoptions.h"
#include "fitsession.h"
#include "fitoutput.h"
#include "fitrun.h"
#include "measuredcurve.h"
#include "measuredfigures.h"
#include "messages.h"
#include "numbertext.h"
#include "options.h"
#include "output.h"
#include "sweep.h"

#ifndef SOLARCELL_VERSION
// Must be a string literal, since main joins it to its neighbours at compile time.
#define SOLARCELL_VERSION "unknown"
#endif

namespace {

using namespace cellsim;
using fit::Language;

// A signal handler may portably write only a type like this one. It is never reset, so one Ctrl-C
// holds for the rest of the process.
volatile std::sig_atomic_t g_interrupted = 0;
void Interrupt(int) { g_interrupted = 1; }
// The exception is thrown here, when the fit calls in, because a signal handler must not throw.
void CancelOnInterrupt()
{
    if (g_interrupted)
        throw ERunCancelled();
}

using ivsweep::Write;

// Reads, fits and prints one curve, and returns the exit status: 0, 1 after an error, 130 after
// Ctrl-C. Whether the output got through is checked by main afterwards.
int Run(const ivfit::Options& options, const FitInputs& given, char separator)
{
    const Language language = options.language;
    // The zeroed flags leave out SA_RESTART, so Ctrl-C can break off a blocking read instead of
    // having it resumed.
    struct sigaction action = {};
    action.sa_handler = &Interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    try {
        // A copy, because reading may put the file's own area into it.
        FitInputs inputs = given;
        const std::string name = options.file == "-" ? "-" : options.file;
        const std::string bytes = ivfit::ReadBytes(options.file, language);
        ivfit::ReadCurve read = ivfit::ReadAsIvfit(bytes, name, options, inputs, separator);
        fit::MeasuredCurve& curve = read.Curve;
        // Printed before the fit starts, and only for the table. Flushing stdout first keeps the
        // two streams in order on a terminal.
        if (!curve.Reading.Assumed.empty() && options.format == ivfit::OutputFormat::Table) {
            std::fflush(stdout);
            std::fprintf(stderr, "ivfit: %s%s\n", AssumedNotice.In(language),
                         ivfit::AssumedText(curve.Reading, language).c_str());
        }
        const ivfit::FitReport report =
            ivfit::FitAndSweep(curve, inputs, options, read.AreaSource, separator, &CancelOnInterrupt);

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
        // The error also goes to stdout as JSON, so a program reading the output still gets a
        // document.
        if (options.format == ivfit::OutputFormat::Json)
            Write(ivfit::JsonErrorText(e.ClassName(), message));
        // 130 is the shell's status for a run ended by SIGINT: 128 plus signal number 2.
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
    // Handled before the inputs are checked, so help appears even beside an unusable value. Given
    // both options, help wins.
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
    if (options.batch) {
        // A batch polls the flag itself, so it is handed g_interrupted and not CancelOnInterrupt.
        struct sigaction action = {};
        action.sa_handler = &Interrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        const int status = ivfit::RunBatch(options, g_interrupted);
        // Output that could not be written makes the status 1, except that an interrupted batch
        // keeps its 130.
        if (!ivsweep::OutputWritten("ivfit"))
            return status == 130 ? status : 1;
        return status;
    }
    const int status = Run(options, *inputs, separator);
    // OutputWritten stands first so that it is called after a failed run too. Its failure only
    // replaces a 0; a status of 1 or 130 is kept.
    if (!ivsweep::OutputWritten("ivfit") && status == 0)
        return 1;
    return status;
}
