#include "measuredcurve.h"

#include <algorithm>
#include <exception>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "decimalparse.h"
#include "readerparts.h"

// How a file becomes a curve:
// 1. Bytes to text: a UTF-8 byte-order mark is dropped, UTF-16 (LE or BE,
//    with its mark) becomes UTF-8; anything else is read as it is, since the
//    numbers are ASCII in every encoding people use.
// 2. The delimiter and the decimal mark: every candidate reads the first
//    lines from the first that is not blank or a comment, and the one giving
//    the longest run of rows with at least two columns of numbers wins, rows
//    of numbers only counting twice (ties: ',', ';', tab, blanks; '.' before
//    ','). A comma delimiter with a decimal comma needs quoted cells.
// 3. Blocks (readerblocks.cpp): runs of rows of one shape between blank
//    lines and repeated headers; a row that breaks a block is an error. A
//    block whose voltage turns is one sweep per direction. The longest is
//    read unless the options name another; the reading lists them all.
// 4. The lines just above the block name the columns and their units; index,
//    time, power and constant columns are never voltage or current.
// 5. Units scale the numbers, rows that are not measurements are left out,
//    the sign convention is found, and the curve comes out in volts and
//    amperes, load convention, file order.
//
// A comma-delimited block of integers only (no '.', no exponent) that has a
// cell with a leading zero ("0573", the rest of "0,0573") or an even number
// of four or more columns (pairs of halves) may be decimal commas: that file
// is refused as ambiguous unless the options name the delimiter.
//
// The program's own saved runs are blocks of "#" comment lines, a
// "voltage_V,…" header and rows, separated by blank lines: its measured
// block (one whose comment lines contain "measured") is read if it has one,
// else its first block.

namespace cellsim::fit {

using namespace reader;

namespace {

using Kind = EMeasuredCurveError::Kind;

std::string Count(std::size_t n) { return std::to_string(n); }

// ---------------------------------------------------------------- messages

std::string JapaneseText(Kind kind, const std::string& name, std::size_t line, std::size_t column,
                         const std::string& detail, const std::string& extra)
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
        if (line != 0)
            return at + "の単位 '" + detail + "' は電圧または電流の単位として読めません";
        return "単位 '" + detail + "' は使えません";
    case Kind::TooFewMeasurements:
        return name + " のデータは、測定値でない行（NaN、Inf、オーバーフローの符号: " + extra + " 行目）を除くと " + detail +
               " 点です（少なくとも " + Count(MinimumPoints) + " 点が必要です）";
    case Kind::BadBlock:
        return name + " にはブロック " + Count(column) + " がありません（ブロックは " + detail + " 個です）";
    case Kind::NoColumns:
        return name + " には電圧と電流になれる列がありません（番号、時刻、電力、一定の値の列だけです）";
    case Kind::BadSigma:
        return at + "の標準偏差は 0 より大きい数でなければなりません: '" + detail + "'";
    case Kind::TooFewInVoltageRange:
        return name + " のデータは、指定した電圧の範囲の中に " + detail + " 点です（少なくとも " +
               Count(MinimumPoints) + " 点が必要です）";
    }
    return name;
}

std::string EnglishText(Kind kind, const std::string& name, std::size_t line, std::size_t column,
                        const std::string& detail, const std::string& extra)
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
        if (line != 0)
            return at + ": unit '" + detail + "' is not a unit of voltage or current that is read";
        return "unknown unit '" + detail + "'";
    case Kind::TooFewMeasurements:
        return name + ": " + detail + " data points once the rows that are not measurements (NaN, Inf, overflow codes; line " +
               extra + ") are left out; at least " + Count(MinimumPoints) + " are needed";
    case Kind::BadBlock:
        return name + ": there is no block " + Count(column) + " (the file has " + detail + ")";
    case Kind::NoColumns:
        return name + ": no column can be the voltage or the current (only numbers, times, powers or constant values)";
    case Kind::BadSigma:
        return at + ": a standard deviation must be a number above 0: '" + detail + "'";
    case Kind::TooFewInVoltageRange:
        return name + ": " + detail + " data points inside the voltage range asked for; at least " +
               Count(MinimumPoints) + " are needed";
    }
    return name;
}

