// The chart: its axes' labels, zoom and pan, and the data it shows and
// saves (the runs' points and records, the measured curve and the fitted
// cell, the saved data's bytes). The page only draws what these give.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chartaxis.h"
#include "chartview.h"
#include "exportnumber.h"
#include "fieldtext.h"
#include "fitsession.h"
#include "markerlabels.h"
#include "measuredcurve.h"
#include "measuredview.h"
#include "pointorder.h"
#include "polyline.h"
#include "runrecord.h"

#include "bindingvalues.h"

using emscripten::val;
using namespace cellsim::web;

namespace {

val LabelsObject(double step, const std::vector<double>& values, char separator)
{
    val labels = val::object();
    labels.set("step", step);
    labels.set("values", ArrayOf(values));
    labels.set("texts", ArrayOf(AxisLabelTexts(values, step, separator)));
    return labels;
}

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
        switch (m_view.FinishZoomDrag({x0, y0}, {x1, y1}, {left, top, right, bottom})) {
        case cellsim::ZoomDragOutcome::Zoom:
            return "zoom";
        case cellsim::ZoomDragOutcome::Undo:
            return "undo";
        case cellsim::ZoomDragOutcome::None:
            break;
        }
        return "none";
    }

    void Pan(int dx, int dy, int left, int top, int right, int bottom) { m_view.Pan(dx, dy, {left, top, right, bottom}); }
    // Two fingers from (ax0, ay0), (bx0, by0) to (ax1, ay1), (bx1, by1).
    void Pinch(int ax0, int ay0, int bx0, int by0, int ax1, int ay1, int bx1, int by1, int left, int top, int right,
               int bottom)
    {
        m_view.Pinch({ax0, ay0}, {bx0, by0}, {ax1, ay1}, {bx1, by1}, {left, top, right, bottom});
    }
    void Undo() { m_view.Undo(); }
    void BeginZoomStep() { m_view.BeginZoomStep(); }
    void UndoLastZoom() { m_view.UndoLastZoom(); }
    bool CanUndo() const { return m_view.IsZoomed(); }
    // 「全体を表示」: shown as a zoom is, so the undo returns to the fixed axes.
    void ZoomTo(double xMin, double xMax, double yMin, double yMax) { m_view.ZoomTo({xMin, xMax}, {yMin, yMax}); }

private:
    cellsim::ChartView m_view;
};

