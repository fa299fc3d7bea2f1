#pragma once
// The reader's parts, shared by its files and by nothing else: text and
// cells (readertext.cpp), units and header names (readerunits.cpp), blocks
// of rows (readerblocks.cpp). measuredcurve.cpp puts them together.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measuredcurve.h"

namespace cellsim::fit::reader {

// ---------------------------------------------------------------- text (readertext.cpp)

std::string FromUtf16(std::string_view bytes, bool bigEndian);
// Header text in UTF-8: as it is when it is UTF-8, else Shift_JIS for the
// few characters a table's header needs, else Latin-1.
std::string DecodeHeaderText(std::string_view raw);
bool LooksBinary(std::string_view text);
// A cell's text for a message: at most 40 bytes, valid UTF-8.
std::string CellForMessage(std::string_view cell);

// Lines ended by LF, CRLF or CR, numbered from the given number.
class Lines {
public:
    Lines(std::string_view text, std::size_t firstNumber) : m_text(text), m_number(firstNumber - 1) {}
    bool Next(std::string_view& line);
    std::size_t Number() const { return m_number; }
    std::size_t LineStart() const { return m_lineStart; }
    std::size_t Position() const { return m_pos; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_lineStart = 0;
    std::size_t m_number;
};

bool IsBlankChar(char c);
std::string_view Trim(std::string_view s);
bool IsBlankLine(std::string_view line);
// '#' or '%' first; ';' too, unless ';' is the delimiter (then an empty
// first cell is data).
bool IsCommentLine(std::string_view line, char delimiter);
// The line without its comment mark.
std::string_view Uncommented(std::string_view line);

struct Config {
    char delimiter; // ',', ';', '\t' or ' ' (runs of blanks)
    char mark;      // '.' or ','
};

// Rows wider than this are text.
inline constexpr std::size_t MaximumColumns = 4096;

// Splits a line into cells the RFC 4180 way: a cell in double quotes may
// hold the delimiter, and "" inside it is a quote (left doubled in the view;
// numbers never hold one). Cells are trimmed, the quotes removed; empty
// cells at the end are dropped. Stops after MaximumColumns + 1 cells.
// Returns the number of cells before the empty ones were dropped.
std::size_t SplitCells(std::string_view line, char delimiter, std::vector<std::string_view>& cells);

enum class CellKind { Number, NotAMeasurement, Text };

// A number the reader takes (sign, digits with one decimal mark, exponent;
// digits grouped by thousands with the other mark when the decimal mark is
// there too, "1,052.5"); NaN, Inf and numbers of magnitude 1e30 or more
// (instruments' overflow codes) are NotAMeasurement.
CellKind Classify(std::string_view cell, char mark);
// The value of a cell Classify calls a number or not a measurement (then
// nothing).
std::optional<double> CellValue(std::string_view cell, char mark);
// A cell's value to a few digits, quickly, for where a sweep turns (never
// for a point): NaN for a cell that is not a number.
double RoughValue(std::string_view cell, char mark);

// ---------------------------------------------------------------- units and names (readerunits.cpp)

enum class UnitKind { None, Voltage, Current, Density, Power, Time };

struct Unit {
    UnitKind kind = UnitKind::None;
    std::string name;    // canonical: "V", "mV", "A", "mA", "uA", "nA", "pA", "A/cm2", "mA/cm2", "A/m2", ...
    double divisor = 1;  // value in the unit / divisor = value in V or A (A/cm² for densities)
};

// The unit a text names in any of the spellings people write, or kind None.
Unit ParseUnit(std::string_view text);
// Every unit the reader takes for voltage and current, in canonical names.
const std::vector<std::string>& VoltageUnitNames();
const std::vector<std::string>& CurrentUnitNames();

enum class Role { None, Voltage, Current, Density, Index, Time, Power, Other };

struct HeaderCell {
    Role role = Role::None;
    Unit unit;                // kind None when not stated or not known
    std::string unitText;     // the stated unit's text, known or not
    std::size_t line = 0;     // of the unit's text
};

struct LineRef {
    std::string_view text;
    std::size_t number;
    bool comment;
};

// The names and units of the columns from the lines above a block (nearest
// last). Comment lines are read as a header when no plain line names a
// column.
std::vector<HeaderCell> ReadHeader(const std::vector<LineRef>& above, std::size_t columns, char delimiter);

// An area the file states ("Area: 4.0 [cm²]", "Area,0.25,cm2"), in cm².
std::optional<double> StatedArea(std::string_view line);

// ---------------------------------------------------------------- blocks (readerblocks.cpp)

// A cell the data cannot have where it is.
struct Interruption {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string cell;
};

// Consecutive rows of one shape (numbers in the same columns), between
// blank lines, repeated headers and lines of text.
struct Run {
    std::size_t rows = 0;
    std::size_t columns = 0;  // cells of the widest row
    std::vector<char> mask;   // per column: 1 for a number
    std::size_t numeric = 0;
    std::size_t firstLine = 0, lastLine = 0;
    std::size_t begin = 0, end = 0; // offsets of the first row and past the last
    std::vector<LineRef> above;     // lines just above (nearest last)
    std::string header;             // the nearest line above, trimmed: a repeat of it starts a new block
    std::vector<char> constant;     // per column: 1 when every row holds the same text there
};

struct Scan {
    // Runs of MinimumPoints rows or more with two numeric columns, in file
    // order; else the longest run.
    std::vector<Run> runs;
    // The first row or line inside a block that does not belong there.
    std::optional<Interruption> error;
    std::size_t bestRows = 0;     // rows of the longest run, rows of numbers only counting twice
    bool wide = false;            // a run with two numeric columns
    std::optional<double> statedArea;
    // Comma delimiter, decimal point: what tells a decimal comma read as a
    // delimiter. A cell with a point or an exponent; an integer cell with a
    // leading zero ("0573"); a row of an even number of four or more numbers.
    bool pointOrExponent = false;
    bool fraction = false;
    bool pairs = false;
};

// At most lineLimit lines are looked at (0: all). With onRun, each run is
// given to it as it ends, in file order, instead of being kept in runs: a
// file of a million small blocks then takes no more memory than one.
Scan ScanBlocks(std::string_view text, std::size_t firstNumber, Config config, std::size_t lineLimit,
                const std::function<void(const Run&)>& onRun = {});

struct SavedBlock {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t firstLine = 0;
    bool measured = false;
};
std::vector<SavedBlock> FindSavedBlocks(std::string_view text);

std::string Lower(std::string_view s);

} // namespace cellsim::fit::reader
