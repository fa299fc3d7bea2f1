// The web page's way into the model and the shared front-end layer:
// JavaScript bindings (embind) for the page's main thread (texts, axes, zoom
// and pan, the chart's points and runs) and for its worker (the sweep). The
// page itself only draws, handles events and passes messages.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "boxtext.h"
#include "cellparameters.h"
#include "chartaxis.h"
#include "chartview.h"
#include "errors.h"
#include "exponential.h"
#include "exportnumber.h"
#include "messages.h"
#include "fieldtext.h"
#include "fit.h"
#include "measuredcurve.h"
#include "measuredfigures.h"
#include "onediode.h"
#include "markerlabels.h"
#include "numbertext.h"
#include "pointorder.h"
#include "polyline.h"
#include "runprogresstext.h"
#include "runrecord.h"
#include "sweep.h"

using emscripten::val;

namespace {

char SeparatorFrom(const std::string& text) { return text.size() == 1 ? text[0] : '.'; }

std::string SeparatorText(char separator) { return std::string(1, separator); }

val ArrayOf(const std::vector<std::string>& texts)
{
    val array = val::array();
    for (std::size_t k = 0; k < texts.size(); ++k)
        array.set(k, texts[k]);
    return array;
}

val ArrayOf(const std::vector<double>& values)
{
    val array = val::array();
    for (std::size_t k = 0; k < values.size(); ++k)
        array.set(k, values[k]);
    return array;
}

// A copy in JavaScript's own memory: a view into the module's memory would
// go stale when the memory grows.
val Float64ArrayOf(const std::vector<double>& values)
{
    val view = val(emscripten::typed_memory_view(values.size(), values.data()));
    return val::global("Float64Array").new_(view);
}

val Int32ArrayOf(const std::vector<std::int32_t>& values)
{
    val view = val(emscripten::typed_memory_view(values.size(), values.data()));
    return val::global("Int32Array").new_(view);
}

std::array<std::string, cellsim::ParameterCount> TextsFrom(const val& texts)
{
    std::array<std::string, cellsim::ParameterCount> out;
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        out[k] = texts[k].as<std::string>();
    return out;
}

val LabelsObject(double step, const std::vector<double>& values, char separator)
{
    val labels = val::object();
    labels.set("step", step);
    labels.set("values", ArrayOf(values));
    labels.set("texts", ArrayOf(AxisLabelTexts(values, step, separator)));
    return labels;
}

// ---- texts

std::string DefaultEnteredTextFor(int field, const std::string& separator)
{
    if (field < 0 || field >= cellsim::ParameterCount)
        return {};
    return cellsim::DefaultEnteredText(field, SeparatorFrom(separator));
}

std::string DecimalSeparatorFromLocaleText(const std::string& mark)
{
    return SeparatorText(cellsim::DecimalSeparatorFromMark(mark));
}

std::string ErrorBoxTextFor(const std::string& message) { return cellsim::ErrorBoxDisplayText(message); }

std::string MathErrorBoxTextFor(const std::string& text) { return cellsim::DisplayedBoxTextUtf8(text); }

std::string ProgressVoltageText(double voltage, const std::string& separator)
{
    return cellsim::RunProgressVoltageText(voltage, SeparatorFrom(separator));
}

std::string ProgressPointsText(double points)
{
    return cellsim::RunProgressPointsText(points > 0 ? static_cast<std::uint64_t>(points) : 0);
}

std::string ProgressMessageText() { return cellsim::RunProgressMessage; }
std::string CancelCaption() { return cellsim::RunProgressCancelCaption; }
double ProgressShowAfterMs() { return static_cast<double>(cellsim::RunProgressShowAfter.count()); }

// ---- axes

val VerticalAxisLabels(double minimum, double maximum, double increment, double lengthPx, double labelExtentPx,
                       const std::string& separator)
{
    const double step = ChooseLabelStep(maximum - minimum, increment, lengthPx, labelExtentPx);
    return LabelsObject(step, AxisLabelValues(minimum, maximum, step), SeparatorFrom(separator));
}

val HorizontalAxisLabels(double minimum, double maximum, double increment, double lengthPx,
                         const std::string& separatorText, val measure)
{
    const char separator = SeparatorFrom(separatorText);
    const AxisRange range{minimum, maximum};
    const double step = SettleHorizontalLabelStep(range, increment, lengthPx, [&](double s) {
        double widest = 0;
        for (const std::string& text : AxisLabelTexts(AxisLabelValues(minimum, maximum, s), s, separator)) {
            const double width = measure(text).as<double>();
            if (width > widest)
                widest = width;
        }
        return widest;
    });
    return LabelsObject(step, AxisLabelValues(minimum, maximum, step), separator);
}

// The multiples of step within [minimum, maximum] (minor ticks).
val AxisValues(double minimum, double maximum, double step) { return ArrayOf(AxisLabelValues(minimum, maximum, step)); }

// Where the markers' texts go (cellsim::PlaceMarkerLabels): the markers as
// [x, y, width, height, ...] in pixels, the labels' top-left corners back as
// [x, y, ...].
val PlaceMarkerLabels(val flat, int left, int top, int right, int bottom, int markerRadius)
{
    const std::vector<double> values = emscripten::convertJSArrayToNumberVector<double>(flat);
    std::vector<cellsim::MarkerLabel> labels;
    for (std::size_t k = 0; k + 3 < values.size(); k += 4)
        labels.push_back({{static_cast<int>(values[k]), static_cast<int>(values[k + 1])},
                          static_cast<int>(values[k + 2]), static_cast<int>(values[k + 3])});
    std::vector<std::int32_t> corners;
    for (const cellsim::PixelPoint& p : cellsim::PlaceMarkerLabels(labels, {left, top, right, bottom}, markerRadius)) {
        corners.push_back(p.X);
        corners.push_back(p.Y);
    }
    return Int32ArrayOf(corners);
}

// ---- zoom and pan

class WebChartView {
public:
    WebChartView(double xMin, double xMax, double yMin, double yMax) : m_view({xMin, xMax}, {yMin, yMax}) {}

