/*
 * Writes one finished fit, a FitReport, as a JSON document, as CSV with a line per measured point,
 * or as a text table for the terminal. For JSON, small helpers each build one object and
 * JsonDocument joins them, with null for a value that is missing. The table sends its rows through
 * Columns, which pads them by display width, and it alone takes a language and a decimal
 * separator. Nothing is computed here beyond changes of unit, and the report is only read. Its
 * curve has to be set, since all three forms follow that pointer.
 */
#include "fitoutput.h"

#include <algorithm>

#include "diode.h"
#include "exportnumber.h"
#include "fitsession.h"
#include "messages.h"
#include "numbertext.h"
#include "output.h"

namespace ivfit {

using cellsim::fit::AtBound;
using cellsim::fit::Language;

// Indexed by field number, as the symbols and units below are. The correlation and interval lists
// of the document use these keys too, so a changed name changes what readers of the JSON have to
// look up in several places.
const char* const ParameterKeys[cellsim::ParameterCount] = {
    "PhotocurrentDensity", "Area", "SaturationCurrentDensity", "ShuntResistance",
    "SeriesResistance",    "DiodeFactor", "Temperature",
};

namespace {

// The fit's parameter number of a field, or −1 for the area and T.
constexpr int FitIndexOfField[cellsim::ParameterCount] = {0, -1, 1, 2, 3, 4, -1};

constexpr const char* ParameterSymbols[cellsim::ParameterCount] = {"Jph", "A", "J0", "Rsh", "Rs", "n", "T"};
// The units are those of the field texts printed beside them, so the shunt resistance is in kOhm
// but the series resistance in Ohm; n has none.
constexpr const char* ParameterUnits[cellsim::ParameterCount] = {"mA/cm2", "cm2", "A/cm2", "kOhm", "Ohm", "", "K"};

// Display width: a UTF-8 character of three bytes (Japanese) takes two
// columns, the ellipsis among them as East Asian terminals show it.
std::size_t DisplayWidth(const std::string& text)
{
    std::size_t columns = 0;
    for (std::size_t k = 0; k < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        // The lead byte tells the length of the character, so the text has to be whole UTF-8. "n"
        // followed by one Japanese character is 4 bytes and 1 + 2 = 3 columns.
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        columns += n >= 3 ? 2 : 1;
        k += n;
    }
    return columns;
}

// Rows of cells as lines: each column as wide as its longest cell and two
// spaces, so columns never run together; no blanks at a line's end.
std::string Columns(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (widths.size() <= k)
                widths.push_back(0);
            widths[k] = std::max(widths[k], DisplayWidth(row[k]));
        }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t k = 0; k < row.size(); ++k) {
            line += row[k];
            // The last cell gets no padding. A cell is never wider than its column, so the count
            // cannot fall below 2: a cell of width 4 in a column of 7 gets 5 blanks.
            if (k + 1 < row.size())
                line.append(widths[k] + 2 - DisplayWidth(row[k]), ' ');
        }
        // Needed although the last cell is not padded: when that cell is empty, the padding of the
        // one before it ends the line.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

// Null stands for a parameter off its bounds, and JsonDocument tests for it before making a JSON
// string. There is no default label, so a compiler can warn when AtBound gains a value.
const char* BoundKey(AtBound bound)
{
    switch (bound) {
    case AtBound::Lower:
        return "lower";
    case AtBound::Upper:
        return "upper";
    case AtBound::Infinity:
        return "infinity";
    case AtBound::None:
        break;
    }
    return nullptr;
}

using ivsweep::Json;

// A value or null.
Json Optional(const std::optional<double>& x) { return x ? Json(*x) : Json(nullptr); }

// Tab and blank get the words --delimiter accepts, so the name in the document can be given back
// to the program.
std::string DelimiterName(char c)
{
    switch (c) {
    case '\t':
        return "tab";
    case ' ':
        return "space";
    default:
        return std::string(1, c);
    }
}

const char* ConventionKey(cellsim::fit::SignConvention c)
{
    return c == cellsim::fit::SignConvention::Load ? "load" : "generator";
}

// With 1000 it takes amperes to milliamperes and watts to milliwatts: 0.035 A is 35 mA. A missing
// value stays missing and does not become 0.
std::optional<double> Scaled(const std::optional<double>& x, double factor)
{
    return x ? std::optional<double>(*x * factor) : std::nullopt;
}

// Figures in ivsweep's names and units: Voc [V], Isc [mA], Pmax [mW], FF, Eff [%].
Json SweepFiguresObject(const FitReport& r)
{
    // Without figures the object is null, and JsonDocument adds the reason under "sweepError".
    if (!r.figures)
        return nullptr;
    const auto& f = *r.figures;
    Json out = Json::object();
    out["OpenCircuitVoltage"] = Optional(f.OpenCircuitVoltage);
    out["ShortCircuitCurrent"] = f.ShortCircuitCurrent;
    out["MaximumPower"] = f.MaximumPower;
    out["FillFactor"] = Optional(f.FillFactor);
    out["Efficiency"] = f.Efficiency;
    return out;
}

// Measured current and power are held in A and W, those of the sweep and of the continuous
// solution in mA and mW. Only the measured ones are scaled, so that the three objects can be
// compared key by key.
Json MeasuredFiguresObject(const cellsim::fit::MeasuredFigures& m)
{
    Json out = Json::object();
    out["OpenCircuitVoltage"] = Optional(m.OpenCircuitVoltage);
    out["ShortCircuitCurrent"] = Optional(Scaled(m.ShortCircuitCurrent, 1000));
    out["MaximumPower"] = Optional(Scaled(m.MaximumPower, 1000));
    out["FillFactor"] = Optional(m.FillFactor);
    return out;
}

// The JSON names of the objectives, in FitObjective order.
constexpr const char* ObjectiveKeys[3] = {"current", "log", "relative"};

Json MeasuredFiguresObject(const FitReport& r)
{
    // The efficiency stands in the report itself, not among the measured figures, so it is added
    // to the object of the other overload.
    Json out = MeasuredFiguresObject(r.measured);
    out["Efficiency"] = Optional(r.measuredEfficiency);
    return out;
}

// The same names and units for the continuous solution's figures, with the
// voltage of the maximum power point [V].
Json ContinuousFiguresObject(const cellsim::fit::CellFigures& c)
{
    Json out = Json::object();
    out["OpenCircuitVoltage"] = Optional(c.OpenCircuitVoltage);
    out["ShortCircuitCurrent"] = c.ShortCircuitCurrent;
    out["MaximumPower"] = Optional(c.MaximumPower);
    out["MaximumPowerVoltage"] = Optional(c.MaximumPowerVoltage);
    out["FillFactor"] = Optional(c.FillFactor);
    out["Efficiency"] = Optional(c.Efficiency);
    return out;
}

// The reading: how the file was read, its blocks, the rows left out, the
// dark flag, the convention's reason and the area: at most 100 blocks and
// 100 rows, with their counts.
Json ReadingObject(const FitReport& r)
{
    const auto& reading = r.curve->Reading;
    Json out = Json::object();
    out["name"] = r.curve->Name;
    out["delimiter"] = DelimiterName(reading.Delimiter);
    out["decimalComma"] = reading.DecimalComma;
    out["columns"] = Json::array({reading.VoltageColumn, reading.CurrentColumn});
    out["voltageUnit"] = reading.VoltageUnit;
    out["currentUnit"] = reading.CurrentUnit;
    out["convention"] = ConventionKey(reading.Convention);
    out["block"] = reading.Block.empty() ? Json(nullptr) : Json(reading.Block);
    out["firstDataLine"] = reading.FirstDataLine;
    out["lastDataLine"] = reading.LastDataLine;
    out["assumed"] = reading.Assumed;
    Json blocks = Json::array();
    for (std::size_t k = 0; k < reading.Blocks.size() && k < 100; ++k) {
        const auto& b = reading.Blocks[k];
        Json block = Json::object();
        block["firstLine"] = b.FirstLine;
        block["lastLine"] = b.LastLine;
        block["points"] = b.Points;
        block["direction"] = b.Direction;
        block["header"] = b.Header;
        blocks.push_back(std::move(block));
    }
    out["blocks"] = std::move(blocks);
    out["blockCount"] = reading.BlockCount;
    out["blockIndex"] = reading.BlockIndex;
    Json leftOut = Json::array();
    // With 250 rows left out the list has 100 and leftOutCount says 250, so a reader of the
    // document can tell that the list was cut.
    for (std::size_t k = 0; k < reading.LeftOut.size() && k < 100; ++k) {
        Json row = Json::object();
        row["line"] = reading.LeftOut[k].Line;
        row["reason"] = reading.LeftOut[k].Reason;
        leftOut.push_back(std::move(row));
    }
    out["leftOut"] = std::move(leftOut);
    out["leftOutCount"] = reading.LeftOut.size();
    out["dark"] = reading.Dark;
    out["conventionReason"] = reading.ConventionReason;
    out["statedArea"] = Optional(reading.StatedArea);
    out["area"] = {{"value", r.area}, {"source", r.areaSource}};
    // Columns count from 1, so 0 is free to mean that there is no sigma column.
    out["sigmaColumn"] = reading.SigmaColumn ? Json(reading.SigmaColumn) : Json(nullptr);
    out["voltageRange"] = Json::array({Optional(reading.MinimumVoltage), Optional(reading.MaximumVoltage)});
    return out;
}

} // namespace