[[noreturn]] void Fail(Kind kind, std::string_view name, std::size_t line = 0, std::size_t column = 0,
                       std::string detail = {}, std::string extra = {})
{
    throw EMeasuredCurveError(kind, std::string(name), line, column, std::move(detail), std::move(extra));
}

// ---------------------------------------------------------------- units of the options

std::optional<Unit> CheckedUnit(const std::optional<std::string>& option, std::string_view name, bool voltage)
{
    if (!option)
        return std::nullopt;
    const Unit unit = ParseUnit(*option);
    const bool fits = voltage ? unit.kind == UnitKind::Voltage
                              : unit.kind == UnitKind::Current || unit.kind == UnitKind::Density;
    if (!fits)
        Fail(Kind::BadUnit, name, 0, 0, CellForMessage(*option));
    return unit;
}

// ---------------------------------------------------------------- columns

struct ColumnChoice {
    int voltage = 0;
    int current = 0;
    bool guessed = false;
    std::vector<HeaderCell> header;
};

bool MayBeMeasured(Role role)
{
    return role == Role::None || role == Role::Voltage || role == Role::Current || role == Role::Density;
}

// Voltage and current: the options; else the columns the header names (or
// whose units say), passing over index, time, power and constant columns;
// else the first columns of numbers that may be measured.
// Unchecked (check false), a bad option or no column gives column 0, never
// an error: the columns of a block that is not read only find its sweeps.
ColumnChoice ChooseColumns(const Run& run, Config config, const ReadOptions& options, std::string_view name, bool check)
{
    ColumnChoice choice;
    choice.header = ReadHeader(run.above, run.columns, config.delimiter);
    const auto constant = [&](std::size_t k) { return k >= run.constant.size() || run.constant[k] != 0; };
    const auto numeric = [&](std::size_t k) { return k < run.mask.size() && run.mask[k] == 1; };
    // The column of standard deviations is never the voltage or the current.
    const auto eligible = [&](std::size_t k, bool allowConstant) {
        return numeric(k) && MayBeMeasured(choice.header[k].role) && (allowConstant || !constant(k)) &&
               static_cast<int>(k + 1) != options.SigmaColumn.value_or(0);
    };
    for (const auto& option : {options.VoltageColumn, options.CurrentColumn, options.SigmaColumn}) {
        if (option && (*option < 1 || static_cast<std::size_t>(*option) > run.columns ||
                       !numeric(static_cast<std::size_t>(*option - 1)))) {
            if (!check)
                return choice;
            Fail(Kind::BadColumn, name, 0, static_cast<std::size_t>(std::max(*option, 0)), Count(run.columns));
        }
    }
    int namedVoltage = 0, namedCurrent = 0, voltagesNamed = 0, currentsNamed = 0;
    std::size_t candidates = 0;
    for (bool allowConstant : {false, true}) {
        for (std::size_t k = 0; k < run.columns; ++k) {
            if (!eligible(k, allowConstant))
                continue;
            const Role role = choice.header[k].role;
            if (role == Role::Voltage) {
                ++voltagesNamed;
                if (namedVoltage == 0)
                    namedVoltage = static_cast<int>(k + 1);
            }
            if (role == Role::Current || role == Role::Density) {
                ++currentsNamed;
                if (namedCurrent == 0)
                    namedCurrent = static_cast<int>(k + 1);
            }
            ++candidates;
        }
        if (candidates >= 2 || namedVoltage != 0 || namedCurrent != 0)
            break;
        namedVoltage = namedCurrent = voltagesNamed = currentsNamed = 0;
        candidates = 0;
    }
    const bool allowConstant = candidates < 2 && namedVoltage == 0 && namedCurrent == 0;
    int voltage = options.VoltageColumn.value_or(namedVoltage);
    int current = options.CurrentColumn.value_or(namedCurrent);
    const auto firstOther = [&](int other) {
        for (std::size_t k = 0; k < run.columns; ++k)
            if (eligible(k, allowConstant) && choice.header[k].role == Role::None && static_cast<int>(k + 1) != other)
                return static_cast<int>(k + 1);
        for (std::size_t k = 0; k < run.columns; ++k)
            if (eligible(k, true) && static_cast<int>(k + 1) != other)
                return static_cast<int>(k + 1);
        return 0;
    };
    if (voltage == 0)
        voltage = firstOther(current);
    if (current == 0)
        current = firstOther(voltage);
    if ((voltage == 0 || current == 0) && check)
        Fail(Kind::NoColumns, name);
    // Two voltages (set and measured) or two currents (dark and light)
    // named: the first is taken, and the reading says that it chose.
    const bool named = namedVoltage != 0 && namedCurrent != 0 && voltagesNamed == 1 && currentsNamed == 1;
    choice.guessed = candidates > 2 && !named && !(options.VoltageColumn && options.CurrentColumn);
    choice.voltage = voltage;
    choice.current = current;
    return choice;
}

