/*
 * Works out what each column of a table holds and in which unit, from the lines above the numbers,
 * and finds an area stated in a line of text. ReadHeader tries plain lines first and comment lines
 * second, both through ReadHeaderLines, which walks upwards from the data and merges names with
 * units found in their own cells or in separate rows. ReadHeaderCell splits one cell into name and
 * unit; RoleOfName judges the name, and ParseUnit the unit, which also supplies the role when the
 * name says nothing. Text is decoded to UTF-8 before it is compared, so the patterns here are
 * UTF-8 as well.
 */
#include "readerparts.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "decimalparse.h"

// Units and the names of columns. Units are a table: every spelling people
// write comes down to one canonical name with its exact power of ten, so
// the scaling is one correctly rounded division.

namespace cellsim::fit::reader {

namespace {

// Builds the result in one pass, so text just put in is not searched again. The pattern must not
// be empty, since its length is the step forward.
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

bool EndsWith(const std::string& s, std::string_view end)
{
    // The size test has to come first: without it the subtraction would wrap for a short s.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A value in the unit goes to the base unit by division: 5 mA / 1e3 = 0.005 A. The divisor 1e3 is
// exact in a double, while a factor of 0.001 would not be.
struct Prefixed {
    const char* name;
    UnitKind kind;
    double divisor;
};

// Units of the numerator, as written after the spellings are made one.
constexpr std::array<Prefixed, 14> Units = {{
    {"V", UnitKind::Voltage, 1},
    {"mV", UnitKind::Voltage, 1e3},
    {"uV", UnitKind::Voltage, 1e6},
    {"A", UnitKind::Current, 1},
    {"mA", UnitKind::Current, 1e3},
    {"uA", UnitKind::Current, 1e6},
    {"nA", UnitKind::Current, 1e9},
    {"pA", UnitKind::Current, 1e12},
    {"W", UnitKind::Power, 1},
    {"mW", UnitKind::Power, 1e3},
    {"uW", UnitKind::Power, 1e6},
    {"s", UnitKind::Time, 1},
    {"ms", UnitKind::Time, 1e3},
    {"min", UnitKind::Time, 1},
}};

// Words for units, any case.
constexpr std::array<std::pair<const char*, const char*>, 22> Words = {{
    {"volt", "V"},          {"volts", "V"},          {"millivolt", "mV"},    {"millivolts", "mV"},
    {"amp", "A"},           {"amps", "A"},           {"ampere", "A"},        {"amperes", "A"},
    {"milliamp", "mA"},     {"milliamps", "mA"},     {"milliampere", "mA"},  {"milliamperes", "mA"},
    {"microamp", "uA"},     {"microamps", "uA"},     {"nanoamp", "nA"},      {"nanoamps", "nA"},
    {"picoamp", "pA"},      {"picoamps", "pA"},      {"sec", "s"},           {"seconds", "s"},
    {"watt", "W"},          {"watts", "W"},
}};

} // namespace

// Brings all spellings to one form, cuts off an area at the end, then looks up what is left.
// "mA·cm⁻²" becomes "mAcm-2", then "mA" with area "/cm2", and comes back as "mA/cm2" with divisor
// 1e3. Anything else gives kind None.
Unit ParseUnit(std::string_view text)
{
    std::string s;
    for (const char c : text)
        if (!IsBlankChar(c) && c != '*' && c != '^')
            s += c;
    // The strings are UTF-8 bytes, so header text has to pass through DecodeHeaderText before it
    // gets here.
    ReplaceAll(s, "\xC2\xB7", "");      // · MIDDLE DOT
    ReplaceAll(s, "\xE2\x8B\x85", "");  // ⋅ DOT OPERATOR
    ReplaceAll(s, "\xC2\xB5", "u");     // µ MICRO SIGN
    ReplaceAll(s, "\xCE\xBC", "u");     // μ GREEK SMALL LETTER MU
    ReplaceAll(s, "\xE2\x81\xBB", "-"); // ⁻ SUPERSCRIPT MINUS
    ReplaceAll(s, "\xC2\xB2", "2");     // ²
    ReplaceAll(s, "\xEF\xBC\x8F", "/"); // full-width solidus
    if (s.empty())
        return {};
    for (const auto& [word, unit] : Words)
        if (Lower(s) == word)
            s = unit;
    // Per area: "/cm2", "cm-2"; "/m2", "m-2".
    double areaDivisor = 0;
    std::string area;
    // "cm-2" must be tried before "m-2": "mAcm-2" ends with both, and the shorter one would leave
    // "mAc". The factor 1e4 is the number of cm² in a m².
    for (const auto& [suffix, name, divisor] :
         {std::tuple<const char*, const char*, double>{"/cm2", "/cm2", 1}, {"cm-2", "/cm2", 1}, {"/m2", "/m2", 1e4},
          {"m-2", "/m2", 1e4}}) {
        const std::size_t length = std::string_view(suffix).size();
        // A text that is nothing but the suffix has no numerator and stays as it is, to fail in
        // the table below.
        if (EndsWith(s, suffix) && s.size() > length) {
            s.erase(s.size() - length);
            area = std::string_view(name);
            areaDivisor = divisor;
            break;
        }
    }
    // With the area gone, a numerator written as a word can match: "milliamps/cm2" is now
    // "milliamps" and becomes "mA".
    for (const auto& [word, unit] : Words)
        if (Lower(s) == word)
            s = unit;
    for (const Prefixed& u : Units) {
        // Case counts here, unlike for the words: "mA" is a unit and "MA" is not.
        if (s != u.name)
            continue;
        if (area.empty())
            return {u.kind, u.name, u.divisor};
        // Only currents and powers are accepted per area; "V/cm2" is not a unit.
        if (u.kind != UnitKind::Current && u.kind != UnitKind::Power)
            return {};
        s.append(area);
        // The divisors multiply: mA/m2 has 1e3 * 1e4 = 1e7, so 1 mA/m2 is 1e-7 A/cm2. A power per
        // area keeps the kind Power.
        return {u.kind == UnitKind::Current ? UnitKind::Density : UnitKind::Power, s, u.divisor * areaDivisor};
    }
    return {};
}

const std::vector<std::string>& VoltageUnitNames()
{
    // Built on the first call and kept, so the reference stays valid for callers.
    static const std::vector<std::string> names = {"V", "mV", "uV"};
    return names;
}

const std::vector<std::string>& CurrentUnitNames()
{
    // The spellings are those ParseUnit returns, so a name from this list can be compared with
    // Unit::name directly.
    static const std::vector<std::string> names = {"A",      "mA",     "uA",     "nA",   "pA",
                                                   "A/cm2",  "mA/cm2", "uA/cm2", "A/m2", "mA/m2"};
    return names;
}

namespace {

bool Contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// The first match wins, so the order of the tests matters. Short names such as "v", "t" or "p"
// must match in full, because a single letter occurs inside many other words; longer ones may
// stand anywhere in the name.
Role RoleOfName(const std::string& name)
{
    const std::string n = Lower(name);
    // A model's columns beside the measured ones (this program's saved data
    // has "fitted_current_A" and "residual_A") are never the measured current,
    // whatever their unit.
    if (Contains(n, "fitted") || Contains(n, "residual"))
        return Role::Other;
    if (n == "v" || n == "u" || n == "vbias" || n == "v_bias" || n == "ubias" || Contains(n, "voltage") ||
        Contains(n, "bias") || Contains(n, "spannung") || Contains(n, "電圧"))
        return Role::Voltage;
    if (n == "#" || n == "no" || n == "no." || n == "nr" || n == "nr." || n == "n°" || n == "index" || n == "idx" ||
        n == "point" || n == "pt" || n == "step" || n == "番号" || n == "row")
        return Role::Index;
    if (n == "t" || Contains(n, "time") || n == "zeit" || Contains(n, "時間") || Contains(n, "時刻") ||
        n == "elapsed")
        return Role::Time;
    // Power is tested before density, so "power density" is a power and not a current density.
    if (n == "p" || Contains(n, "power") || Contains(n, "leistung") || Contains(n, "電力"))
        return Role::Power;
    if (Contains(n, "temp") || Contains(n, "温度"))
        return Role::Other;
    // This comes before the test for currents because "current density" holds both words. The
    // limit of four characters lets "jsc" through but not every word that starts with j.
    if (Contains(n, "density") || Contains(n, "dichte") || Contains(n, "密度") ||
        (!n.empty() && n[0] == 'j' && n.size() <= 4))
        return Role::Density;
    // rfind with position 0 looks only at the start, so this tests for a prefix.
    if (n == "i" || n == "isc" || n.rfind("i_", 0) == 0 || n.rfind("i ", 0) == 0 || Contains(n, "current") ||
        Contains(n, "strom") || Contains(n, "電流"))
        return Role::Current;
    return Role::None;
}

Role RoleOfUnit(const Unit& unit)
{
    switch (unit.kind) {
    case UnitKind::Voltage:
        return Role::Voltage;
    case UnitKind::Current:
        return Role::Current;
    case UnitKind::Density:
        return Role::Density;
    case UnitKind::Power:
        return Role::Power;
    case UnitKind::Time:
        return Role::Time;
    case UnitKind::None:
        break;
    }
    return Role::None;
}

// "Voltage [V]", "Voltage (mV)", "Voltage mV", "voltage_V", "U/V", "V", "mA".
HeaderCell ReadHeaderCell(std::string_view raw, std::size_t line)
{
    // Decoding comes first because the replacements below look for UTF-8: a full-width bracket in
    // Shift_JIS becomes U+FF08 here and "(" in the next step, and the ideographic space becomes a
    // blank that Trim and the search below can see.
    std::string s = DecodeHeaderText(raw);
    ReplaceAll(s, "\xEF\xBC\x88", "("); // full-width brackets
    ReplaceAll(s, "\xEF\xBC\x89", ")");
    ReplaceAll(s, "\xEF\xBC\xBB", "[");
    ReplaceAll(s, "\xEF\xBC\xBD", "]");
    ReplaceAll(s, "\xE3\x80\x80", " ");
    const std::string t(Trim(s));
    HeaderCell cell;
    std::string name = t;
    const std::size_t open = t.find_first_of("[(");
    if (open != std::string::npos) {
        const std::size_t close = t.find_first_of("])", open + 1);
        // Without a closing bracket the unit runs to the end of the cell: "Voltage (mV" still
        // gives "mV".
        const std::size_t length = close == std::string::npos ? std::string::npos : close - open - 1;
        cell.unitText = std::string(Trim(t.substr(open + 1, length)));
        // Text in brackets counts as the stated unit even when ParseUnit does not know it; the
        // forms without brackets need a known unit before they split the name.
        cell.unit = ParseUnit(cell.unitText);
        name = std::string(Trim(t.substr(0, open)));
    } else if (const std::size_t blank = t.find_last_of(" \t");
               blank != std::string::npos && ParseUnit(t.substr(blank + 1)).kind != UnitKind::None) {
        // "Voltage mV" is split, while "Applied voltage" stays whole because its last word is no
        // unit.
        cell.unitText = t.substr(blank + 1);
        cell.unit = ParseUnit(cell.unitText);
        name = std::string(Trim(t.substr(0, blank)));
    } else if (const std::size_t underscore = t.rfind('_');
               underscore != std::string::npos && ParseUnit(t.substr(underscore + 1)).kind != UnitKind::None) {
        // The last underscore is the one that counts: "fitted_current_A" loses only "_A", and
        // "v_bias" stays whole.
        cell.unitText = t.substr(underscore + 1);
        cell.unit = ParseUnit(cell.unitText);
        name = t.substr(0, underscore);
    } else if (const std::size_t slash = t.find('/'); slash != std::string::npos && slash > 0 &&
                                                        ParseUnit(t.substr(slash + 1)).kind != UnitKind::None &&
                                                        ParseUnit(t).kind == UnitKind::None) {
        // "U/V" becomes the name "U" with the unit "V". "mA/cm2" is left whole, because "cm2"
        // alone is not a unit.
        cell.unitText = t.substr(slash + 1);
        cell.unit = ParseUnit(cell.unitText);
        name = std::string(Trim(t.substr(0, slash)));
    }
    if (!cell.unitText.empty())
        cell.line = line;
    if (name.empty())
        return cell; // "[mA]": a unit alone
    cell.role = RoleOfName(name);
    // A density is often headed just "Current"; the unit "mA/cm2" settles it.
    if (cell.role == Role::Current && cell.unit.kind == UnitKind::Density)
        cell.role = Role::Density;
    // When the name is not known, the unit decides: "X (mA)" is a current. A stated but unknown
    // unit makes the column Other, and with no unit at all the role stays None so that a line
    // further up can still name it.
    if (cell.role == Role::None)
        cell.role = cell.unitText.empty()               ? Role::None
                    : cell.unit.kind == UnitKind::None ? Role::Other
                                                       : RoleOfUnit(cell.unit);
    return cell;
}

// Between blanks, "Voltage (V)" is two cells: the unit joins its name again.
void JoinUnits(std::vector<std::string_view>& cells)
{
    std::vector<std::string_view> joined;
    // The joined view runs from the start of the name to the end of the unit, with the blanks
    // between them. This needs both cells to lie in the same line and in order, as SplitCells
    // leaves them.
    for (const std::string_view cell : cells) {
        if (!joined.empty() && !cell.empty() && (cell.front() == '(' || cell.front() == '['))
            joined.back() = std::string_view(joined.back().data(),
                                             static_cast<std::size_t>(cell.data() + cell.size() - joined.back().data()));
        else
            joined.push_back(cell);
    }
    cells = std::move(joined);
}

// The text of a cell of a row of units ("V", "[mA]"), brackets removed.
std::string UnitRowText(std::string_view cell)
{
    const std::string decoded = DecodeHeaderText(cell);
    std::string_view t = Trim(decoded);
    // One character is taken from each end, so "[mA]" becomes "mA".
    if (t.size() >= 2 && (t.front() == '[' || t.front() == '('))
        t = t.substr(1, t.size() - 2);
    return std::string(t);
}

// Fills result, which must come in with one empty cell per column, from either the plain lines or
// the comment lines. Returns true when a name or a unit was found.
bool ReadHeaderLines(const std::vector<LineRef>& above, std::size_t columns, char delimiter, bool comments,
                     std::vector<HeaderCell>& result)
{
    std::vector<std::string_view> cells;
    bool any = false;
    // Nearest line first; a name is taken from the nearest line that has
    // one, a unit from the name's own cell or the nearest row of units.
    std::vector<HeaderCell> unitsFromRows(columns);
    for (auto line = above.rbegin(); line != above.rend(); ++line) {
        if (line->comment != comments)
            continue;
        SplitCells(comments ? Uncommented(line->text) : line->text, delimiter, cells);
        if (delimiter == ' ')
            JoinUnits(cells);
        // A line with a single cell is a title or a remark. Comments have to match the column
        // count exactly, as ordinary sentences also split into several cells.
        if (cells.size() < 2 || (comments && cells.size() != columns))
            continue;
        // A row of units alone ("V,mA" under the names): "V" there is a
        // unit, while in a row of names it is the voltage's name.
        const bool unitRow = std::all_of(cells.begin(), cells.end(), [](std::string_view c) {
            // An empty cell does not spoil a row of units, so a column without a unit may be left
            // blank there.
            return c.empty() || ParseUnit(UnitRowText(c)).kind != UnitKind::None;
        });
        if (unitRow) {
            for (std::size_t k = 0; k < std::min(columns, cells.size()); ++k) {
                // Rows come nearest first, so a unit already found is not replaced by one from
                // further up.
                if (unitsFromRows[k].unitText.empty() && !cells[k].empty()) {
                    unitsFromRows[k].unitText = UnitRowText(cells[k]);
                    unitsFromRows[k].unit = ParseUnit(unitsFromRows[k].unitText);
                    unitsFromRows[k].line = line->number;
                    any = true;
                }
            }
            continue;
        }
        for (std::size_t k = 0; k < std::min(columns, cells.size()); ++k) {
            const HeaderCell cell = ReadHeaderCell(cells[k], line->number);
            HeaderCell& target = result[k];
            // The name and its unit are taken together from one cell; once a column has a role,
            // names further up are ignored, and their units with them.
            if (cell.role != Role::None && target.role == Role::None) {
                target.role = cell.role;
                any = true;
                if (!cell.unitText.empty()) {
                    target.unit = cell.unit;
                    target.unitText = cell.unitText;
                    target.line = cell.line;
                }
            } else if (cell.role == Role::None && !cell.unitText.empty() && unitsFromRows[k].unitText.empty()) {
                // A unit without a name, such as "[mA]" in a row of names, is kept like one from a
                // row of units.
                unitsFromRows[k] = cell;
                any = true;
            }
        }
    }
    // Merging waits until all lines are read, because a row of units may stand below the names or
    // above them.
    for (std::size_t k = 0; k < columns; ++k) {
        HeaderCell& cell = result[k];
        if (cell.unitText.empty() && !unitsFromRows[k].unitText.empty()) {
            cell.unit = unitsFromRows[k].unit;
            cell.unitText = unitsFromRows[k].unitText;
            cell.line = unitsFromRows[k].line;
        }
        // Checked again because the unit may have come from a row of its own: "Current" over
        // "mA/cm2" is a density.
        if (cell.role == Role::Current && cell.unit.kind == UnitKind::Density)
            cell.role = Role::Density;
        // This makes a header of units alone work: "V,mA" gives a voltage and a current column.
        if (cell.role == Role::None && !cell.unitText.empty())
            cell.role = cell.unit.kind == UnitKind::None ? Role::Other : RoleOfUnit(cell.unit);
    }
    return any;
}

} // namespace

std::vector<HeaderCell> ReadHeader(const std::vector<LineRef>& above, std::size_t columns, char delimiter)
{
    std::vector<HeaderCell> result(columns);
    if (above.empty())
        return result;
    // Comments are tried only when the plain lines gave neither a name nor a unit, so a real
    // header is not mixed with remarks.
    if (!ReadHeaderLines(above, columns, delimiter, false, result)) {
        // No plain header: a header written as a comment ("# V(V)<TAB>I(mA)"),
        // a cell for each column, naming a voltage or a current; any other
        // comment is not a header.
        result.assign(columns, HeaderCell());
        ReadHeaderLines(above, columns, delimiter, true, result);
        const bool names = std::any_of(result.begin(), result.end(), [](const HeaderCell& c) {
            return c.role == Role::Voltage || c.role == Role::Current || c.role == Role::Density;
        });
        // Without a voltage, current or density the comment was probably prose that happened to
        // split into the right number of cells, so all that was read from it is dropped.
        if (!names)
            result.assign(columns, HeaderCell());
    }
    return result;
}

std::optional<double> StatedArea(std::string_view line)
{
    if (line.size() > 200)
        return std::nullopt;
    const std::string decoded = DecodeHeaderText(line);
    const std::string l = Lower(decoded);
    std::size_t at = l.find("area");
    std::size_t length = 4;
    // A word is searched for only while none before it was found, and length follows the one that
    // matched.
    for (const char* word : {"fläche", "面積"}) {
        if (at == std::string::npos) {
            at = l.find(word);
            length = std::string_view(word).size();
        }
    }
    if (at == std::string::npos)
        return std::nullopt;
    std::size_t k = at + length;
    // Everything up to the first digit is passed over, so a colon, a delimiter or blanks may stand
    // between the word and the number.
    while (k < l.size() && !(l[k] >= '0' && l[k] <= '9'))
        ++k;
    const std::size_t start = k;
    while (k < l.size() && ((l[k] >= '0' && l[k] <= '9') || l[k] == '.' || l[k] == ','))
        ++k;
    const auto exponentStart = [&](std::size_t j) {
        return j < l.size() && (l[j] == '-' || l[j] == '+' || (l[j] >= '0' && l[j] <= '9'));
    };
    if (k < l.size() && l[k] == 'e' && exponentStart(k + 1)) {
        // Passes the 'e' and the sign or first digit that exponentStart has just seen. Lower has
        // already turned 'E' into 'e'.
        k += 2;
        while (k < l.size() && l[k] >= '0' && l[k] <= '9')
            ++k;
    }
    std::string number = l.substr(start, k - start);
    // In "Area,0.25,cm2" the scan also takes the comma after the number, and it has to go before
    // the decimal mark is chosen.
    while (!number.empty() && (number.back() == '.' || number.back() == ','))
        number.pop_back();
    if (number.empty())
        return std::nullopt;
    // A comma counts as the decimal mark only when there is no point: "0,25" is 0.25.
    const bool comma = number.find(',') != std::string::npos && number.find('.') == std::string::npos;
    const std::optional<double> value = ParseDecimal(number, comma ? ',' : '.');
    // Zero is refused, and infinity as well, since infinity minus itself is not 0.
    if (!value || !(*value > 0) || *value - *value != 0)
        return std::nullopt;
    const std::string unit = l.substr(k);
    // There are 100 mm² in a cm²: "25 mm2" gives 0.25. This has to be tested before the square
    // metre, because "mm2" contains "m2".
    if (unit.find("mm") != std::string::npos)
        return *value / 100;
    // "cm2" contains "m2" too, so "cm" is ruled out first. A number with no unit, or with one not
    // known here, is returned as cm².
    if (unit.find("cm") == std::string::npos &&
        (unit.find("m2") != std::string::npos || unit.find("m\xc2\xb2") != std::string::npos ||
         unit.find("m^2") != std::string::npos))
        return *value * 1e4;
    return *value;
}

} // namespace cellsim::fit::reader