// ---- the chart's points and the record of runs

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

    // The measured curve: read from a file's bytes into a pending slot, shown
    // once accepted (at once, or after the reading dialog). On failure the
    // result's `message` is the reader's text in the language; nothing shown
    // changes. The area field's text gives the area for currents written as
    // densities; a text that is not a number leaves the reader's own.
    val ReadMeasured(val bytes, const std::string& name, val options, const std::string& areaText,
                     const std::string& separator, const std::string& language)
    {
        val result = val::object();
        m_pending.reset();
        try {
            m_pending = ReadCurve(BytesFrom(bytes), name, options, areaText, separator);
            const cellsim::fit::MeasuredCurve& curve = *m_pending;
            result.set("ok", true);
            result.set("name", curve.Name);
            result.set("reading", ReadingObject(curve.Reading));
            val preview = val::array();
            for (std::size_t k = 0; k < curve.Voltages.size() && k < 5; ++k)
                preview.set(k, cellsim::ExactNumber(curve.Voltages[k]) + "\t" + cellsim::ExactNumber(curve.Currents[k]));
            result.set("preview", preview);
            // What the reader found beyond its choices: the rows it left
            // out, and the area the file states, offered when it is not
            // the field's.
            result.set("leftOutText", cellsim::LeftOutText(curve.Reading, LanguageFrom(language)));
            if (const auto area = cellsim::StatedAreaFieldText(curve.Reading, SeparatorFrom(separator))) {
                bool same = false;
                try {
                    same = cellsim::fit::FieldTextValue(1, areaText, SeparatorFrom(separator)) == *curve.Reading.StatedArea;
                } catch (const cellsim::Exception&) {
                }
                result.set("statedAreaText", *area);
                result.set("statedAreaOffer", cellsim::measured::StatedAreaOfferText(*area, LanguageFrom(language)));
                result.set("otherArea", !same);
            } else {
                result.set("statedAreaText", val::null());
                result.set("otherArea", false);
            }
        } catch (const std::exception& error) {
            // The reader's message (file, line, column) or any other error, in the page's language.
            result.set("ok", false);
            result.set("message", cellsim::ErrorText(error, LanguageFrom(language)));
        }
        return result;
    }

    // The pending curve replaces the measured one (and its fit); true when its
    // points leave the given ranges (the chart then shows all).
    bool AcceptMeasured(double xMin, double xMax, double yMin, double yMax)
    {
        if (!m_pending)
            return false;
        m_measured = std::move(m_pending);
        m_pending.reset();
        m_fitted.reset();
        m_fitBlock.clear();
        return cellsim::PointsOutside(cellsim::MeasuredChartPoints(*m_measured), {{xMin, xMax}, {yMin, yMax}});
    }

    void ClearMeasured()
    {
        m_measured.reset();
        m_fitted.reset();
        m_fitBlock.clear();
    }

    bool HasMeasured() const { return m_measured.has_value(); }
    std::string MeasuredName() const { return m_measured ? m_measured->Name : std::string(); }
    bool HasFitted() const { return m_fitted.has_value(); }

    // The fitted cell of the field texts (as START reads them) drawn over the
    // measured voltage range, and the saved data's measured block with the fit.
    void SetFitted(val texts, const std::string& separator, const std::string& measuredBlock)
    {
        if (!m_measured)
            return;
        const std::array<std::string, cellsim::ParameterCount> read = TextsFrom(texts);
        std::string raw[cellsim::ParameterCount];
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            raw[k] = read[k];
        m_fitted = cellsim::FittedCurvePoints(cellsim::CellParametersFromTexts(raw, SeparatorFrom(separator)), *m_measured);
        m_fitBlock = measuredBlock;
    }

    val MeasuredPixels(int left, int top, int right, int bottom, double xMin, double xMax, double yMin, double yMax) const
    {
        if (!m_measured)
            return Int32ArrayOf({});
        const cellsim::ChartPoints points = cellsim::MeasuredChartPoints(*m_measured);
        return FlatPixels(cellsim::MarkerPixels(points.X, points.Y, {left, top, right, bottom}, {xMin, xMax}, {yMin, yMax}));
    }

    // The measured power [mW] on the right axis.
    val MeasuredPowerPixels(int left, int top, int right, int bottom, double xMin, double xMax, double pMin,
                            double pMax) const
    {
        if (!m_measured)
            return Int32ArrayOf({});
        return FlatPixels(cellsim::MarkerPixels(m_measured->Voltages, cellsim::MeasuredPowerCurve(*m_measured),
                                                {left, top, right, bottom}, {xMin, xMax}, {pMin, pMax}));
    }

    val FittedPolylines(int left, int top, int right, int bottom, double xMin, double xMax, double yMin, double yMax) const
    {
        if (!m_fitted)
            return Int32ArrayOf({});
        return FlatPolylines(cellsim::SeriesPolylines(m_fitted->X, m_fitted->Y, {left, top, right, bottom},
                                                      {xMin, xMax}, {yMin, yMax}));
    }

    // The legend's box, [left, top, right, bottom], width × height pixels in
    // the first corner of the plot clear of the measured points (and their
    // power when pMax > pMin) and of the fitted curve, as the window places it.
    val LegendBox(int left, int top, int right, int bottom, double xMin, double xMax, double yMin, double yMax,
                  double pMin, double pMax, int width, int height, int margin, int clearance) const
    {
        const cellsim::PixelRect plot{left, top, right, bottom};
        std::vector<cellsim::PixelPoint> points;
        const auto add = [&points](const std::vector<cellsim::PixelPoint>& more) {
            points.insert(points.end(), more.begin(), more.end());
        };
        if (m_measured) {
            const cellsim::ChartPoints measured = cellsim::MeasuredChartPoints(*m_measured);
            add(cellsim::MarkerPixels(measured.X, measured.Y, plot, {xMin, xMax}, {yMin, yMax}));
            if (pMax > pMin)
                add(cellsim::MarkerPixels(m_measured->Voltages, cellsim::MeasuredPowerCurve(*m_measured), plot,
                                          {xMin, xMax}, {pMin, pMax}));
        }
        if (m_fitted)
            add(cellsim::MarkerPixels(m_fitted->X, m_fitted->Y, plot, {xMin, xMax}, {yMin, yMax}));
        const cellsim::PixelRect box = cellsim::LegendBox(
            plot, width, height, margin, cellsim::LegendCornerFor(points, plot, width, height, margin, clearance));
        return Int32ArrayOf({box.Left, box.Top, box.Right, box.Bottom});
    }

    // What 「全体を表示」 shows, {xMin, xMax, yMin, yMax}; powerPerCurrent 0
    // when the power axis is not shown. Null without any point.
    val ShowAllRanges(double powerPerCurrent) const
    {
        const std::optional<cellsim::ChartRanges> ranges = cellsim::ShowAllRanges(
            m_runs, m_measured ? &*m_measured : nullptr, m_fitted ? &*m_fitted : nullptr,
            powerPerCurrent > 0 ? std::optional<double>(powerPerCurrent) : std::nullopt);
        if (!ranges)
            return val::null();
        val out = val::object();
        out.set("xMin", ranges->Bottom.Minimum);
        out.set("xMax", ranges->Bottom.Maximum);
        out.set("yMin", ranges->Left.Minimum);
        out.set("yMax", ranges->Left.Maximum);
        return out;
    }

    std::string MeasuredLegend(const std::string& language) const
    {
        return m_measured ? cellsim::MeasuredLegendText(m_measured->Name, LanguageFrom(language)) : std::string();
    }

    val MeasuredVoltages() const { return Float64ArrayOf(m_measured ? m_measured->Voltages : std::vector<double>{}); }
    val MeasuredCurrents() const { return Float64ArrayOf(m_measured ? m_measured->Currents : std::vector<double>{}); }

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

    // The language of the legends and the saved data.
    void SetLanguage(const std::string& code) { m_language = cellsim::LanguageFromCode(code); }

    val RunLegendTexts() const { return ArrayOf(cellsim::RunLegendTexts(m_runs, m_language)); }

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
        // After a fit the worker wrote the measured block with the fit's lines.
        const std::string text =
            m_measured && !m_fitBlock.empty()
                ? cellsim::RunsCsvText(m_runs, m_language) + (m_runs.empty() ? "" : "\n") + m_fitBlock
                : cellsim::SavedDataCsvText(m_runs, m_measured ? &*m_measured : nullptr, nullptr, m_language);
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

    static val FlatPixels(const std::vector<cellsim::PixelPoint>& pixels)
    {
        std::vector<std::int32_t> flat;
        for (const cellsim::PixelPoint& p : pixels) {
            flat.push_back(p.X);
            flat.push_back(p.Y);
        }
        return Int32ArrayOf(flat);
    }

    std::vector<cellsim::RunRecord> m_runs;
    std::optional<cellsim::fit::MeasuredCurve> m_pending;
    std::optional<cellsim::fit::MeasuredCurve> m_measured;
    std::optional<cellsim::ChartPoints> m_fitted;
    // The measured block of the saved data with the last fit (made where the
    // fit ran); empty without a fit.
    std::string m_fitBlock;
    // The one series' store: X ascending, equal X in arrival order.
    std::vector<double> m_x;
    std::vector<double> m_y;
    char m_separator = '.';
    cellsim::Language m_language = cellsim::Language::Japanese;
};

} // namespace