    double XMin() const { return m_view.Bottom().Minimum; }
    double XMax() const { return m_view.Bottom().Maximum; }
    double YMin() const { return m_view.Left().Minimum; }
    double YMax() const { return m_view.Left().Maximum; }

    std::string FinishZoomDrag(int x0, int y0, int x1, int y1, int left, int top, int right, int bottom)
    {
        const bool shown = m_fixed.has_value();
        switch (m_view.FinishZoomDrag({x0, y0}, {x1, y1}, {left, top, right, bottom})) {
        case cellsim::ZoomDragOutcome::Zoom:
            return "zoom";
        case cellsim::ZoomDragOutcome::Undo:
            if (shown)
                BackToFixed();
            return "undo";
        case cellsim::ZoomDragOutcome::None:
            break;
        }
        return "none";
    }

    void Pan(int dx, int dy, int left, int top, int right, int bottom) { m_view.Pan(dx, dy, {left, top, right, bottom}); }
    void Undo()
    {
        if (m_fixed)
            BackToFixed();
        else
            m_view.Undo();
    }
    bool CanUndo() const { return m_view.IsZoomed() || m_fixed.has_value(); }

    // Shows the given ranges ("show all"); the undo returns to the fixed axes.
    void ShowRanges(double xMin, double xMax, double yMin, double yMax)
    {
        if (!m_fixed)
            m_fixed = std::make_pair(m_view.UnzoomedBottom(), m_view.UnzoomedLeft());
        m_view = cellsim::ChartView({xMin, xMax}, {yMin, yMax});
    }

private:
    void BackToFixed()
    {
        m_view = cellsim::ChartView(m_fixed->first, m_fixed->second);
        m_fixed.reset();
    }

    cellsim::ChartView m_view;
    std::optional<std::pair<AxisRange, AxisRange>> m_fixed;
};

// ---- the chart's points and the record of runs

// The five figures in field order, null where undefined.
val FiguresArray(const cellsim::TSweepResult& r)
{
    val figures = val::array();
    figures.set(0, r.OpenCircuitVoltage ? val(*r.OpenCircuitVoltage) : val::null());
    figures.set(1, r.ShortCircuitCurrent);
    figures.set(2, r.MaximumPower);
    figures.set(3, r.FillFactor ? val(*r.FillFactor) : val::null());
    figures.set(4, r.Efficiency);
    return figures;
}


val FlatPolylines(const std::vector<cellsim::Polyline>& lines)
{
    std::vector<std::int32_t> flat;
    for (const cellsim::Polyline& line : lines) {
        flat.push_back(static_cast<std::int32_t>(line.size()));
        for (const cellsim::PixelPoint& p : line) {
            flat.push_back(p.X);
            flat.push_back(p.Y);
        }
    }
    return Int32ArrayOf(flat);
}

class ChartData {
public:
    int BeginRun(val texts)
    {
        cellsim::RunRecord& run = m_runs.emplace_back();
        run.EnteredTexts = TextsFrom(texts);
        // The texts were read once already, by the worker; the record keeps
        // their model values for the legends. A separator of its own is not
        // needed for that: the legend compares values parsed either way.
        try {
            std::string raw[cellsim::ParameterCount];
            for (int k = 0; k < cellsim::ParameterCount; ++k)
                raw[k] = run.EnteredTexts[k];
            run.Parameters = cellsim::CellParametersFromTexts(raw, m_separator);
        } catch (const std::exception&) {
            run.Parameters = {};
        }
        return static_cast<int>(m_runs.size()) - 1;
    }

    void SetSeparator(const std::string& separator) { m_separator = SeparatorFrom(separator); }

    void AddPoints(int run, val flat)
    {
        const std::vector<double> values = emscripten::convertJSArrayToNumberVector<double>(flat);
        cellsim::RunRecord* record = Run(run);
        for (std::size_t k = 0; k + 1 < values.size(); k += 2) {
            const double v = values[k], i = values[k + 1];
            if (record)
                record->AddPoint(v, i);
            const std::size_t at = cellsim::PointInsertionIndex(m_x, v);
            m_x.insert(m_x.begin() + static_cast<std::ptrdiff_t>(at), v);
            m_y.insert(m_y.begin() + static_cast<std::ptrdiff_t>(at), i);
        }
    }

