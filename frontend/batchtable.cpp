/*
 * Writes curve rows as a CSV table, and condenses the fitted ones into box plots, a spoken-style
 * description of those plots and a summary CSV by group. BatchCsvHeader and BatchCells are matched
 * by position alone, so a column must be added at the same place in both. Currents and powers are
 * held in A and W and scaled by 1000 for the mA and mW columns. Rows with an error stay in the
 * table but are left out of the plots and the summary.
 */
#include "batchtable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include "exportnumber.h"
#include "fitsession.h"

namespace cellsim {

namespace {

// The fitted parameters' column names, in fit::FitParameter order.
constexpr const char* ParameterColumns[fit::FitParameterCount] = {"Jph_mA_cm2", "J0_A_cm2", "Rsh_kOhm", "Rs_Ohm",
                                                                  "n"};
// Used for the _low, _high and _bound columns, and must keep the order of ParameterColumns.
constexpr const char* ParameterShortNames[fit::FitParameterCount] = {"Jph", "J0", "Rsh", "Rs", "n"};

// A missing value, a NaN and an infinity all become an empty cell.
std::string Number(const std::optional<double>& x) { return x && std::isfinite(*x) ? ExactNumber(*x) : std::string(); }

// Nothing stays nothing; 0.002 A with factor 1000 gives 2 mA.
std::optional<double> Scaled(const std::optional<double>& x, double factor)
{
    return x ? std::optional<double>(*x * factor) : std::nullopt;
}

const char* BoundCell(const batch::CurveRow::Parameter& p)
{
    // Held comes first: a parameter that was held shows "held" whatever its Bound says.
    if (p.Held)
        return "held";
    switch (p.Bound) {
    case fit::AtBound::Lower:
        return "lower";
    case fit::AtBound::Upper:
        return "upper";
    case fit::AtBound::Infinity:
        return "infinity";
    case fit::AtBound::None:
        break;
    }
    return "";
}

// The short-circuit current density [mA/cm²] of the points.
std::optional<double> CurrentDensity(const batch::CurveRow& row)
{
    // Needs both the current and the area. For example, 0.002 A over 0.1 cm² is 0.002 * 1000 / 0.1
    // = 20 mA/cm².
    if (!row.Measured.ShortCircuitCurrent || !row.Area)
        return std::nullopt;
    return *row.Measured.ShortCircuitCurrent * 1000 / *row.Area;
}

// The figures and parameters the summary gives, with how to take each
// from a row.
struct Quantity {
    const char* name;
    // Returns nothing when the row lacks the value; the summary then leaves that row out of the
    // count for this quantity.
    std::function<std::optional<double>(const batch::CurveRow&)> of;
};

std::vector<Quantity> SummaryQuantities()
{
    // This order is the order of the summary's lines within a group.
    std::vector<Quantity> q = {
        {"Voc_V", [](const batch::CurveRow& r) { return r.Measured.OpenCircuitVoltage; }},
        {"Isc_mA", [](const batch::CurveRow& r) { return Scaled(r.Measured.ShortCircuitCurrent, 1000); }},
        {"Jsc_mA_cm2", [](const batch::CurveRow& r) { return CurrentDensity(r); }},
        {"Pmax_mW", [](const batch::CurveRow& r) { return Scaled(r.Measured.MaximumPower, 1000); }},
        {"FF", [](const batch::CurveRow& r) { return r.Measured.FillFactor; }},
        {"efficiency_percent", [](const batch::CurveRow& r) { return r.Efficiency; }},
        {"hysteresis_index", [](const batch::CurveRow& r) { return r.HysteresisIndex; }},
    };
    // j is captured by value, because the functions are called after this loop has ended.
    for (int j = 0; j < fit::FitParameterCount; ++j)
        q.push_back({ParameterColumns[j], [j](const batch::CurveRow& r) -> std::optional<double> {
                         // The double the field text gives: the texts are
                         // written with ".", and strtod reads them exactly.
                         const std::string& text = r.Parameters[static_cast<std::size_t>(j)].Text;
                         // Needed because strtod stops at once on an empty text, where the
                         // terminator already stands, and the test below would take it for 0.
                         if (text.empty())
                             return std::nullopt;
                         char* end = nullptr;
                         const double x = std::strtod(text.c_str(), &end);
                         // The whole text must be read: "1.5x" stops at the x and gives nothing.
                         return end && *end == '\0' ? std::optional<double>(x) : std::nullopt;
                     }});
    q.push_back({"rmse_A", [](const batch::CurveRow& r) { return r.Rmse; }});
    return q;
}

} // namespace

std::string CsvCell(const std::string& text)
{
    // Quotes are added just where a comma, a quote or a line break would upset the CSV; other text
    // passes unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        // A quote inside is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string BatchCsvHeader()
{
    // BatchCells pushes its cells in exactly this order.
    std::string h = "file,block,direction,status,message,assumed,points,area_cm2,temperature_K,rmse_A";
    for (const char* name : ParameterColumns) {
        h += ',';
        h += name;
    }
    // Grouped by parameter: Jph_low, Jph_high, Jph_bound, then J0_low and so on.
    for (const char* name : ParameterShortNames)
        for (const char* part : {"_low", "_high", "_bound"}) {
            h += ',';
            h += name;
            h += part;
        }
    // BatchColumns relies on the closing newline to end the last name.
    h += ",Voc_V,Isc_mA,Jsc_mA_cm2,Pmax_mW,FF,efficiency_percent,hysteresis_index\n";
    return h;
}

std::vector<std::string> BatchColumns()
{
    std::vector<std::string> columns;
    const std::string header = BatchCsvHeader();
    std::size_t start = 0;
    // Each name ends at a comma or at the final newline, so the search finds an end every time;
    // after the newline start equals the size and the loop stops. This holds as long as column
    // names contain no comma or newline themselves.
    while (start < header.size()) {
        const std::size_t end = header.find_first_of(",\n", start);
        columns.push_back(header.substr(start, end - start));
        start = end + 1;
    }
    return columns;
}

// Gives the cells as plain text; BatchCsvRow does the quoting, so other users of the cells see no
// CSV quotes.
std::vector<std::string> BatchCells(const batch::CurveRow& row)
{
    std::vector<std::string> cells;
    std::string assumed;
    for (const std::string& a : row.Assumed) {
        // Joined with a semicolon, so that the list does not need quoting: "columns;area".
        if (!assumed.empty())
            assumed += ';';
        assumed += a;
    }
    cells.push_back(row.File);
    // Block 0 is the row of a whole file, and has no block to show.
    cells.push_back(row.Block ? std::to_string(row.Block) : std::string());
    cells.push_back(row.Direction);
    cells.push_back(row.Error.empty() ? "ok" : "error");
    cells.push_back(row.Error);
    cells.push_back(assumed);
    // No points, as in a row whose curve was not read, gives an empty cell rather than 0.
    cells.push_back(row.Points ? std::to_string(row.Points) : std::string());
    cells.push_back(Number(row.Area));
    cells.push_back(Number(row.Temperature));
    cells.push_back(Number(row.Rmse));
    // First the five texts, then in the next loop three cells per parameter, as the header has
    // them.
    for (const auto& p : row.Parameters)
        cells.push_back(p.Text);
    for (const auto& p : row.Parameters) {
        cells.push_back(p.Interval95 ? ExactNumber(p.Interval95->first) : std::string());
        cells.push_back(p.Interval95 ? ExactNumber(p.Interval95->second) : std::string());
        cells.push_back(BoundCell(p));
    }
    const auto& m = row.Measured;
    cells.push_back(Number(m.OpenCircuitVoltage));
    // The factor 1000 here and for the power below must agree with the units in the column names.
    cells.push_back(Number(Scaled(m.ShortCircuitCurrent, 1000)));
    cells.push_back(Number(CurrentDensity(row)));
    cells.push_back(Number(Scaled(m.MaximumPower, 1000)));
    cells.push_back(Number(m.FillFactor));
    cells.push_back(Number(row.Efficiency));
    cells.push_back(Number(row.HysteresisIndex));
    return cells;
}

std::string BatchCsvRow(const batch::CurveRow& row)
{
    std::string out;
    // Appended cell by cell: concatenating temporaries trips GCC 12's
    // -Wrestrict false positive.
    for (const std::string& cell : BatchCells(row)) {
        if (!out.empty())
            out += ',';
        out += CsvCell(cell);
    }
    out += '\n';
    return out;
}

// Orders numbers by value, then texts, then empty cells: "2" comes before "10", "10" before "abc",
// and "abc" before an empty cell.
bool BatchCellLess(const std::string& a, const std::string& b)
{
    // A whole cell that strtod reads is a number; empty cells sort last.
    const auto number = [](const std::string& text) -> std::optional<double> {
        if (text.empty())
            return std::nullopt;
        char* end = nullptr;
        const double x = std::strtod(text.c_str(), &end);
        // NaN counts as text: it compares false with every number, which would break the
        // consistent order a sort needs.
        return end && *end == '\0' && !std::isnan(x) ? std::optional<double>(x) : std::nullopt;
    };
    // True just when b alone is empty; two empty cells are equal, so neither is less.
    if (a.empty() || b.empty())
        return !a.empty() && b.empty();
    const auto x = number(a), y = number(b);
    if (x && y)
        return *x < *y;
    // One of the two is a number here, and a comes first if it is that one.
    if (x || y)
        return x.has_value(); // numbers before texts
    return a < b;
}

std::vector<BoxPlot> BatchBoxPlots(const std::vector<batch::CurveRow>& rows, const batch::GroupPattern& groups)
{
    const std::pair<const char*, std::function<std::optional<double>(const batch::CurveRow&)>> quantities[] = {
        {"Voc_V", [](const batch::CurveRow& r) { return r.Measured.OpenCircuitVoltage; }},
        {"Jsc_mA_cm2", [](const batch::CurveRow& r) { return CurrentDensity(r); }},
        {"FF", [](const batch::CurveRow& r) { return r.Measured.FillFactor; }},
        {"efficiency_percent", [](const batch::CurveRow& r) { return r.Efficiency; }},
    };
    // Groups in the order they first appear among the curves fitted.
    std::vector<std::string> names;
    // Runs parallel to rows. Failed rows keep an empty name, which may also be a real group's
    // name, so the loop below tests Error again.
    std::vector<std::string> groupOfRow(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (!rows[k].Error.empty())
            continue;
        groupOfRow[k] = groups.GroupOf(rows[k].File);
        // A linear search in a vector keeps the order of first appearance, which a sorted
        // container would lose.
        if (std::find(names.begin(), names.end(), groupOfRow[k]) == names.end())
            names.push_back(groupOfRow[k]);
    }
    std::vector<BoxPlot> plots;
    for (const auto& [column, of] : quantities) {
        BoxPlot plot;
        plot.Column = column;
        // A group is added even if it has no value for this quantity, so that the groups stand at
        // the same positions in all the plots.
        for (const std::string& name : names) {
            BoxPlot::Group group;
            group.Name = name;
            std::vector<double> values;
            for (std::size_t k = 0; k < rows.size(); ++k) {
                if (!rows[k].Error.empty() || groupOfRow[k] != name)
                    continue;
                const std::optional<double> x = of(rows[k]);
                if (x && std::isfinite(*x)) {
                    // Keeps the index into rows, so that a plotted point can be traced back to its
                    // curve.
                    group.Points.push_back({k, *x});
                    values.push_back(*x);
                }
            }
            group.Summary = batch::SummaryOf(std::move(values));
            plot.Groups.push_back(std::move(group));
        }
        plots.push_back(std::move(plot));
    }
    return plots;
}

std::string BatchSummaryCsv(const std::vector<batch::CurveRow>& rows, const batch::GroupPattern& groups)
{
    // The pointers refer to the caller's rows, which do not change during the call.
    std::vector<std::pair<std::string, std::vector<const batch::CurveRow*>>> grouped;
    for (const auto& row : rows) {
        if (!row.Error.empty())
            continue;
        const std::string group = groups.GroupOf(row.File);
        auto it = std::find_if(grouped.begin(), grouped.end(), [&](const auto& g) { return g.first == group; });
        // insert may move the storage, so the iterator it returns replaces the old one before use.
        if (it == grouped.end())
            it = grouped.insert(grouped.end(), {group, {}});
        it->second.push_back(&row);
    }
    std::string out = "group,quantity,count,min,q1,median,q3,max\n";
    const std::vector<Quantity> quantities = SummaryQuantities();
    for (const auto& [group, members] : grouped) {
        for (const Quantity& q : quantities) {
            std::vector<double> values;
            for (const batch::CurveRow* r : members)
                if (const auto x = q.of(*r))
                    values.push_back(*x);
            // A quantity without values in a group still gets its line, so each group has the same
            // set of lines.
            const batch::FiveNumbers s = batch::SummaryOf(std::move(values));
            for (const std::string& text : {CsvCell(group), std::string(q.name), std::to_string(s.Count),
                                             Number(s.Minimum), Number(s.LowerQuartile), Number(s.Median),
                                             Number(s.UpperQuartile), Number(s.Maximum)}) {
                out += text;
                out += ',';
            }
            // Each text was followed by a comma; the last one becomes the line's end.
            out.back() = '\n';
        }
    }
    return out;
}

std::string BoxPlotsDescription(const std::vector<BoxPlot>& plots, bool grouped, char separator, Language language)
{
    const bool english = language == Language::English;
    const auto title = [](const std::string& column) -> const Message& {
        if (column == "Voc_V")
            return BoxPlotVoc;
        if (column == "Jsc_mA_cm2")
            return BoxPlotJsc;
        if (column == "FF")
            return BoxPlotFillFactor;
        // Any other column falls here, so a quantity added to BatchBoxPlots needs a title of its
        // own above.
        return BoxPlotEfficiency;
    };
    // A missing figure is written as "?".
    const auto number = [&](const std::optional<double>& x) { return x ? ApproximateText(*x, separator) : std::string("?"); };
    std::string text;
    for (const BoxPlot& plot : plots) {
        // English sentences are parted by a space; the other language's full stop needs none.
        if (!text.empty() && english)
            text += " ";
        text += std::string(title(plot.Column).In(language)) + ": ";
        bool any = false;
        for (const BoxPlot::Group& group : plot.Groups) {
            const batch::FiveNumbers& s = group.Summary;
            // Groups without values are passed over; any then tells whether a separator is due and
            // whether the plot had something to describe.
            if (s.Count == 0)
                continue;
            if (any)
                text += english ? "; " : "、";
            any = true;
            // An empty name gets a dash when the curves are grouped, else the text for all curves
            // together.
            const std::string name = !group.Name.empty() ? group.Name : grouped ? "–" : BatchAllGroup.In(language);
            text += BoxGroupDescription(name, s.Count, number(s.Median), number(s.LowerQuartile), number(s.UpperQuartile),
                                        number(s.Minimum), number(s.Maximum), language);
        }
        // Reached with no groups at all, or with groups that have no values.
        if (!any)
            text += BoxPlotNoValues.In(language);
        text += english ? "." : "。";
    }
    return text;
}

} // namespace cellsim
