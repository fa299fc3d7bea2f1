#pragma once
// Reading a measured I-V curve from the bytes of a text file: delimiters,
// decimal comma, encodings, header and unit lines, sign convention. The
// reader takes bytes and a name (for messages), never a path, so the page
// (no file system) and ivfit share it.

#include <cstddef>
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
    // "V", "mV"; "A", "mA", "uA" (or "µA"), "nA", "A/cm2", "mA/cm2", "A/m2".
    std::optional<std::string> VoltageUnit;
    std::optional<std::string> CurrentUnit;
    std::optional<SignConvention> Convention;
    // ',', ';', '\t' or ' ' (runs of blanks).
    std::optional<char> Delimiter;
    // Numbers written with a decimal comma.
    std::optional<bool> DecimalComma;
    // The cell area [cm²], for currents given as densities.
    double Area = 0.5;
};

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
    // "columns" (more than two numeric columns, no header naming them),
    // "voltage-unit", "current-unit", "convention".
    std::vector<std::string> Assumed;
    // 1-based line numbers of the first and the last data row.
    std::size_t FirstDataLine = 0;
    std::size_t LastDataLine = 0;
    // The text of the header lines above the data (decoded to UTF-8), for a
    // front end's preview; at most a few lines.
    std::vector<std::string> HeaderLines;
};

struct MeasuredCurve {
    std::string Name;
    // In file order: voltage [V] and current [A], load convention.
    std::vector<double> Voltages;
    std::vector<double> Currents;
    fit::Reading Reading; // qualified: the member has the type's name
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
        NotFinite,      // a number beyond double range, inf, nan
        NotANumber,     // a cell that is not a number inside the data
        AmbiguousDecimalComma,
        AllVoltagesEqual,
        BadColumn,      // a chosen column the data does not have
        BadUnit,        // an option's unit that is not known
    };
    EMeasuredCurveError(Kind kind, std::string name, std::size_t line = 0, std::size_t column = 0,
                        std::string detail = {});
    Kind ErrorKind() const noexcept { return m_kind; }
    const std::string& Name() const noexcept { return m_name; }
    std::size_t Line() const noexcept { return m_line; }
    std::size_t Column() const noexcept { return m_column; }
    const std::string& Detail() const noexcept { return m_detail; }
    std::string Text(Language language) const;
    const char* ClassName() const noexcept override { return "EMeasuredCurveError"; }

private:
    Kind m_kind;
    std::string m_name;
    std::size_t m_line;
    std::size_t m_column;
    std::string m_detail;
};

// Reads the curve. Throws EMeasuredCurveError; never returns a partial curve.
MeasuredCurve ReadMeasuredCurve(std::string_view bytes, std::string_view name, const ReadOptions& options = {});

} // namespace cellsim::fit