    void CompleteRun(int run, val figures, const std::string& separator)
    {
        cellsim::RunRecord* record = Run(run);
        if (!record)
            return;
        const auto figure = [&](int k) -> std::optional<double> {
            const val f = figures[k];
            if (f.isNull() || f.isUndefined())
                return std::nullopt;
            return f.as<double>();
        };
        cellsim::TSweepResult result;
        result.OpenCircuitVoltage = figure(0);
        result.ShortCircuitCurrent = figure(1).value_or(0);
        result.MaximumPower = figure(2).value_or(0);
        result.FillFactor = figure(3);
        result.Efficiency = figure(4).value_or(0);
        record->Complete(result, SeparatorFrom(separator));
    }

    // An error ended the run: the saved data names it.
    void FailRun(int run, const std::string& className, const std::string& message)
    {
        if (cellsim::RunRecord* record = Run(run))
            record->Fail(className, message);
    }

    int RunCount() const { return static_cast<int>(m_runs.size()); }
    int PointCount() const { return static_cast<int>(m_x.size()); }

    void Clear()
    {
        m_runs.clear();
        m_x.clear();
        m_y.clear();
        ClearMeasured();
    }

    // The measured curve over the runs: its points as the reader gave them.
    void SetMeasured(const std::string& name, val voltages, val currents)
    {
        m_measuredName = name;
        m_measuredV = emscripten::convertJSArrayToNumberVector<double>(voltages);
        m_measuredI = emscripten::convertJSArrayToNumberVector<double>(currents);
        m_fittedV.clear();
        m_fittedI.clear();
    }

    void ClearMeasured()
    {
        m_measuredName.clear();
        m_measuredV.clear();
        m_measuredI.clear();
        m_fittedV.clear();
        m_fittedI.clear();
    }

    bool HasMeasured() const { return !m_measuredV.empty(); }
    std::string MeasuredName() const { return m_measuredName; }
    bool HasFitted() const { return !m_fittedV.empty(); }

    // The fitted cell of the field texts as the continuous model over the
    // measured curve's voltage range.
    void SetFitted(val texts, const std::string& separator)
    {
        m_fittedV.clear();
        m_fittedI.clear();
        if (m_measuredV.empty())
            return;
        const std::array<std::string, cellsim::ParameterCount> read = TextsFrom(texts);
        std::string raw[cellsim::ParameterCount];
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            raw[k] = read[k];
        const cellsim::fit::DiodeCell cell =
            cellsim::fit::DiodeCellFromParameters(cellsim::CellParametersFromTexts(raw, SeparatorFrom(separator)));
        double low = m_measuredV.front(), high = low;
        for (double v : m_measuredV) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        constexpr int Steps = 400;
        for (int k = 0; k <= Steps; ++k) {
            const double v = k == Steps ? high : low + (high - low) * k / Steps;
            m_fittedV.push_back(v);
            m_fittedI.push_back(cellsim::fit::ModelCurrent(cell, v));
        }
    }

    // The measured points inside the plot rectangle, as pixels [x, y, …].
    val MeasuredPixels(int left, int top, int right, int bottom, double xMin, double xMax, double yMin, double yMax) const
    {
        return PixelsInside(m_measuredV, m_measuredI, {left, top, right, bottom}, {xMin, xMax}, {yMin, yMax});
    }

    // The power the measured points deliver, −V·I [mW], on the right axis.
    val MeasuredPowerPixels(int left, int top, int right, int bottom, double xMin, double xMax, double pMin,
                            double pMax) const
    {
        std::vector<double> power;
        for (std::size_t k = 0; k < m_measuredV.size(); ++k)
            power.push_back(-m_measuredV[k] * m_measuredI[k] * 1000);
        return PixelsInside(m_measuredV, power, {left, top, right, bottom}, {xMin, xMax}, {pMin, pMax});
    }

    val FittedPolylines(int left, int top, int right, int bottom, double xMin, double xMax, double yMin, double yMax) const
    {
        return FlatPolylines(cellsim::SeriesPolylines(m_fittedV, m_fittedI, {left, top, right, bottom}, {xMin, xMax},
                                                      {yMin, yMax}));
    }

    // Ranges that show every run's and every measured point, the power axis
    // (right-axis units per left-axis unit `powerScale`, 0 when not shown)
    // included, with a margin: {xMin, xMax, yMin, yMax}.
    val ShowAllRanges(double powerScale) const
    {
        double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
        const auto take = [&](const std::vector<double>& xs, const std::vector<double>& ys, double yScale) {
            for (std::size_t k = 0; k < xs.size() && k < ys.size(); ++k) {
                if (!std::isfinite(xs[k]) || !std::isfinite(ys[k]))
                    continue;
                x0 = std::min(x0, xs[k]);
                x1 = std::max(x1, xs[k]);
                y0 = std::min(y0, ys[k] / yScale);
                y1 = std::max(y1, ys[k] / yScale);
            }
        };
        take(m_x, m_y, 1);
        take(m_measuredV, m_measuredI, 1);
        take(m_fittedV, m_fittedI, 1);
        if (powerScale > 0) {
            for (const cellsim::RunRecord& run : m_runs)
                take(run.Voltages, cellsim::PowerCurve(run), powerScale);
            std::vector<double> power;
            for (std::size_t k = 0; k < m_measuredV.size(); ++k)
                power.push_back(-m_measuredV[k] * m_measuredI[k] * 1000);
            take(m_measuredV, power, powerScale);
        }
        val ranges = val::object();
        if (!(x0 <= x1 && y0 <= y1))
            return val::null();
        const double dx = x1 > x0 ? (x1 - x0) * 0.05 : 0.05;
        const double dy = y1 > y0 ? (y1 - y0) * 0.05 : 0.001;
        ranges.set("xMin", x0 - dx);
        ranges.set("xMax", x1 + dx);
        ranges.set("yMin", y0 - dy);
        ranges.set("yMax", y1 + dy);
        return ranges;
    }

