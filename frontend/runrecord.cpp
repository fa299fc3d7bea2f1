/*
 * Turns the kept runs into what the chart and the data export show: legend entries, power curves
 * and their peaks, a power axis scale, and CSV text. Power passes through three steps: PowerCurve
 * computes the values, MaximumPowerPoint picks the peak from them, and PowerAxisScale takes the
 * largest peak over the runs. Legends and CSV pair values, entered texts and field names by index
 * alone, so these must all keep the same field order.
 */
#include "runrecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <cstdint>

#include "exportnumber.h"
#include "extended.h"
#include "numbertext.h"

namespace cellsim {

namespace {

// A legend names a value by its entered text; a pasted essay of digits is
// cut to this many characters and "…".
constexpr std::size_t LegendValueLimit = 16;

// The length comes from the lead byte alone: 0xE9 gives 3. A stray continuation byte (0x80 to
// 0xBF) counts as one character, so the scan in LegendValue still advances.
std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// The text without leading and trailing blanks, at most limit characters
// (whole UTF-8 sequences), "…" marking a cut.
std::string LegendValue(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    const std::string trimmed = text.substr(first, last - first + 1);
    std::size_t at = 0;
    // The limit is tested only while bytes remain, so 16 characters come back whole and a 17th
    // causes the cut. A sequence broken off at the end takes at past the size, which just ends the
    // loop.
    for (std::size_t characters = 0; at < trimmed.size(); ++characters) {
        if (characters == LegendValueLimit)
            return trimmed.substr(0, at) + "…";
        at += Utf8SequenceLength(static_cast<unsigned char>(trimmed[at]));
    }
    return trimmed;
}

// RunLegendTexts uses one index for this array, ParameterFieldNames and EnteredTexts, so a
// reordering here would label values with the wrong names.
std::array<double, ParameterCount> ParameterValues(const TCellParameters& p)
{
    return {p.PhotocurrentDensity, p.Area,         p.SaturationCurrentDensity, p.ShuntResistance,
            p.SeriesResistance,    p.DiodeFactor, p.Temperature};
}

// Unlike ==, this finds a NaN equal to the same NaN, but tells 0.0 from -0.0.
bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

} // namespace

std::string FieldTitle(const FieldName& field)
{
    std::string title = field.Caption;
    if (*field.Unit)
        title += std::string(" (") + field.Unit + ")";
    return title;
}

void RunRecord::Complete(const TSweepResult& result, char separator)
{
    Result = result;
    // The order is that of FigureFieldNames, by which RunsCsvText pairs each text with its key.
    FigureTexts = {FigureText(result.OpenCircuitVoltage, separator), FigureText(result.ShortCircuitCurrent, separator),
                   FigureText(result.MaximumPower, separator), FigureText(result.FillFactor, separator),
                   FigureText(result.Efficiency, separator)};
}

std::vector<std::string> RunLegendTexts(const std::vector<RunRecord>& runs, Language language)
{
    std::array<bool, ParameterCount> differs{};
    if (!runs.empty()) {
        const auto first = ParameterValues(runs.front().Parameters);
        for (const RunRecord& run : runs) {
            const auto values = ParameterValues(run.Parameters);
            for (int k = 0; k < ParameterCount; ++k)
                differs[k] = differs[k] || !SameBits(values[k], first[k]);
        }
    }
    std::vector<std::string> texts;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::string text = std::to_string(r + 1);
        const char* joint = ": ";
        for (int k = 0; k < ParameterCount; ++k) {
            if (!differs[k])
                continue;
            const FieldName& field = ParameterFieldNames[k];
            text += joint;
            // Index 1 is the area, whose Symbol is a Japanese word, so its name is taken by
            // language instead.
            text += k == 1 ? AreaLegendName.In(language) : field.Symbol;
            text += ' ';
            text += LegendValue(runs[r].EnteredTexts[k]);
            if (*field.Unit)
                text += std::string(" ") + field.Unit;
            joint = ", ";
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

// The seventh run (index 6) wraps round to index 0, red.
std::uint32_t RunColourRgb(std::size_t run) { return RunColours[run % std::size(RunColours)]; }

std::vector<double> PowerCurve(const RunRecord& run)
{
    // The sweep's own extended type, so that the products round alike on
    // every target.
    std::vector<double> power;
    const std::size_t count = std::min(run.Voltages.size(), run.Currents.size());
    power.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        // -0.005 A at 0.5 V gives 0.0025 W, then 2.5 mW. The cast to double before the scaling
        // must stay: scaling the extended product directly could change the last bit.
        const double watts = static_cast<double>((-Extended(run.Currents[k])) * Extended(run.Voltages[k]));
        power.push_back(static_cast<double>(Extended(watts) * Extended(1000.0)));
    }
    return power;
}

std::optional<PowerPoint> MaximumPowerPoint(const RunRecord& run)
{
    const std::vector<double> power = PowerCurve(run);
    std::optional<PowerPoint> best;
    for (std::size_t k = 0; k < power.size(); ++k) {
        // Starting from 0 with a strict > keeps the earliest of equal peaks and passes over zero,
        // negative and NaN powers.
        if (power[k] > (best ? best->Power : 0.0))
            best = PowerPoint{k, run.Voltages[k], power[k]};
    }
    return best;
}

std::string CsvCommentLine(std::string_view key, std::string_view text)
{
    std::string line = "#,\"";
    for (const std::string_view part : {key, std::string_view(": "), text}) {
        for (const char c : part) {
            // Where char is signed, UTF-8 bytes from 0x80 up would be negative, test as below 0x20
            // and be blanked.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F)
                line += ' ';
            else if (c == '"')
                line += "\"\"";
            else
                line += c;
        }
    }
    return line + "\"\n";
}

std::string CsvFieldKey(const FieldName& field)
{
    std::string key = std::string(field.Key) + " (" + field.Caption;
    if (*field.Unit)
        key += std::string(", ") + field.Unit;
    return key + ")";
}

std::string CsvFieldKey(const FieldName& field, const FieldMessages& messages, Language language)
{
    if (language == Language::Japanese)
        return CsvFieldKey(field);
    std::string key = std::string(field.Key) + " (" + messages.Name.English;
    if (*field.Unit)
        key += std::string(", ") + field.Unit;
    return key + ")";
}

std::string RunsCsvText(const std::vector<RunRecord>& runs, Language language)
{
    std::string out(Utf8ByteOrderMark);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const RunRecord& run = runs[r];
        if (r > 0)
            out += "\n";
        out += CsvCommentLine("run", std::to_string(r + 1));
        for (int k = 0; k < ParameterCount; ++k)
            out += CsvCommentLine(CsvFieldKey(ParameterFieldNames[k], ParameterFieldMessages[k], language),
                                  run.EnteredTexts[k]);
        if (run.Result) {
            for (int k = 0; k < FigureCount; ++k)
                out += CsvCommentLine(CsvFieldKey(FigureFieldNames[k], FigureFieldMessages[k], language),
                                      run.FigureTexts[k]);
        } else {
            // A cancelled run has no Error to dereference, so empty texts are passed for it.
            const bool cancelled = !run.Error;
            out += CsvCommentLine(RunEndKey.In(language),
                                  RunEndText(cancelled, cancelled ? std::string_view() : run.Error->ClassName,
                                             cancelled ? std::string() : run.Error->Message, language));
        }
        out += "voltage_V,current_A\n";
        const std::size_t count = std::min(run.Voltages.size(), run.Currents.size());
        for (std::size_t k = 0; k < count; ++k)
            out += CsvPointRow(run.Voltages[k], run.Currents[k]);
    }
    return out;
}

} // namespace cellsim