// A missing value keeps its key and is written as null, so readers need not test whether the key
// is there. "sweepError" is the exception: it appears only when the figures are missing.
ivsweep::Json JsonDocument(const FitReport& r)
{
    Json out = Json::object();
    out["rmse"] = r.rmse;
    out["pointCount"] = r.curve->Voltages.size();
    Json parameters = Json::object();
    for (int k = 0; k < cellsim::ParameterCount; ++k) {
        const ParameterReport& p = r.parameters[static_cast<std::size_t>(k)];
        Json parameter = Json::object();
        parameter["value"] = p.value;
        parameter["modelValue"] = p.modelValue;
        parameter["text"] = p.text;
        parameter["rounded"] = p.roundedText;
        parameter["held"] = p.held;
        parameter["standardError"] = Optional(p.standardError);
        // Fields 2 and 3 are J0 and Rsh: their standard error is that of the logarithm and must
        // not be read in the parameter's unit.
        parameter["standardErrorOfLogarithm"] = k == 2 || k == 3;
        // One profile end is enough: with a lower end of 1.2 and no upper one the interval is
        // [1.2, null]. With neither end, or when linear intervals were asked for, interval95 is
        // written, or null without it.
        if (r.intervals == cellsim::fit::FitIntervals::Profile && (p.profileEnd[0] || p.profileEnd[1]))
            // An open side is null.
            parameter["interval95"] = Json::array({Optional(p.profileEnd[0]), Optional(p.profileEnd[1])});
        else
            parameter["interval95"] =
                p.interval95 ? Json::array({p.interval95->first, p.interval95->second}) : Json(nullptr);
        const char* bound = BoundKey(p.bound);
        parameter["atBound"] = bound ? Json(bound) : Json(nullptr);
        parameters[ParameterKeys[k]] = std::move(parameter);
    }
    out["parameters"] = std::move(parameters);
    // Field order without the area and T is also the fit's own order 0 to 4, so the names Jph, J0,
    // Rsh, Rs and n go with the rows and columns of the matrix as they stand.
    Json names = Json::array();
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        if (FitIndexOfField[k] >= 0)
            names.push_back(ParameterKeys[k]);
    Json matrix = Json::array();
    for (const auto& row : r.correlations) {
        Json line = Json::array();
        for (const auto& x : row)
            line.push_back(Optional(x));
        matrix.push_back(std::move(line));
    }
    out["correlations"] = {{"parameters", std::move(names)}, {"matrix", std::move(matrix)}};
    out["residuals"] = r.residuals;
    out["fittedCurrents"] = r.fittedCurrents;
    out["figures"] = SweepFiguresObject(r);
    if (!r.figures)
        out["sweepError"] = {{"class", r.sweepErrorClass}, {"message", r.sweepError}};
    out["mathErrors"] = r.mathErrors;
    out["measured"] = MeasuredFiguresObject(r);
    out["continuousFigures"] = ContinuousFiguresObject(r.continuous);
    out["irradiance"] = r.irradiance * 1000; // [mW/cm²]
    out["reading"] = ReadingObject(r);
    out["notes"] = r.notes;
    // The model's, on which the fitted n depends.
    out["constants"] = {{"q", cellsim::ElementaryCharge}, {"k", cellsim::BoltzmannConstant}};
    out["evaluations"] = r.evaluations;
    // The enumerator is the index, so a new objective needs its name at the same place in
    // ObjectiveKeys.
    out["objective"] = ObjectiveKeys[static_cast<int>(r.objective)];
    out["weighted"] = r.weighted;
    out["cost"] = r.cost;
    out["currentFloor"] = Optional(r.currentFloor);
    out["intervals"] = r.intervals == cellsim::fit::FitIntervals::Profile ? "profile" : "linear";
    // The fitted parameters' keys: those on a bound or at infinity, and
    // those whose profile interval is open on a side ([lower, upper]).
    Json conditional = Json::array();
    // The report lists these by fit number, which is not the field number: 1 is J0, field 2. Used
    // directly as an index, it would pick the area's key.
    for (int j : r.intervalsConditionalOn)
        conditional.push_back(ParameterKeys[cellsim::FieldOfFitParameter[j]]);
    out["intervalsConditionalOn"] = std::move(conditional);
    Json open = Json::object();
    for (int j : r.intervalsOpenOn) {
        const auto& side = r.parameters[static_cast<std::size_t>(cellsim::FieldOfFitParameter[j])].intervalOpen;
        open[ParameterKeys[cellsim::FieldOfFitParameter[j]]] = Json::array({side[0], side[1]});
    }
    out["intervalsOpen"] = std::move(open);
    return out;
}