    val MeasuredVoltages() const { return Float64ArrayOf(m_measuredV); }
    val MeasuredCurrents() const { return Float64ArrayOf(m_measuredI); }

    val SeriesPolylines(int left, int top, int right, int bottom, double xMin, double xMax, double yMin, double yMax) const
    {
        return FlatPolylines(cellsim::SeriesPolylines(m_x, m_y, {left, top, right, bottom}, {xMin, xMax}, {yMin, yMax}));
    }

    val RunPolylines(int run, int left, int top, int right, int bottom, double xMin, double xMax, double yMin,
                     double yMax) const
    {
        const cellsim::RunRecord* record = Run(run);
        if (!record)
            return Int32ArrayOf({});
        return FlatPolylines(cellsim::SeriesPolylines(record->Voltages, record->Currents, {left, top, right, bottom},
                                                      {xMin, xMax}, {yMin, yMax}));
    }

    val PowerPolylines(int run, int left, int top, int right, int bottom, double xMin, double xMax, double pMin,
                       double pMax) const
    {
        const cellsim::RunRecord* record = Run(run);
        if (!record)
            return Int32ArrayOf({});
        return FlatPolylines(cellsim::SeriesPolylines(record->Voltages, cellsim::PowerCurve(*record),
                                                      {left, top, right, bottom}, {xMin, xMax}, {pMin, pMax}));
    }

    double RunColour(int run) const { return cellsim::RunColourRgb(run < 0 ? 0 : static_cast<std::size_t>(run)); }

    val RunLegendTexts() const { return ArrayOf(cellsim::RunLegendTexts(m_runs)); }

    val MaximumPowerPoint(int run) const
    {
        const cellsim::RunRecord* record = Run(run);
        if (!record)
            return val::null();
        const std::optional<cellsim::PowerPoint> best = cellsim::MaximumPowerPoint(*record);
        if (!best)
            return val::null();
        val point = val::object();
        point.set("index", static_cast<double>(best->Index));
        point.set("voltage", best->Voltage);
        point.set("power", best->Power);
        point.set("text", cellsim::MaximumPowerText(*best, m_separator));
        return point;
    }

    double PowerAxisScale(double currentAxisMaximum) const
    {
        return cellsim::PowerAxisScale(m_runs, currentAxisMaximum);
    }

    // The saved data's bytes as written: a string would lose the byte-order mark,
    // which the UTF-8 decoder behind embind's strings takes off.
    val CsvBytes() const
    {
        const std::string text = cellsim::RunsCsvText(m_runs);
        val view = val(emscripten::typed_memory_view(text.size(), reinterpret_cast<const std::uint8_t*>(text.data())));
        return val::global("Uint8Array").new_(view);
    }

    val RunVoltages(int run) const
    {
        const cellsim::RunRecord* record = Run(run);
        return Float64ArrayOf(record ? record->Voltages : std::vector<double>{});
    }
    val RunCurrents(int run) const
    {
        const cellsim::RunRecord* record = Run(run);
        return Float64ArrayOf(record ? record->Currents : std::vector<double>{});
    }
    val RunFigures(int run) const
    {
        const cellsim::RunRecord* record = Run(run);
        if (!record || !record->Result)
            return val::null();
        return FiguresArray(*record->Result);
    }
    val RunFigureTexts(int run) const
    {
        const cellsim::RunRecord* record = Run(run);
        if (!record || !record->Result)
            return val::null();
        return ArrayOf(std::vector<std::string>(record->FigureTexts.begin(), record->FigureTexts.end()));
    }

private:
    cellsim::RunRecord* Run(int run)
    {
        return run >= 0 && static_cast<std::size_t>(run) < m_runs.size() ? &m_runs[static_cast<std::size_t>(run)]
                                                                          : nullptr;
    }
    const cellsim::RunRecord* Run(int run) const { return const_cast<ChartData*>(this)->Run(run); }

    static val PixelsInside(const std::vector<double>& xs, const std::vector<double>& ys, cellsim::PixelRect plot,
                            AxisRange bottom, AxisRange left)
    {
        std::vector<std::int32_t> flat;
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const double x = MapToPixel(xs[k], bottom.Minimum, bottom.Maximum, plot.Left, plot.Right);
            const double y = MapToPixel(ys[k], left.Minimum, left.Maximum, plot.Bottom, plot.Top);
            if (!(x >= plot.Left && x <= plot.Right && y >= plot.Top && y <= plot.Bottom))
                continue;
            flat.push_back(static_cast<std::int32_t>(std::lround(x)));
            flat.push_back(static_cast<std::int32_t>(std::lround(y)));
        }
        return Int32ArrayOf(flat);
    }