// ---------------------------------------------------------------- sweeps

struct Sweep {
    std::size_t begin = 0, end = 0; // offsets of the first row and past the last
    std::size_t firstLine = 0, lastLine = 0;
    std::size_t points = 0;
    int direction = 0;
};

struct RowAt {
    std::size_t line, begin, end;
    double voltage; // NaN when not a measurement
};

// The run's rows, split where the voltage turns by more than a fiftieth of
// its span (noise and small steps back do not split a sweep); a part of
// fewer than MinimumPoints rows is no sweep of its own.
void SplitSweeps(std::string_view text, const Run& run, Config config, int voltageColumn, std::vector<Sweep>& out,
                 std::vector<RowAt>& rows)
{
    rows.clear();
    const std::size_t first = out.size();
    Lines lines(text.substr(run.begin, run.end - run.begin), run.firstLine);
    std::vector<std::string_view> cells;
    std::string_view line;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    while (lines.Next(line)) {
        if (IsCommentLine(line, config.delimiter))
            continue;
        SplitCells(line, config.delimiter, cells);
        const auto k = static_cast<std::size_t>(voltageColumn - 1);
        const double v =
            k < cells.size() ? RoughValue(cells[k], config.mark) : std::numeric_limits<double>::quiet_NaN();
        rows.push_back({lines.Number(), run.begin + lines.LineStart(), run.begin + lines.LineStart() + line.size(), v});
        if (v == v && v - v == 0) {
            low = std::min(low, v);
            high = std::max(high, v);
        } else {
            rows.back().voltage = std::numeric_limits<double>::quiet_NaN();
        }
    }
    const double tolerance = high > low ? (high - low) / 50 : 0;
    std::size_t start = 0;
    const auto emit = [&](std::size_t last, int direction) {
        Sweep s;
        s.begin = rows[start].begin;
        s.end = rows[last].end;
        s.firstLine = rows[start].line;
        s.lastLine = rows[last].line;
        s.points = last - start + 1;
        s.direction = direction;
        out.push_back(s);
        start = last + 1;
    };
    int direction = 0;
    std::size_t lowAt = 0, highAt = 0; // extremes since the sweep's start
    bool any = false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double v = rows[k].voltage;
        if (v != v)
            continue;
        if (!any || v < rows[lowAt].voltage)
            lowAt = k;
        if (!any || v > rows[highAt].voltage)
            highAt = k;
        any = true;
        if (tolerance == 0)
            continue;
        if (direction == 0) {
            if (v - rows[lowAt].voltage > tolerance && lowAt <= highAt)
                direction = 1;
            else if (rows[highAt].voltage - v > tolerance && highAt <= lowAt)
                direction = -1;
            continue;
        }
        const std::size_t turn = direction > 0 ? highAt : lowAt;
        const bool turned = direction > 0 ? rows[highAt].voltage - v > tolerance : v - rows[lowAt].voltage > tolerance;
        if (!turned)
            continue;
        emit(turn, direction);
        direction = -direction;
        // The extremes of the new sweep so far.
        any = false;
        for (std::size_t j = start; j <= k; ++j) {
            const double w = rows[j].voltage;
            if (w != w)
                continue;
            if (!any || w < rows[lowAt].voltage)
                lowAt = j;
            if (!any || w > rows[highAt].voltage)
                highAt = j;
            any = true;
        }
    }
    if (start < rows.size())
        emit(rows.size() - 1, direction);
    // A part too short to be a block of its own (a last point back at 0 V)
    // stays with the sweep before it, or the one after it.
    for (std::size_t k = first; k < out.size();) {
        if (out.size() - first < 2 || out[k].points >= MinimumPoints) {
            ++k;
            continue;
        }
        Sweep& into = k > first ? out[k - 1] : out[k + 1];
        into.begin = std::min(into.begin, out[k].begin);
        into.end = std::max(into.end, out[k].end);
        into.firstLine = std::min(into.firstLine, out[k].firstLine);
        into.lastLine = std::max(into.lastLine, out[k].lastLine);
        into.points += out[k].points;
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

const char* DirectionName(int direction) { return direction > 0 ? "up" : direction < 0 ? "down" : "none"; }

// ---------------------------------------------------------------- reading

// The first line that is neither blank nor a comment: where the format is
// looked for, so that no number of such lines makes detection slow.
std::size_t FirstContentLine(std::string_view text)
{
    Lines lines(text, 1);
    std::string_view line;
    while (lines.Next(line)) {
        const std::string_view t = Trim(line);
        if (!t.empty() && t.front() != '#' && t.front() != '%')
            return lines.LineStart();
    }
    return text.size();
}

// The curve of the block options.Block names, or of the longest; with
// every, each block in turn instead (every block's options.Block set to
// it), handed to every as its curve or the error reading it alone throws,
// and an empty curve returned.
MeasuredCurve ReadText(std::string_view text, std::size_t firstNumber, std::string_view name, const ReadOptions& options,
                       bool saved, const BlockVisitor* every = nullptr)
{
    // The candidates, in the order that breaks ties.
    std::vector<Config> candidates;
    const bool commaForced = options.DecimalComma && *options.DecimalComma;
    for (const Config c : {Config{',', '.'}, Config{';', '.'}, Config{';', ','}, Config{'\t', '.'}, Config{'\t', ','},
                           Config{' ', '.'}, Config{' ', ','}, Config{',', ','}}) {
        if (options.Delimiter && *options.Delimiter != c.delimiter)
            continue;
        if (options.DecimalComma && *options.DecimalComma != (c.mark == ','))
            continue;
        if (saved && !options.Delimiter && !options.DecimalComma && !(c.delimiter == ',' && c.mark == '.'))
            continue;
        candidates.push_back(c);
    }
    constexpr std::size_t DetectionLines = 2000;
    Config config = candidates.front();
    if (candidates.size() > 1) {
        const std::string_view sample = text.substr(FirstContentLine(text));
        std::tuple<bool, bool, std::size_t> bestScore{false, false, 0};
        for (const Config c : candidates) {
            const Scan s = ScanBlocks(sample, 1, c, DetectionLines);
            const std::tuple<bool, bool, std::size_t> score{s.wide, !s.error, s.bestRows};
            if (score > bestScore) {
                bestScore = score;
                config = c;
            }
        }
    }
    // Every block, split into sweeps where its voltage turns, as the scan
    // finds it; of the blocks, only the one holding the chosen sweep is kept.
    std::vector<Sweep> sweeps; // of one block
    std::vector<DataBlock> listed;
    std::vector<RowAt> rowBuffer;
    std::optional<Run> chosenRun;
    Sweep sweep;
    // With every: each block's run and sweep, to read after the scan.
    std::vector<Run> everyRun;
    std::vector<std::pair<std::size_t, Sweep>> everySweep;
    std::size_t chosen = 0, sweepCount = 0, runCount = 0, firstNumeric = 0;
    const auto onRun = [&](const Run& run) {
        if (runCount++ == 0)
            firstNumeric = run.numeric;
        sweeps.clear();
        // A block of fewer than two sweeps' rows is one sweep; its direction
        // is only wanted for the list.
        if (saved || (run.rows < 2 * MinimumPoints && listed.size() >= 1000))
            sweeps.push_back({run.begin, run.end, run.firstLine, run.lastLine, run.rows, 0});
        else
            SplitSweeps(text, run, config, ChooseColumns(run, config, options, name, false).voltage, sweeps, rowBuffer);
        for (const Sweep& s : sweeps) {
            if (every) {
                if (everyRun.empty() || everyRun.back().begin != run.begin)
                    everyRun.push_back(run);
                everySweep.push_back({everyRun.size() - 1, s});
            }
            const bool take = every ? false : options.Block ? static_cast<std::size_t>(*options.Block) == sweepCount + 1
                                            : !chosenRun || s.points > sweep.points;
            if (take) {
                if (!chosenRun || chosenRun->begin != run.begin)
                    chosenRun = run;
                chosen = sweepCount;
                sweep = s;
            }
            if (!saved && listed.size() < 1000)
                listed.push_back(
                    {s.firstLine, s.lastLine, s.points, DirectionName(s.direction), DecodeHeaderText(run.header)});
            ++sweepCount;
        }
    };
    const Scan scan = ScanBlocks(text, firstNumber, config, 0, onRun);
    const bool none = runCount == 0 || firstNumeric < 2;
    if (none && commaForced && (!options.Delimiter || *options.Delimiter == ',') &&
        ScanBlocks(text, firstNumber, {',', '.'}, DetectionLines).wide)
        Fail(Kind::AmbiguousDecimalComma, name);
    // A comma between columns that may be a decimal comma: integers only,
    // and some with a leading zero ("0,0573" split into "0" and "0573"), or
    // an even number of columns of four or more (pairs of halves).
    if (config.delimiter == ',' && config.mark == '.' && !options.Delimiter && !options.DecimalComma &&
        !scan.pointOrExponent && (scan.fraction || scan.pairs))
        Fail(Kind::AmbiguousDecimalComma, name);
    if (runCount == 0)
        Fail(Kind::NoNumericRows, name);
    if (firstNumeric < 2)
        Fail(Kind::SingleColumn, name);
    if (scan.error)
        Fail(Kind::NotANumber, name, scan.error->line, scan.error->column, scan.error->cell);
    if (!every && options.Block && (*options.Block < 1 || static_cast<std::size_t>(*options.Block) > sweepCount))
        Fail(Kind::BadBlock, name, 0, static_cast<std::size_t>(std::max(*options.Block, 0)), Count(sweepCount));

    const auto curveOf = [&](const Run& run, const Sweep& sweep, std::size_t chosen, const ReadOptions& options,
                             std::vector<DataBlock> listed) {
        const ColumnChoice choice = ChooseColumns(run, config, options, name, true);

        MeasuredCurve curve;
        curve.Name = std::string(name);
        Reading& reading = curve.Reading;
        reading.Delimiter = config.delimiter;
        reading.DecimalComma = config.mark == ',';
        reading.FirstDataLine = sweep.firstLine;
        reading.LastDataLine = sweep.lastLine;
        reading.StatedArea = scan.statedArea;
        const std::size_t firstHeader = run.above.size() > 5 ? run.above.size() - 5 : 0;
        for (std::size_t k = firstHeader; k < run.above.size(); ++k)
            reading.HeaderLines.push_back(DecodeHeaderText(run.above[k].text));
        reading.BlockCount = sweepCount;
        reading.BlockIndex = chosen + 1;
        reading.Blocks = std::move(listed);
        if (choice.guessed)
            reading.Assumed.push_back("columns");
        if (sweepCount > 1 && !options.Block)
            reading.Assumed.push_back("block");
        reading.VoltageColumn = choice.voltage;
        reading.CurrentColumn = choice.current;

        // Units: the options, else the header, else V and A (or A/cm² for a
        // density without a unit), which the reading then says it assumed. A
        // unit the header states must be one of voltage or current.
        const HeaderCell& voltageHeader = choice.header[static_cast<std::size_t>(choice.voltage - 1)];
        const HeaderCell& currentHeader = choice.header[static_cast<std::size_t>(choice.current - 1)];
        Unit voltageUnit{UnitKind::Voltage, "V", 1}, currentUnit{UnitKind::Current, "A", 1};
        if (const auto unit = CheckedUnit(options.VoltageUnit, name, true)) {
            voltageUnit = *unit;
        } else if (!voltageHeader.unitText.empty()) {
            if (voltageHeader.unit.kind != UnitKind::Voltage)
                Fail(Kind::BadUnit, name, voltageHeader.line, static_cast<std::size_t>(choice.voltage),
                     CellForMessage(voltageHeader.unitText));
            voltageUnit = voltageHeader.unit;
        } else {
            reading.Assumed.push_back("voltage-unit");
        }
        if (const auto unit = CheckedUnit(options.CurrentUnit, name, false)) {
            currentUnit = *unit;
        } else if (!currentHeader.unitText.empty()) {
            if (currentHeader.unit.kind != UnitKind::Current && currentHeader.unit.kind != UnitKind::Density)
                Fail(Kind::BadUnit, name, currentHeader.line, static_cast<std::size_t>(choice.current),
                     CellForMessage(currentHeader.unitText));
            currentUnit = currentHeader.unit;
        } else {
            if (currentHeader.role == Role::Density)
                currentUnit = {UnitKind::Density, "A/cm2", 1};
            reading.Assumed.push_back("current-unit");
        }
        reading.VoltageUnit = voltageUnit.name;
        reading.CurrentUnit = currentUnit.name;

        if (sweep.points > MaximumPoints)
            Fail(Kind::TooManyPoints, name, 0, 0, Count(sweep.points));
        if (sweep.points < MinimumPoints)
            Fail(Kind::TooFewPoints, name, 0, 0, Count(sweep.points));

        // The numbers. Scaling: one correctly rounded division by the unit's
        // power of ten (exact divisors, unlike the inexact factors 1e-3, 1e-6),
        // and for a density one multiplication by the area [cm²] before it.
        curve.Voltages.reserve(sweep.points);
        curve.Currents.reserve(sweep.points);
        const bool perArea = currentUnit.kind == UnitKind::Density;
        reading.DensityArea = perArea ? options.Area : 0;
        Lines rows(text.substr(sweep.begin, sweep.end - sweep.begin), sweep.firstLine);
        std::vector<std::string_view> cells;
        std::string_view line;
        std::size_t notMeasurements = 0, outsideRange = 0;
        reading.SigmaColumn = options.SigmaColumn.value_or(0);
        reading.MinimumVoltage = options.MinimumVoltage;
        reading.MaximumVoltage = options.MaximumVoltage;
        const auto scaled = [&](std::optional<double> value, bool current) -> std::optional<double> {
            if (!value)
                return std::nullopt;
            double x = *value;
            if (current && perArea)
                x = x * options.Area;
            const double divisor = current ? currentUnit.divisor : voltageUnit.divisor;
            if (divisor != 1)
                x = x / divisor;
            if (x - x != 0)
                return std::nullopt;
            return x;
        };
        while (rows.Next(line)) {
            if (IsCommentLine(line, config.delimiter))
                continue;
            // A decimal comma between comma delimiters only inside quotes.
            if (config.delimiter == ',' && config.mark == ',' && line.find('"') == std::string_view::npos)
                Fail(Kind::AmbiguousDecimalComma, name);
            SplitCells(line, config.delimiter, cells);
            // An empty voltage or current is an error; a value that is not a
            // measurement leaves its row out.
            const auto cellAt = [&](int column) {
                const auto k = static_cast<std::size_t>(column - 1);
                const std::string_view cell = k < cells.size() ? cells[k] : std::string_view();
                if (Classify(cell, config.mark) == CellKind::Text)
                    Fail(Kind::NotANumber, name, rows.Number(), static_cast<std::size_t>(column), CellForMessage(cell));
                return cell;
            };
            const std::string_view voltageCell = cellAt(choice.voltage), currentCell = cellAt(choice.current);
            const auto v = scaled(CellValue(voltageCell, config.mark), false);
            const auto i = scaled(CellValue(currentCell, config.mark), true);
            if (!v || !i) {
                reading.LeftOut.push_back({rows.Number(), "not-a-measurement"});
                ++notMeasurements;
                continue;
            }
            if ((options.MinimumVoltage && *v < *options.MinimumVoltage) ||
                (options.MaximumVoltage && *v > *options.MaximumVoltage)) {
                reading.LeftOut.push_back({rows.Number(), "outside-voltage-range"});
                ++outsideRange;
                continue;
            }
            if (options.SigmaColumn) {
                const std::string_view sigmaCell = cellAt(*options.SigmaColumn);
                const auto sigma = scaled(CellValue(sigmaCell, config.mark), true);
                if (!sigma || !(*sigma > 0))
                    Fail(Kind::BadSigma, name, rows.Number(), static_cast<std::size_t>(*options.SigmaColumn),
                         CellForMessage(sigmaCell));
                curve.Sigmas.push_back(*sigma);
            }
            curve.Voltages.push_back(*v);
            curve.Currents.push_back(*i);
            curve.Lines.push_back(rows.Number());
        }
        if (outsideRange != 0 && curve.Voltages.size() < MinimumPoints)
            Fail(Kind::TooFewInVoltageRange, name, 0, 0, Count(curve.Voltages.size()));
        if (notMeasurements != 0) {
            if (curve.Voltages.size() < MinimumPoints) {
                std::string lines;
                std::size_t listed = 0, first = 0;
                for (const LeftOutRow& row : reading.LeftOut) {
                    if (row.Reason != "not-a-measurement")
                        continue;
                    if (listed == 0)
                        first = row.Line;
                    if (listed++ < 10)
                        lines += (listed > 1 ? ", " : "") + Count(row.Line);
                }
                if (listed > 10)
                    lines += ", …";
                Fail(Kind::TooFewMeasurements, name, first, 0, Count(curve.Voltages.size()), lines);
            }
            reading.Assumed.push_back("left-out");
        }

        const double firstVoltage = curve.Voltages.front();
        if (std::all_of(curve.Voltages.begin(), curve.Voltages.end(), [&](double v) { return v == firstVoltage; }))
            Fail(Kind::AllVoltagesEqual, name);

        // The sign convention: a cell's current grows with its voltage in the
        // load convention (I < 0 where it delivers power, at V = 0 the current
        // is −Isc), and falls in the generator convention. Two signs: the
        // current at the voltage nearest zero (when that voltage is near zero
        // against the span and the current is not negligible) and the change
        // of the current from the lowest to the highest voltage. Either alone,
        // or both agreeing, decide; else the load convention is assumed. A dark
        // curve (the current nearest 0 V within a hundredth of the largest) has
        // no photocurrent to tell: its rise alone decides.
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
        const double currentAtZero = curve.Currents[nearest];
        const bool nearZero = std::fabs(curve.Voltages[nearest]) <= largestVoltage / 10;
        reading.Dark = nearZero && std::fabs(currentAtZero) <= largestCurrent / 100;
        if (options.Convention) {
            reading.Convention = *options.Convention;
            reading.ConventionReason = "option";
        } else {
            const double significant = largestCurrent / 1000;
            int atZero = 0, slope = 0;
            if (!reading.Dark && nearZero && std::fabs(currentAtZero) >= significant && currentAtZero != 0)
                atZero = currentAtZero < 0 ? 1 : -1;
            const double rise = curve.Currents[highest] - curve.Currents[lowest];
            if (std::fabs(rise) >= significant && rise != 0)
                slope = rise > 0 ? 1 : -1;
            const int vote = atZero != 0 && slope != 0 ? (atZero == slope ? atZero : 0) : atZero + slope;
            if (vote == 0) {
                reading.Assumed.push_back("convention");
                reading.ConventionReason = "assumed";
            } else {
                reading.ConventionReason = reading.Dark      ? "dark-slope"
                                           : atZero && slope ? "current-at-zero-and-slope"
                                           : atZero          ? "current-at-zero"
                                                             : "slope";
            }
            reading.Convention = vote < 0 ? SignConvention::Generator : SignConvention::Load;
        }
        if (reading.Convention == SignConvention::Generator)
            for (double& i : curve.Currents)
                i = 0.0 - i; // 0 − x: an exact negation that keeps a zero +0

        return curve;
    };
    if (!every)
        return curveOf(*chosenRun, sweep, chosen, options, std::move(listed));
    for (std::size_t k = 0; k < everySweep.size(); ++k) {
        ReadOptions blockOptions = options;
        blockOptions.Block = static_cast<int>(k + 1);
        std::optional<MeasuredCurve> curve;
        std::exception_ptr error;
        try {
            curve = curveOf(everyRun[everySweep[k].first], everySweep[k].second, k, blockOptions, listed);
        } catch (const Exception&) {
            error = std::current_exception();
        }
        if (!(*every)(k + 1, curve ? &*curve : nullptr, error))
            break;
    }
    return {};
}

} // namespace

