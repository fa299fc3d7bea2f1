// The measured curve and the fit: a measured file's bytes read with the
// choices the page confirmed (the same in the page and in its worker), and
// the fit in the worker.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "chartaxis.h"
#include "errors.h"
#include "fieldtext.h"
#include "fitsession.h"
#include "measuredcurve.h"
#include "measuredview.h"
#include "messages.h"
#include "runrecord.h"
#include "bindingvalues.h"

using emscripten::val;
using namespace cellsim::web;

namespace {

bool Has(const val& object, const char* key)
{
    if (object.isUndefined() || object.isNull())
        return false;
    const val value = object[key];
    return !value.isUndefined() && !value.isNull();
}

// The reading choices the page passes back after the user confirmed or
// changed them; a missing one is the reader's to find.
cellsim::fit::ReadOptions ReadOptionsFrom(const val& options)
{
    cellsim::fit::ReadOptions read;
    if (Has(options, "voltageColumn"))
        read.VoltageColumn = options["voltageColumn"].as<int>();
    if (Has(options, "currentColumn"))
        read.CurrentColumn = options["currentColumn"].as<int>();
    if (Has(options, "voltageUnit"))
        read.VoltageUnit = options["voltageUnit"].as<std::string>();
    if (Has(options, "currentUnit"))
        read.CurrentUnit = options["currentUnit"].as<std::string>();
    if (Has(options, "convention"))
        read.Convention = options["convention"].as<std::string>() == "generator" ? cellsim::fit::SignConvention::Generator
                                                                                 : cellsim::fit::SignConvention::Load;
    if (Has(options, "delimiter")) {
        const std::string delimiter = options["delimiter"].as<std::string>();
        if (delimiter.size() == 1)
            read.Delimiter = delimiter[0];
    }
    if (Has(options, "decimalComma"))
        read.DecimalComma = options["decimalComma"].as<bool>();
    if (Has(options, "block"))
        read.Block = options["block"].as<int>();
    return read;
}

// Reads the file again as the page did (its bytes, name and confirmed
// choices) and fits it from the seven field texts, holding the parameters
// marked in `held` (fit order Jph, J0, Rsh, Rs, n; Jph at 0 on a dark
// curve), with the objective ivfit takes for the curve, and only the points
// inside the voltage window options.voltageFrom … options.voltageTo (the
// hold dialog's texts, either empty; the points outside come back as
// residualOutsideX/Y), with options.intervals "profile" for profile
// likelihood intervals (else linear, as ivfit's --intervals). Gives the fields' texts
// after the fit, the RMSE, the residuals, the result window's text, the
// residual plot's points and the saved data's measured block; or the error's
// text (a field that is not a number: START's error). callbacks.stage(k), when
// given, hears each stage as it begins (cellsim::fit::FitStage as a number:
// reading the file, then the fit's own).
val RunFit(val bytes, const std::string& name, val options, val texts, val held, const std::string& separatorText,
           const std::string& language, val callbacks)
{
    const bool hearsStages = Has(callbacks, "stage");
    const auto stage = [&](cellsim::fit::FitStage s) {
        if (hearsStages)
            callbacks.call<void>("stage", static_cast<int>(s));
    };
    const char separator = SeparatorFrom(separatorText);
    const cellsim::Language lang = LanguageFrom(language);
    val result = val::object();
    try {
        const cellsim::FieldTexts given = TextsFrom(texts);
        cellsim::HeldParameters holds{};
        for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
            holds[static_cast<std::size_t>(j)] = held[j].as<bool>();
        const auto rangeText = [&](const char* key) {
            return Has(options, key) ? options[key].as<std::string>() : std::string();
        };
        const cellsim::VoltageRange window =
            cellsim::VoltageRangeFromTexts(rangeText("voltageFrom"), rangeText("voltageTo"), separator, lang);
        stage(cellsim::fit::FitStage::Reading);
        const std::string data = BytesFrom(bytes);
        const cellsim::fit::MeasuredCurve whole = ReadCurve(data, name, options, given[1], separatorText);
        const cellsim::FieldTexts fields = cellsim::FitFieldTexts(given, holds, whole.Reading);
        cellsim::FitInputs inputs = cellsim::FitInputsFromFields(fields, holds, separator);
        // An input the fit cannot take: the page's box, nothing changes.
        if (const int field = cellsim::ImpossibleInputField(inputs); field >= 0)
            throw cellsim::Exception(std::string(cellsim::measured::ImpossibleInputText[field].In(lang)));
        const bool windowed = window.Minimum || window.Maximum;
        const cellsim::fit::MeasuredCurve curve =
            windowed ? ReadCurve(data, name, options, given[1], separatorText, window.Minimum, window.Maximum) : whole;
        cellsim::ChooseObjective(inputs, curve.Reading);
        inputs.Options.Intervals = IntervalsFrom(options);
        cellsim::FitOutcome outcome = cellsim::FitMeasuredCurveFromFields(curve, inputs, separator, {}, stage);
        if (windowed)
            cellsim::AddOutsideResiduals(outcome, whole, curve, separator);
        cellsim::SweepFittedCell(outcome, separator);
        result = FitResultObject(whole, curve, outcome, windowed, separator, lang);
        result.set("ok", true);
    } catch (const std::exception& error) {
        // The fit's, the reader's or a field's error, in the page's language.
        result.set("ok", false);
        result.set("message", cellsim::ErrorText(error, lang));
    }
    return result;
}

// The first field the fit cannot read with these holds (fit order), as
// {field, text} with the box's text naming it; null when every one reads.
val FitFieldProblem(val texts, val held, const std::string& separatorText, const std::string& language)
{
    cellsim::HeldParameters holds{};
    for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
        holds[static_cast<std::size_t>(j)] = held[j].as<bool>();
    const std::optional<cellsim::FieldProblem> problem =
        cellsim::FitFieldProblem(TextsFrom(texts), holds, SeparatorFrom(separatorText), LanguageFrom(language));
    if (!problem)
        return val::null();
    val out = val::object();
    out.set("field", problem->Field);
    out.set("text", problem->Text);
    return out;
}

// The hold dialog's inputs, never fitted: the area and the temperature as
// the fields give them, and the note on a temperature that looks like
// degrees Celsius (empty when none, or when the field does not read).
// The texts a fit takes with these holds (fit order) on the curve read: the
// fields', Jph at 0 while held on a dark curve (cellsim::FitFieldTexts).
val FitFieldTexts(val texts, val held, bool dark)
{
    cellsim::HeldParameters holds{};
    for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
        holds[static_cast<std::size_t>(j)] = held[j].as<bool>();
    cellsim::fit::Reading reading;
    reading.Dark = dark;
    const cellsim::FieldTexts out = cellsim::FitFieldTexts(TextsFrom(texts), holds, reading);
    return ArrayOf(std::vector<std::string>(out.begin(), out.end()));
}

val FitInputTexts(val texts, const std::string& separatorText, const std::string& language)
{
    const cellsim::FieldTexts fields = TextsFrom(texts);
    const cellsim::Language lang = LanguageFrom(language);
    val out = val::object();
    out.set("caption", std::string(cellsim::measured::HoldInputsCaption.In(lang)));
    out.set("area", std::string(cellsim::ParameterFieldMessages[1].FullName.In(lang)) + " = " + fields[1]);
    out.set("temperature", std::string(cellsim::ParameterFieldMessages[6].FullName.In(lang)) + " = " + fields[6]);
    std::string note;
    try {
        note = cellsim::LowTemperatureText(
            cellsim::FitInputsFromFields(fields, {}, SeparatorFrom(separatorText)).Options.Temperature, lang);
    } catch (const cellsim::Exception&) {
    }
    out.set("note", note);
    return out;
}

} // namespace