    std::vector<cellsim::RunRecord> m_runs;
    std::string m_measuredName;
    std::vector<double> m_measuredV, m_measuredI;
    std::vector<double> m_fittedV, m_fittedI;
    // The one series' store: X ascending, equal X in arrival order.
    std::vector<double> m_x;
    std::vector<double> m_y;
    char m_separator = '.';
};

// ---- the sweep, in the worker

// The run in progress: the model's math-error hook is a plain function, so
// it finds the run's callbacks here. A worker runs one sweep at a time.
struct SweepInProgress {
    val* callbacks = nullptr;
    cellsim::MathErrorTally tally;
};
SweepInProgress* g_sweep = nullptr;

void ReportMathErrorToPage(const char* text, std::uint64_t count)
{
    if (g_sweep == nullptr)
        return;
    if (g_sweep->tally.Report(count))
        g_sweep->callbacks->call<void>("mathError", std::string(text));
}

val RunSweep(val texts, const std::string& separatorText, val callbacks)
{
    const char separator = SeparatorFrom(separatorText);
    SweepInProgress sweep;
    sweep.callbacks = &callbacks;
    g_sweep = &sweep;
    cellsim::InstallMathErrorHandler(&ReportMathErrorToPage);
    struct Forget {
        ~Forget() { g_sweep = nullptr; }
    } forget;

    val result = val::object();
    try {
        const std::array<std::string, cellsim::ParameterCount> read = TextsFrom(texts);
        std::string raw[cellsim::ParameterCount];
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            raw[k] = read[k];
        const cellsim::TCellParameters parameters = cellsim::CellParametersFromTexts(raw, separator);
        callbacks.call<void>("started");
        const cellsim::TSweepResult r = cellsim::SweepCurve(
            parameters, [&callbacks](double v, double i) { callbacks.call<void>("point", v, i); },
            {.Monitor = [&callbacks](double v) { callbacks.call<void>("monitor", v); }, .DecimalSeparator = separator});
        result.set("ok", true);
        result.set("figures", FiguresArray(r));
        val figureTexts = val::array();
        const std::optional<double> figures[cellsim::FigureCount] = {
            r.OpenCircuitVoltage, r.ShortCircuitCurrent, r.MaximumPower, r.FillFactor, r.Efficiency};
        for (int k = 0; k < cellsim::FigureCount; ++k)
            figureTexts.set(k, cellsim::FigureText(figures[k], separator));
        result.set("figureTexts", figureTexts);
    } catch (const cellsim::Exception& error) {
        result.set("ok", false);
        result.set("errorClass", std::string(error.ClassName()));
        result.set("message", error.Message());
    } catch (const std::exception& error) {
        result.set("ok", false);
        result.set("errorClass", std::string());
        result.set("message", std::string(error.what()));
    }
    result.set("mathErrorReports", static_cast<double>(sweep.tally.Reports()));
    return result;
}

// ---- measured curves and the fit

constexpr int FieldOfFitIndexAt(int j) { return j == 0 ? 0 : j + 1; }

cellsim::fit::Language LanguageFrom(const std::string& code)
{
    return code.rfind("en", 0) == 0 ? cellsim::fit::Language::English : cellsim::fit::Language::Japanese;
}

// A Uint8Array's bytes, copied into the module's memory at once.
std::string BytesFrom(const val& bytes)
{
    const std::size_t size = bytes["length"].as<std::size_t>();
    std::string text(size, '\0');
    if (size > 0)
        val(emscripten::typed_memory_view(size, reinterpret_cast<std::uint8_t*>(text.data()))).call<void>("set", bytes);
    return text;
}

bool Has(const val& object, const char* key)
{
    if (object.isUndefined() || object.isNull())
        return false;
    const val value = object[key];
    return !value.isUndefined() && !value.isNull();
}

// The reading choices the page passes back after the user confirmed or
// changed them; a missing one is the reader's to find.
cellsim::fit::ReadOptions ReadOptionsFrom(const val& options)
{
    cellsim::fit::ReadOptions read;
    if (Has(options, "voltageColumn"))
        read.VoltageColumn = options["voltageColumn"].as<int>();
    if (Has(options, "currentColumn"))
        read.CurrentColumn = options["currentColumn"].as<int>();
    if (Has(options, "voltageUnit"))
        read.VoltageUnit = options["voltageUnit"].as<std::string>();
    if (Has(options, "currentUnit"))
        read.CurrentUnit = options["currentUnit"].as<std::string>();
    if (Has(options, "convention"))
        read.Convention = options["convention"].as<std::string>() == "generator" ? cellsim::fit::SignConvention::Generator
                                                                                 : cellsim::fit::SignConvention::Load;
    if (Has(options, "delimiter")) {
        const std::string delimiter = options["delimiter"].as<std::string>();
        if (delimiter.size() == 1)
            read.Delimiter = delimiter[0];
    }
    if (Has(options, "decimalComma"))
        read.DecimalComma = options["decimalComma"].as<bool>();
    return read;
}

