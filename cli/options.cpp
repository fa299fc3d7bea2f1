#include "options.h"

#include <string_view>

namespace ivsweep {

const char* const UsageText =
    "usage: ivsweep [options]\n"
    "Runs one I-V sweep of the one-diode solar cell model and prints the figures of merit.\n"
    "Field values are texts as typed in the window, in the window's units:\n"
    "  --photocurrent-density, --jph TEXT        [mA/cm2]  (default 10)\n"
    "  --area TEXT                               [cm2]     (default 0.5)\n"
    "  --saturation-current-density, --j0 TEXT   [A/cm2]   (default 1e-13)\n"
    "  --shunt-resistance, --rsh TEXT            [kOhm]    (default 50)\n"
    "  --series-resistance, --rs TEXT            [Ohm]     (default 10)\n"
    "  --diode-factor, --n TEXT                            (default 1)\n"
    "  --temperature, --t TEXT                   [K]       (default 300)\n"
    "  --decimal-separator C    one character (default: the locale's, else \".\")\n"
    "  --format table|csv|json  output (default table)\n"
    "  --literal                scan one current step at a time (slow; for comparison)\n"
    "  --lang ja|en             the language of the run's messages (default ja)\n"
    "  --help                   this text\n"
    "  --version                the program's name and version\n"
    "Exit status: 0 done, 1 the run failed (message on stderr), 2 bad usage,\n"
    "130 interrupted by Ctrl-C (with --format json, the points so far are printed).\n";

namespace {

struct FieldOption {
    std::string_view name;
    std::string_view alias;
};

constexpr FieldOption FieldOptions[cellsim::ParameterCount] = {
    {"--photocurrent-density", "--jph"}, {"--area", "--area"},
    {"--saturation-current-density", "--j0"}, {"--shunt-resistance", "--rsh"},
    {"--series-resistance", "--rs"}, {"--diode-factor", "--n"},
    {"--temperature", "--t"},
};

constexpr std::string_view NumberCharacters = "0123456789+-eE";

} // namespace

int FieldOptionIndex(std::string_view name)
{
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        if (name == FieldOptions[k].name || name == FieldOptions[k].alias)
            return k;
    return -1;
}

std::pair<std::string_view, std::optional<std::string_view>> SplitOption(std::string_view arg)
{
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos)
        return {arg.substr(0, eq), arg.substr(eq + 1)};
    return {arg, std::nullopt};
}

bool UsableDecimalSeparator(char c)
{
    // Spaces around a number are skipped; any blank would make the output
    // unreadable.
    const bool blank = c == ' ' || (c >= '\t' && c <= '\r');
    const bool ascii = static_cast<unsigned char>(c) < 0x80;
    return c != '\0' && ascii && !blank && NumberCharacters.find(c) == std::string_view::npos;
}

void FieldTexts(const Options& options, char separator, std::string (&texts)[cellsim::ParameterCount])
{
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        texts[k] = options.fieldTexts[k] ? *options.fieldTexts[k] : cellsim::DefaultEnteredText(k, separator);
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string* error)
{
    Options options;

    for (int a = 1; a < argc; ++a) {
        std::string_view arg = argv[a];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--literal") {
            options.literal = true;
            continue;
        }
        auto [name, value] = SplitOption(arg);
        const int field = FieldOptionIndex(name);
        if (field < 0 && name != "--decimal-separator" && name != "--format" && name != "--lang") {
            *error = "unknown option: " + std::string(arg);
            return std::nullopt;
        }
        if (!value) {
            if (a + 1 >= argc) {
                *error = "missing value for " + std::string(name);
                return std::nullopt;
            }
            value = argv[++a];
        }
        if (field >= 0) {
            options.fieldTexts[field] = std::string(*value);
        } else if (name == "--decimal-separator") {
            if (value->size() != 1) {
                *error = "--decimal-separator takes exactly one character";
                return std::nullopt;
            }
            if (!UsableDecimalSeparator((*value)[0])) {
                *error = "--decimal-separator takes an ASCII character other than a digit, a sign, an exponent "
                     "letter or a blank";
                return std::nullopt;
            }
            options.decimalSeparator = (*value)[0];
        } else if (name == "--lang") {
            if (*value == "ja") {
                options.language = cellsim::fit::Language::Japanese;
            } else if (*value == "en") {
                options.language = cellsim::fit::Language::English;
            } else {
                *error = "--lang takes ja or en";
                return std::nullopt;
            }
        } else if (*value == "table") {
            options.format = OutputFormat::Table;
        } else if (*value == "csv") {
            options.format = OutputFormat::Csv;
        } else if (*value == "json") {
            options.format = OutputFormat::Json;
        } else {
            *error = "--format takes table, csv or json";
            return std::nullopt;
        }
    }
    return options;
}

} // namespace ivsweep
