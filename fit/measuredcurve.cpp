#include "measuredcurve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "decimalparse.h"

// How a file becomes a curve:
// 1. Bytes to text: a UTF-8 byte-order mark is dropped, UTF-16 (LE or BE,
//    with its mark) becomes UTF-8; anything else is read as it is, since the
//    numbers are ASCII in every encoding people use. Header text that is not
//    UTF-8 is decoded when it is looked at (Shift_JIS names, else Latin-1).
// 2. The delimiter and the decimal mark: every candidate reads the first
//    lines, and the one giving the longest block (below) with at least two
//    columns of numbers wins, rows of numbers only counting twice (ties:
//    ',', ';', tab, blanks; '.' before ',').
// 3. The data is the longest block of consecutive rows of the same shape:
//    as many cells, with numbers in the same places (a column of times or
//    flags may be text); blocks with two numeric columns or more come
//    first. Comment lines (first non-blank character '#', '%' or ';')
//    inside it are passed over; a blank line or a line of text ends it. A
//    single row with text where the block has a number, between two parts
//    of the block, is an error, not a boundary. The first two numeric
//    columns are voltage and current unless a header or the options say.
// 4. The lines just above the block name the columns and their units.
// 5. Units scale the numbers, the sign convention is detected, and the
//    curve comes out in volts and amperes, load convention, file order.
//
// A decimal comma is never read beside a comma delimiter. A comma-delimited
// block of integers only (no '.', no exponent) that has a cell with a
// leading zero ("0573", the rest of "0,0573") or an even number of four or
// more columns (pairs of halves) may be decimal commas: that file is refused
// as ambiguous unless the options name the delimiter.
//
// The program's own saved runs are blocks of "#" comment lines, a
// "voltage_V,…" header and rows, separated by blank lines: its measured
// block (one whose comment lines contain "measured") is read if it has one,
// else its first block.