val ReadingObject(const cellsim::fit::Reading& reading)
{
    val out = val::object();
    out.set("delimiter", std::string(1, reading.Delimiter));
    out.set("decimalComma", reading.DecimalComma);
    out.set("voltageColumn", reading.VoltageColumn);
    out.set("currentColumn", reading.CurrentColumn);
    out.set("voltageUnit", reading.VoltageUnit);
    out.set("currentUnit", reading.CurrentUnit);
    out.set("convention", std::string(reading.Convention == cellsim::fit::SignConvention::Generator ? "generator" : "load"));
    out.set("block", reading.Block);
    out.set("assumed", ArrayOf(reading.Assumed));
    out.set("firstDataLine", static_cast<double>(reading.FirstDataLine));
    out.set("lastDataLine", static_cast<double>(reading.LastDataLine));
    out.set("headerLines", ArrayOf(reading.HeaderLines));
    return out;
}

// Reads a measured curve from a file's bytes (the page's file picker or a
// drop: nothing leaves the browser). The area field's text gives the area
// for currents written as densities; a text that is not a number leaves the
// reader's own. On failure `message` is the reader's text in the language.
val ReadMeasured(val bytes, const std::string& name, val options, const std::string& areaText,
                 const std::string& separator, const std::string& language)
{
    val result = val::object();
    try {
        cellsim::fit::ReadOptions read = ReadOptionsFrom(options);
        try {
            read.Area = cellsim::fit::FieldTextValue(1, areaText, SeparatorFrom(separator));
        } catch (const cellsim::Exception&) {
        }
        const cellsim::fit::MeasuredCurve curve = cellsim::fit::ReadMeasuredCurve(BytesFrom(bytes), name, read);
        result.set("ok", true);
        result.set("name", curve.Name);
        result.set("voltages", Float64ArrayOf(curve.Voltages));
        result.set("currents", Float64ArrayOf(curve.Currents));
        result.set("reading", ReadingObject(curve.Reading));
        // The first points as read, for the dialog that shows the reader's choices.
        val preview = val::array();
        for (std::size_t k = 0; k < curve.Voltages.size() && k < 5; ++k) {
            val row = val::array();
            row.set(0, cellsim::ExactNumber(curve.Voltages[k]));
            row.set(1, cellsim::ExactNumber(curve.Currents[k]));
            preview.set(k, row);
        }
        result.set("preview", preview);
    } catch (const cellsim::fit::EMeasuredCurveError& error) {
        result.set("ok", false);
        result.set("message", error.Text(LanguageFrom(language)));
    } catch (const cellsim::Exception& error) {
        result.set("ok", false);
        result.set("message", error.Message());
    }
    return result;
}

// The page's texts of the measured curve and the fit, in the language.
val MeasuredTexts(const std::string& language)
{
    namespace pm = cellsim::pagemessages;
    const cellsim::fit::Language lang = LanguageFrom(language);
    val texts = val::object();
    const std::pair<const char*, const cellsim::Message*> table[] = {
        {"openMeasured", &pm::OpenMeasured}, {"fit", &pm::Fit}, {"closeMeasured", &pm::CloseMeasured},
        {"showAll", &pm::ShowAll}, {"readingCaption", &pm::ReadingCaption}, {"readingNote", &pm::ReadingNote},
        {"firstRows", &pm::FirstRows}, {"voltageColumn", &pm::VoltageColumn}, {"currentColumn", &pm::CurrentColumn},
        {"voltageUnit", &pm::VoltageUnit}, {"currentUnit", &pm::CurrentUnit}, {"convention", &pm::Convention},
        {"load", &pm::LoadConvention}, {"generator", &pm::GeneratorConvention}, {"assumed", &pm::Assumed},
        {"holdNote", &pm::HoldNote}, {"hold", &pm::Hold}, {"resultCaption", &pm::ResultCaption},
        {"copy", &pm::Copy}, {"close", &pm::Close}, {"residuals", &pm::Residuals},
        {"fittedLegend", &pm::FittedLegend}, {"fitting", &pm::Fitting},
    };
    for (const auto& [key, message] : table)
        texts.set(key, std::string(message->In(lang)));
    texts.set("cancel", std::string(cellsim::RunProgressCancelCaption));
    val fields = val::array();
    for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
        fields.set(j, cellsim::FieldTitle(cellsim::ParameterFieldNames[FieldOfFitIndexAt(j)]));
    texts.set("fitFields", fields);
    return texts;
}

constexpr int FieldOfFitIndex[cellsim::fit::FitParameterCount] = {0, 2, 3, 4, 5};

std::string Number(double x)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.5g", x);
    return buffer;
}

