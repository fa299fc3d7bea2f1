#include "fitoutput.h"


#include "diode.h"
#include "exportnumber.h"
#include "fitsession.h"
#include "messages.h"
#include "numbertext.h"
#include "output.h"

namespace ivfit {

using cellsim::fit::AtBound;
using cellsim::fit::Language;

const char* const ParameterKeys[cellsim::ParameterCount] = {
    "PhotocurrentDensity", "Area", "SaturationCurrentDensity", "ShuntResistance",
    "SeriesResistance",    "DiodeFactor", "Temperature",
};

namespace {

// The fit's parameter number of a field, or −1 for the area and T.
constexpr int FitIndexOfField[cellsim::ParameterCount] = {0, -1, 1, 2, 3, 4, -1};

struct Texts {
    const char* ja;
    const char* en;
    const char* operator()(Language l) const { return l == Language::English ? en : ja; }
};

constexpr Texts ParameterNames[cellsim::ParameterCount] = {
    {"光電流密度", "photocurrent density"}, {"太陽電池表面積", "cell area"},
    {"逆飽和電流密度", "saturation current density"}, {"Rsh", "shunt resistance"},
    {"Rs", "series resistance"},              {"ダイオード因子", "diode factor"},
    {"絶対温度", "temperature"},
};
constexpr const char* ParameterSymbols[cellsim::ParameterCount] = {"Jph", "A", "J0", "Rsh", "Rs", "n", "T"};
constexpr const char* ParameterUnits[cellsim::ParameterCount] = {"mA/cm2", "cm2", "A/cm2", "kOhm", "Ohm", "", "K"};

std::string Padded(std::string text, std::size_t width)
{
    // Display width: a UTF-8 character of three bytes (Japanese) takes two columns.
    std::size_t columns = 0;
    for (std::size_t k = 0; k < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        columns += n >= 3 ? 2 : 1;
        k += n;
    }
    // A text as wide as its column or wider still gets a space: columns
    // never run together.
    text.append(columns < width ? width - columns : 1, ' ');
    return text;
}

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

std::optional<double> Scaled(const std::optional<double>& x, double factor)
{
    return x ? std::optional<double>(*x * factor) : std::nullopt;
}

// Figures in ivsweep's names and units: Voc [V], Isc [mA], Pmax [mW], FF, Eff [%].
Json SweepFiguresObject(const FitReport& r)
{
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

Json MeasuredFiguresObject(const cellsim::fit::MeasuredFigures& m)
{
    Json out = Json::object();
    out["OpenCircuitVoltage"] = Optional(m.OpenCircuitVoltage);
    out["ShortCircuitCurrent"] = Optional(Scaled(m.ShortCircuitCurrent, 1000));
    out["MaximumPower"] = Optional(Scaled(m.MaximumPower, 1000));
    out["FillFactor"] = Optional(m.FillFactor);
    return out;
}

Json MeasuredFiguresObject(const FitReport& r)
{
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
    return out;
}

} // namespace

std::string JsonText(const FitReport& r)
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
        parameter["held"] = p.held;
        parameter["standardError"] = Optional(p.standardError);
        parameter["standardErrorOfLogarithm"] = k == 2 || k == 3;
        parameter["interval95"] =
            p.interval95 ? Json::array({p.interval95->first, p.interval95->second}) : Json(nullptr);
        const char* bound = BoundKey(p.bound);
        parameter["atBound"] = bound ? Json(bound) : Json(nullptr);
        parameters[ParameterKeys[k]] = std::move(parameter);
    }
    out["parameters"] = std::move(parameters);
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
    return ivsweep::JsonText(out);
}

