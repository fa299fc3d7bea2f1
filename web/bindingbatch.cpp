// Many measured files at once: each file's rows read and fitted as ivfit
// --batch does (in the page's workers, one file a call), the sort order of
// the table's columns and the box plots per group (in the page).
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <exception>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "batchrows.h"
#include "batchtable.h"
#include "cellparameters.h"
#include "errors.h"
#include "fieldtext.h"
#include "fitsession.h"
#include "messages.h"
#include "statistics.h"
#include "bindingvalues.h"

using emscripten::val;
using namespace cellsim::web;

namespace {

bool Has(const val& object, const char* key)
{
    const val value = object[key];
    return !value.isUndefined() && !value.isNull();
}

val OrNull(const std::optional<double>& x)
{
    return x ? val(*x) : val::null();
}

// The page's settings as ivfit's options: the area and temperature fields
// are --area and --temperature, each held parameter's field --hold, the
// fit dialog's voltage window --voltage-range and its intervals --intervals; the parameters fitted start
// from ivfit's own texts, so that the rows are ivfit's. Every text is read
// with the page's separator and written with ".", as the batch writes
// them. A text that does not read throws (the page checks them first).
cellsim::CurveFitOptions BatchOptionsFrom(const val& settings, cellsim::Language language)
{
    const char separator = SeparatorFrom(settings["separator"].as<std::string>());
    const cellsim::FieldTexts fields = TextsFrom(settings["texts"]);
    cellsim::FieldTexts texts;
    cellsim::HeldParameters held{};
    for (int k = 0; k < cellsim::ParameterCount; ++k) {
        const auto u = static_cast<std::size_t>(k);
        texts[u] = cellsim::DefaultEnteredText(k, separator);
        const int j = cellsim::FitParameterOfField[k];
        const bool holds = j >= 0 && settings["held"][j].as<bool>();
        if (j >= 0)
            held[static_cast<std::size_t>(j)] = holds;
        if (j < 0 || holds)
            texts[u] = fields[u];
    }
    const auto text = [&](const char* key) { return Has(settings, key) ? settings[key].as<std::string>() : std::string(); };
    const cellsim::VoltageRange window =
        cellsim::VoltageRangeFromTexts(text("voltageFrom"), text("voltageTo"), separator, language);
    cellsim::FitInputs inputs = cellsim::FitInputsFromFields(texts, held, separator);
    if (const int field = cellsim::ImpossibleInputField(inputs); field >= 0)
        throw cellsim::Exception(std::string(cellsim::measured::ImpossibleInputText[field].In(language)));
    if (separator != cellsim::BatchSeparator) {
        for (std::string& t : texts)
            std::replace(t.begin(), t.end(), separator, cellsim::BatchSeparator);
        inputs = cellsim::FitInputsFromFields(texts, held, cellsim::BatchSeparator);
    }
    cellsim::CurveFitOptions options;
    options.Given = inputs;
    options.AreaGiven = true;
    options.Reading = cellsim::WithVoltageRange(options.Reading, window);
    options.Reading.Area = inputs.Options.Area;
    options.Intervals = IntervalsFrom(settings);
    options.MessageLanguage = language;
    return options;
}

// One file's rows: {ok: true, rows: [{file, block, cells, csv, error,
// figures: {voc, isc, area, ff, efficiency}, display}]} with display, for a
// curve fitted, what the result window and the chart show of a single fit
// (FitResultObject, in the page's separator); or {ok: false, message} when
// the settings do not read.
val BatchFileRows(val bytes, const std::string& file, val settings, const std::string& language)
{
    const cellsim::Language lang = LanguageFrom(language);
    val out = val::object();
    cellsim::CurveFitOptions options;
    try {
        options = BatchOptionsFrom(settings, lang);
    } catch (const std::exception& error) {
        out.set("ok", false);
        out.set("message", cellsim::ErrorText(error, lang));
        return out;
    }
    const char separator = SeparatorFrom(settings["separator"].as<std::string>());
    const bool windowed = options.Reading.MinimumVoltage || options.Reading.MaximumVoltage;
    const std::string data = BytesFrom(bytes);
    std::map<std::size_t, val> displays;
    const auto each = [&](const cellsim::BatchCurve& curve) {
        if (!curve.Fit || !curve.Curve)
            return;
        try {
            cellsim::FitOutcome outcome = curve.Fit->Outcome;
            for (std::string& text : outcome.Texts)
                std::replace(text.begin(), text.end(), cellsim::BatchSeparator, separator);
            std::optional<cellsim::fit::MeasuredCurve> whole;
            if (windowed) {
                // The whole block, for the saved data and the residuals left out.
                cellsim::CurveFitOptions all = options;
                all.Reading.MinimumVoltage.reset();
                all.Reading.MaximumVoltage.reset();
                cellsim::FitInputs inputs = options.Given;
                whole = cellsim::ReadCurveAsFitted(data, file, static_cast<int>(curve.Row.Block), all, inputs,
                                                   cellsim::BatchSeparator)
                            .Curve;
                cellsim::AddOutsideResiduals(outcome, *whole, *curve.Curve, separator);
            }
            displays.insert_or_assign(curve.Row.Block, FitResultObject(whole ? *whole : *curve.Curve, *curve.Curve,
                                                                       outcome, windowed, separator, lang));
        } catch (const std::exception&) {
            // The row stands; only its display is missing.
        }
    };
    std::vector<cellsim::batch::CurveRow> rows;
    try {
        rows = cellsim::BatchRowsOfFile(file, data, options, {}, each);
    } catch (const std::exception& error) {
        rows = {cellsim::FileErrorRow(file, cellsim::ErrorText(error, lang))};
    }
    val list = val::array();
    unsigned k = 0;
    for (const cellsim::batch::CurveRow& row : rows) {
        val item = val::object();
        item.set("file", row.File);
        item.set("block", static_cast<double>(row.Block));
        item.set("cells", ArrayOf(cellsim::BatchCells(row)));
        item.set("csv", cellsim::BatchCsvRow(row));
        item.set("error", !row.Error.empty());
        val figures = val::object();
        figures.set("voc", OrNull(row.Measured.OpenCircuitVoltage));
        figures.set("isc", OrNull(row.Measured.ShortCircuitCurrent));
        figures.set("area", OrNull(row.Area));
        figures.set("ff", OrNull(row.Measured.FillFactor));
        figures.set("efficiency", OrNull(row.Efficiency));
        item.set("figures", figures);
        const auto display = displays.find(row.Block);
        item.set("display", row.Error.empty() && display != displays.end() ? display->second : val::null());
        list.set(k++, item);
    }
    out.set("ok", true);
    out.set("rows", list);
    return out;
}

// The row of a file the page cannot hand to the reader (past its size, or
// unreadable), as BatchFileRows gives rows: block 0, the message.
val BatchErrorRow(const std::string& file, const std::string& message)
{
    const cellsim::batch::CurveRow row = cellsim::FileErrorRow(file, message);
    val item = val::object();
    item.set("file", row.File);
    item.set("block", 0);
    item.set("cells", ArrayOf(cellsim::BatchCells(row)));
    item.set("csv", cellsim::BatchCsvRow(row));
    item.set("error", true);
    item.set("figures", val::object());
    item.set("display", val::null());
    return item;
}

// The table's header line and its columns.
std::string BatchCsvHeaderText()
{
    return cellsim::BatchCsvHeader();
}

val BatchColumnNames()
{
    return ArrayOf(cellsim::BatchColumns());
}

// The rows' order when the table is sorted by one column (its cells in
// input order): ascending by BatchCellLess, or descending; rows with equal
// cells keep their input order either way.
val BatchSortOrder(val cells, bool descending)
{
    const auto n = cells["length"].as<std::size_t>();
    std::vector<std::string> texts(n);
    for (std::size_t k = 0; k < n; ++k)
        texts[k] = cells[k].as<std::string>();
    std::vector<double> order(n);
    std::iota(order.begin(), order.end(), 0.0);
    std::stable_sort(order.begin(), order.end(), [&](double a, double b) {
        const std::string& x = texts[static_cast<std::size_t>(a)];
        const std::string& y = texts[static_cast<std::size_t>(b)];
        if (x.empty() || y.empty()) // empty cells last in both directions
            return cellsim::BatchCellLess(x, y);
        return descending ? cellsim::BatchCellLess(y, x) : cellsim::BatchCellLess(x, y);
    });
    return ArrayOf(order);
}

// The box plots of the rows (their file, error and figures as
// BatchFileRows gives them) grouped by pattern: {plots: [{column, groups:
// [{name, count, min, q1, median, q3, max, points: [row, value, …]}]}],
// description: the plots in words, with the page's separator}, or {error:
// text} when the pattern is not a regular expression.
val BatchBoxPlotsOf(val items, const std::string& pattern, const std::string& language, const std::string& separator)
{
    std::optional<cellsim::batch::GroupPattern> groups;
    try {
        groups.emplace(pattern);
    } catch (const std::exception&) {
        val out = val::object();
        out.set("error", std::string(cellsim::BatchGroupError.In(LanguageFrom(language))));
        return out;
    }
    const auto number = [](const val& x) {
        return x.isNull() || x.isUndefined() ? std::optional<double>() : std::optional<double>(x.as<double>());
    };
    const auto n = items["length"].as<std::size_t>();
    std::vector<cellsim::batch::CurveRow> rows(n);
    for (std::size_t k = 0; k < n; ++k) {
        const val item = items[k];
        cellsim::batch::CurveRow& row = rows[k];
        row.File = item["file"].as<std::string>();
        if (item["error"].as<bool>())
            row.Error = "error";
        const val figures = item["figures"];
        row.Measured.OpenCircuitVoltage = number(figures["voc"]);
        row.Measured.ShortCircuitCurrent = number(figures["isc"]);
        row.Area = number(figures["area"]);
        row.Measured.FillFactor = number(figures["ff"]);
        row.Efficiency = number(figures["efficiency"]);
    }
    val plots = val::array();
    unsigned p = 0;
    const std::vector<cellsim::BoxPlot> boxPlots = cellsim::BatchBoxPlots(rows, *groups);
    for (const cellsim::BoxPlot& plot : boxPlots) {
        val groupList = val::array();
        unsigned g = 0;
        for (const cellsim::BoxPlot::Group& group : plot.Groups) {
            val item = val::object();
            item.set("name", group.Name);
            item.set("count", static_cast<double>(group.Summary.Count));
            item.set("min", OrNull(group.Summary.Minimum));
            item.set("q1", OrNull(group.Summary.LowerQuartile));
            item.set("median", OrNull(group.Summary.Median));
            item.set("q3", OrNull(group.Summary.UpperQuartile));
            item.set("max", OrNull(group.Summary.Maximum));
            std::vector<double> points;
            for (const auto& [row, value] : group.Points) {
                points.push_back(static_cast<double>(row));
                points.push_back(value);
            }
            item.set("points", Float64ArrayOf(points));
            groupList.set(g++, item);
        }
        val out = val::object();
        out.set("column", plot.Column);
        out.set("groups", groupList);
        plots.set(p++, out);
    }
    val out = val::object();
    out.set("plots", plots);
    out.set("description", cellsim::BoxPlotsDescription(boxPlots, !pattern.empty(), SeparatorFrom(separator),
                                                        LanguageFrom(language)));
    return out;
}

// The table's status line and progress line.
std::string BatchCount(double curves, double failed, const std::string& language)
{
    return cellsim::BatchCountText(static_cast<std::size_t>(curves), static_cast<std::size_t>(failed),
                                   LanguageFrom(language));
}

std::string BatchProgress(double done, double total, double perSecond, double secondsLeft, const std::string& language)
{
    return cellsim::BatchProgressLine(static_cast<std::size_t>(done), static_cast<std::size_t>(total), perSecond,
                                      secondsLeft, LanguageFrom(language));
}

} // namespace

EMSCRIPTEN_BINDINGS(solarcell_batch)
{
    using namespace emscripten;
    function("batchFileRows", &BatchFileRows);
    function("batchErrorRow", &BatchErrorRow);
    function("batchCsvHeader", &BatchCsvHeaderText);
    function("batchColumns", &BatchColumnNames);
    function("batchSortOrder", &BatchSortOrder);
    function("batchBoxPlots", &BatchBoxPlotsOf);
    function("batchCountText", &BatchCount);
    function("batchProgressLine", &BatchProgress);
}
