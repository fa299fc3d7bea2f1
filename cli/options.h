#pragma once
// Command-line options of ivsweep.

#include <optional>
#include <string>

#include "cellparameters.h"

namespace ivsweep {

enum class OutputFormat { Table, Csv, Json };

struct Options {
    // The seven field texts as typed in the window, in field order.
    std::string fieldTexts[cellsim::ParameterCount];
    std::optional<char> decimalSeparator; // the locale's when not given
    OutputFormat format = OutputFormat::Table;
    bool literal = false; // run the step-by-step scan instead of the fast one
    bool help = false;
};

// Reads argv; returns nothing and writes the reason to *error on bad usage.
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error);

extern const char* const UsageText;

} // namespace ivsweep