namespace cellsim::fit {

namespace {

using Kind = EMeasuredCurveError::Kind;

std::string Count(std::size_t n) { return std::to_string(n); }

// ---------------------------------------------------------------- messages

std::string JapaneseText(Kind kind, const std::string& name, std::size_t line, std::size_t column,
                         const std::string& detail)
{
    const std::string at = name + " の " + Count(line) + " 行 " + Count(column) + " 列目";
    switch (kind) {
    case Kind::Empty:
        return name + " は空です";
    case Kind::Binary:
        return name + " はテキストファイルではありません";
    case Kind::TooLarge:
        return name + " は " + detail + " バイトで、読める大きさ 64 MiB（" + Count(MaximumBytes) + " バイト）を超えています";
    case Kind::TooManyPoints:
        return name + " のデータは " + detail + " 点で、読める点の数 " + Count(MaximumPoints) + " を超えています";
    case Kind::NoNumericRows:
        return name + " には数値の行がありません";
    case Kind::SingleColumn:
        return name + " のデータは 1 列だけです（電圧と電流の 2 列が必要です）";
    case Kind::TooFewPoints:
        return name + " のデータは " + detail + " 点です（少なくとも " + Count(MinimumPoints) + " 点が必要です）";
    case Kind::NotFinite:
        return at + "は有限の数ではありません: '" + detail + "'";
    case Kind::NotANumber:
        return at + "は数値ではありません: '" + detail + "'";
    case Kind::AmbiguousDecimalComma:
        return name + " では小数点のコンマと区切りのコンマを区別できません";
    case Kind::AllVoltagesEqual:
        return name + " の電圧はすべて同じ値です";
    case Kind::BadColumn:
        return name + " のデータには " + Count(column) + " 列目がありません（" + detail + " 列です）";
    case Kind::BadUnit:
        return "単位 '" + detail + "' は使えません";
    }
    return name;
}

std::string EnglishText(Kind kind, const std::string& name, std::size_t line, std::size_t column,
                        const std::string& detail)
{
    const std::string at = name + ", line " + Count(line) + ", column " + Count(column);
    switch (kind) {
    case Kind::Empty:
        return name + " is empty";
    case Kind::Binary:
        return name + " is not a text file";
    case Kind::TooLarge:
        return name + ": " + detail + " bytes, more than the 64 MiB (" + Count(MaximumBytes) + " bytes) that are read";
    case Kind::TooManyPoints:
        return name + ": " + detail + " data points, more than the " + Count(MaximumPoints) + " that are read";
    case Kind::NoNumericRows:
        return name + ": no rows of numbers";
    case Kind::SingleColumn:
        return name + ": the data has a single column; voltage and current need two";
    case Kind::TooFewPoints:
        return name + ": " + detail + " data points; at least " + Count(MinimumPoints) + " are needed";
    case Kind::NotFinite:
        return at + ": not a finite number: '" + detail + "'";
    case Kind::NotANumber:
        return at + ": not a number: '" + detail + "'";
    case Kind::AmbiguousDecimalComma:
        return name + ": a decimal comma cannot be told from a comma between columns";
    case Kind::AllVoltagesEqual:
        return name + ": all voltages are equal";
    case Kind::BadColumn:
        return name + ": the data has no column " + Count(column) + " (it has " + detail + ")";
    case Kind::BadUnit:
        return "unknown unit '" + detail + "'";
    }
    return name;
}

// A cell's text for a message: at most 40 bytes, control characters and
// bytes that are not UTF-8 as '?', so the message stays valid text.
std::string CellForMessage(std::string_view cell)
{
    std::string out;
    std::size_t k = 0;
    while (k < cell.size() && out.size() < 40) {
        const auto b = static_cast<unsigned char>(cell[k]);
        std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool valid = length != 0 && k + length <= cell.size();
        for (std::size_t j = 1; valid && j < length; ++j)
            valid = (static_cast<unsigned char>(cell[k + j]) & 0xC0) == 0x80;
        if (!valid || b < 0x20 || b == 0x7F) {
            out += '?';
            ++k;
        } else {
            out.append(cell.substr(k, length));
            k += length;
        }
    }
    if (k < cell.size())
        out += "…";
    return out;
}

[[noreturn]] void Fail(Kind kind, std::string_view name, std::size_t line = 0, std::size_t column = 0,
                       std::string detail = {})
{
    throw EMeasuredCurveError(kind, std::string(name), line, column, std::move(detail));
}

// ---------------------------------------------------------------- encodings

void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string FromUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t k) {
        const auto a = static_cast<unsigned char>(bytes[k]);
        const auto b = static_cast<unsigned char>(bytes[k + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
        std::uint32_t c = unit(k);
        if (c >= 0xD800 && c < 0xDC00 && k + 3 < bytes.size()) {
            const std::uint32_t low = unit(k + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                k += 2;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

bool IsUtf8(std::string_view text)
{
    std::size_t k = 0;
    while (k < text.size()) {
        const auto b = static_cast<unsigned char>(text[k]);
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || k + length > text.size())
            return false;
        for (std::size_t j = 1; j < length; ++j)
            if ((static_cast<unsigned char>(text[k + j]) & 0xC0) != 0x80)
                return false;
        k += length;
    }
    return true;
}

// The few Shift_JIS characters a header of an I-V table needs; others
// become U+FFFD. Pairs: lead byte, trail byte, code point.
constexpr std::array<std::array<std::uint32_t, 3>, 14> ShiftJisTable = {{
    {0x93, 0x64, 0x96FB}, // 電
    {0x88, 0xB3, 0x5727}, // 圧
    {0x97, 0xAC, 0x6D41}, // 流
    {0x96, 0xA7, 0x5BC6}, // 密
    {0x93, 0x78, 0x5EA6}, // 度
    {0x83, 0xCA, 0x03BC}, // μ
    {0x83, 0xB6, 0x03A9}, // Ω
    {0x81, 0x69, 0xFF08}, // （
    {0x81, 0x6A, 0xFF09}, // ）
    {0x81, 0x6D, 0xFF3B}, // ［
    {0x81, 0x6E, 0xFF3D}, // ］
    {0x81, 0x5E, 0xFF0F}, // ／
    {0x81, 0x40, 0x3000}, // ideographic space
    {0x81, 0x45, 0x30FB}, // ・
}};

bool IsShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Header text in UTF-8: as it is when it is UTF-8; Shift_JIS when it holds a
// character of the table above (電圧, 電流, …); else Latin-1 (µ, ²), which
// maps every byte to a character, so nothing is ever refused.
std::string DecodeHeaderText(std::string_view raw)
{
    if (IsUtf8(raw))
        return std::string(raw);
    bool shiftJis = false;
    for (std::size_t k = 0; k + 1 < raw.size() && !shiftJis; ++k) {
        const auto b = static_cast<unsigned char>(raw[k]);
        if (!IsShiftJisLead(b))
            continue;
        for (const auto& entry : ShiftJisTable)
            if (entry[0] == b && entry[1] == static_cast<unsigned char>(raw[k + 1]))
                shiftJis = true;
        ++k;
    }
    std::string out;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const auto b = static_cast<unsigned char>(raw[k]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (!shiftJis) {
            AppendUtf8(out, b);
        } else if (IsShiftJisLead(b) && k + 1 < raw.size()) {
            std::uint32_t c = 0xFFFD;
            for (const auto& entry : ShiftJisTable)
                if (entry[0] == b && entry[1] == static_cast<unsigned char>(raw[k + 1]))
                    c = entry[2];
            AppendUtf8(out, c);
            ++k;
        } else {
            AppendUtf8(out, 0xFFFD);
        }
    }
    return out;
}

// NUL anywhere, or more than one control character in a hundred of the first
// 64 KiB (tab, line ends, form feeds and a final Ctrl-Z are text).
bool LooksBinary(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return true;
    const std::size_t sample = std::min<std::size_t>(text.size(), 65536);
    std::size_t controls = 0;
    for (std::size_t k = 0; k < sample; ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' && b != 0x1A) || b == 0x7F)
            ++controls;
    }
    return controls * 100 > sample;
}

// ---------------------------------------------------------------- lines and cells

// Lines ended by LF, CRLF or CR, numbered from the given number.
class Lines {
public:
    Lines(std::string_view text, std::size_t firstNumber) : m_text(text), m_number(firstNumber - 1) {}

    bool Next(std::string_view& line)
    {
        if (m_pos >= m_text.size())
            return false;
        const char* begin = m_text.data() + m_pos;
        const char* end = m_text.data() + m_text.size();
        const char* p = begin;
        while (p != end && *p != '\n' && *p != '\r')
            ++p;
        line = std::string_view(begin, static_cast<std::size_t>(p - begin));
        m_lineStart = m_pos;
        m_pos += line.size();
        if (p != end) {
            ++m_pos;
            if (*p == '\r' && p + 1 != end && p[1] == '\n')
                ++m_pos;
        }
        ++m_number;
        return true;
    }
    std::size_t Number() const { return m_number; }
    std::size_t LineStart() const { return m_lineStart; }
    std::size_t Position() const { return m_pos; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_lineStart = 0;
    std::size_t m_number;
};

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlankChar(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlankChar(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

bool IsCommentLine(std::string_view line)
{
    const std::string_view t = Trim(line);
    return !t.empty() && (t.front() == '#' || t.front() == '%' || t.front() == ';');
}

struct Config {
    char delimiter; // ',', ';', '\t' or ' ' (runs of blanks)
    char mark;      // '.' or ','
};

// Rows wider than this are text: a table of a curve has a few columns, and
// a 64 MiB line of commas must not become 32 million cells.
constexpr std::size_t MaximumColumns = 4096;

// Splits a line into cells: trimmed, surrounding double quotes removed,
// empty cells at the end dropped (a trailing delimiter); stops after
// MaximumColumns + 1 cells. Returns the number of cells before the empty
// ones were dropped.
std::size_t SplitCells(std::string_view line, char delimiter, std::vector<std::string_view>& cells)
{
    std::size_t written = 0;
    cells.clear();
    if (delimiter == ' ') {
        std::size_t k = 0;
        while (k < line.size()) {
            while (k < line.size() && IsBlankChar(line[k]))
                ++k;
            const std::size_t start = k;
            while (k < line.size() && !IsBlankChar(line[k]))
                ++k;
            if (k > start)
                cells.push_back(line.substr(start, k - start));
            if (cells.size() > MaximumColumns)
                break;
        }
    } else {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = line.find(delimiter, start);
            cells.push_back(Trim(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
            if (end == std::string_view::npos || cells.size() > MaximumColumns)
                break;
            start = end + 1;
        }
        written = cells.size();
        while (!cells.empty() && cells.back().empty())
            cells.pop_back();
    }
    for (std::string_view& cell : cells)
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
            cell = Trim(cell.substr(1, cell.size() - 2));
    return std::max(written, cells.size());
}

enum class CellKind { Number, NonFinite, Text };

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        char c = a[k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != b[k])
            return false;
    }
    return true;
}

// The shape ParseDecimal reads, checked without converting: the scan for
// the data block looks at every cell, the conversion only at two columns.
CellKind Classify(std::string_view cell, char mark)
{
    std::size_t k = 0;
    const std::size_t n = cell.size();
    if (k < n && (cell[k] == '+' || cell[k] == '-'))
        ++k;
    const std::string_view word = cell.substr(k);
    if (EqualsIgnoringCase(word, "inf") || EqualsIgnoringCase(word, "infinity") || EqualsIgnoringCase(word, "nan"))
        return CellKind::NonFinite;
    bool digits = false;
    bool point = false;
    for (; k < n; ++k) {
        const char c = cell[k];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == mark && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return CellKind::Text;
    if (k < n) {
        if (cell[k] != 'e' && cell[k] != 'E')
            return CellKind::Text;
        ++k;
        if (k < n && (cell[k] == '+' || cell[k] == '-'))
            ++k;
        if (k == n)
            return CellKind::Text;
        for (; k < n; ++k)
            if (cell[k] < '0' || cell[k] > '9')
                return CellKind::Text;
    }
    return CellKind::Number;
}

// ---------------------------------------------------------------- the data block

struct LineRef {
    std::string_view text;
    std::size_t number;
    bool comment;
};

// A line with numbers and text between two parts of a block.
struct Interruption {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string cell;
};

struct Block {
    std::size_t rows = 0;
    std::size_t columns = 0;   // cells per row
    std::size_t numeric = 0;   // of them numbers
    std::vector<char> mask;    // per cell: 1 for a number
    std::size_t firstLine = 0;
    std::size_t lastLine = 0;
    std::size_t begin = 0; // offset of the first row
    std::size_t end = 0;   // offset just past the last row
    // Non-blank lines just above the first row (nearest last), since the
    // last blank line or row of numbers.
    std::vector<LineRef> above;
    std::optional<Interruption> before;
    std::optional<Interruption> after;
    bool BetterThan(const Block& o) const
    {
        const bool wide = numeric >= 2, otherWide = o.numeric >= 2;
        if (wide != otherWide)
            return wide;
        return rows > o.rows;
    }
};

constexpr std::size_t KeptHeaderLines = 6;

// The longest block of rows of the same shape: as many cells, numbers in
// the same places (a column of times or flags may hold text). A row shaped
// like the block but with text or nothing where the block has a number,
// followed by rows of the block's shape again, is an interruption: the
// block names it as the row before or after it. At most lineLimit
// non-blank lines are looked at (0: all).
Block FindBlock(std::string_view text, std::size_t firstNumber, Config config, std::size_t lineLimit)
{
    Lines lines(text, firstNumber);
    std::vector<std::string_view> cells;
    std::vector<char> mask;
    std::vector<LineRef> recent; // non-blank lines since the last blank line or row
    Block best;
    Block current;
    bool inBlock = false;
    // An interruption waiting for the block's shape to come back: the row,
    // the shape before it, and whether the block before it is the best.
    std::optional<Interruption> pending;
    std::vector<char> pendingShape;
    bool pendingBeforeBest = false;
    std::size_t looked = 0;
    std::string_view line;

    // Ends the current block; true when it became the best.
    const auto endBlock = [&]() {
        if (!inBlock)
            return false;
        inBlock = false;
        const bool better = best.rows == 0 || current.BetterThan(best);
        if (better)
            best = std::move(current);
        current = Block();
        return better;
    };

    while (lines.Next(line)) {
        if (IsBlankLine(line)) {
            endBlock();
            pending.reset();
            recent.clear();
            continue;
        }
        if (lineLimit != 0 && ++looked > lineLimit)
            break;
        if (IsCommentLine(line)) {
            recent.push_back({line, lines.Number(), true});
            if (recent.size() > KeptHeaderLines)
                recent.erase(recent.begin());
            continue;
        }
        const std::size_t written = SplitCells(line, config.delimiter, cells);
        if (cells.size() > MaximumColumns)
            cells.clear();
        mask.assign(cells.size(), 0);
        std::size_t numbers = 0;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (Classify(cells[k], config.mark) != CellKind::Text) {
                mask[k] = 1;
                ++numbers;
            }
        }
        if (numbers == 0) {
            endBlock();
            pending.reset();
            recent.push_back({line, lines.Number(), false});
            if (recent.size() > KeptHeaderLines)
                recent.erase(recent.begin());
            continue;
        }
        if (inBlock && mask == current.mask) {
            ++current.rows;
            current.lastLine = lines.Number();
            current.end = lines.LineStart() + line.size();
            if (current.rows == 2)
                pending.reset(); // a shape of its own, not one odd row
            continue;
        }
        // A row of another shape. Where the block has a number and this
        // row has text or nothing (a row as wide, or cut short by empty
        // cells), it is an odd row within the data if the block's shape
        // comes back right after it.
        std::optional<Interruption> odd;
        if (inBlock && (cells.size() == current.columns || written >= current.columns)) {
            for (std::size_t k = 0; k < current.columns && !odd; ++k) {
                if (current.mask[k] && (k >= cells.size() || !mask[k])) {
                    Interruption i;
                    i.line = lines.Number();
                    i.column = k + 1;
                    i.cell = k < cells.size() ? CellForMessage(cells[k]) : std::string();
                    odd = i;
                }
            }
        }
        std::vector<char> shapeBefore = current.mask;
        const bool endedBest = endBlock();
        const bool resumes = pending && mask == pendingShape;
        inBlock = true;
        current.rows = 1;
        current.columns = cells.size();
        current.numeric = numbers;
        current.mask = mask;
        current.firstLine = current.lastLine = lines.Number();
        current.begin = lines.LineStart();
        current.end = lines.LineStart() + line.size();
        current.above = std::move(recent);
        recent.clear();
        if (resumes) {
            current.before = pending;
            if (pendingBeforeBest)
                best.after = pending;
        }
        if (odd && !resumes) {
            pending = odd;
            pendingShape = std::move(shapeBefore);
            pendingBeforeBest = endedBest;
        } else {
            pending.reset();
        }
    }
    endBlock();
    return best;
}

// ---------------------------------------------------------------- header names and units

enum class Role { None, Voltage, Current, Density };

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to)
{
    if (s.find(from) == std::string::npos)
        return;
    std::string out;
    for (std::size_t k = 0; k < s.size();) {
        if (s.compare(k, from.size(), from) == 0) {
            out.append(to);
            k += from.size();
        } else {
            out += s[k++];
        }
    }
    s = std::move(out);
}

// A unit's canonical name ("V", "mV", "A", "mA", "uA", "nA", "A/cm2",
// "mA/cm2", "A/m2"), or empty for a text that is none of them.
std::string CanonicalUnit(std::string_view text)
{
    std::string s;
    for (const char c : text)
        if (!IsBlankChar(c))
            s += c;
    ReplaceAll(s, "\xC2\xB5", "u"); // µ MICRO SIGN
    ReplaceAll(s, "\xCE\xBC", "u"); // μ GREEK SMALL LETTER MU
    ReplaceAll(s, "\xC2\xB2", "2"); // ²
    ReplaceAll(s, "^2", "2");
    ReplaceAll(s, "\xEF\xBC\x8F", "/"); // full-width solidus
    for (const char* unit : {"V", "mV", "A", "mA", "uA", "nA", "A/cm2", "mA/cm2", "A/m2"})
        if (s == unit)
            return unit;
    return {};
}

bool IsVoltageUnit(const std::string& unit) { return unit == "V" || unit == "mV"; }
bool IsDensityUnit(const std::string& unit) { return unit.find('/') != std::string::npos; }
bool IsCurrentUnit(const std::string& unit) { return !unit.empty() && !IsVoltageUnit(unit); }

struct HeaderCell {
    Role role = Role::None;
    std::string unit; // canonical, or empty
};

bool Contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

Role RoleOfName(const std::string& name, const std::string& unit)
{
    const std::string n = Lower(name);
    // A model's columns beside the measured ones (this program's saved data
    // has "fitted_current_A" and "residual_A") are not measured currents.
    if (Contains(n, "fitted") || Contains(n, "residual"))
        return Role::None;
    if (n == "v" || n == "u" || n == "vbias" || n == "v_bias" || n == "ubias" || Contains(n, "voltage") ||
        Contains(n, "bias") || Contains(n, "spannung") || Contains(n, "電圧"))
        return Role::Voltage;
    const bool density = Contains(n, "density") || Contains(n, "dichte") || Contains(n, "密度") ||
                         (!n.empty() && n[0] == 'j' && n.size() <= 4);
    if (density)
        return Role::Density;
    if (n == "i" || n == "isc" || n.rfind("i_", 0) == 0 || n.rfind("i ", 0) == 0 || Contains(n, "current") || Contains(n, "strom") || Contains(n, "電流"))
        return IsDensityUnit(unit) ? Role::Density : Role::Current;
    return Role::None;
}

// "Voltage [V]", "Voltage (mV)", "Voltage mV", "voltage_V", "U/V", "V", "mA".
HeaderCell ReadHeaderCell(std::string_view raw)
{
    std::string s = DecodeHeaderText(raw);
    ReplaceAll(s, "\xEF\xBC\x88", "("); // full-width brackets
    ReplaceAll(s, "\xEF\xBC\x89", ")");
    ReplaceAll(s, "\xEF\xBC\xBB", "[");
    ReplaceAll(s, "\xEF\xBC\xBD", "]");
    ReplaceAll(s, "\xE3\x80\x80", " ");
    const std::string t(Trim(s));
    HeaderCell cell;
    std::string name = t;
    std::string unit;
    const std::size_t open = t.find_first_of("[(");
    if (open != std::string::npos) {
        const std::size_t close = t.find_first_of("])", open + 1);
        unit = CanonicalUnit(t.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
        name = std::string(Trim(t.substr(0, open)));
    } else if (const std::size_t blank = t.find_last_of(" \t"); blank != std::string::npos &&
                                                                  !CanonicalUnit(t.substr(blank + 1)).empty()) {
        unit = CanonicalUnit(t.substr(blank + 1));
        name = std::string(Trim(t.substr(0, blank)));
    } else if (const std::size_t underscore = t.rfind('_'); underscore != std::string::npos &&
                                                              !CanonicalUnit(t.substr(underscore + 1)).empty()) {
        unit = CanonicalUnit(t.substr(underscore + 1));
        name = t.substr(0, underscore);
    } else if (const std::size_t slash = t.find('/'); slash != std::string::npos && slash > 0 &&
                                                        !CanonicalUnit(t.substr(slash + 1)).empty() &&
                                                        CanonicalUnit(t).empty()) {
        unit = CanonicalUnit(t.substr(slash + 1));
        name = std::string(Trim(t.substr(0, slash)));
    }
    if (name.empty()) {
        // "[mA]": a unit alone.
        cell.unit = unit;
        return cell;
    }
    cell.role = RoleOfName(name, unit);
    cell.unit = unit;
    return cell;
}

struct Columns {
    std::vector<HeaderCell> cells; // one per data column
};

Columns ReadHeader(const std::vector<LineRef>& above, std::size_t columns, char delimiter)
{
    Columns result;
    result.cells.resize(columns);
    std::vector<std::string_view> cells;
    // Nearest line first; a name is taken from the nearest line that has
    // one, a unit from the name's own cell or the nearest row of units.
    std::vector<std::string> unitsFromRows(columns);
    for (auto line = above.rbegin(); line != above.rend(); ++line) {
        if (line->comment)
            continue;
        SplitCells(line->text, delimiter, cells);
        if (delimiter == ' ') {
            // Between blanks, "Voltage (V)" is two cells: the unit joins
            // its name again.
            std::vector<std::string_view> joined;
            for (const std::string_view cell : cells) {
                if (!joined.empty() && (cell.front() == '(' || cell.front() == '['))
                    joined.back() = std::string_view(joined.back().data(),
                                                     static_cast<std::size_t>(cell.data() + cell.size() - joined.back().data()));
                else
                    joined.push_back(cell);
            }
            cells = std::move(joined);
        }
        if (cells.size() < 2)
            continue;
        // A row of units alone ("V,mA" under the names): "V" there is a
        // unit, while in a row of names it is the voltage's name.
        const bool unitRow = std::all_of(cells.begin(), cells.end(), [](std::string_view c) {
            const std::string decoded = DecodeHeaderText(c);
            std::string_view t = Trim(decoded);
            if (t.size() >= 2 && (t.front() == '[' || t.front() == '('))
                t = t.substr(1, t.size() - 2);
            return c.empty() || !CanonicalUnit(t).empty();
        });
        if (unitRow) {
            for (std::size_t k = 0; k < std::min(columns, cells.size()); ++k) {
                const std::string decoded = DecodeHeaderText(cells[k]);
                std::string_view t = Trim(decoded);
                if (t.size() >= 2 && (t.front() == '[' || t.front() == '('))
                    t = t.substr(1, t.size() - 2);
                if (unitsFromRows[k].empty())
                    unitsFromRows[k] = CanonicalUnit(t);
            }
            continue;
        }
        for (std::size_t k = 0; k < std::min(columns, cells.size()); ++k) {
            const HeaderCell cell = ReadHeaderCell(cells[k]);
            HeaderCell& target = result.cells[k];
            if (cell.role != Role::None && target.role == Role::None) {
                target.role = cell.role;
                if (!cell.unit.empty())
                    target.unit = cell.unit;
            } else if (cell.role == Role::None && !cell.unit.empty() && unitsFromRows[k].empty()) {
                unitsFromRows[k] = cell.unit;
            }
        }
    }
    for (std::size_t k = 0; k < columns; ++k)
        if (result.cells[k].unit.empty())
            result.cells[k].unit = unitsFromRows[k];
    return result;
}

// ---------------------------------------------------------------- the program's saved runs

struct SavedBlock {
    std::size_t begin = 0;  // offset of the block's first comment line
    std::size_t end = 0;    // offset past its last line
    std::size_t firstLine = 0;
    bool measured = false;
};

// Blocks of the program's own saved runs: a "#" comment line directly above
// a "voltage_V,…" header. Empty when the file is not of that form.
std::vector<SavedBlock> FindSavedBlocks(std::string_view text)
{
    std::vector<SavedBlock> blocks;
    if (text.find("voltage_V,") == std::string_view::npos)
        return blocks;
    Lines lines(text, 1);
    std::string_view line;
    // The run of comment lines just above the current line.
    std::size_t commentsBegin = 0, commentsLine = 0;
    bool commentsMeasured = false;
    bool previousComment = false;
    bool inBlock = false;
    while (lines.Next(line)) {
        if (IsBlankLine(line)) {
            if (inBlock)
                blocks.back().end = lines.LineStart();
            inBlock = false;
            previousComment = false;
            continue;
        }
        const bool comment = IsCommentLine(line);
        if (comment && !previousComment) {
            commentsBegin = lines.LineStart();
            commentsLine = lines.Number();
            commentsMeasured = false;
        }
        if (comment && Lower(line).find("measured") != std::string::npos)
            commentsMeasured = true;
        if (!comment && previousComment && Trim(line).substr(0, 10) == "voltage_V,") {
            // The block's comment lines end the block before it.
            if (inBlock)
                blocks.back().end = commentsBegin;
            blocks.push_back({commentsBegin, text.size(), commentsLine, commentsMeasured});
            inBlock = true;
        }
        previousComment = comment;
    }
    return blocks;
}

// ---------------------------------------------------------------- reading

std::optional<std::string> CheckedUnit(const std::optional<std::string>& option, std::string_view name, bool voltage)
{
    if (!option)
        return std::nullopt;
    const std::string unit = CanonicalUnit(*option);
    if (unit.empty() || IsVoltageUnit(unit) != voltage)
        Fail(Kind::BadUnit, name, 0, 0, CellForMessage(*option));
    return unit;
}

// Leading zero then more digits ("0573"): what a decimal comma leaves
// behind when the comma is read as a delimiter.
bool LooksLikeFraction(std::string_view cell)
{
    if (!cell.empty() && (cell[0] == '-' || cell[0] == '+'))
        cell.remove_prefix(1);
    return cell.size() >= 2 && cell[0] == '0' && std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

MeasuredCurve ReadText(std::string_view text, std::size_t firstNumber, std::string_view name, const ReadOptions& options,
                       bool saved)
{
    // The candidates, in the order that breaks ties.
    std::vector<Config> candidates;
    const bool commaForced = options.DecimalComma && *options.DecimalComma;
    if (commaForced && options.Delimiter && *options.Delimiter == ',')
        Fail(Kind::AmbiguousDecimalComma, name);
    for (const Config c : {Config{',', '.'}, Config{';', '.'}, Config{';', ','}, Config{'\t', '.'}, Config{'\t', ','},
                           Config{' ', '.'}, Config{' ', ','}}) {
        if (options.Delimiter && *options.Delimiter != c.delimiter)
            continue;
        if (options.DecimalComma && *options.DecimalComma != (c.mark == ','))
            continue;
        if (c.delimiter == ',' && c.mark == ',')
            continue;
        if (saved && !options.Delimiter && !options.DecimalComma && !(c.delimiter == ',' && c.mark == '.'))
            continue;
        candidates.push_back(c);
    }
    // Detection looks at the first lines; the whole text is read once.
    constexpr std::size_t DetectionLines = 2000;
    Config config = candidates.front();
    if (candidates.size() > 1) {
        // A wrong delimiter can still leave numbers among text ("0,5;1,2"
        // split at the commas: "0", "5;1", "2"), so rows of numbers only
        // count twice: the right reading of a file without a column of
        // text wins, and one with such a column still beats a few rows
        // that a wrong delimiter happens to read as numbers.
        const auto score = [](const Block& b) {
            return std::pair<bool, std::size_t>(b.numeric >= 2, b.numeric == b.columns ? 2 * b.rows : b.rows);
        };
        std::pair<bool, std::size_t> bestScore{false, 0};
        for (const Config c : candidates) {
            const auto sampleScore = score(FindBlock(text, firstNumber, c, DetectionLines));
            if (sampleScore > bestScore) {
                bestScore = sampleScore;
                config = c;
            }
        }
    }
    Block block = FindBlock(text, firstNumber, config, 0);
    // Told to read a decimal comma, the file may only make sense with the
    // comma between columns.
    if ((block.rows == 0 || block.numeric < 2) && commaForced && !options.Delimiter &&
        FindBlock(text, firstNumber, {',', '.'}, DetectionLines).columns >= 2)
        Fail(Kind::AmbiguousDecimalComma, name);
    if (block.rows == 0)
        Fail(Kind::NoNumericRows, name);
    if (block.numeric < 2)
        Fail(Kind::SingleColumn, name);
    if (block.after)
        Fail(Kind::NotANumber, name, block.after->line, block.after->column, block.after->cell);
    if (block.before)
        Fail(Kind::NotANumber, name, block.before->line, block.before->column, block.before->cell);

    MeasuredCurve curve;
    curve.Name = std::string(name);
    Reading& reading = curve.Reading;
    reading.Delimiter = config.delimiter;
    reading.DecimalComma = config.mark == ',';
    reading.FirstDataLine = block.firstLine;
    reading.LastDataLine = block.lastLine;
    const std::size_t firstHeader = block.above.size() > 5 ? block.above.size() - 5 : 0;
    for (std::size_t k = firstHeader; k < block.above.size(); ++k)
        reading.HeaderLines.push_back(DecodeHeaderText(block.above[k].text));

    // Columns: the options, else the header's names, else the first two
    // columns of numbers.
    const Columns header = ReadHeader(block.above, block.columns, config.delimiter);
    int voltageColumn = 0, currentColumn = 0;
    int currentsNamed = 0;
    for (std::size_t k = 0; k < block.columns; ++k) {
        if (!block.mask[k])
            continue;
        if (header.cells[k].role == Role::Voltage && voltageColumn == 0)
            voltageColumn = static_cast<int>(k + 1);
        if (header.cells[k].role == Role::Current || header.cells[k].role == Role::Density) {
            ++currentsNamed;
            if (currentColumn == 0)
                currentColumn = static_cast<int>(k + 1);
        }
    }
    // Two currents named (dark and light side by side): the first is taken,
    // and the reading says that it chose.
    const bool named = voltageColumn != 0 && currentColumn != 0 && currentsNamed == 1;
    if (options.VoltageColumn)
        voltageColumn = *options.VoltageColumn;
    if (options.CurrentColumn)
        currentColumn = *options.CurrentColumn;
    // A chosen column must exist and hold numbers.
    for (const int column : {voltageColumn, currentColumn})
        if (column < 0 || static_cast<std::size_t>(column) > block.columns ||
            (column > 0 && !block.mask[static_cast<std::size_t>(column - 1)]))
            Fail(Kind::BadColumn, name, 0, static_cast<std::size_t>(std::max(column, 0)), Count(block.columns));
    const auto firstNumericOtherThan = [&](int other) {
        for (std::size_t k = 0; k < block.columns; ++k)
            if (block.mask[k] && static_cast<int>(k + 1) != other)
                return static_cast<int>(k + 1);
        return 0;
    };
    if (voltageColumn == 0)
        voltageColumn = firstNumericOtherThan(currentColumn);
    if (currentColumn == 0)
        currentColumn = firstNumericOtherThan(voltageColumn);
    if (block.numeric > 2 && !named && !(options.VoltageColumn && options.CurrentColumn))
        reading.Assumed.push_back("columns");
    reading.VoltageColumn = voltageColumn;
    reading.CurrentColumn = currentColumn;

    // Units: the options, else the header, else V and A (or A/cm² for a
    // density without a unit), which the reading then says it assumed.
    const HeaderCell& voltageHeader = header.cells[static_cast<std::size_t>(voltageColumn - 1)];
    const HeaderCell& currentHeader = header.cells[static_cast<std::size_t>(currentColumn - 1)];
    if (const auto unit = CheckedUnit(options.VoltageUnit, name, true)) {
        reading.VoltageUnit = *unit;
    } else if (IsVoltageUnit(voltageHeader.unit)) {
        reading.VoltageUnit = voltageHeader.unit;
    } else {
        reading.VoltageUnit = "V";
        reading.Assumed.push_back("voltage-unit");
    }
    if (const auto unit = CheckedUnit(options.CurrentUnit, name, false)) {
        reading.CurrentUnit = *unit;
    } else if (IsCurrentUnit(currentHeader.unit)) {
        reading.CurrentUnit = currentHeader.unit;
    } else {
        reading.CurrentUnit = currentHeader.role == Role::Density ? "A/cm2" : "A";
        reading.Assumed.push_back("current-unit");
    }

    if (block.rows > MaximumPoints)
        Fail(Kind::TooManyPoints, name, 0, 0, Count(block.rows));
    if (block.rows < MinimumPoints)
        Fail(Kind::TooFewPoints, name, 0, 0, Count(block.rows));

    // The numbers.
    curve.Voltages.reserve(block.rows);
    curve.Currents.reserve(block.rows);
    bool anyFraction = false, anyPointOrExponent = false;
    const bool checkComma = config.delimiter == ',' && !options.Delimiter && !options.DecimalComma;
    Lines rows(text.substr(block.begin, block.end - block.begin), block.firstLine);
    std::vector<std::string_view> cells;
    std::string_view line;
    // Scaling: one correctly rounded division by the unit's power of ten
    // (exact divisors, unlike the inexact factors 1e-3, 1e-6), and for a
    // density one multiplication by the area [cm²] before it. A value that
    // the scaling takes beyond double range is not finite either.
    const double voltageDivisor = reading.VoltageUnit == "mV" ? 1e3 : 1;
    const std::string& cu = reading.CurrentUnit;
    const double currentDivisor =
        cu == "mA" || cu == "mA/cm2" ? 1e3 : cu == "uA" ? 1e6 : cu == "nA" ? 1e9 : cu == "A/m2" ? 1e4 : 1;
    const bool perArea = IsDensityUnit(cu);
    const auto number = [&](std::string_view cell, std::size_t lineNumber, int column, bool current) {
        const std::optional<double> value = ParseDecimal(cell, config.mark);
        double x = value ? *value : std::numeric_limits<double>::infinity();
        if (current && perArea)
            x = x * options.Area;
        const double divisor = current ? currentDivisor : voltageDivisor;
        if (divisor != 1)
            x = x / divisor;
        if (!std::isfinite(x))
            Fail(Kind::NotFinite, name, lineNumber, static_cast<std::size_t>(column), CellForMessage(cell));
        return x;
    };
    while (rows.Next(line)) {
        if (IsCommentLine(line))
            continue;
        SplitCells(line, config.delimiter, cells);
        if (checkComma) {
            for (std::size_t k = 0; k < cells.size(); ++k) {
                if (!block.mask[k])
                    continue;
                const std::string_view cell = cells[k];
                if (cell.find_first_of(".eE") != std::string_view::npos)
                    anyPointOrExponent = true;
                else if (LooksLikeFraction(cell))
                    anyFraction = true;
            }
        }
        curve.Voltages.push_back(
            number(cells[static_cast<std::size_t>(voltageColumn - 1)], rows.Number(), voltageColumn, false));
        curve.Currents.push_back(
            number(cells[static_cast<std::size_t>(currentColumn - 1)], rows.Number(), currentColumn, true));
    }
    // A comma between columns that may be a decimal comma: integers only,
    // and some with a leading zero ("0,0573" split into "0" and "0573"), or
    // an even number of columns of four or more (pairs of halves).
    if (checkComma && !anyPointOrExponent && (anyFraction || (block.numeric >= 4 && block.numeric % 2 == 0)))
        Fail(Kind::AmbiguousDecimalComma, name);

    const double firstVoltage = curve.Voltages.front();
    if (std::all_of(curve.Voltages.begin(), curve.Voltages.end(), [&](double v) { return v == firstVoltage; }))
        Fail(Kind::AllVoltagesEqual, name);

    // The sign convention: a cell's current grows with its voltage in the
    // load convention (I < 0 where it delivers power, at V = 0 the current
    // is −Isc), and falls in the generator convention. Two signs: the
    // current at the voltage nearest zero (when that voltage is near zero
    // against the span and the current is not negligible) and the change
    // of the current from the lowest to the highest voltage. Either alone,
    // or both agreeing, decide; else the load convention is assumed.
    if (options.Convention) {
        reading.Convention = *options.Convention;
    } else {
        std::size_t nearest = 0, lowest = 0, highest = 0;
        double largestCurrent = 0, largestVoltage = 0;
        for (std::size_t k = 0; k < curve.Voltages.size(); ++k) {
            const double v = curve.Voltages[k];
            if (std::fabs(v) < std::fabs(curve.Voltages[nearest]))
                nearest = k;
            if (v < curve.Voltages[lowest])
                lowest = k;
            if (v > curve.Voltages[highest])
                highest = k;
            largestCurrent = std::max(largestCurrent, std::fabs(curve.Currents[k]));
            largestVoltage = std::max(largestVoltage, std::fabs(v));
        }
        const double significant = largestCurrent / 1000;
        int atZero = 0, slope = 0;
        const double currentAtZero = curve.Currents[nearest];
        if (std::fabs(curve.Voltages[nearest]) <= largestVoltage / 10 && std::fabs(currentAtZero) >= significant &&
            currentAtZero != 0)
            atZero = currentAtZero < 0 ? 1 : -1;
        const double rise = curve.Currents[highest] - curve.Currents[lowest];
        if (std::fabs(rise) >= significant && rise != 0)
            slope = rise > 0 ? 1 : -1;
        const int vote = atZero != 0 && slope != 0 ? (atZero == slope ? atZero : 0) : atZero + slope;
        if (vote == 0)
            reading.Assumed.push_back("convention");
        reading.Convention = vote < 0 ? SignConvention::Generator : SignConvention::Load;
    }
    if (reading.Convention == SignConvention::Generator)
        for (double& i : curve.Currents)
            i = 0.0 - i; // 0 − x: an exact negation that keeps a zero +0

    return curve;
}

} // namespace

EMeasuredCurveError::EMeasuredCurveError(Kind kind, std::string name, std::size_t line, std::size_t column,
                                         std::string detail)
    : Exception(JapaneseText(kind, name, line, column, detail)), m_kind(kind), m_name(std::move(name)), m_line(line),
      m_column(column), m_detail(std::move(detail))
{
}

std::string EMeasuredCurveError::Text(Language language) const
{
    return language == Language::English ? EnglishText(m_kind, m_name, m_line, m_column, m_detail) : Message();
}

MeasuredCurve ReadMeasuredCurve(std::string_view bytes, std::string_view name, const ReadOptions& options)
{
    if (bytes.size() > MaximumBytes)
        Fail(Kind::TooLarge, name, 0, 0, Count(bytes.size()));
    CheckedUnit(options.VoltageUnit, name, true);
    CheckedUnit(options.CurrentUnit, name, false);
    if (bytes.empty())
        Fail(Kind::Empty, name);

    std::string decoded;
    std::string_view text = bytes;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        text = bytes.substr(3);
    } else if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
        decoded = FromUtf16(bytes.substr(2), bytes[0] == '\xFE');
        text = decoded;
    }
    if (LooksBinary(text))
        Fail(Kind::Binary, name);
    if (std::all_of(text.begin(), text.end(), [](char c) { return IsBlankChar(c) || c == '\n' || c == '\r'; }))
        Fail(Kind::Empty, name);

    const std::vector<SavedBlock> saved = FindSavedBlocks(text);
    if (!saved.empty()) {
        const auto measured = std::find_if(saved.begin(), saved.end(), [](const SavedBlock& b) { return b.measured; });
        const SavedBlock& chosen = measured != saved.end() ? *measured : saved.front();
        MeasuredCurve curve =
            ReadText(text.substr(chosen.begin, chosen.end - chosen.begin), chosen.firstLine, name, options, true);
        curve.Reading.Block = measured != saved.end() ? "measured" : "run 1";
        return curve;
    }
    return ReadText(text, 1, name, options, false);
}

} // namespace cellsim::fit