const std::vector<std::string>& KnownVoltageUnits() { return VoltageUnitNames(); }
const std::vector<std::string>& KnownCurrentUnits() { return CurrentUnitNames(); }

std::string CanonicalVoltageUnit(std::string_view text)
{
    const Unit unit = ParseUnit(text);
    return unit.kind == UnitKind::Voltage ? unit.name : std::string();
}

std::string CanonicalCurrentUnit(std::string_view text)
{
    const Unit unit = ParseUnit(text);
    return unit.kind == UnitKind::Current || unit.kind == UnitKind::Density ? unit.name : std::string();
}

EMeasuredCurveError::EMeasuredCurveError(Kind kind, std::string name, std::size_t line, std::size_t column,
                                         std::string detail, std::string extra)
    : Exception(JapaneseText(kind, name, line, column, detail, extra)), m_kind(kind), m_name(std::move(name)),
      m_line(line), m_column(column), m_detail(std::move(detail)), m_extra(std::move(extra))
{
}

std::string EMeasuredCurveError::Text(Language language) const
{
    return language == Language::English ? EnglishText(m_kind, m_name, m_line, m_column, m_detail, m_extra) : Message();
}

namespace {

// The text of a file's bytes (a byte-order mark dropped, UTF-16 decoded into
// decoded), after the checks that hold for the file as a whole.
std::string_view CheckedText(std::string_view bytes, std::string_view name, const ReadOptions& options,
                             std::string& decoded)
{
    if (bytes.size() > MaximumBytes)
        Fail(Kind::TooLarge, name, 0, 0, Count(bytes.size()));
    CheckedUnit(options.VoltageUnit, name, true);
    CheckedUnit(options.CurrentUnit, name, false);
    if (bytes.empty())
        Fail(Kind::Empty, name);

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

    return text;
}

// Of a saved file's blocks, the one read: the measured block, else the
// first run's; and how the reading names it.
std::pair<const SavedBlock&, const char*> MeasuredSavedBlock(const std::vector<SavedBlock>& saved)
{
    const auto measured = std::find_if(saved.begin(), saved.end(), [](const SavedBlock& b) { return b.measured; });
    if (measured != saved.end())
        return {*measured, "measured"};
    return {saved.front(), "run 1"};
}

} // namespace