// The result window's text: each parameter with its 95 % interval, the RMSE,
// the number of points, the measured and the fitted cell's figures.
std::string FitResultText(const std::array<std::string, cellsim::fit::FitParameterCount>& texts,
                          const cellsim::fit::FitResult& fitted, double rmse, std::size_t points,
                          const cellsim::fit::MeasuredFigures& measured,
                          const std::optional<cellsim::TSweepResult>& sweep, char separator, cellsim::fit::Language lang)
{
    namespace pm = cellsim::pagemessages;
    const bool english = lang == cellsim::fit::Language::English;
    std::string out;
    for (int j = 0; j < cellsim::fit::FitParameterCount; ++j) {
        const int field = FieldOfFitIndex[j];
        const cellsim::FieldName& name = cellsim::ParameterFieldNames[field];
        out += english ? std::string(name.Symbol) : cellsim::FieldTitle(name);
        if (english && name.Unit[0] != '\0')
            out += std::string(" (") + name.Unit + ")";
        out += " = " + texts[j] + "   ";
        const double scale = field == 0 ? 1000.0 : field == 3 ? 0.001 : 1.0;
        if (fitted.Held[j])
            out += pm::Held.In(lang);
        else if (fitted.Bound[j] != cellsim::fit::AtBound::None)
            out += pm::AtBound.In(lang);
        else if (!fitted.Interval95[j])
            out += pm::NotDetermined.In(lang);
        else
            out += "95 %: " + Number(fitted.Interval95[j]->first * scale) + " … " +
                   Number(fitted.Interval95[j]->second * scale);
        out += "\n";
    }
    out += "RMSE = " + Number(rmse) + " A\n";
    out += std::string(pm::Points.In(lang)) + " = " + std::to_string(points) + "\n\n";
    out += std::string("          ") + pm::MeasuredFigures.In(lang) + " / " + pm::FittedFigures.In(lang) + "\n";
    const std::optional<double> mine[4] = {measured.OpenCircuitVoltage,
                                           measured.ShortCircuitCurrent
                                               ? std::optional<double>(*measured.ShortCircuitCurrent * 1000)
                                               : std::nullopt,
                                           measured.MaximumPower ? std::optional<double>(*measured.MaximumPower * 1000)
                                                                 : std::nullopt,
                                           measured.FillFactor};
    std::optional<double> theirs[4];
    if (sweep)
        theirs[0] = sweep->OpenCircuitVoltage, theirs[1] = sweep->ShortCircuitCurrent,
        theirs[2] = sweep->MaximumPower, theirs[3] = sweep->FillFactor;
    for (int k = 0; k < 4; ++k) {
        const cellsim::FieldName& name = cellsim::FigureFieldNames[k];
        out += std::string(name.Symbol) + (name.Unit[0] ? std::string(" (") + name.Unit + ")" : std::string()) + "  " +
               cellsim::FigureText(mine[k], separator) + " / " + cellsim::FigureText(theirs[k], separator) + "\n";
    }
    return out;
}
// The text a shunt resistance "at infinity" gets, as ivfit writes it.
constexpr const char* NoShuntText = "1e300";

// The fit, in the worker: the area and temperature fields' texts, the held
// parameters' texts (null where free, in fit order Jph, J0, Rsh, Rs, n).
// Gives the five fields' new texts (fit order), the RMSE of those texts and
// the residuals, or the error's text.
val RunFit(val voltagesIn, val currentsIn, const std::string& areaText, const std::string& temperatureText, val holds,
           const std::string& separatorText, const std::string& language)
{
    const char separator = SeparatorFrom(separatorText);
    const cellsim::fit::Language lang = LanguageFrom(language);
    val result = val::object();
    try {
        const std::vector<double> voltages = emscripten::convertJSArrayToNumberVector<double>(voltagesIn);
        const std::vector<double> currents = emscripten::convertJSArrayToNumberVector<double>(currentsIn);
        const double area = cellsim::fit::FieldTextValue(1, areaText, separator);
        const double temperature = cellsim::fit::FieldTextValue(6, temperatureText, separator);
        cellsim::fit::FitOptions options;
        options.Area = area;
        options.Temperature = temperature;
        std::array<std::string, cellsim::fit::FitParameterCount> texts;
        for (int j = 0; j < cellsim::fit::FitParameterCount; ++j) {
            const val hold = holds[j];
            if (hold.isNull() || hold.isUndefined())
                continue;
            texts[j] = hold.as<std::string>();
            options.Held[j] = cellsim::fit::FieldTextValue(FieldOfFitIndex[j], texts[j], separator);
        }
        const cellsim::fit::FitResult fitted = cellsim::fit::FitMeasuredCurve(voltages, currents, options);
        cellsim::fit::FitValues used{};
        val fieldTexts = val::array();
        val intervals = val::array();
        val bounds = val::array();
        for (int j = 0; j < cellsim::fit::FitParameterCount; ++j) {
            const int field = FieldOfFitIndex[j];
            if (!fitted.Held[j])
                texts[j] = fitted.Bound[j] == cellsim::fit::AtBound::Infinity
                               ? NoShuntText
                               : cellsim::fit::ShortestFieldText(field, fitted.Values[j], separator);
            used[j] = cellsim::fit::FieldTextValue(field, texts[j], separator);
            fieldTexts.set(j, texts[j]);
            if (fitted.Interval95[j]) {
                val interval = val::array();
                interval.set(0, fitted.Interval95[j]->first);
                interval.set(1, fitted.Interval95[j]->second);
                intervals.set(j, interval);
            } else {
                intervals.set(j, val::null());
            }
            bounds.set(j, fitted.Held[j] ? std::string("held")
                          : fitted.Bound[j] == cellsim::fit::AtBound::None ? std::string()
                                                                           : std::string("bound"));
        }
        const cellsim::fit::Evaluation evaluation = cellsim::fit::EvaluateFit(voltages, currents, used, area, temperature);
        std::vector<double> residuals(currents.size());
        for (std::size_t k = 0; k < currents.size(); ++k)
            residuals[k] = currents[k] - evaluation.ModelCurrents[k];
        // The exact program's sweep of the fitted texts, as START runs it,
        // and the measured curve's own figures.
        std::string all[cellsim::ParameterCount] = {texts[0], areaText, texts[1], texts[2], texts[3], texts[4],
                                                    temperatureText};
        std::optional<cellsim::TSweepResult> sweep;
        try {
            sweep = cellsim::SweepCurve(cellsim::CellParametersFromTexts(all, separator), [](double, double) {},
                                        {.DecimalSeparator = separator});
        } catch (const cellsim::Exception&) {
        }
        const cellsim::fit::MeasuredFigures measured = cellsim::fit::FiguresOfMeasuredCurve(voltages, currents);
        result.set("text", FitResultText(texts, fitted, evaluation.Rmse, currents.size(), measured, sweep, separator, lang));
        result.set("ok", true);
        result.set("fieldTexts", fieldTexts);
        result.set("intervals", intervals);
        result.set("bounds", bounds);
        result.set("rmse", evaluation.Rmse);
        result.set("rmseText", cellsim::ExactNumber(evaluation.Rmse));
        result.set("residuals", Float64ArrayOf(residuals));
        result.set("points", static_cast<double>(currents.size()));
    } catch (const cellsim::fit::EFitError& error) {
        result.set("ok", false);
        result.set("message", error.Text(lang));
    } catch (const cellsim::Exception& error) {
        result.set("ok", false);
        result.set("message", error.Message());
    } catch (const std::exception& error) {
        result.set("ok", false);
        result.set("message", std::string(error.what()));
    }
    return result;
}

} // namespace