EMSCRIPTEN_BINDINGS(solarcell_chart)
{
    using namespace emscripten;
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
        .function("pinch", &WebChartView::Pinch)
        .function("undo", &WebChartView::Undo)
        .function("beginZoomStep", &WebChartView::BeginZoomStep)
        .function("undoLastZoom", &WebChartView::UndoLastZoom)
        .function("canUndo", &WebChartView::CanUndo)
        .function("zoomTo", &WebChartView::ZoomTo);

    class_<ChartData>("ChartData")
        .constructor<>()
        .function("setSeparator", &ChartData::SetSeparator)
        .function("setLanguage", &ChartData::SetLanguage)
        .function("beginRun", &ChartData::BeginRun)
        .function("addPoints", &ChartData::AddPoints)
        .function("completeRun", &ChartData::CompleteRun)
        .function("failRun", &ChartData::FailRun)
        .function("runCount", &ChartData::RunCount)
        .function("pointCount", &ChartData::PointCount)
        .function("clear", &ChartData::Clear)
        .function("readMeasured", &ChartData::ReadMeasured)
        .function("acceptMeasured", &ChartData::AcceptMeasured)
        .function("clearMeasured", &ChartData::ClearMeasured)
        .function("hasMeasured", &ChartData::HasMeasured)
        .function("measuredName", &ChartData::MeasuredName)
        .function("measuredLegend", &ChartData::MeasuredLegend)
        .function("hasFitted", &ChartData::HasFitted)
        .function("setFitted", &ChartData::SetFitted)
        .function("measuredPixels", &ChartData::MeasuredPixels)
        .function("measuredPowerPixels", &ChartData::MeasuredPowerPixels)
        .function("fittedPolylines", &ChartData::FittedPolylines)
        .function("measuredVoltages", &ChartData::MeasuredVoltages)
        .function("measuredCurrents", &ChartData::MeasuredCurrents)
        .function("showAllRanges", &ChartData::ShowAllRanges)
        .function("legendBox", &ChartData::LegendBox)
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
}
