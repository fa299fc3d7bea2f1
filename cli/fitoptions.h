#pragma once
// Command-line options of ivfit.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fit.h"
#include "fitlanguage.h"
#include "fitsession.h"
#include "measuredcurve.h"

namespace ivfit {

enum class OutputFormat { Table, Csv, Json };

struct Options {
    std::string file; // "-" for standard input; the first of files
    // Every path given, files and folders, in order.
    std::vector<std::string> files;
    // Field texts as typed in the window, in its units.
    std::optional<std::string> areaText;
    std::optional<std::string> temperatureText;
    // The light the curve was measured under [mW/cm²], read with the
    // separator of the texts given.
    double irradiance = 100;
    // Held parameters: field number (0 … 6, field order) and text.
    std::vector<std::pair<int, std::string>> holds;
    std::optional<int> voltageColumn;
    std::optional<int> currentColumn;
    std::optional<std::string> voltageUnit;
    std::optional<std::string> currentUnit;
    std::optional<cellsim::fit::SignConvention> convention;
    std::optional<char> delimiter;
    bool decimalComma = false;
    // Of the texts given and printed; without it the texts given take ".",
    // whatever the locale, and the texts printed the locale's separator.
    std::optional<char> decimalSeparator;
    OutputFormat format = OutputFormat::Table;
    cellsim::fit::Language language = cellsim::fit::Language::Japanese;
    // 1-based block of the file to read.
    std::optional<int> block;
    // Any assumption of the reader is an error.
    bool strict = false;
    // What the fit minimises; without it the current, or the logarithm for
    // a dark curve.
    std::optional<cellsim::fit::FitObjective> objective;
    std::optional<double> currentFloor; // [A], > 0
    std::optional<int> sigmaColumn;     // 1-based
    // The voltage window [V]; either side may be open.
    std::optional<double> minimumVoltage;
    std::optional<double> maximumVoltage;
    cellsim::fit::FitIntervals intervals = cellsim::fit::FitIntervals::Linear;
    // Many curves: --batch, or more than one path, a folder, or one of the
    // batch's own options (--recursive, --conditions, --summary, --group).
    bool batch = false;
    bool recursive = false;
    std::optional<unsigned> jobs; // without it, the number of processors
    std::optional<std::string> conditionsFile;
    std::optional<std::string> summaryFile;
    std::string groupPattern; // empty: one group
    bool formatGiven = false;  // --format was given (the batch's default is csv)
    bool help = false;
    bool version = false;
};

// Reads argv. On bad usage returns false with the reason in *error, in the
// language --lang names wherever it stands (options.language).
bool ParseOptions(int argc, char** argv, Options& options, std::string* error);

// The area, the temperature and the held values as the fit takes them;
// nothing, and the reason in *error, for a value that cannot be one (not a
// number, area or temperature not above 0 or not finite, a held value
// outside the search ranges), in the options' language. The texts are read
// with inputSeparator and given back written with outputSeparator, the
// form the window takes in the user's locale.
std::optional<cellsim::FitInputs> CheckedInputs(const Options& options, char inputSeparator, char outputSeparator,
                                                std::string* error);

} // namespace ivfit
