#pragma once
// What the window keeps of each START run, for the chart's compare mode, its
// power curves and the data export: the texts the run was started with, its
// points, and its figures once it has completed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cellparameters.h"
#include "messages.h"
#include "sweep.h"

namespace cellsim {

// A field as the user knows it: the caption beside it, its unit in plain
// characters (empty for a dimensionless quantity), and a short name for
// legends (the usual symbol; the area by name, since "A" reads as amperes
// next to units), and a key in ASCII letters for the saved data, which a
// script finds whatever the captions' characters.
struct FieldName {
    const char* Caption;
    const char* Unit;
    const char* Symbol;
    const char* Key;
};

// The seven input fields in field order.
inline constexpr FieldName ParameterFieldNames[ParameterCount] = {
    {"光電流密度", "mA/cm2", "Jph", "Jph"},
    {"太陽電池表面積", "cm2", "面積", "Area"},
    {"逆飽和電流密度", "A/cm2", "J0", "J0"},
    {"Rsh", "kΩ", "Rsh", "Rsh"},
    {"Ｒｓ", "Ω", "Rs", "Rs"},
    {"ダイオード因子", "", "n", "n"},
    {"絶対温度", "K", "T", "T"},
};

// The five result fields in field order.
inline constexpr int FigureCount = 5;
inline constexpr FieldName FigureFieldNames[FigureCount] = {
    {"Ｖｏｃ", "V", "Voc", "Voc"},  {"Ｉｓｃ", "mA", "Isc", "Isc"}, {"Ｐｍａｘ", "mW", "Pmax", "Pmax"},
    {"Ｆ．Ｆ．", "", "FF", "FF"}, {"変換効率", "%", "Eff", "Eff"},
};

// "光電流密度 (mA/cm2)", or the caption alone for a dimensionless field.
std::string FieldTitle(const FieldName& field);

struct RunRecord {
    // The seven field texts exactly as the run read them.
    std::array<std::string, ParameterCount> EnteredTexts;
    TCellParameters Parameters{};
    // The points in sweep order: voltage [V] and current [A].
    std::vector<double> Voltages;
    std::vector<double> Currents;
    // Set once the run has completed, with its figures' texts as the result
    // fields show them. A run ended by an error or a cancel keeps its points
    // and has no figures.
    std::optional<TSweepResult> Result;
    std::array<std::string, FigureCount> FigureTexts;
    // Set when an error ended the run, even after its last point (a figure
    // that cannot be computed): the error's class name ("EInvalidOp", empty
    // for an error from outside the model) and its message. A run with
    // neither figures nor an error was cancelled.
    struct RunError {
        std::string ClassName;
        std::string Message;
    };
    std::optional<RunError> Error;

    void AddPoint(double v, double i)
    {
        Voltages.push_back(v);
        Currents.push_back(i);
    }
    // Records the completed run's figures, written with separator.
    void Complete(const TSweepResult& result, char separator);
    void Fail(std::string className, std::string message) { Error = RunError{std::move(className), std::move(message)}; }
};

// A legend entry for each run, naming it by the parameters in which any run
// differs from the first, at this run's values as entered: "2: Rs 100 Ω".
// Parameters are compared by their model values, so "10" and "10.0" are the
// same. With no difference the entries are the run numbers alone.
std::vector<std::string> RunLegendTexts(const std::vector<RunRecord>& runs, Language language = Language::Japanese);

// The colour of run number run (from 0) when each run has its own curve, as
// 0xRRGGBB: red first, the colour of the single curve, then colours from
// Okabe and Ito's set, which stay apart for the common colour-vision
// deficiencies, each with a contrast of at least 3:1 on white (their yellow,
// sky blue and orange are too pale and left out; a darker orange comes
// last). After six the colours repeat.
inline constexpr std::uint32_t RunColours[] = {0xFF0000, 0x0072B2, 0x009E73, 0xCC79A7, 0x000000, 0xB35F00};
std::uint32_t RunColourRgb(std::size_t run);

// The power the cell delivers at each point, P = −V·I [mW], computed as the
// sweep computes its maximum power: the product with a 64-bit significand,
// rounded to watts, then scaled to milliwatts with one more rounding. So the
// largest positive value of the curve is, bit for bit, the run's
// MaximumPower.
std::vector<double> PowerCurve(const RunRecord& run);

struct PowerPoint {
    std::size_t Index; // of the point in the run
    double Voltage;    // [V]
    double Power;      // [mW]
};

// The first point of largest positive power, or nothing when no point
// delivers power.
std::optional<PowerPoint> MaximumPowerPoint(const RunRecord& run);

// The maximum power as its marker shows it: "2.5116 mW", written like the
// figures.
std::string MaximumPowerText(const PowerPoint& point, char separator);

// The power axis's scale, in its units (mW) per unit of the current axis
// (A): the largest power of any run lies at least a tenth below the top of
// the axis, whose top is 1, 2 or 5 × 10^k mW, and the zeros of both axes are
// level. currentAxisMaximum is the current axis's top before any zoom. With
// no run delivering power (or a current axis without a positive top),
// 1000: the power in mW reads as the current in mA.
double PowerAxisScale(const std::vector<RunRecord>& runs, double currentAxisMaximum);

// A comment line of the saved data: "#", then the key and the text as one
// quoted field, quotes doubled, so that a CSV reader gives the text back
// whole however many commas it holds ("0,5" where the decimal separator is a
// comma), and a reader told that "#" starts a comment skips the line:
//   CsvCommentLine("Voc (Ｖｏｃ, V)", "0,6543") -> #,"Voc (Ｖｏｃ, V): 0,6543"
//   CsvCommentLine("run", "say \"hi\"")          -> #,"run: say ""hi"""
// Control characters become spaces, so no text can start a line of its own.
std::string CsvCommentLine(std::string_view key, std::string_view text);

// The key of a field's comment line: its ASCII key, then its caption and
// unit, "Jph (光電流密度, mA/cm2)", "n (ダイオード因子)".
std::string CsvFieldKey(const FieldName& field);
// The same with the caption in a language: "Jph (Photocurrent density, mA/cm2)".
std::string CsvFieldKey(const FieldName& field, const FieldMessages& messages, Language language);

// The UTF-8 byte-order mark that starts the saved data, so that a
// spreadsheet on a system whose own code page is not UTF-8 (Japanese
// Windows) reads the captions right. pandas' default reader skips it;
// Python's csv module does when the file is opened as "utf-8-sig", and
// otherwise reads the first comment line as "\ufeff#" and its text.
inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Every run as CSV text, for a spreadsheet or a script: the byte-order mark,
// then one block per run, separated by a blank line: comment lines (see
// CsvCommentLine) with the run's number, the entered texts and the figure
// texts, or how the run ended without figures, then "voltage_V,current_A"
// and one row per point in shortest round-trip form, so a reader gets back
// the exact doubles. The keys' ASCII parts are the same in both languages;
// the captions beside them and the end of a run without figures are in the
// language given.
std::string RunsCsvText(const std::vector<RunRecord>& runs, Language language = Language::Japanese);

} // namespace cellsim
