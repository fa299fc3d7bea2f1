/*
 * Turns ivfit's command line into an Options, and the field texts in it into the numbers a fit
 * starts from, in two steps. ParseOptions has CLI11 collect the given texts, then checks them
 * option by option and stops at the first bad one, with a message in the chosen language. The
 * area, the temperature and the held values pass through it as unread texts. CheckedInputs, called
 * afterwards with the same Options, lays them over the defaults, reads them and tests their
 * ranges. Both give the reason for a failure in *error and leave it to the caller to show it.
 */
#include "fitoptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string_view>
#include <system_error>

#include "cellparameters.h"
#include "decimalparse.h"
#include "errors.h"
#include "fieldtext.h"
#include "messages.h"
#include "options.h"
#include "statistics.h"

namespace ivfit {


namespace {

// The parameters a fit can hold: not the area and the temperature.
constexpr int AreaField = 1;
constexpr int TemperatureField = 6;

// Takes plain digits only, so a sign, a blank or a decimal mark gives nothing. Six characters at
// most keep n at 999999 or less, where an int cannot overflow; "007" is 7, while "0" and "1000000"
// are refused.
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

// Short names of the fields as messages name them.
constexpr const char* ParameterOptionNames[cellsim::ParameterCount] = {"jph", "area", "j0", "rsh", "rs", "n", "t"};

// The field --hold names: a symbol of the table or a long name, any case;
// −1 for none.
int HoldField(std::string name)
{
    // std::tolower is undefined for a negative char, hence the unsigned char: a name typed in
    // UTF-8 may hold bytes above 127.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The area's symbol is known here although it cannot be held, so that ParseOptions can answer
    // that it is never fitted rather than reject the name as unknown.
    if (name == "a")
        return AreaField;
    return name.empty() ? -1 : ivsweep::FieldOptionIndex("--" + name);
}

} // namespace

// An option given more than once counts with its last value, except --hold, whose every value is
// used. Options is filled while the checks run, so after a false return it holds only what came
// before the bad value and is not fit for use beyond its language.
bool ParseOptions(int argc, char** argv, Options& options, std::string* error)
{
    CLI::App app;
    ivsweep::SetUpApp(app);
    std::vector<std::string> files, area, temperature, holds, columns, voltageUnit, currentUnit, block, convention,
        delimiter, separator, format, language, objective, currentFloor, sigmaColumn, voltageRange, irradiance, jobs,
        conditions, summary, group, intervals;
    app.add_option("file", files)->expected(0, -1);
    std::vector<CLI::Option*> all;
    for (auto [names, values] : {std::pair{"--area", &area}, {"--temperature", &temperature}, {"--hold", &holds},
                                 {"--columns", &columns}, {"--voltage-unit", &voltageUnit},
                                 {"--current-unit", &currentUnit}, {"--block", &block}, {"--convention", &convention},
                                 {"--delimiter", &delimiter}, {"--decimal-separator", &separator},
                                 {"--format", &format}, {"--lang", &language}, {"--objective", &objective},
                                 {"--current-floor", &currentFloor}, {"--sigma-column", &sigmaColumn},
                                 {"--voltage-range", &voltageRange}, {"--irradiance", &irradiance},
                                 {"--jobs", &jobs}, {"--conditions", &conditions}, {"--summary", &summary},
                                 {"--group", &group}, {"--intervals", &intervals}})
        all.push_back(ivsweep::AddTextOption(app, names, *values));
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    app.add_flag("--decimal-comma", options.decimalComma);
    app.add_flag("--strict", options.strict);
    app.add_flag("--batch", options.batch);
    app.add_flag("--recursive", options.recursive);
    std::string libraryError;
    // The library's message is only kept here; CommonUsageError makes the returned one from it
    // below, once the language is settled.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        libraryError = e.what();
    }
    // Settled before the first message is written, since those below all need it. A bad --lang is
    // only noted here and reported after the common usage errors.
    bool badLanguage = false;
    options.language = ivsweep::LanguageOf(language, &badLanguage);
    const cellsim::Language l = options.language;
    *error = ivsweep::CommonUsageError(app, all, libraryError, true, l);
    if (!error->empty())
        return false;
    // The option's last value, checked: the reason when it is bad.
    const auto bad = [&](const char* option, const cellsim::Message& values, const std::string& given) {
        *error = cellsim::OptionTakesText(option, values, given, l);
        return false;
    };
    if (badLanguage)
        return bad("--lang", cellsim::LanguageValues, language.back());
    if (!files.empty())
        options.file = files.front();
    options.files = files;
    if (!jobs.empty()) {
        const auto n = PositiveNumber(jobs.back());
        if (!n)
            return bad("--jobs", cellsim::JobsValues, jobs.back());
        options.jobs = static_cast<unsigned>(*n);
    }
    if (!conditions.empty())
        options.conditionsFile = conditions.back();
    if (!summary.empty())
        options.summaryFile = summary.back();
    if (!group.empty()) {
        // The pattern is built only to catch a malformed expression now, before the batch starts;
        // the text itself is what is kept.
        try {
            cellsim::batch::GroupPattern check(group.back());
        } catch (const std::regex_error&) {
            return bad("--group", cellsim::GroupValues, group.back());
        }
        options.groupPattern = group.back();
    }
    // The folder test stands last, so the disk is asked only when a single path is given and
    // nothing else has made it a batch. With the error_code, a path that does not exist gives
    // false instead of an exception and stays a single file. An empty --group counts as given
    // here, though it leaves the pattern empty.
    std::error_code folderError;
    options.batch = options.batch || files.size() > 1 || options.recursive || options.conditionsFile ||
                    options.summaryFile || !group.empty() ||
                    (files.size() == 1 && std::filesystem::is_directory(files.front(), folderError));
    if (!area.empty())
        options.areaText = area.back();
    if (!temperature.empty())
        options.temperatureText = temperature.back();
    // "rs=0.5" is split at the first "=" into the name "rs" and the text "0.5"; a text without "="
    // gets −1 and fails as an unknown name does. The value is stored unread.
    for (const std::string& text : holds) {
        const auto eq = text.find('=');
        const int field = eq == std::string::npos ? -1 : HoldField(text.substr(0, eq));
        if (field < 0)
            return bad("--hold", cellsim::HoldValues, text);
        if (field == AreaField || field == TemperatureField) {
            *error = cellsim::NeverFittedText.In(l);
            return false;
        }
        // Compared by field number and not by name, so that "Rs=1" and "rs=2" clash as well; with
        // two entries for one field, CheckedInputs would silently take the later text.
        for (auto& [heldField, heldText] : options.holds)
            if (heldField == field) {
                *error = cellsim::HoldTwiceText(text.substr(0, eq), l);
                return false;
            }
        options.holds.emplace_back(field, text.substr(eq + 1));
    }
    if (!columns.empty()) {
        const std::string& text = columns.back();
        // "1,3" gives voltage column 1 and current column 3. The second part of "1,2,3" is "2,3",
        // whose comma PositiveNumber refuses; one column cannot serve as both.
        const auto comma = text.find(',');
        const auto v = comma == std::string::npos ? std::nullopt : PositiveNumber(text.substr(0, comma));
        const auto i = comma == std::string::npos ? std::nullopt : PositiveNumber(text.substr(comma + 1));
        if (!v || !i || *v == *i)
            return bad("--columns", cellsim::ColumnsValues, text);
        options.voltageColumn = v;
        options.currentColumn = i;
    }
    if (!voltageUnit.empty()) {
        if (cellsim::fit::CanonicalVoltageUnit(voltageUnit.back()).empty())
            return bad("--voltage-unit", cellsim::VoltageUnitValues, voltageUnit.back());
        options.voltageUnit = voltageUnit.back();
    }
    if (!currentUnit.empty()) {
        if (cellsim::fit::CanonicalCurrentUnit(currentUnit.back()).empty())
            return bad("--current-unit", cellsim::CurrentUnitValues, currentUnit.back());
        options.currentUnit = currentUnit.back();
    }
    if (!block.empty()) {
        options.block = PositiveNumber(block.back());
        if (!options.block)
            return bad("--block", cellsim::BlockValues, block.back());
    }
    if (!convention.empty()) {
        if (convention.back() == "load")
            options.convention = cellsim::fit::SignConvention::Load;
        else if (convention.back() == "generator")
            options.convention = cellsim::fit::SignConvention::Generator;
        else
            return bad("--convention", cellsim::ConventionValues, convention.back());
    }
    if (!delimiter.empty()) {
        const std::string& text = delimiter.back();
        // The words spare quoting a tab or a blank in a shell; the other form of the tab is the
        // two characters backslash and t. Any further text that is not one character long, the
        // empty one too, becomes 0 and fails the next test.
        const char c = text == "tab" || text == "\\t" ? '\t' : text == "space" ? ' ' : text.size() == 1 ? text[0] : 0;
        if (c != ',' && c != ';' && c != '\t' && c != ' ')
            return bad("--delimiter", cellsim::DelimiterValues, text);
        options.delimiter = c;
    }
    if (!separator.empty()) {
        options.decimalSeparator = ivsweep::DecimalSeparatorValue(separator.back());
        if (!options.decimalSeparator)
            return bad("--decimal-separator", cellsim::DecimalSeparatorValues, separator.back());
    }
    // Table is the default as well as a choice, so the format alone cannot tell whether the user
    // asked for it.
    options.formatGiven = !format.empty();
    if (!format.empty()) {
        if (format.back() == "table")
            options.format = OutputFormat::Table;
        else if (format.back() == "csv")
            options.format = OutputFormat::Csv;
        else if (format.back() == "json")
            options.format = OutputFormat::Json;
        else
            return bad("--format", cellsim::FormatValues, format.back());
    }
    if (!objective.empty()) {
        const std::string& text = objective.back();
        if (text == "current")
            options.objective = cellsim::fit::FitObjective::Current;
        else if (text == "log")
            options.objective = cellsim::fit::FitObjective::Log;
        else if (text == "relative")
            options.objective = cellsim::fit::FitObjective::Relative;
        else
            return bad("--objective", cellsim::ObjectiveValues, text);
    }
    if (!intervals.empty()) {
        const std::string& text = intervals.back();
        if (text == "linear")
            options.intervals = cellsim::fit::FitIntervals::Linear;
        else if (text == "profile")
            options.intervals = cellsim::fit::FitIntervals::Profile;
        else
            return bad("--intervals", cellsim::IntervalsValues, text);
    }
    // Numbers of the options as the field texts given: "." unless
    // --decimal-separator names ",".
    const char mark = ivsweep::InputSeparator(options.decimalSeparator) == ',' ? ',' : '.';
    if (!currentFloor.empty()) {
        const auto value = cellsim::fit::ParseDecimal(currentFloor.back(), mark);
        // Written as !(value > 0) so that a NaN is refused too; infinity passes that test and
        // needs its own.
        if (!value || !(*value > 0) || !std::isfinite(*value))
            return bad("--current-floor", cellsim::CurrentFloorValues, currentFloor.back());
        options.currentFloor = value;
    }
    if (!sigmaColumn.empty()) {
        options.sigmaColumn = PositiveNumber(sigmaColumn.back());
        // Has to follow the --columns check, whose two numbers it is compared with: after
        // --columns 1,2 a sigma column of 2 is refused. Without --columns both are empty, which
        // equals no given number.
        if (!options.sigmaColumn || options.sigmaColumn == options.voltageColumn ||
            options.sigmaColumn == options.currentColumn)
            return bad("--sigma-column", cellsim::SigmaColumnValues, sigmaColumn.back());
    }
    if (!voltageRange.empty()) {
        // MIN:MAX, either side empty; a side must be a finite number, and
        // MIN not above MAX.
        const std::string& text = voltageRange.back();
        const auto colon = text.find(':');
        const auto side = [&](std::string_view part, std::optional<double>& out) {
            if (part.empty())
                return true;
            out = cellsim::fit::ParseDecimal(part, mark);
            return out && std::isfinite(*out);
        };
        const std::string_view view(text);
        // The order matters: substr is taken only once a colon is found, and the limits are
        // compared only after both sides have been read. "-0.2:0.6" gives −0.2 and 0.6, "0.6:" has
        // no upper limit, ":" is open on both sides, "0:1:2" is refused, and equal limits pass.
        if (colon == std::string::npos || view.find(':', colon + 1) != std::string_view::npos ||
            !side(view.substr(0, colon), options.minimumVoltage) ||
            !side(view.substr(colon + 1), options.maximumVoltage) ||
            (options.minimumVoltage && options.maximumVoltage && *options.minimumVoltage > *options.maximumVoltage))
            return bad("--voltage-range", cellsim::VoltageRangeValues, text);
    }
    if (!irradiance.empty()) {
        const auto value = cellsim::fit::ParseDecimal(irradiance.back(), mark);
        if (!value || !(*value > 0) || !std::isfinite(*value))
            return bad("--irradiance", cellsim::IrradianceValues, irradiance.back());
        options.irradiance = *value;
    }
    // A batch takes every block of its files, so a single block number has no meaning there.
    // Tested only after both values are settled.
    if (options.batch && options.block) {
        *error = cellsim::BlockInBatchText.In(l);
        return false;
    }
    // Comes last, so a bad value is reported even beside --help, which by itself needs no file.
    if (files.empty() && !options.help && !options.version) {
        *error = cellsim::NoFileGiven.In(l);
        return false;
    }
    return true;
}

