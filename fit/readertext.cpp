/*
 * Turns raw bytes into UTF-8 text, text into lines, lines into cells and cells into numbers. Lines
 * hands out one line at a time, SplitCells cuts it into trimmed cells, and Look decides what shape
 * a cell has; Classify, CellValue and RoughValue all start from that decision, so they agree on
 * what looks like a number. Lines and cells are views into the caller's text, which has to outlive
 * them. Apart from the position kept in Lines, nothing here holds state between calls.
 */
#include "readerparts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "decimalparse.h"

// Text and cells: encodings, lines, the cells of a line (RFC 4180 quotes),
// and what a cell holds.

namespace cellsim::fit::reader {

// A cell's text for a message: at most 40 bytes, control characters and
// bytes that are not UTF-8 as '?', so the message stays valid text.
std::string CellForMessage(std::string_view cell)
{
    // A character is copied whole or replaced, so the cut at the limit leaves no half of a UTF-8
    // sequence behind.
    std::string out;
    std::size_t k = 0;
    while (k < cell.size() && out.size() < 40) {
        const auto b = static_cast<unsigned char>(cell[k]);
        // The high bits of the lead byte give the length: 0xE9 >> 4 is 14, so three bytes. A
        // continuation byte (0x80 to 0xBF) in this place fits no pattern and gets 0, which counts
        // as invalid.
        std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool valid = length != 0 && k + length <= cell.size();
        for (std::size_t j = 1; valid && j < length; ++j)
            valid = (static_cast<unsigned char>(cell[k + j]) & 0xC0) == 0x80;
        // A bad byte costs one '?' and one step, so reading picks up again at the very next byte
        // and a good character there is kept.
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


// ---------------------------------------------------------------- encodings

namespace {

// Writes one code point as one to four bytes, with six bits in each byte after the first: U+96FB
// becomes E9 9B BB. The range is not checked here; c must be at most 0x10FFFF and no surrogate,
// and the callers pass U+FFFD in place of what they cannot map.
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

} // namespace

// Walks the bytes two at a time; an odd byte at the end is dropped. A byte order mark gets no
// special treatment and is converted like any other unit.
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
        // A high surrogate needs a second unit. When the text ends before one, the branch for lone
        // surrogates below turns it into U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && k + 3 < bytes.size()) {
            const std::uint32_t low = unit(k + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step keeps the low half from being read again.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                k += 2;
            } else {
                // Only the high half is replaced; k stays, so the unit after it is still read on
                // its own.
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

namespace {

// Checks lead bytes and continuation bits over the whole text. Plain ASCII and empty text pass, so
// they reach the caller of DecodeHeaderText unchanged.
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

// The gap from 0xA0 to 0xDF is left out because Shift_JIS does not start a pair there; µ (0xB5)
// and ² (0xB2) in Latin-1 therefore do not look like lead bytes.
bool IsShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

} // namespace

// Header text in UTF-8: as it is when it is UTF-8; Shift_JIS when it holds a
// character of the table above (電圧, 電流, …); else Latin-1 (µ, ²), which
// maps every byte to a character, so nothing is ever refused.
std::string DecodeHeaderText(std::string_view raw)
{
    // This test comes first because UTF-8 continuation bytes can fall in the range of Shift_JIS
    // lead bytes.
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
        // The trail byte belongs to this pair, so it must not be tried as the lead of the next
        // one.
        ++k;
    }
    std::string out;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const auto b = static_cast<unsigned char>(raw[k]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (!shiftJis) {
            // Latin-1 bytes equal the first 256 code points, so the byte is the code point.
            AppendUtf8(out, b);
        } else if (IsShiftJisLead(b) && k + 1 < raw.size()) {
            std::uint32_t c = 0xFFFD;
            for (const auto& entry : ShiftJisTable)
                if (entry[0] == b && entry[1] == static_cast<unsigned char>(raw[k + 1]))
                    c = entry[2];
            AppendUtf8(out, c);
            // A trail byte can be an ASCII letter: 電 is 0x93 0x64, and without this step a stray
            // "d" would follow it.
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
    // NUL is looked for in the whole text, not just the sample. ASCII characters in UTF-16 bring a
    // NUL each, so such text has to go through FromUtf16 before this test.
    if (text.find('\0') != std::string_view::npos)
        return true;
    const std::size_t sample = std::min<std::size_t>(text.size(), 65536);
    std::size_t controls = 0;
    for (std::size_t k = 0; k < sample; ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' && b != 0x1A) || b == 0x7F)
            ++controls;
    }
    // Whole numbers avoid a division: 1 control in 100 bytes gives 100 > 100 and is text, 2 give
    // 200 > 100 and are binary. Empty text gives 0 > 0 and is text.
    return controls * 100 > sample;
}

// ---------------------------------------------------------------- lines and cells


// ---------------------------------------------------------------- lines and cells

bool Lines::Next(std::string_view& line)
{
    // A line end at the very end of the text does not produce one more empty line. When there is
    // nothing left, the caller's line and the number stay as they were.
    if (m_pos >= m_text.size())
        return false;
    const char* begin = m_text.data() + m_pos;
    const char* end = m_text.data() + m_text.size();
    const char* p = begin;
    while (p != end && *p != '\n' && *p != '\r')
        ++p;
    line = std::string_view(begin, static_cast<std::size_t>(p - begin));
    // LineStart is the offset of the line just returned, and Position the offset after its line
    // end: for "a\r\nb" the first call leaves 0 and 3.
    m_lineStart = m_pos;
    m_pos += line.size();
    if (p != end) {
        ++m_pos;
        // CRLF is one line end; taking only the CR would report an empty line after each row and
        // throw the numbering off.
        if (*p == '\r' && p + 1 != end && p[1] == '\n')
            ++m_pos;
    }
    ++m_number;
    return true;
}

// CR and LF are absent because Lines has already removed them. No locale is involved.
bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// The result is a view into the same memory; text of blanks alone becomes empty.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlankChar(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlankChar(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

bool IsCommentLine(std::string_view line, char delimiter)
{
    const std::string_view t = Trim(line);
    return !t.empty() && (t.front() == '#' || t.front() == '%' || (t.front() == ';' && delimiter != ';'));
}

std::string_view Uncommented(std::string_view line)
{
    // Takes off one mark, ';' included, without knowing the delimiter. Use it on lines already
    // known to be comments, or a row that starts with an empty cell before ';' loses its first
    // delimiter.
    std::string_view t = Trim(line);
    if (!t.empty() && (t.front() == '#' || t.front() == '%' || t.front() == ';'))
        t.remove_prefix(1);
    return t;
}

namespace {

// The end of a quoted cell that starts at line[open] (a '"'): the offset of
// its closing quote, or npos when it has none.
std::size_t ClosingQuote(std::string_view line, std::size_t open)
{
    for (std::size_t k = open + 1; k < line.size(); ++k) {
        if (line[k] != '"')
            continue;
        // A doubled quote is content, so both are passed over: in "a""b" with its outer quotes,
        // the quotes at 2 and 3 are skipped and 5 is returned.
        if (k + 1 < line.size() && line[k + 1] == '"') {
            ++k;
            continue;
        }
        return k;
    }
    return std::string_view::npos;
}

} // namespace

std::size_t SplitCells(std::string_view line, char delimiter, std::vector<std::string_view>& cells)
{
    cells.clear();
    // The delimiter itself is not skipped even when it is a blank: with tabs, two in a row have to
    // give an empty cell.
    const auto skipBlanks = [&](std::size_t k) {
        while (k < line.size() && IsBlankChar(line[k]) && line[k] != delimiter)
            ++k;
        return k;
    };
    std::size_t k = 0;
    if (delimiter == ' ') {
        while (cells.size() <= MaximumColumns) {
            k = skipBlanks(k);
            // Between blanks, tabs and spaces count alike, so a run of both is a single gap and
            // makes no empty cell.
            while (k < line.size() && IsBlankChar(line[k]))
                ++k;
            if (k >= line.size())
                break;
            if (line[k] == '"') {
                const std::size_t close = ClosingQuote(line, k);
                if (close != std::string_view::npos) {
                    cells.push_back(Trim(line.substr(k + 1, close - k - 1)));
                    k = close + 1;
                    while (k < line.size() && !IsBlankChar(line[k]))
                        ++k;
                    continue;
                }
            }
            // A quote that is not closed ends up here too and stays in the cell as an ordinary
            // character.
            const std::size_t start = k;
            while (k < line.size() && !IsBlankChar(line[k]))
                ++k;
            cells.push_back(line.substr(start, k - start));
        }
        return cells.size();
    }
    while (true) {
        k = skipBlanks(k);
        std::size_t end;
        if (k < line.size() && line[k] == '"' && ClosingQuote(line, k) != std::string_view::npos) {
            const std::size_t close = ClosingQuote(line, k);
            cells.push_back(Trim(line.substr(k + 1, close - k - 1)));
            // Whatever stands between the closing quote and the next delimiter is ignored.
            end = line.find(delimiter, close + 1);
        } else {
            // A plain loop: cells are short, and a library search costs
            // more per call than it saves on them.
            end = k;
            while (end < line.size() && line[end] != delimiter)
                ++end;
            if (end == line.size())
                end = std::string_view::npos;
            cells.push_back(Trim(line.substr(k, end == std::string_view::npos ? std::string_view::npos : end - k)));
        }
        // One cell beyond the maximum is enough to show that a row is too wide, and it bounds the
        // work on a huge line.
        if (end == std::string_view::npos || cells.size() > MaximumColumns)
            break;
        k = end + 1;
    }
    // The count is taken before trimming: 1,,"a,b",, returns 5 and leaves three cells, the empty
    // one in the middle included. An empty line returns 1 and leaves none.
    const std::size_t written = cells.size();
    while (!cells.empty() && cells.back().empty())
        cells.pop_back();
    return written;
}

namespace {

// Only a is lowered, so b has to be given in lower case.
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

// Instruments write an overflow or "no reading" as 9.9E37 and the like.
constexpr int OverflowPower = 30;

// Look's answer. The flag tells CellValue that thousands marks have to come out before conversion.
struct Shape {
    CellKind kind = CellKind::Text;
    bool grouped = false;
};

// The shape ParseDecimal reads, checked without converting, with thousands
// groups: digits in groups of three after a first group of one to three,
// separated by the mark that is not the decimal mark, and the decimal mark
// after them ("1,052.5"; "1,052" alone could be either, so it is text).
Shape Look(std::string_view cell, char mark)
{
    const char group = mark == '.' ? ',' : '.';
    std::size_t k = 0;
    const std::size_t n = cell.size();
    if (k < n && (cell[k] == '+' || cell[k] == '-'))
        ++k;
    const std::string_view word = cell.substr(k);
    if (EqualsIgnoringCase(word, "inf") || EqualsIgnoringCase(word, "infinity") || EqualsIgnoringCase(word, "nan"))
        return {CellKind::NotAMeasurement, false};
    Shape shape;
    // The power of ten of the first significant digit, to tell overflow codes.
    long power = 0;
    bool significant = false;
    // run counts the digits since the last thousands mark, groups the marks seen so far.
    std::size_t run = 0, groups = 0;
    bool digits = false, point = false;
    for (; k < n; ++k) {
        const char c = cell[k];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (!point) {
                ++run;
                if (significant)
                    ++power;
                else if (c != '0')
                    significant = true;
            } else if (!significant) {
                // Zeros after the mark lower the power until a digit other than zero comes: 0.005
                // ends at -3, while 1234 ends at 3.
                --power;
                if (c != '0')
                    significant = true;
            }
        } else if (c == mark && !point) {
            point = true;
            if (groups > 0 && run != 3)
                return shape;
        } else if (c == group && !point && run >= 1 && (groups == 0 ? run <= 3 : run == 3)) {
            // A mark after four digits, as in "1052,5" with a decimal point, is not taken here;
            // the loop stops at it and the cell ends up as text.
            ++groups;
            run = 0;
        } else {
            break;
        }
    }
    // Empty cells, lone signs and a lone mark leave here as text, as does "1,052" without a
    // decimal mark.
    if (!digits || (groups > 0 && !point))
        return shape;
    long exponent = 0;
    if (k < n) {
        if (cell[k] != 'e' && cell[k] != 'E')
            return shape;
        ++k;
        bool negative = false;
        if (k < n && (cell[k] == '+' || cell[k] == '-'))
            negative = cell[k++] == '-';
        if (k == n)
            return shape;
        for (; k < n; ++k) {
            if (cell[k] < '0' || cell[k] > '9')
                return shape;
            // Growth stops below a million, so a long row of exponent digits cannot overflow.
            if (exponent < 100000)
                exponent = exponent * 10 + (cell[k] - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    shape.grouped = groups > 0;
    // 9.9E37 has power 0 and exponent 37, which reaches 30. A zero has no significant digit and
    // remains a number whatever its exponent.
    shape.kind = significant && power + exponent >= OverflowPower ? CellKind::NotAMeasurement : CellKind::Number;
    return shape;
}

} // namespace

CellKind Classify(std::string_view cell, char mark) { return Look(cell, mark).kind; }

std::optional<double> CellValue(std::string_view cell, char mark)
{
    const Shape shape = Look(cell, mark);
    if (shape.kind != CellKind::Number)
        return std::nullopt;
    std::optional<double> value;
    if (shape.grouped) {
        // "1,052.5" becomes "1052.5", the form without groups that ParseDecimal is given.
        std::string plain;
        const char group = mark == '.' ? ',' : '.';
        for (const char c : cell)
            if (c != group)
                plain += c;
        value = ParseDecimal(plain, mark);
    } else {
        value = ParseDecimal(cell, mark);
    }
    // NaN differs from itself, and infinity minus itself is NaN, so only finite values pass.
    if (!value || *value != *value || *value - *value != 0)
        return std::nullopt;
    return value;
}

double RoughValue(std::string_view cell, char mark)
{
    // Look has already accepted the cell, so the loop below need not check its form; it passes
    // over thousands marks because no branch takes them.
    const Shape shape = Look(cell, mark);
    if (shape.kind != CellKind::Number)
        return std::numeric_limits<double>::quiet_NaN();
    std::size_t k = 0;
    const bool negative = !cell.empty() && cell[0] == '-';
    if (!cell.empty() && (cell[0] == '-' || cell[0] == '+'))
        ++k;
    // Up to 15 significant digits in an integer, then a power of ten.
    double digits = 0;
    int kept = 0;
    long exponent = 0;
    bool point = false;
    for (; k < cell.size(); ++k) {
        const char c = cell[k];
        if (c >= '0' && c <= '9') {
            // Leading zeros do not use up the 15 digits. Fifteen digits stay below 2^53, so the
            // sum is exact; further integer digits only raise the exponent and further decimals
            // are dropped.
            if (kept < 15) {
                digits = digits * 10 + (c - '0');
                if (digits != 0)
                    ++kept;
                if (point)
                    --exponent;
            } else if (!point) {
                ++exponent;
            }
        } else if (c == mark) {
            point = true;
        } else if (c == 'e' || c == 'E') {
            const std::optional<double> e = ParseDecimal(cell.substr(k + 1), '.');
            exponent += e ? static_cast<long>(std::max(-400.0, std::min(400.0, *e))) : 0;
            break;
        }
    }
    double scale = 1;
    for (long j = 0; j < (exponent < 0 ? -exponent : exponent) && j < 400; ++j)
        scale *= 10;
    // For "-12.5e-3" digits is 125 and exponent -1 - 3 = -4, so x is 125 / 10000 = 0.0125 before
    // the sign is put back.
    const double x = exponent < 0 ? digits / scale : digits * scale;
    return negative ? -x : x;
}

std::string Lower(std::string_view s)
{
    // Changes ASCII letters only, so UTF-8 sequences survive and offsets in the result match those
    // in s.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace cellsim::fit::reader
