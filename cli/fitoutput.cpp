#include "fitoutput.h"

#include <cmath>

#include "exportnumber.h"
#include "fitsession.h"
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
    if (columns < width)
        text.append(width - columns, ' ');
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

// JSON has no infinity and no NaN: such a number is null.
std::string JsonNumber(double x) { return std::isfinite(x) ? cellsim::ExactNumber(x) : "null"; }

std::string OptionalNumber(const std::optional<double>& x) { return x ? JsonNumber(*x) : "null"; }

std::string NumberArray(const std::vector<double>& values)
{
    std::string out = "[";
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k)
            out += k % 8 ? ", " : ",\n  ";
        out += JsonNumber(values[k]);
    }
    return out + "]";
}

std::string StringArray(const std::vector<std::string>& values)
{
    std::string out = "[";
    for (std::size_t k = 0; k < values.size(); ++k)
        out += (k ? ", " : "") + ivsweep::JsonString(values[k]);
    return out + "]";
}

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

// Figures in ivsweep's names and units: Voc [V], Isc [mA], Pmax [mW], FF, Eff [%].
std::string SweepFiguresObject(const FitReport& r)
{
    if (!r.figures)
        return "null";
    const auto& f = *r.figures;
    return "{\"OpenCircuitVoltage\": " + OptionalNumber(f.OpenCircuitVoltage) +
           ", \"ShortCircuitCurrent\": " + JsonNumber(f.ShortCircuitCurrent) +
           ", \"MaximumPower\": " + JsonNumber(f.MaximumPower) + ", \"FillFactor\": " + OptionalNumber(f.FillFactor) +
           ", \"Efficiency\": " + JsonNumber(f.Efficiency) + "}";
}

std::optional<double> Scaled(const std::optional<double>& x, double factor)
{
    return x ? std::optional<double>(*x * factor) : std::nullopt;
}

std::string MeasuredFiguresObject(const cellsim::fit::MeasuredFigures& m)
{
    return "{\"OpenCircuitVoltage\": " + OptionalNumber(m.OpenCircuitVoltage) +
           ", \"ShortCircuitCurrent\": " + OptionalNumber(Scaled(m.ShortCircuitCurrent, 1000)) +
           ", \"MaximumPower\": " + OptionalNumber(Scaled(m.MaximumPower, 1000)) +
           ", \"FillFactor\": " + OptionalNumber(m.FillFactor) + "}";
}

const char* NoteText(const std::string& key, Language language)
{
    if (key == "open-circuit-beyond-sweep")
        return Texts{"フィットしたセルの開放電圧は掃引の 1 V を超えるため、Voc は 1 V までの値です",
                     "the fitted cell's open-circuit voltage lies beyond the sweep's 1 V: Voc reads the sweep's end"}(
            language);
    if (key == "coarse-current-steps")
        return Texts{"掃引の電流刻み 10 µA はこのセルの電流に比べて粗いため、図の値は概数です",
                     "the sweep's 10 µA current steps are coarse against this cell's current: its figures are rough"}(
            language);
    if (key == "low-temperature")
        return Texts{"温度が 150 K 未満です（°C で入力しましたか？）", "the temperature is below 150 K (typed in °C?)"}(language);
    return key.c_str();
}

// The blocks, the rows left out, the dark flag, the convention's reason
// and the area: at most 100 blocks and 100 rows, with their counts.
std::string ReadingDetails(const FitReport& r)
{
    const auto& reading = r.curve->Reading;
    std::string out = ",\n  \"blocks\": [";
    for (std::size_t k = 0; k < reading.Blocks.size() && k < 100; ++k) {
        const auto& b = reading.Blocks[k];
        out += (k ? ",\n    " : "\n    ");
        out += "{\"firstLine\": " + std::to_string(b.FirstLine) + ", \"lastLine\": " + std::to_string(b.LastLine) +
               ", \"points\": " + std::to_string(b.Points) + ", \"direction\": " + ivsweep::JsonString(b.Direction) +
               ", \"header\": " + ivsweep::JsonString(b.Header) + "}";
    }
    out += "], \"blockCount\": " + std::to_string(reading.BlockCount) +
           ", \"blockIndex\": " + std::to_string(reading.BlockIndex) + ",\n  \"leftOut\": [";
    for (std::size_t k = 0; k < reading.LeftOut.size() && k < 100; ++k)
        out += std::string(k ? ", " : "") + "{\"line\": " + std::to_string(reading.LeftOut[k].Line) +
               ", \"reason\": " + ivsweep::JsonString(reading.LeftOut[k].Reason) + "}";
    out += "], \"leftOutCount\": " + std::to_string(reading.LeftOut.size()) +
           ", \"dark\": " + (reading.Dark ? "true" : "false") +
           ", \"conventionReason\": " + ivsweep::JsonString(reading.ConventionReason) +
           ", \"statedArea\": " + OptionalNumber(reading.StatedArea) + ", \"area\": {\"value\": " +
           JsonNumber(r.area) + ", \"source\": " + ivsweep::JsonString(r.areaSource) + "}";
    return out;
}

} // namespace