// Works on one text per field: the defaults, then the area and the temperature, then the held
// values. Each given text is read alone, then all are turned into inputs and their ranges tested;
// a second conversion follows only when the texts are to go back with another separator.
std::optional<cellsim::FitInputs> CheckedInputs(const Options& options, char separator, char outputSeparator,
                                                std::string* error)
{
    const cellsim::Language l = options.language;
    cellsim::FieldTexts texts;
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        texts[static_cast<std::size_t>(k)] = cellsim::DefaultEnteredText(k, separator);
    if (options.areaText)
        texts[AreaField] = *options.areaText;
    if (options.temperatureText)
        texts[TemperatureField] = *options.temperatureText;
    // Indexed by the fit's own parameter number, not by the field's. The area and the temperature
    // have none, so the loop relies on ParseOptions having refused to hold them.
    cellsim::HeldParameters held{};
    for (const auto& [field, text] : options.holds) {
        texts[static_cast<std::size_t>(field)] = text;
        held[static_cast<std::size_t>(cellsim::FitParameterOfField[field])] = true;
    }
    // The option that gave a field's text, for the message.
    const auto optionOf = [&](int field) {
        // The area and the temperature name their option even when the default text stands, so the
        // loop below checks them in any case.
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
            *error = cellsim::NotANumberOptionText(optionOf(field), l);
            return std::nullopt;
        }
    }
    cellsim::FitInputs inputs = cellsim::FitInputsFromFields(texts, held, separator);
    // From mW/cm² to W/cm²: the default 100 becomes 0.1. FitInputsFromFields is not given the
    // light, so it is set here, before the range test.
    inputs.Irradiance = options.irradiance / 1000;
    const int bad = cellsim::ImpossibleInputField(inputs);
    if (bad >= 0) {
        *error = optionOf(bad) + ": " + cellsim::ImpossibleInputReasons[bad].In(l);
        return std::nullopt;
    }
    if (outputSeparator == separator)
        return inputs;
    // A text read with one separator is the same number with the other in
    // its place: neither can be part of a number otherwise.
    for (std::string& text : texts)
        std::replace(text.begin(), text.end(), separator, outputSeparator);
    // Made anew from the rewritten texts, "1,5" having become "1.5" for example, so the irradiance
    // has to be set again. The numbers are the same, so the tests above still hold.
    inputs = cellsim::FitInputsFromFields(texts, held, outputSeparator);
    inputs.Irradiance = options.irradiance / 1000;
    return inputs;
}

} // namespace ivfit
