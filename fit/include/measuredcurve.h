#pragma once
// Reading a measured I-V curve from the bytes of a text file: delimiters,
// decimal comma, encodings, header and unit lines, sign convention. The
// reader takes bytes and a name (for messages), never a path, so the page
// (no file system) and ivfit share it.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "fitlanguage.h"

namespace cellsim::fit {

// Load convention: a cell delivering power has I < 0 (this program's and a
// source-measure unit's). Generator convention: I > 0.
enum class SignConvention { Load, Generator };

// Limits of what is read: more is refused, never read halfway.
inline constexpr std::size_t MaximumPoints = 1000000;
inline constexpr std::size_t MaximumBytes = 64u * 1024u * 1024u;
// Five free parameters need more points than that.
inline constexpr std::size_t MinimumPoints = 6;

struct ReadOptions {
    // 1-based numbers of the voltage and the current column.
    std::optional<int> VoltageColumn;
    std::optional<int> CurrentColumn;
    // "V", "mV"; "A", "mA", "uA" (or "µA"), "nA", "pA", "A/cm2", "mA/cm2",
    // "A/m2", "mA/m2", in any spelling the file's header may use.
    std::optional<std::string> VoltageUnit;
    std::optional<std::string> CurrentUnit;
    std::optional<SignConvention> Convention;
    // ',', ';', '\t' or ' ' (runs of blanks).
    std::optional<char> Delimiter;
    // Numbers written with a decimal comma.
    std::optional<bool> DecimalComma;
    // The cell area [cm²], for currents given as densities.
    double Area = 0.5;
    // 1-based number of the block to read (Reading::Blocks); else the longest.
    std::optional<int> Block;
    // 1-based number of a column of standard deviations of the current, in
    // the current column's unit and scaling (area included).
    std::optional<int> SigmaColumn;
    // Rows whose voltage [V] lies outside [MinimumVoltage, MaximumVoltage]
    // are left out ("outside-voltage-range"); either side may be open.
    std::optional<double> MinimumVoltage;
    std::optional<double> MaximumVoltage;
};

// A block of rows of one shape, or one sweep of it where its voltage turns.
struct DataBlock {
    std::size_t FirstLine = 0; // 1-based
    std::size_t LastLine = 0;
    std::size_t Points = 0;    // rows, measurements or not
    std::string Direction;     // "up", "down" or "none" (the voltage)
    std::string Header;        // the line just above the block, as text (may be empty)
};

// A row left out of the curve.
struct LeftOutRow {
    std::size_t Line = 0;
    // "not-a-measurement": NaN, Inf or an overflow code (|x| >= 1e30);
    // "outside-voltage-range": outside the voltage window asked for; a fit
    // adds "below-current-floor" and "sign" (fit::FitLeftOut).
    std::string Reason;
};

// The spellings of units the reader takes, canonical names first.
const std::vector<std::string>& KnownVoltageUnits();
const std::vector<std::string>& KnownCurrentUnits();
// The canonical name of a unit's text ("mA cm-2" -> "mA/cm2"), or empty.
std::string CanonicalVoltageUnit(std::string_view text);
std::string CanonicalCurrentUnit(std::string_view text);

// What the reader found or assumed; every choice it made is here, so a front
// end can show it and let the user change it.
struct Reading {
    char Delimiter = ',';       // ',', ';', '\t' or ' '
    bool DecimalComma = false;
    int VoltageColumn = 1;      // 1-based
    int CurrentColumn = 2;      // 1-based
    std::string VoltageUnit = "V";
    std::string CurrentUnit = "A";
    SignConvention Convention = SignConvention::Load;
    // Which block of the program's own saved data was read: "measured",
    // "run 1"; empty for any other file. Saved data: blocks separated by
    // blank lines, each of "#" comment lines directly above a "voltage_V,…"
    // header and its rows. The measured block is the first whose comment
    // lines contain "measured" (any case); without one, the first block.
    std::string Block;
    // What the file did not say and the reader assumed, as keys:
    // "columns" (more than two columns that could be voltage or current, no
    // header naming them), "voltage-unit", "current-unit", "convention",
    // "block" (the file has other blocks), "left-out" (rows left out).
    std::vector<std::string> Assumed;
    // Every block of the file (at most the first 1000), in file order; the one
    // read is BlockIndex (1-based) of BlockCount. Empty for saved runs.
    std::vector<DataBlock> Blocks;
    std::size_t BlockCount = 1;
    std::size_t BlockIndex = 1;
    // Rows of the block whose voltage or current is not a measurement.
    std::vector<LeftOutRow> LeftOut;
    // No photocurrent: the current nearest 0 V is within the noise of 0.
    bool Dark = false;
    // How the convention was found: "option", "current-at-zero-and-slope",
    // "current-at-zero", "slope", "dark-slope", "assumed".
    std::string ConventionReason;
    // The area the file states ("Area: 4.0 [cm²]"), in cm².
    std::optional<double> StatedArea;
    // The area a current density was multiplied by, 0 when the current is
    // not a density.
    double DensityArea = 0;
    // 1-based line numbers of the first and the last data row.
    std::size_t FirstDataLine = 0;
    std::size_t LastDataLine = 0;
    // The text of the header lines above the data (decoded to UTF-8), for a
    // front end's preview; at most a few lines.
    std::vector<std::string> HeaderLines;
    // The column of standard deviations read, 0 for none.
    int SigmaColumn = 0;
    // The voltage window asked for [V].
    std::optional<double> MinimumVoltage;
    std::optional<double> MaximumVoltage;
};

struct MeasuredCurve {
    std::string Name;
    // In file order: voltage [V] and current [A], load convention.
    std::vector<double> Voltages;
    std::vector<double> Currents;
    fit::Reading Reading; // qualified: the member has the type's name
    // Standard deviations of the currents [A], when a column gives them.
    std::vector<double> Sigmas;
    // The 1-based line of each point.
    std::vector<std::size_t> Lines;
};

// A file that cannot be read as a measured curve. Message() is the Japanese
// text; Text(language) gives either language. Line and column are 1-based,
// 0 where they do not apply.
class EMeasuredCurveError : public Exception {
public:
    enum class Kind {
        Empty,          // no bytes, or only blank lines
        Binary,         // NUL bytes or other signs of a binary file
        TooLarge,       // more than MaximumBytes
        TooManyPoints,  // more than MaximumPoints
        NoNumericRows,
        SingleColumn,
        TooFewPoints,   // fewer than MinimumPoints
        NotFinite,      // no longer given by the reader; kept for its number
        TooFewMeasurements, // fewer than MinimumPoints once rows that are not measurements are left out
        NotANumber,     // a cell that is not a number inside the data
        AmbiguousDecimalComma,
        AllVoltagesEqual,
        BadColumn,      // a chosen column the data does not have
        BadUnit,        // an option's or a header's unit that is not known (a header's: line and column)
        BadBlock,       // a block number the file does not have
        NoColumns,      // no column can be the voltage or the current
        BadSigma,       // a standard deviation not above 0 or not a number (line and column)
        TooFewInVoltageRange, // fewer than MinimumPoints inside the voltage window
    };
    EMeasuredCurveError(Kind kind, std::string name, std::size_t line = 0, std::size_t column = 0,
                        std::string detail = {}, std::string extra = {});
    Kind ErrorKind() const noexcept { return m_kind; }
    const std::string& Name() const noexcept { return m_name; }
    std::size_t Line() const noexcept { return m_line; }
    std::size_t Column() const noexcept { return m_column; }
    const std::string& Detail() const noexcept { return m_detail; }
    // TooFewMeasurements: the lines left out ("7, 9").
    const std::string& Extra() const noexcept { return m_extra; }
    std::string Text(Language language) const;
    const char* ClassName() const noexcept override { return "EMeasuredCurveError"; }

private:
    Kind m_kind;
    std::string m_name;
    std::size_t m_line;
    std::size_t m_column;
    std::string m_detail;
    std::string m_extra;
};

// The cells of one line of a delimited text as the reader splits them (RFC
// 4180 quotes, blanks around cells trimmed): for small tables of settings
// beside the measured files.
std::vector<std::string> DelimitedCells(std::string_view line, char delimiter);

// Reads the curve. Throws EMeasuredCurveError; never returns a partial curve.
MeasuredCurve ReadMeasuredCurve(std::string_view bytes, std::string_view name, const ReadOptions& options = {});

// Every block of a file, reading it once: for block k (1-based, in the
// file's order) each(k, curve, nullptr) with the curve ReadMeasuredCurve
// gives with options.Block = k, or each(k, nullptr, error) with the error
// it throws for that block alone; each returns false to stop. A saved file
// of this program gives its measured block only. What no block can be read
// for (the file is empty, binary, has no numbers…) throws as
// ReadMeasuredCurve does; options.Block is not used.
using BlockVisitor = std::function<bool(std::size_t block, MeasuredCurve* curve, std::exception_ptr error)>;
void ReadEveryBlock(std::string_view bytes, std::string_view name, const ReadOptions& options,
                    const BlockVisitor& each);

} // namespace cellsim::fit