std::string JsonErrorText(const char* errorClass, const std::string& message)
{
    Json out = Json::object();
    out["error"] = {{"class", errorClass}, {"message", message}};
    return ivsweep::JsonText(out);
}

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
    const bool en = l == Language::English;
    const auto& reading = r.curve->Reading;
    std::string out;
    out += (en ? "file: " : "ファイル: ") + r.curve->Name;
    if (!reading.Block.empty())
        out += en ? " (block \"" + reading.Block + "\")" : "（ブロック「" + reading.Block + "」）";
    out += "\n";
    out += en ? std::to_string(r.curve->Voltages.size()) + " points, columns " + std::to_string(reading.VoltageColumn) +
                    " and " + std::to_string(reading.CurrentColumn) + ", " + reading.VoltageUnit + " and " +
                    reading.CurrentUnit + ", " + ConventionKey(reading.Convention) + " convention\n"
              : std::to_string(r.curve->Voltages.size()) + " 点、列 " + std::to_string(reading.VoltageColumn) + " と " +
                    std::to_string(reading.CurrentColumn) + "、単位 " + reading.VoltageUnit + " と " +
                    reading.CurrentUnit + "、" +
                    (reading.Convention == cellsim::fit::SignConvention::Load ? "負荷" : "発電") + "の符号\n";
    if (!reading.Assumed.empty()) {
        out += en ? "assumed:" : "仮定:";
        for (const auto& a : reading.Assumed)
            out += " " + a;
        out += "\n";
    }
    out += "\n";
    for (int k = 0; k < cellsim::ParameterCount; ++k) {
        const ParameterReport& p = r.parameters[static_cast<std::size_t>(k)];
        std::string line = Padded(ParameterNames[k](l), 28) + Padded(ParameterSymbols[k], 5) +
                           Padded(p.text, 22) + Padded(ParameterUnits[k], 8);
        if (FitIndexOfField[k] < 0)
            line += en ? "given" : "指定";
        else if (p.held)
            line += en ? "held" : "固定";
        else if (p.bound != AtBound::None)
            line += p.bound == AtBound::Infinity ? (en ? "at infinity" : "無限大") : (en ? "at its bound" : "範囲の端");
        else if (p.interval95)
            line += (en ? "95 % interval " : "95 % 区間 ") + cellsim::ApproximateText(p.interval95->first, separator) + " … " +
                    cellsim::ApproximateText(p.interval95->second, separator);
        else
            line += en ? "not determined by the data" : "データから決まりません";
        out += line + "\n";
    }
    out += "\nRMSE " + cellsim::ApproximateText(r.rmse, separator) + " A\n\n";

    if (r.irradiance != cellsim::fit::StandardIrradiance)
        out += cellsim::measured::IrradianceText(cellsim::ApproximateText(r.irradiance * 1000, separator), l) + "\n\n";
    out += Padded("", 32) + Padded(en ? "measured" : "測定", 14) + Padded(en ? "fitted cell" : "フィットしたセル", 14) +
           (en ? "continuous" : "連続解") + "\n";
    const auto figure = [&](const std::optional<double>& x) {
        return x ? cellsim::FigureText(x, separator) : std::string(cellsim::UndefinedFigureText);
    };
    const auto& m = r.measured;
    const auto* f = r.figures ? &*r.figures : nullptr;
    const auto& c = r.continuous;
    const struct {
        Texts name;
        const char* unit;
        std::optional<double> measured;
        std::optional<double> fitted;
        std::optional<double> continuous;
    } rows[] = {
        {{"開放電圧 Voc", "open-circuit voltage Voc"}, "V", m.OpenCircuitVoltage, f ? f->OpenCircuitVoltage : std::nullopt,
         c.OpenCircuitVoltage},
        {{"短絡電流 Isc", "short-circuit current Isc"}, "mA", Scaled(m.ShortCircuitCurrent, 1000),
         f ? std::optional<double>(f->ShortCircuitCurrent) : std::nullopt, c.ShortCircuitCurrent},
        {{"最大出力 Pmax", "maximum power Pmax"}, "mW", Scaled(m.MaximumPower, 1000),
         f ? std::optional<double>(f->MaximumPower) : std::nullopt, c.MaximumPower},
        {{"曲線因子 FF", "fill factor FF"}, "", m.FillFactor, f ? f->FillFactor : std::nullopt, c.FillFactor},
        {{"変換効率 Eff", "efficiency Eff"}, "%", r.measuredEfficiency,
         f ? std::optional<double>(f->Efficiency) : std::nullopt, c.Efficiency},
    };
    for (const auto& row : rows)
        out += Padded(std::string(row.name(l)) + (*row.unit ? std::string(" [") + row.unit + "]" : ""), 32) +
               Padded(figure(row.measured), 14) + Padded(figure(row.fitted), 14) + figure(row.continuous) + "\n";
    if (!r.figures)
        out += (en ? "the sweep of the fitted texts failed: " : "フィットしたテキストの掃引は失敗しました: ") +
               cellsim::ErrorBoxText(r.sweepError) + "\n";
    for (const auto& note : r.notes)
        out += std::string(en ? "note: " : "注: ") + cellsim::FitNoteText(note, l) + "\n";
    out += cellsim::ModelConstantsText(l) + "\n";
    return out;
}

} // namespace ivfit
