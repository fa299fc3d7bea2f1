#include "fitoptions.h"

#include <string_view>

#include "cellparameters.h"
#include "errors.h"
#include "fieldtext.h"
#include "options.h"

namespace ivfit {

const char* const UsageText =
    "usage: ivfit FILE [options]\n"
    "Fits the one-diode solar cell model to a measured I-V curve (FILE, or - for\n"
    "standard input) and prints the parameters as texts to type into the window.\n"
    "  --area TEXT            cell area [cm2], never fitted (default 0.5)\n"
    "  --temperature TEXT     temperature [K], never fitted (default 300)\n"
    "  --hold FIELD=TEXT      hold a parameter at a field text, e.g. --hold n=1,\n"
    "                         --hold series-resistance=0; FIELD is jph, j0, rsh, rs\n"
    "                         or n, or their long names as ivsweep takes them\n"
    "  --columns V,I          1-based numbers of the voltage and the current column\n"
    "  --voltage-unit U       V or mV\n"
    "  --current-unit U       A, mA, uA, nA, pA, A/cm2, mA/cm2, uA/cm2, A/m2 or mA/m2\n"
    "  --block K              read the file's block K (1-based; JSON reading.blocks\n"
    "                         lists them); default the longest\n"
    "  --strict               refuse to fit on anything the reader had to assume\n"
    "                         (exit 1, naming the options that settle it)\n"
    "  --convention load|generator   sign of the current (load: I < 0 delivers power)\n"
    "  --delimiter C          , ; tab or space (default: found from the file)\n"
    "  --decimal-comma        the file's numbers have a decimal comma\n"
    "  --decimal-separator C  of the field texts (default: the locale's, else \".\")\n"
    "  --format table|json|csv  output (default table)\n"
    "  --lang ja|en           language of the texts (default ja)\n"
    "  --help, --version\n"
    "Exit status: 0 done, 1 the file could not be read or fitted (message on\n"
    "stderr), 2 bad usage, 130 interrupted by Ctrl-C.\n";

namespace {

// The parameters a fit can hold: not the area and the temperature.
constexpr int AreaField = 1;
constexpr int TemperatureField = 6;

std::optional<int> PositiveNumber(std::string_view text)
{
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n > 0 ? std::optional<int>(n) : std::nullopt;
}

// Short names of the fields as --hold takes them, and why a value cannot be.
constexpr const char* ParameterOptionNames[cellsim::ParameterCount] = {"jph", "area", "j0", "rsh", "rs", "n", "t"};
constexpr const char* ImpossibleReason[cellsim::ParameterCount] = {
    "the photocurrent density must be finite",
    "the area must be above 0 and finite",
    "the saturation current density must be at least 1e-40 A/cm2 and finite",
    "the shunt resistance must be above 0",
    "the series resistance must be 0 or above and finite",
    "the diode factor must lie between 0.3 and 10",
    "the temperature must be above 0 K and finite",
};

} // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string* error)
{
    Options options;
    bool haveFile = false;
    for (int a = 1; a < argc; ++a) {
        const std::string_view arg = argv[a];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--decimal-comma") {
            options.decimalComma = true;
            continue;
        }
        if (arg == "--strict") {
            options.strict = true;
            continue;
        }
        if (arg == "-" || !arg.starts_with("-")) {
            if (haveFile) {
                *error = "more than one file: " + std::string(arg);
                return std::nullopt;
            }
            options.file = std::string(arg);
            haveFile = true;
            continue;
        }
        auto [name, value] = ivsweep::SplitOption(arg);
        static constexpr std::string_view Known[] = {
            "--area",          "--temperature",  "--hold",      "--columns", "--voltage-unit",
            "--current-unit",  "--convention",   "--delimiter", "--decimal-separator",
            "--format",        "--lang",         "--block",
        };
        bool known = false;
        for (auto k : Known)
            known = known || name == k;
        if (!known) {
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
        const std::string text(*value);
        if (name == "--area") {
            options.areaText = text;
        } else if (name == "--temperature") {
            options.temperatureText = text;
        } else if (name == "--hold") {
            const auto eq = text.find('=');
            const int field = eq == std::string::npos ? -1 : ivsweep::FieldOptionIndex("--" + text.substr(0, eq));
            if (field < 0) {
                *error = "--hold takes FIELD=TEXT with FIELD one of jph, j0, rsh, rs, n: " + text;
                return std::nullopt;
            }
            if (field == AreaField || field == TemperatureField) {
                *error = "the area and the temperature are never fitted; give them with --area and --temperature";
                return std::nullopt;
            }
            for (auto& [heldField, heldText] : options.holds)
                if (heldField == field) {
                    *error = "--hold given twice for " + text.substr(0, eq);
                    return std::nullopt;
                }
            options.holds.emplace_back(field, text.substr(eq + 1));
        } else if (name == "--columns") {
            const auto comma = text.find(',');
            const auto v = comma == std::string::npos ? std::nullopt : PositiveNumber(text.substr(0, comma));
            const auto i = comma == std::string::npos ? std::nullopt : PositiveNumber(text.substr(comma + 1));
            if (!v || !i || *v == *i) {
                *error = "--columns takes two different column numbers from 1, as V,I: " + text;
                return std::nullopt;
            }
            options.voltageColumn = v;
            options.currentColumn = i;
        } else if (name == "--voltage-unit") {
            if (cellsim::fit::CanonicalVoltageUnit(text).empty()) {
                *error = "--voltage-unit takes V or mV";
                return std::nullopt;
            }
            options.voltageUnit = text;
        } else if (name == "--current-unit") {
            if (cellsim::fit::CanonicalCurrentUnit(text).empty()) {
                *error = "--current-unit takes A, mA, uA, nA, pA, A/cm2, mA/cm2, uA/cm2, A/m2 or mA/m2";
                return std::nullopt;
            }
            options.currentUnit = text;
        } else if (name == "--block") {
            const auto k = PositiveNumber(text);
            if (!k) {
                *error = "--block takes a block number from 1: " + text;
                return std::nullopt;
            }
            options.block = k;
        } else if (name == "--convention") {
            if (text == "load")
                options.convention = cellsim::fit::SignConvention::Load;
            else if (text == "generator")
                options.convention = cellsim::fit::SignConvention::Generator;
            else {
                *error = "--convention takes load or generator";
                return std::nullopt;
            }
        } else if (name == "--delimiter") {
            const char c = text == "tab" || text == "\\t" ? '\t' : text == "space" ? ' ' : text.size() == 1 ? text[0] : 0;
            if (c != ',' && c != ';' && c != '\t' && c != ' ') {
                *error = "--delimiter takes , ; tab or space";
                return std::nullopt;
            }
            options.delimiter = c;
        } else if (name == "--decimal-separator") {
            if (text.size() != 1 || !ivsweep::UsableDecimalSeparator(text[0])) {
                *error = "--decimal-separator takes one ASCII character that is not a digit, a sign, an exponent "
                         "letter or a blank";
                return std::nullopt;
            }
            options.decimalSeparator = text[0];
        } else if (name == "--format") {
            if (text == "table")
                options.format = OutputFormat::Table;
            else if (text == "csv")
                options.format = OutputFormat::Csv;
            else if (text == "json")
                options.format = OutputFormat::Json;
            else {
                *error = "--format takes table, csv or json";
                return std::nullopt;
            }
        } else if (name == "--lang") {
            if (text == "ja")
                options.language = cellsim::fit::Language::Japanese;
            else if (text == "en")
                options.language = cellsim::fit::Language::English;
            else {
                *error = "--lang takes ja or en";
                return std::nullopt;
            }
        }
    }
    if (!haveFile && !options.help && !options.version) {
        *error = "no file given";
        return std::nullopt;
    }
    return options;
}

std::optional<cellsim::FitInputs> CheckedInputs(const Options& options, char separator, std::string* error)
{
    cellsim::FieldTexts texts;
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        texts[static_cast<std::size_t>(k)] = cellsim::DefaultEnteredText(k, separator);
    if (options.areaText)
        texts[AreaField] = *options.areaText;
    if (options.temperatureText)
        texts[TemperatureField] = *options.temperatureText;
    cellsim::HeldParameters held{};
    for (const auto& [field, text] : options.holds) {
        texts[static_cast<std::size_t>(field)] = text;
        held[static_cast<std::size_t>(cellsim::FitParameterOfField[field])] = true;
    }
    // The option that gave a field's text, for the message.
    const auto optionOf = [&](int field) {
        if (field == AreaField)
            return std::string("--area ") + texts[AreaField];
        if (field == TemperatureField)
            return std::string("--temperature ") + texts[TemperatureField];
        for (const auto& [f, text] : options.holds)
            if (f == field)
                return "--hold " + std::string(ParameterOptionNames[field]) + "=" + text;
        return std::string();
    };
    // Each text alone first, so that the message names the one that is bad.
    for (int field = 0; field < cellsim::ParameterCount; ++field) {
        if (optionOf(field).empty())
            continue;
        try {
            cellsim::fit::FieldTextValue(field, texts[static_cast<std::size_t>(field)], separator);
        } catch (const cellsim::Exception&) {
            *error = optionOf(field) + ": not a number";
            return std::nullopt;
        }
    }
    cellsim::FitInputs inputs = cellsim::FitInputsFromFields(texts, held, separator);
    const int bad = cellsim::ImpossibleInputField(inputs);
    if (bad >= 0) {
        *error = optionOf(bad) + ": " + ImpossibleReason[bad];
        return std::nullopt;
    }
    return inputs;
}

} // namespace ivfit