namespace cellsim {

namespace {

// The smallest of 1, 2 and 5 × 10^k that is at least x (> 0, finite); x
// itself where 10^k is out of double range.
double NiceCeiling(double x)
{
    double power = std::pow(10.0, std::floor(std::log10(x)));
    // For x = 2.76 the first decade is 1 and 5 is returned; for 7 even 5 is too small, so the
    // second pass returns 10. That pass also helps where log10 rounds down just below a whole
    // number.
    for (int decade = 0; decade < 2 && power > 0 && std::isfinite(power); ++decade, power *= 10) {
        for (const double mantissa : {1.0, 2.0, 5.0})
            if (mantissa * power >= x && std::isfinite(mantissa * power))
                return mantissa * power;
    }
    return x;
}

} // namespace

std::string MaximumPowerText(const PowerPoint& point, char separator)
{
    return FormatNumber(FigurePattern, point.Power, separator) + " mW";
}

double PowerAxisScale(const std::vector<RunRecord>& runs, double currentAxisMaximum)
{
    double largest = 0; // [mW]
    for (const RunRecord& run : runs)
        if (const auto best = MaximumPowerPoint(run))
            largest = std::max(largest, best->Power);
    // A peak of 2.5116 mW becomes 2.76 with the tenth added, so the axis top is 5 mW; over a
    // current axis up to 0.01 A the scale is 500. The tests keep out a division by zero and an
    // infinite peak.
    if (currentAxisMaximum > 0 && largest > 0 && std::isfinite(largest))
        return NiceCeiling(1.1 * largest) / currentAxisMaximum;
    return 1000;
}

} // namespace cellsim
