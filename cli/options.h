#pragma once
// Command-line options of ivsweep, and what ivsweep and ivfit share in
// reading theirs: the option library's set-up, the decimal separator, the
// language, and the two-line usage error.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cellparameters.h"
#include "fitlanguage.h"

namespace ivsweep {

enum class OutputFormat { Table, Csv, Json };

struct Options {
    // The seven field texts as typed in the window, in field order; a field
    // not given keeps the window's initial text (FieldTexts).
    std::optional<std::string> fieldTexts[cellsim::ParameterCount];
    // Of the texts given and printed; without it the texts given take ".",
    // whatever the locale, and the texts printed the locale's separator.
    std::optional<char> decimalSeparator;
    OutputFormat format = OutputFormat::Table;
    bool literal = false; // run the step-by-step scan instead of the fast one
    cellsim::fit::Language language = cellsim::fit::Language::Japanese; // of the run's messages
    bool help = false;
    bool version = false;
};

// Reads argv. On bad usage returns false with the reason in *error, in the
// language --lang names wherever it stands (options.language).
bool ParseOptions(int argc, char** argv, Options& options, std::string* error);

// The separator of the texts given on the command line: the option's, else
// ".", whatever the locale.
char InputSeparator(const std::optional<char>& option);
// The separator of the texts printed: the option's, else the locale's.
char OutputSeparator(const std::optional<char>& option);

// The seven texts to read: those given, the initial ones for the rest.
void FieldTexts(const Options& options, char separator, std::string (&texts)[cellsim::ParameterCount]);

// Whether a character can serve as the decimal separator: not one that can
// be part of a number otherwise (a digit, a sign, an exponent letter) nor a
// blank, which would misread numbers or make the output unreadable, and an
// ASCII character: the separator is one byte throughout the model, and a
// byte from 0x80 up is only part of a UTF-8 character, never one on its own.
bool UsableDecimalSeparator(char c);

// The field (0 … ParameterCount − 1) an option names, long or short form
// ("--series-resistance", "--rs"), or −1.
int FieldOptionIndex(std::string_view name);

// ---- Shared by ivsweep and ivfit

// An option that takes one text: every occurrence is kept (the last one
// counts), and one without a value gives MissingValue, so that the whole
// line is read before anything is said of it, in the language of --lang.
CLI::Option* AddTextOption(CLI::App& app, const std::string& names, std::vector<std::string>& values);
// The text of an occurrence without a value.
inline constexpr std::string_view MissingValue = "\x1f(no value)";
// The application with our own --help and no extra output of its own.
void SetUpApp(CLI::App& app);

// The usage error of a parse, in the language given: the option library's
// refusal, an argument the program does not know (an option, or a
// positional one where positionalAllowed is false), a missing value. Empty
// when there is none.
std::string CommonUsageError(const CLI::App& app, const std::vector<CLI::Option*>& options,
                             const std::string& libraryError, bool positionalAllowed, cellsim::fit::Language language);

// The language of --lang's last value; an unknown value asks for English,
// in which its error is said (a reader who asked for a language other than
// Japanese is better served in English). *bad is set for a bad value.
cellsim::fit::Language LanguageOf(const std::vector<std::string>& values, bool* bad);

// A decimal separator option's value, or nothing for a bad one.
std::optional<char> DecimalSeparatorValue(const std::string& text);

// "PROGRAM: reason" and the hint, on stderr; returns the status 2.
int UsageError(const char* program, const std::string& reason, cellsim::fit::Language language);

} // namespace ivsweep