std::string JsonText(const FitReport& r) { return ivsweep::JsonText(JsonDocument(r)); }

// The same pair of class and message as in "sweepError", but alone under "error": that key tells a
// failed run from a fit, whose document has none at the top.
std::string JsonErrorText(const char* errorClass, const std::string& message)
{
    Json out = Json::object();
    out["error"] = {{"class", errorClass}, {"message", message}};
    return ivsweep::JsonText(out);
}

// An empty curve gives the heading alone. The fitted currents and the residuals are read by the
// index of the voltages, so there have to be at least as many of them. Commas part the fields, so
// the numbers cannot follow a decimal separator of ",", and no separator is taken.
std::string CsvText(const FitReport& r)
{
    std::string out = "voltage_V,measured_current_A,fitted_current_A,residual_A\n";
    const auto& curve = *r.curve;
    for (std::size_t k = 0; k < curve.Voltages.size(); ++k)
        out += cellsim::ExactNumber(curve.Voltages[k]) + "," + cellsim::ExactNumber(curve.Currents[k]) + "," +
               cellsim::ExactNumber(r.fittedCurrents[k]) + "," + cellsim::ExactNumber(r.residuals[k]) + "\n";
    return out;
}

std::string TableText(const FitReport& r, char separator, Language l)
{
    namespace measured = cellsim::measured;
    const auto& reading = r.curve->Reading;
    std::string out = cellsim::FitTableFileText(r.curve->Name, reading.Block, l) + "\n";
    out += cellsim::FitTableReadingText(r.curve->Voltages.size(), reading.VoltageColumn, reading.CurrentColumn,
                                        reading.VoltageUnit, reading.CurrentUnit,
                                        reading.Convention == cellsim::fit::SignConvention::Load, l) +
           "\n";
    if (!reading.Assumed.empty()) {
        std::string assumed;
        for (const auto& a : reading.Assumed)
            assumed += (assumed.empty() ? "" : " ") + a;
        out += cellsim::AssumedNotice.In(l) + assumed + "\n";
    }
    out += "\n";
    // Name, symbol, field text, unit, and the value rounded to its
    // uncertainty with its interval, or the parameter's state.
    std::vector<std::vector<std::string>> parameters{
        {"", "", measured::TextColumn.In(l), "", measured::RoundedColumn.In(l)}};
    for (int k = 0; k < cellsim::ParameterCount; ++k) {
        const ParameterReport& p = r.parameters[static_cast<std::size_t>(k)];
        std::string rounded;
        // The first state that applies wins, so the order counts. The area and T are inputs and
        // come first; a held value is named as held whatever its bound says; infinity is tested
        // before the other bounds, as it has no value to print. A parameter on a bound shows no
        // interval even if it has one, and "not determined" is left for a free parameter without
        // an interval.
        if (FitIndexOfField[k] < 0)
            rounded = measured::GivenText.In(l);
        else if (p.held)
            rounded = measured::HeldText.In(l);
        else if (p.bound == AtBound::Infinity)
            rounded = measured::AtInfinity.In(l);
        else if (p.bound != AtBound::None)
            rounded = p.rounded.Value + "  " + measured::AtItsBound.In(l);
        else if (p.rounded.Interval)
            rounded = cellsim::RoundedValueText(p.rounded);
        else
            rounded = p.rounded.Value + "  " + measured::NotDetermined.In(l);
        parameters.push_back({measured::ParameterNames[k].In(l), ParameterSymbols[k], p.text, ParameterUnits[k],
                              rounded});
    }
    out += Columns(parameters);
    out += "\nRMSE " + cellsim::ApproximateText(r.rmse, separator) + " A\n";
    // An unweighted fit of the current is the plain case and gets no line. Any other names its
    // objective, the current floor if there is one, and the cost.
    if (r.objective != cellsim::fit::FitObjective::Current || r.weighted) {
        out += std::string(cellsim::ObjectiveCaption.In(l)) + ": " +
               cellsim::ObjectiveNames[static_cast<int>(r.objective)].In(l) + (r.weighted ? cellsim::WeightedCaption.In(l) : "");
        if (r.currentFloor)
            out += std::string(cellsim::ListSeparator.In(l)) + cellsim::CurrentFloorCaption.In(l) + " " +
                   cellsim::ApproximateText(*r.currentFloor, separator) + " A";
        out += std::string(cellsim::ListSeparator.In(l)) + cellsim::CostCaption.In(l) + " " +
               cellsim::ApproximateText(r.cost, separator) + "\n";
    }
    if (r.intervals == cellsim::fit::FitIntervals::Profile)
        out += std::string(cellsim::ProfileIntervalsCaption.In(l)) + "\n";
    out += "\n";

    // The comparison is exact, so any light but the standard one gets its line; 0.08 W/cm² is
    // shown as 80.
    if (r.irradiance != cellsim::fit::StandardIrradiance)
        out += cellsim::measured::IrradianceText(cellsim::ApproximateText(r.irradiance * 1000, separator), l) + "\n\n";
    // A dark curve has no photocurrent and delivers no power: no figures,
    // as the window shows them.
    const bool dark = r.curve && r.curve->Reading.Dark;
    // Only the table hides the figures of a dark curve; the JSON document keeps them and sets
    // "dark" in its reading.
    const auto figure = [&](const std::optional<double>& x) {
        return x && !dark ? cellsim::FigureText(x, separator) : std::string(cellsim::UndefinedFigureText);
    };
    const auto& m = r.measured;
    // Null without sweep figures; the fitted column then shows each figure as undefined, while the
    // measured and continuous ones still stand.
    const auto* f = r.figures ? &*r.figures : nullptr;
    const auto& c = r.continuous;
    const struct {
        const cellsim::Message& name;
        const char* unit;
        std::optional<double> measured;
        std::optional<double> fitted;
        std::optional<double> continuous;
    } rows[] = {
        {measured::OpenCircuitVoltageName, "V", m.OpenCircuitVoltage, f ? f->OpenCircuitVoltage : std::nullopt,
         c.OpenCircuitVoltage},
        {measured::ShortCircuitCurrentName, "mA", Scaled(m.ShortCircuitCurrent, 1000),
         f ? std::optional<double>(f->ShortCircuitCurrent) : std::nullopt, c.ShortCircuitCurrent},
        {measured::MaximumPowerName, "mW", Scaled(m.MaximumPower, 1000),
         f ? std::optional<double>(f->MaximumPower) : std::nullopt, c.MaximumPower},
        {measured::FillFactorName, "", m.FillFactor, f ? f->FillFactor : std::nullopt, c.FillFactor},
        {measured::EfficiencyName, "%", r.measuredEfficiency, f ? std::optional<double>(f->Efficiency) : std::nullopt,
         c.Efficiency},
    };
    std::vector<std::vector<std::string>> figures{
        {"", measured::MeasuredColumn.In(l), measured::FittedColumn.In(l), measured::ContinuousColumn.In(l)}};
    // The fill factor's unit is an empty text, whose first character is the terminating zero, so
    // its name gets no empty brackets.
    for (const auto& row : rows)
        figures.push_back({std::string(row.name.In(l)) + (*row.unit ? std::string(" [") + row.unit + "]" : ""),
                           figure(row.measured), figure(row.fitted), figure(row.continuous)});
    out += Columns(figures);
    if (!r.figures)
        out += std::string(measured::SweepFailedText.In(l)) + cellsim::ErrorBoxText(r.sweepError) + "\n";
    // The note on open intervals names the parameters whose interval is open on a side; other
    // notes are handed the list of those the intervals are conditional on.
    for (const auto& note : r.notes)
        out += std::string(measured::NotePrefix.In(l)) +
               cellsim::FitNoteText(note, note == "intervals-open" ? r.intervalsOpenOn : r.intervalsConditionalOn, l) +
               "\n";
    out += cellsim::ModelConstantsText(l) + "\n";
    return out;
}

} // namespace ivfit