namespace cellsim::web {

// What the result window and the chart show of a fit: the fields' texts
// after it, the RMSE, the residuals, the result window's text and lines, the
// residual plot's points and the saved data's measured block. whole is the
// file's block, curve the points fitted (the voltage window's, when windowed).
val FitResultObject(const cellsim::fit::MeasuredCurve& whole, const cellsim::fit::MeasuredCurve& curve,
                    const cellsim::FitOutcome& outcome, bool windowed, char separator, cellsim::Language lang)
{
    val result = val::object();
    result.set("fieldTexts", ArrayOf(std::vector<std::string>(outcome.Texts.begin(), outcome.Texts.end())));
    result.set("rmse", outcome.Rmse);
    result.set("residuals", Float64ArrayOf(outcome.Residuals));
    result.set("text", cellsim::FitResultText(curve, outcome, separator, lang));
    val lines = val::array();
    int k = 0;
    for (const cellsim::ResultLine& line : cellsim::FitResultLines(curve, outcome, separator, lang))
        lines.set(k++, ArrayOf(line));
    result.set("lines", lines);
    result.set("measuredBlock", cellsim::MeasuredCsvBlock(whole, &outcome, lang, windowed ? &curve : nullptr));
    const cellsim::ChartPoints residuals = cellsim::ResidualPoints(curve, outcome.Residuals);
    result.set("residualX", Float64ArrayOf(residuals.X));
    result.set("residualY", Float64ArrayOf(residuals.Y));
    // Outside the voltage window: left out of the fit, drawn greyed.
    const cellsim::ChartPoints outside = cellsim::ResidualPoints(outcome.OutsideVoltages, outcome.OutsideResiduals);
    result.set("residualOutsideX", Float64ArrayOf(outside.X));
    result.set("residualOutsideY", Float64ArrayOf(outside.Y));
    // The axes span every point, those left out too (none finite: the
    // chart's range).
    cellsim::ChartPoints all = residuals;
    all.X.insert(all.X.end(), outside.X.begin(), outside.X.end());
    all.Y.insert(all.Y.end(), outside.Y.begin(), outside.Y.end());
    if (const std::optional<AxisRange> voltages = cellsim::ResidualVoltageRange(all)) {
        result.set("residualXMin", voltages->Minimum);
        result.set("residualXMax", voltages->Maximum);
    }
    const AxisRange range = cellsim::ResidualRange(all.Y);
    result.set("residualMin", range.Minimum);
    result.set("residualMax", range.Maximum);
    return result;
}

std::string BytesFrom(const val& bytes)
{
    const std::size_t size = bytes["length"].as<std::size_t>();
    std::string text(size, '\0');
    if (size > 0)
        val(emscripten::typed_memory_view(size, reinterpret_cast<std::uint8_t*>(text.data()))).call<void>("set", bytes);
    return text;
}

cellsim::fit::MeasuredCurve ReadCurve(const std::string& bytes, const std::string& name, const val& options,
                                      const std::string& areaText, const std::string& separator,
                                      const std::optional<double>& minimumVoltage,
                                      const std::optional<double>& maximumVoltage)
{
    cellsim::fit::ReadOptions read = ReadOptionsFrom(options);
    read.MinimumVoltage = minimumVoltage;
    read.MaximumVoltage = maximumVoltage;
    try {
        read.Area = cellsim::fit::FieldTextValue(1, areaText, SeparatorFrom(separator));
    } catch (const cellsim::Exception&) {
    }
    return cellsim::fit::ReadMeasuredCurve(bytes, name, read);
}

val ReadingObject(const cellsim::fit::Reading& reading)
{
    val out = val::object();
    out.set("delimiter", std::string(1, reading.Delimiter));
    out.set("decimalComma", reading.DecimalComma);
    out.set("voltageColumn", reading.VoltageColumn);
    out.set("currentColumn", reading.CurrentColumn);
    out.set("voltageUnit", reading.VoltageUnit);
    out.set("currentUnit", reading.CurrentUnit);
    out.set("convention", std::string(reading.Convention == cellsim::fit::SignConvention::Generator ? "generator" : "load"));
    out.set("block", reading.Block);
    out.set("assumed", ArrayOf(reading.Assumed));
    out.set("headerLines", ArrayOf(reading.HeaderLines));
    // The file's blocks, to pick one in the reading dialog.
    val blocks = val::array();
    for (std::size_t k = 0; k < reading.Blocks.size(); ++k) {
        const cellsim::fit::DataBlock& b = reading.Blocks[k];
        val block = val::object();
        block.set("firstLine", static_cast<double>(b.FirstLine));
        block.set("lastLine", static_cast<double>(b.LastLine));
        block.set("points", static_cast<double>(b.Points));
        block.set("direction", b.Direction);
        blocks.set(static_cast<unsigned>(k), block);
    }
    out.set("blocks", blocks);
    out.set("blockCount", static_cast<double>(reading.BlockCount));
    out.set("blockIndex", static_cast<double>(reading.BlockIndex));
    std::vector<double> leftOut;
    for (const cellsim::fit::LeftOutRow& row : reading.LeftOut)
        leftOut.push_back(static_cast<double>(row.Line));
    out.set("leftOut", ArrayOf(leftOut));
    out.set("dark", reading.Dark);
    out.set("conventionReason", reading.ConventionReason);
    return out;
}

// The units the reader takes, for the reading dialog's lists.
val KnownUnits()
{
    val out = val::object();
    out.set("voltage", ArrayOf(cellsim::fit::KnownVoltageUnits()));
    out.set("current", ArrayOf(cellsim::fit::KnownCurrentUnits()));
    return out;
}

// The reader's own error for a file past the size it reads, so the page
// refuses it before loading its bytes.
std::string TooLargeText(const std::string& name, double size, const std::string& language)
{
    const cellsim::fit::EMeasuredCurveError error(cellsim::fit::EMeasuredCurveError::Kind::TooLarge, name, 0, 0,
                                                  std::to_string(static_cast<unsigned long long>(size)));
    return error.Text(LanguageFrom(language) == cellsim::Language::English ? cellsim::fit::Language::English
                                                                             : cellsim::fit::Language::Japanese);
}

// The block list's texts: "%1: lines %2–%3, %4 points, %5" and the directions.
val BlockTexts(const std::string& language)
{
    namespace m = cellsim::measured;
    const cellsim::Language lang = LanguageFrom(language);
    val out = val::object();
    out.set("caption", std::string(m::BlockCaption.In(lang)));
    out.set("item", std::string(m::BlockItem.In(lang)));
    out.set("up", std::string(m::RisingVoltage.In(lang)));
    out.set("down", std::string(m::FallingVoltage.In(lang)));
    out.set("none", std::string(m::ConstantVoltage.In(lang)));
    return out;
}

} // namespace cellsim::web

EMSCRIPTEN_BINDINGS(solarcell_fit)
{
    using namespace emscripten;
    function("runFit", &RunFit);
    function("knownUnits", &KnownUnits);
    function("tooLargeText", &TooLargeText);
    function("blockTexts", &BlockTexts);
    function("fitFieldProblem", &FitFieldProblem);
    function("fitInputTexts", &FitInputTexts);
    function("fitFieldTexts", &FitFieldTexts);
}