std::string JsonText(const FitReport& r)
{
    std::string out = "{\"rmse\": " + JsonNumber(r.rmse) + ",\n\"pointCount\": " +
                      std::to_string(r.curve->Voltages.size()) + ",\n\"parameters\": {";
    for (int k = 0; k < cellsim::ParameterCount; ++k) {
        const ParameterReport& p = r.parameters[static_cast<std::size_t>(k)];
        out += k ? ",\n  " : "\n  ";
        out += ivsweep::JsonString(ParameterKeys[k]) + ": {\"value\": " + JsonNumber(p.value) +
               ", \"modelValue\": " + JsonNumber(p.modelValue) + ", \"text\": " + ivsweep::JsonString(p.text) +
               ", \"held\": " + (p.held ? "true" : "false") + ", \"standardError\": " + OptionalNumber(p.standardError) +
               ", \"standardErrorOfLogarithm\": " + (k == 2 || k == 3 ? "true" : "false") + ", \"interval95\": ";
        if (p.interval95) {
            out += '[';
            out += JsonNumber(p.interval95->first);
            out += ", ";
            out += JsonNumber(p.interval95->second);
            out += ']';
        } else {
            out += "null";
        }
        const char* bound = BoundKey(p.bound);
        out += ", \"atBound\": " + (bound ? ivsweep::JsonString(bound) : std::string("null")) + "}";
    }
    out += "},\n\"correlations\": {\"parameters\": [";
    bool first = true;
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        if (FitIndexOfField[k] >= 0) {
            out += (first ? "" : ", ") + ivsweep::JsonString(ParameterKeys[k]);
            first = false;
        }
    out += "], \"matrix\": [";
    for (int a = 0; a < cellsim::fit::FitParameterCount; ++a) {
        out += a ? ",\n  [" : "\n  [";
        for (int b = 0; b < cellsim::fit::FitParameterCount; ++b)
            out += (b ? ", " : "") + OptionalNumber(r.correlations[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]);
        out += "]";
    }
    out += "]},\n\"residuals\": " + NumberArray(r.residuals) + ",\n\"fittedCurrents\": " + NumberArray(r.fittedCurrents);
    out += ",\n\"figures\": " + SweepFiguresObject(r);
    if (!r.figures)
        out += ",\n\"sweepError\": {\"class\": " + ivsweep::JsonString(r.sweepErrorClass) +
               ", \"message\": " + ivsweep::JsonString(r.sweepError) + "}";
    out += ",\n\"mathErrors\": " + std::to_string(r.mathErrors);
    out += ",\n\"measured\": " + MeasuredFiguresObject(r.measured);
    const auto& reading = r.curve->Reading;
    out += ",\n\"reading\": {\"name\": " + ivsweep::JsonString(r.curve->Name) +
           ", \"delimiter\": " + ivsweep::JsonString(DelimiterName(reading.Delimiter)) +
           ", \"decimalComma\": " + (reading.DecimalComma ? "true" : "false") + ", \"columns\": [" +
           std::to_string(reading.VoltageColumn) + ", " + std::to_string(reading.CurrentColumn) +
           "], \"voltageUnit\": " + ivsweep::JsonString(reading.VoltageUnit) +
           ", \"currentUnit\": " + ivsweep::JsonString(reading.CurrentUnit) +
           ", \"convention\": " + ivsweep::JsonString(ConventionKey(reading.Convention)) +
           ", \"block\": " + (reading.Block.empty() ? std::string("null") : ivsweep::JsonString(reading.Block)) +
           ", \"firstDataLine\": " + std::to_string(reading.FirstDataLine) +
           ", \"lastDataLine\": " + std::to_string(reading.LastDataLine) +
           ", \"assumed\": " + StringArray(reading.Assumed) + ReadingDetails(r) + "}";
    out += ",\n\"notes\": " + StringArray(r.notes);
    out += ",\n\"evaluations\": " + std::to_string(r.evaluations) + "}\n";
    return out;
}

std::string JsonErrorText(const char* errorClass, const std::string& message)
{
    return "{\"error\": {\"class\": " + ivsweep::JsonString(errorClass) +
           ", \"message\": " + ivsweep::JsonString(message) + "}}\n";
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

    out += Padded("", 32) + Padded(en ? "measured" : "測定", 14) + (en ? "fitted cell" : "フィットしたセル") + "\n";
    const auto figure = [&](const std::optional<double>& x) {
        return x ? cellsim::FigureText(x, separator) : std::string(cellsim::UndefinedFigureText);
    };
    const auto& m = r.measured;
    const auto* f = r.figures ? &*r.figures : nullptr;
    const struct {
        Texts name;
        const char* unit;
        std::optional<double> measured;
        std::optional<double> fitted;
    } rows[] = {
        {{"開放電圧 Voc", "open-circuit voltage Voc"}, "V", m.OpenCircuitVoltage, f ? f->OpenCircuitVoltage : std::nullopt},
        {{"短絡電流 Isc", "short-circuit current Isc"}, "mA", Scaled(m.ShortCircuitCurrent, 1000),
         f ? std::optional<double>(f->ShortCircuitCurrent) : std::nullopt},
        {{"最大出力 Pmax", "maximum power Pmax"}, "mW", Scaled(m.MaximumPower, 1000),
         f ? std::optional<double>(f->MaximumPower) : std::nullopt},
        {{"曲線因子 FF", "fill factor FF"}, "", m.FillFactor, f ? f->FillFactor : std::nullopt},
        {{"変換効率 Eff", "efficiency Eff"}, "%", std::nullopt, f ? std::optional<double>(f->Efficiency) : std::nullopt},
    };
    for (const auto& row : rows)
        out += Padded(std::string(row.name(l)) + (*row.unit ? std::string(" [") + row.unit + "]" : ""), 32) +
               Padded(figure(row.measured), 14) + figure(row.fitted) + "\n";
    if (!r.figures)
        out += (en ? "the sweep of the fitted texts failed: " : "フィットしたテキストの掃引は失敗しました: ") +
               cellsim::ErrorBoxText(r.sweepError) + "\n";
    for (const auto& note : r.notes)
        out += std::string(en ? "note: " : "注: ") + NoteText(note, l) + "\n";
    return out;
}

} // namespace ivfit