MeasuredCurve ReadMeasuredCurve(std::string_view bytes, std::string_view name, const ReadOptions& options)
{
    std::string decoded;
    const std::string_view text = CheckedText(bytes, name, options, decoded);
    const std::vector<SavedBlock> saved = FindSavedBlocks(text);
    if (!saved.empty()) {
        const auto [chosen, label] = MeasuredSavedBlock(saved);
        MeasuredCurve curve =
            ReadText(text.substr(chosen.begin, chosen.end - chosen.begin), chosen.firstLine, name, options, true);
        curve.Reading.Block = label;
        return curve;
    }
    return ReadText(text, 1, name, options, false);
}

void ReadEveryBlock(std::string_view bytes, std::string_view name, const ReadOptions& options, const BlockVisitor& each)
{
    std::string decoded;
    const std::string_view text = CheckedText(bytes, name, options, decoded);
    const std::vector<SavedBlock> saved = FindSavedBlocks(text);
    if (!saved.empty()) {
        // The measured block's sweeps, as ReadMeasuredCurve reads them.
        const auto measured = MeasuredSavedBlock(saved);
        const SavedBlock& chosen = measured.first;
        const char* const label = measured.second;
        const BlockVisitor labelled = [&](std::size_t k, MeasuredCurve* curve, std::exception_ptr error) {
            if (curve)
                curve->Reading.Block = label;
            return each(k, curve, error);
        };
        ReadText(text.substr(chosen.begin, chosen.end - chosen.begin), chosen.firstLine, name, options, true, &labelled);
        return;
    }
    ReadText(text, 1, name, options, false, &each);
}

std::vector<std::string> DelimitedCells(std::string_view line, char delimiter)
{
    std::vector<std::string_view> cells;
    reader::SplitCells(line, delimiter, cells);
    std::vector<std::string> out;
    for (const std::string_view cell : cells) {
        // A quoted cell's "" is one quote.
        std::string text;
        for (std::size_t k = 0; k < cell.size(); ++k) {
            text += cell[k];
            if (cell[k] == '"' && k + 1 < cell.size() && cell[k + 1] == '"')
                ++k;
        }
        out.push_back(std::move(text));
    }
    return out;
}

} // namespace cellsim::fit
