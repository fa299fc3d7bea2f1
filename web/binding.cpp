// The web page's way into the model and the shared front-end layer:
// JavaScript bindings (embind) for the page's main thread (texts, axes, zoom
// and pan, the chart's points and runs) and for its worker (the sweep). The
// page itself only draws, handles events and passes messages.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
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
#include "markerlabels.h"
#include "messages.h"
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

cellsim::Language LanguageFrom(const std::string& code) { return cellsim::LanguageFromCode(code); }

// The error box's text for an error, in a language: the class name (empty
// for an error from outside the model) and the model's message, as the
// worker reports them.
std::string ErrorBoxTextIn(const std::string& className, const std::string& message, const std::string& language)
{
    return cellsim::ErrorBoxDisplayText(cellsim::ErrorText(className, message, LanguageFrom(language)));
}

// The fields' captions, unit labels and full names in a language.
template <std::size_t N>
val FieldTextsOf(const cellsim::FieldMessages (&fields)[N], cellsim::Language language)
{
    val captions = val::array();
    val units = val::array();
    val names = val::array();
    for (std::size_t k = 0; k < N; ++k) {
        captions.set(k, std::string(fields[k].Caption.In(language)));
        units.set(k, std::string(fields[k].UnitLabel.In(language)));
        names.set(k, std::string(fields[k].FullName.In(language)));
    }
    val texts = val::object();
    texts.set("captions", captions);
    texts.set("units", units);
    texts.set("names", names);
    return texts;
}

// Every fixed text of the page in a language, by name.
val PageMessages(const std::string& code)
{
    const cellsim::Language language = LanguageFrom(code);
    val texts = val::object();
    texts.set("parameters", FieldTextsOf(cellsim::ParameterFieldMessages, language));
    texts.set("figures", FieldTextsOf(cellsim::FigureFieldMessages, language));
    const struct {
        const char* name;
        const cellsim::Message& message;
    } table[] = {
        {"chartTitle", cellsim::ChartTitle},
        {"voltageAxis", cellsim::VoltageAxisTitle},
        {"currentAxis", cellsim::CurrentAxisTitle},
        {"powerAxis", cellsim::PowerAxisTitle},
        {"chartMenu", cellsim::ChartMenuName},
        {"ClearChartAction", cellsim::ClearChartItem},
        {"CompareRunsAction", cellsim::CompareRunsItem},
        {"ShowPowerAction", cellsim::ShowPowerItem},
        {"CopyImageAction", cellsim::CopyImageItem},
        {"SaveImageAction", cellsim::SaveImageItem},
        {"SaveDataAction", cellsim::SaveDataItem},
        {"LanguageAction", cellsim::LanguageItem},
        {"progressMessage", cellsim::ProgressMessage},
        {"cancel", cellsim::ProgressCancel},
        {"unknownError", cellsim::UnknownError},
        {"copyImageFailed", cellsim::CopyImageFailed},
        {"copyImageUnsupported", cellsim::CopyImageUnsupported},
        {"saveImageFailed", cellsim::SaveImageFailed},
    };
    for (const auto& entry : table)
        texts.set(entry.name, std::string(entry.message.In(language)));
    return texts;
}

std::string ChartDescriptionIn(double runs, double points, bool compare, bool power, const std::string& language)
{
    return cellsim::ChartDescription(runs > 0 ? static_cast<std::size_t>(runs) : 0,
                                     points > 0 ? static_cast<std::size_t>(points) : 0, compare, power,
                                     LanguageFrom(language));
}

std::string MathErrorBoxTextFor(const std::string& text) { return cellsim::DisplayedBoxTextUtf8(text); }

std::string ProgressVoltageText(double voltage, const std::string& separator)
{
    return cellsim::RunProgressVoltageText(voltage, SeparatorFrom(separator));
}

std::string ProgressPointsText(double points)
{
    return cellsim::RunProgressPointsText(points > 0 ? static_cast<std::uint64_t>(points) : 0);
}

std::string ProgressVoltageTextIn(double voltage, const std::string& separator, const std::string& language)
{
    return cellsim::RunProgressVoltageText(voltage, SeparatorFrom(separator), LanguageFrom(language));
}

std::string ProgressPointsTextIn(double points, const std::string& language)
{
    return cellsim::RunProgressPointsText(points > 0 ? static_cast<std::uint64_t>(points) : 0, LanguageFrom(language));
}

std::string ProgressMessageText() { return cellsim::ProgressMessage.Japanese; }
std::string CancelCaption() { return cellsim::ProgressCancel.Japanese; }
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
    void Undo() { m_view.Undo(); }
    bool CanUndo() const { return m_view.IsZoomed(); }

private:
    cellsim::ChartView m_view;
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
    }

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
        const std::string text = cellsim::RunsCsvText(m_runs, m_language);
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

    std::vector<cellsim::RunRecord> m_runs;
    // The one series' store: X ascending, equal X in arrival order.
    std::vector<double> m_x;
    std::vector<double> m_y;
    char m_separator = '.';
    cellsim::Language m_language = cellsim::Language::Japanese;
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
    function("messages", &PageMessages);
    function("errorBoxTextIn", &ErrorBoxTextIn);
    function("progressVoltageTextIn", &ProgressVoltageTextIn);
    function("progressPointsTextIn", &ProgressPointsTextIn);
    function("chartDescription", &ChartDescriptionIn);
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
        .function("canUndo", &WebChartView::CanUndo);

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
}