EMSCRIPTEN_BINDINGS(solarcell)
{
    using namespace emscripten;
    function("defaultEnteredText", &DefaultEnteredTextFor);
    function("decimalSeparatorFromLocaleText", &DecimalSeparatorFromLocaleText);
    function("errorBoxText", &ErrorBoxTextFor);
    function("mathErrorBoxText", &MathErrorBoxTextFor);
    function("progressVoltageText", &ProgressVoltageText);
    function("progressPointsText", &ProgressPointsText);
    function("progressMessageText", &ProgressMessageText);
    function("cancelCaption", &CancelCaption);
    function("progressShowAfterMs", &ProgressShowAfterMs);

    function("axisLabels", &VerticalAxisLabels);
    function("bottomAxisLabels", &HorizontalAxisLabels);
    function("axisValues", &AxisValues);
    function("mapToPixel", &MapToPixel);
    function("mapFromPixel", &MapFromPixel);
    function("placeMarkerLabels", &PlaceMarkerLabels);

    class_<WebChartView>("ChartView")
        .constructor<double, double, double, double>()
        .function("xMin", &WebChartView::XMin)
        .function("xMax", &WebChartView::XMax)
        .function("yMin", &WebChartView::YMin)
        .function("yMax", &WebChartView::YMax)
        .function("finishZoomDrag", &WebChartView::FinishZoomDrag)
        .function("pan", &WebChartView::Pan)
        .function("undo", &WebChartView::Undo)
        .function("canUndo", &WebChartView::CanUndo)
        .function("showRanges", &WebChartView::ShowRanges);

    class_<ChartData>("ChartData")
        .constructor<>()
        .function("setSeparator", &ChartData::SetSeparator)
        .function("beginRun", &ChartData::BeginRun)
        .function("addPoints", &ChartData::AddPoints)
        .function("completeRun", &ChartData::CompleteRun)
        .function("failRun", &ChartData::FailRun)
        .function("runCount", &ChartData::RunCount)
        .function("pointCount", &ChartData::PointCount)
        .function("clear", &ChartData::Clear)
        .function("setMeasured", &ChartData::SetMeasured)
        .function("clearMeasured", &ChartData::ClearMeasured)
        .function("hasMeasured", &ChartData::HasMeasured)
        .function("measuredName", &ChartData::MeasuredName)
        .function("hasFitted", &ChartData::HasFitted)
        .function("setFitted", &ChartData::SetFitted)
        .function("measuredPixels", &ChartData::MeasuredPixels)
        .function("measuredPowerPixels", &ChartData::MeasuredPowerPixels)
        .function("fittedPolylines", &ChartData::FittedPolylines)
        .function("measuredVoltages", &ChartData::MeasuredVoltages)
        .function("showAllRanges", &ChartData::ShowAllRanges)
        .function("measuredCurrents", &ChartData::MeasuredCurrents)
        .function("seriesPolylines", &ChartData::SeriesPolylines)
        .function("runPolylines", &ChartData::RunPolylines)
        .function("powerPolylines", &ChartData::PowerPolylines)
        .function("runColour", &ChartData::RunColour)
        .function("runLegendTexts", &ChartData::RunLegendTexts)
        .function("maximumPowerPoint", &ChartData::MaximumPowerPoint)
        .function("powerAxisScale", &ChartData::PowerAxisScale)
        .function("csvBytes", &ChartData::CsvBytes)
        .function("runVoltages", &ChartData::RunVoltages)
        .function("runCurrents", &ChartData::RunCurrents)
        .function("runFigures", &ChartData::RunFigures)
        .function("runFigureTexts", &ChartData::RunFigureTexts);

    function("runSweep", &RunSweep);
    function("readMeasured", &ReadMeasured);
    function("runFit", &RunFit);
    function("measuredTexts", &MeasuredTexts);
}
