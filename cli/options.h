#pragma once
// Command-line options of ivsweep.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cellparameters.h"
#include "fitlanguage.h"

namespace ivsweep {

enum class OutputFormat { Table, Csv, Json };

struct Options {
    // The seven field texts as typed in the window, in field order; a field
    // not given keeps the window's initial text, written with the separator
    // in force (FieldTexts).
    std::optional<std::string> fieldTexts[cellsim::ParameterCount];
    std::optional<char> decimalSeparator; // the locale's when not given
    OutputFormat format = OutputFormat::Table;
    bool literal = false; // run the step-by-step scan instead of the fast one
    cellsim::fit::Language language = cellsim::fit::Language::Japanese; // of the run's messages
    bool help = false;
    bool version = false;
};

// Reads argv; returns nothing and writes the reason to *error on bad usage.
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error);

// The seven texts to read: those given, the initial ones for the rest.
void FieldTexts(const Options& options, char separator, std::string (&texts)[cellsim::ParameterCount]);

// Whether a character can serve as the decimal separator: not one that can
// be part of a number otherwise (a digit, a sign, an exponent letter) nor a
// blank, which would misread numbers or make the output unreadable, and an
// ASCII character: the separator is one byte throughout the model, and a
// byte from 0x80 up is only part of a UTF-8 character, never one on its own.
bool UsableDecimalSeparator(char c);

// An option as "--name=value" (name and value) or "--name" alone (the value,
// if it takes one, is the next argument; either may be empty or start with
// "-").
std::pair<std::string_view, std::optional<std::string_view>> SplitOption(std::string_view arg);

// The field (0 … ParameterCount − 1) an option names, long or short form
// ("--series-resistance", "--rs"), or −1.
int FieldOptionIndex(std::string_view name);

extern const char* const UsageText;

} // namespace ivsweep
