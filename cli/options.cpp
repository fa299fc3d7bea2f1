/*
 * Turns argv into an Options value, or into one reason in the user's language why it cannot.
 * ParseOptions has CLI11 collect the raw texts in local vectors, settles the language, looks for
 * usage errors, and then checks the texts and copies them into Options. Field texts are not
 * converted to numbers here: FieldTexts passes them on as strings, with defaults in the gaps.
 * CommonUsageError reads what the parse left in the app, so it has to run after it.
 */
#include "options.h"

#include <cstdio>
#include <string_view>

#include "messages.h"
#include "numbertext.h"

namespace ivsweep {

using cellsim::fit::Language;


namespace {

struct FieldOption {
    std::string_view name;
    std::string_view alias;
};

// The position in this table is the field index used for Options::fieldTexts and
// DefaultEnteredText, so a reordered row would send a text to the wrong field. A field with a
// single form repeats it as its alias, as --area does.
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

bool UsableDecimalSeparator(char c)
{
    // Spaces around a number are skipped; any blank would make the output
    // unreadable.
    const bool blank = c == ' ' || (c >= '\t' && c <= '\r');
    // The cast matters where char is signed: the byte 0xE9 would be −23 there and pass as below
    // 0x80.
    const bool ascii = static_cast<unsigned char>(c) < 0x80;
    return c != '\0' && ascii && !blank && NumberCharacters.find(c) == std::string_view::npos;
}

void FieldTexts(const Options& options, char separator, std::string (&texts)[cellsim::ParameterCount])
{
    // A default is produced with the same separator as the texts given, so one separator reads the
    // whole array. An empty text that was given still counts as given and is not replaced.
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        texts[k] = options.fieldTexts[k] ? *options.fieldTexts[k] : cellsim::DefaultEnteredText(k, separator);
}

char InputSeparator(const std::optional<char>& option) { return option.value_or('.'); }

char OutputSeparator(const std::optional<char>& option)
{
    return option.value_or(cellsim::ReadLocaleDecimalSeparator());
}

CLI::Option* AddTextOption(CLI::App& app, const std::string& names, std::vector<std::string>& values)
{
    return app.add_option(names, values)
        ->expected(0, 1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->default_str(std::string(MissingValue));
}

void SetUpApp(CLI::App& app)
{
    // Without arguments this removes CLI11's built-in help flag, so --help can be registered as an
    // ordinary flag that ends in options.help instead of an exception. With extras allowed,
    // unknown arguments collect in remaining() for CommonUsageError to report.
    app.set_help_flag();
    app.allow_extras();
}

std::string CommonUsageError(const CLI::App& app, const std::vector<CLI::Option*>& options,
                             const std::string& libraryError, bool positionalAllowed, Language language)
{
    if (!libraryError.empty())
        return cellsim::BadCommandLine.In(language) + libraryError;
    for (const std::string& extra : app.remaining()) {
        // A lone "-" is too short to be an option and is treated as a positional argument.
        if (extra.size() > 1 && extra[0] == '-')
            return cellsim::UnknownOptionText(extra, language);
        if (!positionalAllowed)
            return cellsim::UnexpectedArgumentText(extra, language);
    }
    // Each occurrence is looked at, not just the last, so a missing value is an error even when a
    // later occurrence supplies one.
    for (const CLI::Option* option : options)
        for (const std::string& value : option->results())
            if (value == MissingValue)
                return cellsim::MissingValueText(option->get_name(), language);
    return {};
}

Language LanguageOf(const std::vector<std::string>& values, bool* bad)
{
    *bad = false;
    // No --lang at all means Japanese. A --lang without a value holds MissingValue and comes out
    // as bad, but ParseOptions reports the missing value first, so the marker is not quoted as a
    // language.
    if (values.empty() || values.back() == "ja")
        return Language::Japanese;
    if (values.back() == "en")
        return Language::English;
    *bad = true;
    return Language::English;
}

std::optional<char> DecimalSeparatorValue(const std::string& text)
{
    // The size is in bytes, so an empty text, "..", and a single character that takes several
    // UTF-8 bytes are refused alike; "," gives ','.
    if (text.size() != 1 || !UsableDecimalSeparator(text[0]))
        return std::nullopt;
    return text[0];
}

int UsageError(const char* program, const std::string& reason, Language language)
{
    std::fprintf(stderr, "%s: %s\n%s\n", program, reason.c_str(), cellsim::UsageHintText(program, language).c_str());
    return 2;
}

bool ParseOptions(int argc, char** argv, Options& options, std::string* error)
{
    CLI::App app;
    SetUpApp(app);
    std::vector<std::string> fields[cellsim::ParameterCount], separator, format, language;
    // The app owns these options; the pointers are valid as long as it lives. The flags are left
    // out because they take no text that could be missing.
    std::vector<CLI::Option*> all;
    for (int k = 0; k < cellsim::ParameterCount; ++k) {
        std::string names(FieldOptions[k].name);
        // CLI11 takes the forms as one comma-separated list, here "--series-resistance,--rs"; a
        // field whose alias equals its name is registered once.
        if (FieldOptions[k].alias != FieldOptions[k].name)
            names += "," + std::string(FieldOptions[k].alias);
        all.push_back(AddTextOption(app, names, fields[k]));
    }
    all.push_back(AddTextOption(app, "--decimal-separator", separator));
    all.push_back(AddTextOption(app, "--format", format));
    all.push_back(AddTextOption(app, "--lang", language));
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    app.add_flag("--literal", options.literal);
    std::string libraryError;
    // A refusal is stored rather than returned at once, since its message can be put together only
    // after the language is chosen.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        libraryError = e.what();
    }
    bool badLanguage = false;
    options.language = LanguageOf(language, &badLanguage);
    const Language l = options.language;
    *error = CommonUsageError(app, all, libraryError, false, l);
    // Nothing here looks at options.help, so a usage error wins over --help on the same line. On a
    // false return, options may already be partly filled.
    if (!error->empty())
        return false;
    if (badLanguage) {
        *error = cellsim::OptionTakesText("--lang", cellsim::LanguageValues, language.back(), l);
        return false;
    }
    // With "--rs 1 --rs 2" the field becomes "2"; a field not given stays empty, which FieldTexts
    // takes as a request for the default.
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        if (!fields[k].empty())
            options.fieldTexts[k] = fields[k].back();
    if (!separator.empty()) {
        options.decimalSeparator = DecimalSeparatorValue(separator.back());
        if (!options.decimalSeparator) {
            *error = cellsim::OptionTakesText("--decimal-separator", cellsim::DecimalSeparatorValues,
                                              separator.back(), l);
            return false;
        }
    }
    if (!format.empty()) {
        const std::string& f = format.back();
        if (f == "table") {
            options.format = OutputFormat::Table;
        } else if (f == "csv") {
            options.format = OutputFormat::Csv;
        } else if (f == "json") {
            options.format = OutputFormat::Json;
        } else {
            *error = cellsim::OptionTakesText("--format", cellsim::FormatValues, f, l);
            return false;
        }
    }
    return true;
}

} // namespace ivsweep
