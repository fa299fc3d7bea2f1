#include "readerparts.h"

#include <algorithm>

// Blocks of rows. A block is a run of consecutive rows of one shape
// (numbers in the same columns; a column of times or flags may hold text).
// A blank line or a repeat of the block's header starts a new one. Inside a
// block, a row cut short, a row with text where the block has numbers, or a
// line of text followed by more of the block's rows is an error naming its
// line and column: such a row is never passed over or taken as a boundary.

namespace cellsim::fit::reader {

namespace {

constexpr std::size_t KeptHeaderLines = 6;

// The columns that hold numbers, without the text columns after the last.
// Leading zero then more digits ("0573"): what a decimal comma leaves
// behind when the comma is read as a delimiter.
bool LooksLikeFraction(std::string_view cell)
{
    if (!cell.empty() && (cell[0] == '-' || cell[0] == '+'))
        cell.remove_prefix(1);
    return cell.size() >= 2 && cell[0] == '0' &&
           std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain loop: find_first_of searches the set once per character.
bool HasPointOrExponent(std::string_view cell)
{
    for (const char c : cell)
        if (c == '.' || c == 'e' || c == 'E')
            return true;
    return false;
}

// Per cell: 1 a number, 0 text, Empty an empty cell (up to the last
// delimiter), which fits a column of numbers or of text: a row keeps its
// block with an empty cell in a column that is not read, and an empty
// voltage or current is an error when the row is read.
constexpr char Empty = 2;

void ShapeOf(const std::vector<std::string_view>& cells, std::size_t written, Config config, std::vector<char>& mask,
             std::size_t& numbers, Scan& scan)
{
    mask.assign(std::max(cells.size(), written), Empty);
    numbers = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (cells[k].empty())
            continue;
        mask[k] = 0;
        if (Classify(cells[k], config.mark) != CellKind::Text) {
            mask[k] = 1;
            ++numbers;
            if (config.delimiter == ',' && config.mark == '.') {
                if (HasPointOrExponent(cells[k]))
                    scan.pointOrExponent = true;
                else if (LooksLikeFraction(cells[k]))
                    scan.fraction = true;
            }
        }
    }
    if (config.delimiter == ',' && config.mark == '.' && numbers >= 4 && numbers % 2 == 0)
        scan.pairs = true;
    while (!mask.empty() && !mask.back())
        mask.pop_back();
}

char At(const std::vector<char>& mask, std::size_t k) { return k < mask.size() ? mask[k] : 0; }

bool Conflict(char a, char b) { return a != b && a != Empty && b != Empty; }

// Whether a row fits a shape, empty cells fitting anything.
bool Fits(const std::vector<char>& shape, const std::vector<char>& row)
{
    for (std::size_t k = 0; k < std::max(shape.size(), row.size()); ++k)
        if (Conflict(At(shape, k), At(row, k)))
            return false;
    return true;
}

// The shape made definite where the row is.
void Refine(std::vector<char>& shape, const std::vector<char>& row, std::size_t& numeric)
{
    if (shape.size() < row.size())
        shape.resize(row.size(), Empty);
    for (std::size_t k = 0; k < row.size(); ++k)
        if (shape[k] == Empty && row[k] != Empty)
            shape[k] = row[k];
    numeric = static_cast<std::size_t>(std::count(shape.begin(), shape.end(), 1));
}

// A run emptied for the next one, its vectors' storage kept.
void ClearKeepingCapacity(Run& run)
{
    run.rows = run.columns = run.numeric = 0;
    run.firstLine = run.lastLine = run.begin = run.end = 0;
    run.mask.clear();
    run.above.clear();
    run.header.clear();
    run.constant.clear();
}

} // namespace

Scan ScanBlocks(std::string_view text, std::size_t firstNumber, Config config, std::size_t lineLimit,
                const std::function<void(const Run&)>& onRun)
{
    bool anyRun = false;
    Scan scan;
    Lines lines(text, firstNumber);
    std::vector<std::string_view> cells;
    std::vector<char> mask;
    std::vector<LineRef> recent; // lines that are not rows since the last blank line or row
    Run current;
    bool inRun = false;
    std::string_view firstRow; // the text of the current run's first row
    std::vector<std::string_view> firstCells; // and its cells, to tell constant columns
    Run longest;               // when no run is a block
    // The run just ended by a line of text, while no blank line came since.
    struct Closed {
        bool active = false;
        std::vector<char> mask;
        std::string header;
        bool headerRepeated = false;
        std::optional<Interruption> firstText;
    } closed;
    std::size_t looked = 0;
    std::string_view line;

    const auto fail = [&](Interruption i) {
        if (!scan.error)
            scan.error = std::move(i);
    };
    const auto endRun = [&]() {
        if (!inRun)
            return;
        inRun = false;
        const std::size_t score = current.numeric == current.columns ? 2 * current.rows : current.rows;
        if (current.numeric >= 2) {
            scan.wide = true;
            scan.bestRows = std::max(scan.bestRows, score);
        } else if (!scan.wide) {
            scan.bestRows = std::max(scan.bestRows, score);
        }
        // Assigned in place: a file of many small blocks should not pay
        // for fresh allocations at each one.
        closed.active = true;
        closed.mask.assign(current.mask.begin(), current.mask.end());
        closed.header.assign(current.header);
        closed.headerRepeated = false;
        closed.firstText.reset();
        const bool wide = current.numeric >= 2, longestWide = longest.numeric >= 2;
        if (longest.rows == 0 || (wide != longestWide ? wide : current.rows > longest.rows))
            longest = current;
        if (wide && current.rows >= MinimumPoints) {
            anyRun = true;
            if (onRun)
                onRun(current);
            else
                scan.runs.push_back(std::move(current));
        }
        ClearKeepingCapacity(current);
    };
    const auto remember = [&](std::string_view l, bool comment) {
        recent.push_back({l, lines.Number(), comment});
        if (recent.size() > KeptHeaderLines)
            recent.erase(recent.begin());
        if (!scan.statedArea)
            scan.statedArea = StatedArea(comment ? Uncommented(l) : l);
    };

    while (lines.Next(line)) {
        if (lineLimit != 0 && ++looked > lineLimit)
            break;
        if (IsBlankLine(line)) {
            endRun();
            closed.active = false;
            recent.clear();
            continue;
        }
        if (IsCommentLine(line, config.delimiter)) {
            // A commented header repeated starts a new block.
            if (inRun && !current.header.empty() && Trim(line) == current.header) {
                endRun();
                closed.headerRepeated = true;
            }
            remember(line, true);
            continue;
        }
        std::size_t written = SplitCells(line, config.delimiter, cells);
        if (cells.size() > MaximumColumns) {
            cells.clear();
            written = 0;
        }
        std::size_t numbers = 0;
        ShapeOf(cells, std::min(written, MaximumColumns), config, mask, numbers, scan);
        if (numbers == 0) {
            endRun();
            if (closed.active) {
                if (Trim(line) == closed.header) {
                    closed.headerRepeated = true;
                } else if (!closed.firstText) {
                    Interruption i;
                    i.line = lines.Number();
                    const auto first = std::find(closed.mask.begin(), closed.mask.end(), 1);
                    i.column = static_cast<std::size_t>(first - closed.mask.begin()) + 1;
                    i.cell = CellForMessage(i.column <= cells.size() ? cells[i.column - 1] : Trim(line));
                    closed.firstText = i;
                }
            }
            remember(line, false);
            continue;
        }
        if (inRun && Fits(current.mask, mask)) {
            Refine(current.mask, mask, current.numeric);
            for (std::size_t k = 0; k < current.constant.size(); ++k)
                if (current.constant[k] && (k >= cells.size() || k >= firstCells.size() || cells[k] != firstCells[k]))
                    current.constant[k] = 0;
            ++current.rows;
            current.columns = std::max(current.columns, cells.size());
            current.lastLine = lines.Number();
            current.end = lines.LineStart() + line.size();
            continue;
        }
        if (!inRun && closed.active && Fits(closed.mask, mask) && !closed.headerRepeated && closed.firstText)
            fail(*closed.firstText); // text between rows of one block
        if (inRun) {
            // Rows of two shapes with nothing between them: a row without a
            // number where the rows before have one (a text cell, a missing
            // value) is an error; so are the rows before a wider row when
            // they are too few for a block ("abc,0.1" under the header). A
            // block that widens after MinimumPoints rows starts a new one.
            std::size_t k = 0;
            while (!Conflict(At(current.mask, k), At(mask, k)))
                ++k;
            if (At(current.mask, k) == 1) {
                fail({lines.Number(), k + 1, k < cells.size() ? CellForMessage(cells[k]) : std::string()});
            } else if (current.rows < MinimumPoints) {
                std::vector<std::string_view> odd;
                SplitCells(firstRow, config.delimiter, odd);
                fail({current.firstLine, k + 1, k < odd.size() ? CellForMessage(odd[k]) : std::string()});
            }
        }
        endRun();
        closed.active = false;
        inRun = true;
        current.rows = 1;
        current.columns = cells.size();
        current.numeric = numbers;
        current.mask = mask;
        current.firstLine = current.lastLine = lines.Number();
        current.begin = lines.LineStart();
        current.end = lines.LineStart() + line.size();
        current.header.assign(recent.empty() ? std::string_view() : Trim(recent.back().text));
        current.above.assign(recent.begin(), recent.end());
        recent.clear();
        firstRow = line;
        firstCells = cells;
        current.constant.assign(cells.size(), 1);
    }
    endRun();
    if (!anyRun && longest.rows > 0) {
        if (onRun)
            onRun(longest);
        else
            scan.runs.push_back(std::move(longest));
    }
    return scan;
}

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
        const bool comment = IsCommentLine(line, ',');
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

} // namespace cellsim::fit::reader
