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
#include "exportnumber.h"
#include "fieldtext.h"
#include "fitsession.h"
#include "measuredcurve.h"
#include "measuredview.h"
#include "markerlabels.h"
#include "messages.h"
#include "numbertext.h"
#include "pointorder.h"
#include "polyline.h"
#include "runannouncement.h"
#include "runprogresstext.h"
#include "runrecord.h"
#include "sweep.h"

using emscripten::val;

namespace {

// Exposes functions and two classes to JavaScript through embind and converts between JavaScript
// values and the model's types. ChartView keeps the visible ranges. ChartData keeps the runs, one
// merged series and an optional measured curve with its fit, and turns them into flat pixel arrays
// on request. BeginRun returns the index that later calls name a run by. RunSweep and RunFit do
// the long computations and report a failure as an object whose ok is false, and RunFit's field
// texts and measured block are in the form SetFitted takes.
char SeparatorFrom(const std::string& text) { return text.size() == 1 ? text[0] : '.'; }

std::string SeparatorText(char separator) { return std::string(1, separator); }

// The page's language as its html element names it: "en" or "ja".
cellsim::Language LanguageFrom(const std::string& code) { return cellsim::LanguageFromCode(code); }

// Keeps order and duplicates; an empty vector gives an empty array, not null.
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

// Copies like Float64ArrayOf. The copy matters here because callers pass local vectors that are
// gone once the binding returns.
val Int32ArrayOf(const std::vector<std::int32_t>& values)
{
    val view = val(emscripten::typed_memory_view(values.size(), values.data()));
    return val::global("Int32Array").new_(view);
}

// Reads ParameterCount strings by position, in field order; entries beyond that are ignored.
std::array<std::string, cellsim::ParameterCount> TextsFrom(const val& texts)
{
    std::array<std::string, cellsim::ParameterCount> out;
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        out[k] = texts[k].as<std::string>();
    return out;
}

// The texts are made from the same values and step that are returned, so the page need not format
// numbers itself.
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
    // The index comes from the page unchecked; one outside the fields gives an empty text instead
    // of reaching the lookup.
    if (field < 0 || field >= cellsim::ParameterCount)
        return {};
    return cellsim::DefaultEnteredText(field, SeparatorFrom(separator));
}

// The result goes back as a one-character string, the form in which SeparatorFrom takes it in the
// other calls.
std::string DecimalSeparatorFromLocaleText(const std::string& mark)
{
    return SeparatorText(cellsim::DecimalSeparatorFromMark(mark));
}

std::string ErrorBoxTextFor(const std::string& message) { return cellsim::ErrorBoxDisplayText(message); }

// The error box's text for an error, in a language: the class name (empty
// for an error from outside the model) and the model's message, as the
// worker reports them.
std::string ErrorBoxTextIn(const std::string& className, const std::string& message, const std::string& language)
{
    // ErrorText first writes the sentence in the language, then ErrorBoxDisplayText gives it the
    // box's form, the same last step that ErrorBoxTextFor applies to a finished message.
    return cellsim::ErrorBoxDisplayText(cellsim::ErrorText(className, message, LanguageFrom(language)));
}

// The fields' captions, unit labels and full names in a language.
template <std::size_t N>
val FieldTextsOf(const cellsim::FieldMessages (&fields)[N], cellsim::Language language)
{
    // Three parallel arrays: index k means the same field in each. N is deduced from the table, so
    // the parameter and figure tables share this code.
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
    // The names are the property names of the returned object, so renaming one here breaks the
    // page code that reads it. The entries refer to the messages and copy none of them.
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

// measuredPoints and measuredName of the measured curve (name empty without
// one); fitted when the fitted curve is drawn.
std::string ChartDescriptionIn(double runs, double points, bool compare, bool power, const std::string& language,
                               double measuredPoints, const std::string& measuredName, bool fitted)
{
    // Counts arrive as JavaScript numbers. The test > 0 also fails for NaN, so negative and NaN
    // counts become 0 before the cast, which would be undefined for them; a fraction is cut off,
    // 2.7 giving 2.
    return cellsim::ChartDescription(runs > 0 ? static_cast<std::size_t>(runs) : 0,
                                     points > 0 ? static_cast<std::size_t>(points) : 0, compare, power,
                                     LanguageFrom(language),
                                     measuredPoints > 0 ? static_cast<std::size_t>(measuredPoints) : 0, measuredName,
                                     fitted);
}

std::string MathErrorBoxTextFor(const std::string& text) { return cellsim::DisplayedBoxTextUtf8(text); }

// Passes no language and so takes the default of RunProgressVoltageText; ProgressVoltageTextIn is
// the variant that names one.
std::string ProgressVoltageText(double voltage, const std::string& separator)
{
    return cellsim::RunProgressVoltageText(voltage, SeparatorFrom(separator));
}

std::string ProgressPointsText(double points)
{
    // Zero, negative and NaN counts all become 0, since casting a negative or NaN double to an
    // unsigned type is undefined.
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

// Japanese whatever the page's language; PageMessages gives the same two messages in a chosen
// language as progressMessage and cancel.
std::string ProgressMessageText() { return cellsim::ProgressMessage.Japanese; }
std::string CancelCaption() { return cellsim::ProgressCancel.Japanese; }
double ProgressShowAfterMs() { return static_cast<double>(cellsim::RunProgressShowAfter.count()); }

// ---- axes

val VerticalAxisLabels(double minimum, double maximum, double increment, double lengthPx, double labelExtentPx,
                       const std::string& separator)
{
    // One extent serves for all labels here, so the step can be chosen in a single call. The
    // horizontal axis has to measure its texts for each step it tries.
    const double step = ChooseLabelStep(maximum - minimum, increment, lengthPx, labelExtentPx);
    return LabelsObject(step, AxisLabelValues(minimum, maximum, step), SeparatorFrom(separator));
}

val HorizontalAxisLabels(double minimum, double maximum, double increment, double lengthPx,
                         const std::string& separatorText, val measure)
{
    const char separator = SeparatorFrom(separatorText);
    const AxisRange range{minimum, maximum};
    // The width of the labels depends on the step, and the step on the width. The callback
    // therefore writes the labels for a trial step s and returns the widest one, as measured by
    // the page's own function, which is called synchronously for each text.
    const double step = SettleHorizontalLabelStep(range, increment, lengthPx, [&](double s) {
        // Stays 0 when a step gives no labels.
        double widest = 0;
        for (const std::string& text : AxisLabelTexts(AxisLabelValues(minimum, maximum, s), s, separator)) {
            const double width = measure(text).as<double>();
            if (width > widest)
                widest = width;
        }
        return widest;
    });
    // The labels are made anew for the settled step, since those built in the callback belonged to
    // trial steps.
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
    // Four numbers make one marker, and an incomplete group at the end is dropped: with 9 values
    // the loop runs for k = 0 and 4 and stops at 8, because 8 + 3 is not below 9. The casts cut
    // fractions off.
    for (std::size_t k = 0; k + 3 < values.size(); k += 4)
        labels.push_back({{static_cast<int>(values[k]), static_cast<int>(values[k + 1])},
                          static_cast<int>(values[k + 2]), static_cast<int>(values[k + 3])});
    std::vector<std::int32_t> corners;
    for (const cellsim::PixelPoint& p : cellsim::PlaceMarkerLabels(labels, {left, top, right, bottom}, markerRadius)) {
        // Two numbers for each placed label, in the order in which PlaceMarkerLabels returns them.
        corners.push_back(p.X);
        corners.push_back(p.Y);
    }
    return Int32ArrayOf(corners);
}

// ---- zoom and pan

class WebChartView {
public:
    WebChartView(double xMin, double xMax, double yMin, double yMax) : m_view({xMin, xMax}, {yMin, yMax}) {}

    // The view's bottom axis carries x and its left axis y; the four getters translate between the
    // two ways of naming them.
    double XMin() const { return m_view.Bottom().Minimum; }
    double XMax() const { return m_view.Bottom().Maximum; }
    double YMin() const { return m_view.Left().Minimum; }
    double YMax() const { return m_view.Left().Maximum; }

    // The outcome goes out as a word, so the page does not depend on the enum's numeric values.
    // None leaves the switch and shares the final return, which also gives every path a value.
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

    // The plot rectangle comes with each gesture and is not stored in this class, so the caller
    // has to pass the one in force when the gesture happened.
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
    // Undo counts as possible exactly while the view reports itself zoomed.
    bool CanUndo() const { return m_view.IsZoomed(); }
    // 「全体を表示」: shown as a zoom is, so the undo returns to the fixed axes.
    void ZoomTo(double xMin, double xMax, double yMin, double yMax) { m_view.ZoomTo({xMin, xMax}, {yMin, yMax}); }

private:
    cellsim::ChartView m_view;
};

// ---- what a screen reader hears, and the touch menu's text

std::string RunFiguresAnnouncementFor(val texts, const std::string& language)
{
    // The figures come as finished texts, one string for each position up to FigureCount; nothing
    // is formatted here.
    std::array<std::string, cellsim::FigureCount> figures;
    for (int k = 0; k < cellsim::FigureCount; ++k)
        figures[k] = texts[k].as<std::string>();
    return cellsim::RunFiguresAnnouncement(figures, LanguageFrom(language));
}

// The error's sentence in the language, as the error box writes it.
std::string RunFailedAnnouncementFor(const std::string& className, const std::string& message, const std::string& language)
{
    // The language is used twice, for the error's own sentence and for the announcement built
    // around it.
    const cellsim::Language lang = LanguageFrom(language);
    return cellsim::RunFailedAnnouncement(cellsim::ErrorText(className, message, lang), lang);
}

std::string RunCancelledAnnouncementFor(const std::string& language)
{
    return cellsim::RunCancelledText.In(LanguageFrom(language));
}

std::string UndoZoomMenuTextFor(const std::string& language) { return cellsim::UndoZoomMenuText.In(LanguageFrom(language)); }

std::string PageHeadingTextFor(const std::string& language) { return cellsim::PageHeadingText.In(LanguageFrom(language)); }
// ---- measured curves: reading

// A Uint8Array's bytes, copied into the module's memory at once.
std::string BytesFrom(const val& bytes)
{
    const std::size_t size = bytes["length"].as<std::size_t>();
    // The buffer gets its full size first, because the JavaScript side then writes straight into
    // it through a view. The view is created and used within one expression, so no later
    // allocation can make it stale. Zero bytes in the file are kept, as the string has an explicit
    // length.
    std::string text(size, '\0');
    if (size > 0)
        val(emscripten::typed_memory_view(size, reinterpret_cast<std::uint8_t*>(text.data()))).call<void>("set", bytes);
    return text;
}

bool Has(const val& object, const char* key)
{
    // Reading a property of undefined or null throws in JavaScript, so the object itself is tested
    // first. Callers may thus pass no options at all.
    if (object.isUndefined() || object.isNull())
        return false;
    const val value = object[key];
    // Only undefined and null count as missing. A value of false, 0 or an empty string is a choice
    // and is passed on.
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
    // When the option is present, any text other than "generator" means the load convention.
    if (Has(options, "convention"))
        read.Convention = options["convention"].as<std::string>() == "generator" ? cellsim::fit::SignConvention::Generator
                                                                                 : cellsim::fit::SignConvention::Load;
    if (Has(options, "delimiter")) {
        const std::string delimiter = options["delimiter"].as<std::string>();
        // A delimiter must be exactly one byte, such as a tab or a semicolon; an empty or longer
        // text leaves the option as it was.
        if (delimiter.size() == 1)
            read.Delimiter = delimiter[0];
    }
    // An explicit false is stored too, which differs from leaving the choice to the reader.
    if (Has(options, "decimalComma"))
        read.DecimalComma = options["decimalComma"].as<bool>();
    if (Has(options, "block"))
        read.Block = options["block"].as<int>();
    return read;
}

// The same bytes, name, choices and area text give the same curve, in the
// page and in its worker.
cellsim::fit::MeasuredCurve ReadCurve(const std::string& bytes, const std::string& name, const val& options,
                                      const std::string& areaText, const std::string& separator)
{
    cellsim::fit::ReadOptions read = ReadOptionsFrom(options);
    try {
        // Field 1 is the area, the same field whose text RunFit passes as fields[1]. If the text
        // is not a number, the exception leaves read.Area untouched and reading goes on.
        read.Area = cellsim::fit::FieldTextValue(1, areaText, SeparatorFrom(separator));
    } catch (const cellsim::Exception&) {
    }
    return cellsim::fit::ReadMeasuredCurve(bytes, name, read);
}

// Uses the same names and words as ReadOptionsFrom for the delimiter, decimal comma, columns,
// units, convention and block. The page can therefore show this object, change it and pass it back
// as options; keep the two functions in step.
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
    out.set("headerLines", ArrayOf(reading.HeaderLines));
    // The file's blocks, to pick one in the reading dialog.
    val blocks = val::array();
    for (std::size_t k = 0; k < reading.Blocks.size(); ++k) {
        const cellsim::fit::DataBlock& b = reading.Blocks[k];
        val block = val::object();
        // Line numbers and counts go out as doubles, JavaScript's own number type, which holds
        // whole numbers exactly up to 2^53.
        block.set("firstLine", static_cast<double>(b.FirstLine));
        block.set("lastLine", static_cast<double>(b.LastLine));
        block.set("points", static_cast<double>(b.Points));
        block.set("direction", b.Direction);
        blocks.set(static_cast<unsigned>(k), block);
    }
    out.set("blocks", blocks);
    out.set("blockCount", static_cast<double>(reading.BlockCount));
    out.set("blockIndex", static_cast<double>(reading.BlockIndex));
    // Only the line numbers of the rows left out are passed on.
    std::vector<double> leftOut;
    for (const cellsim::fit::LeftOutRow& row : reading.LeftOut)
        leftOut.push_back(static_cast<double>(row.Line));
    out.set("leftOut", ArrayOf(leftOut));
    out.set("dark", reading.Dark);
    out.set("conventionReason", reading.ConventionReason);
    return out;
}

// The units the reader takes, for the reading dialog's lists.
val KnownUnits()
{
    val out = val::object();
    out.set("voltage", ArrayOf(cellsim::fit::KnownVoltageUnits()));
    out.set("current", ArrayOf(cellsim::fit::KnownCurrentUnits()));
    return out;
}

// The reader's own error for a file past the size it reads, so the page
// refuses it before loading its bytes.
std::string TooLargeText(const std::string& name, double size, const std::string& language)
{
    // The size passes through an integer so that the text has no decimals: 5000000 is written as
    // "5000000", where to_string of the double would give "5000000.000000".
    const cellsim::fit::EMeasuredCurveError error(cellsim::fit::EMeasuredCurveError::Kind::TooLarge, name, 0, 0,
                                                  std::to_string(static_cast<unsigned long long>(size)));
    // The fit code has a Language type of its own. English maps to English, and anything else to
    // Japanese.
    return error.Text(LanguageFrom(language) == cellsim::Language::English ? cellsim::fit::Language::English
                                                                             : cellsim::fit::Language::Japanese);
}

// The block list's texts: "%1: lines %2–%3, %4 points, %5" and the directions.
val BlockTexts(const std::string& language)
{
    namespace m = cellsim::measured;
    const cellsim::Language lang = LanguageFrom(language);
    val out = val::object();
    // The item text is a pattern whose %1 to %5 are still in place; the caller has to fill them
    // for each block.
    out.set("caption", std::string(m::BlockCaption.In(lang)));
    out.set("item", std::string(m::BlockItem.In(lang)));
    out.set("up", std::string(m::RisingVoltage.In(lang)));
    out.set("down", std::string(m::FallingVoltage.In(lang)));
    out.set("none", std::string(m::ConstantVoltage.In(lang)));
    return out;
}

// The page's texts of the measured curve and the fit, in the language.
val MeasuredTexts(const std::string& language)
{
    namespace m = cellsim::measured;
    const cellsim::Language lang = LanguageFrom(language);
    val texts = val::object();
    // The keys cancel and voltageAxis also occur in PageMessages, filled there from other
    // constants. Merging the two objects in the page would let one overwrite the other.
    const std::pair<const char*, const cellsim::Message*> table[] = {
        {"openMeasured", &m::OpenMeasuredCaption}, {"fit", &m::FitCaption},
        {"closeMeasured", &m::CloseMeasuredCaption}, {"showAll", &m::ShowAllCaption},
        {"readingCaption", &m::ReadingTitle}, {"readingNote", &m::ReadingIntro},
        {"firstRows", &m::FirstRowsCaption}, {"voltageColumn", &m::VoltageColumnCaption},
        {"currentColumn", &m::CurrentColumnCaption}, {"voltageUnit", &m::VoltageUnitCaption},
        {"currentUnit", &m::CurrentUnitCaption}, {"convention", &m::ConventionCaption},
        {"load", &m::LoadConvention}, {"generator", &m::GeneratorConvention}, {"ok", &m::OkCaption},
        {"cancel", &m::CancelCaption}, {"holdCaption", &m::HoldTitle}, {"holdNote", &m::HoldIntro},
        {"held", &m::HeldText}, {"fitting", &m::FitRunningText}, {"resultCaption", &m::FitResultTitle},
        {"copy", &m::CopyCaption}, {"close", &m::CloseCaption}, {"residuals", &m::ResidualTitle},
        {"residualAxis", &m::ResidualAxisTitle}, {"voltageAxis", &m::VoltageAxisTitle},
        {"fittedLegend", &m::FittedLegend}, {"assumed", &cellsim::pagemessages::Assumed},
    };
    for (const auto& [key, message] : table)
        texts.set(key, std::string(message->In(lang)));
    val fields = val::array();
    // j runs in fit order, while the names are stored in field order; FieldOfFitParameter
    // translates. RunFit reads its held array in the same fit order, so entry j here is the
    // caption for held[j].
    for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
        fields.set(j, std::string(m::ParameterNames[cellsim::FieldOfFitParameter[j]].In(lang)));
    texts.set("fitFields", fields);
    return texts;
}

// ---- the chart's points and the record of runs

// The five figures in field order, null where undefined.
val FiguresArray(const cellsim::TSweepResult& r)
{
    val figures = val::array();
    // An undefined figure becomes null and not 0, so the page can tell the two apart. CompleteRun
    // turns null back into an empty optional at the same index.
    figures.set(0, r.OpenCircuitVoltage ? val(*r.OpenCircuitVoltage) : val::null());
    figures.set(1, r.ShortCircuitCurrent);
    figures.set(2, r.MaximumPower);
    figures.set(3, r.FillFactor ? val(*r.FillFactor) : val::null());
    figures.set(4, r.Efficiency);
    return figures;
}


// Packs several lines into one array by putting each line's point count before its coordinates.
// The lines (1,2)-(3,4) and (5,6) become 2, 1, 2, 3, 4, 1, 5, 6. No lines give an empty array.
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

// Keeps points twice: for each run in m_runs, and merged over all runs in m_x and m_y. Runs are
// only appended until Clear empties the list, so an index from BeginRun stays valid until then;
// after Clear the numbering starts at 0 again.
class ChartData {
public:
    int BeginRun(val texts)
    {
        // The record is added before its texts are parsed, so the run exists and has an index even
        // when they cannot be read.
        cellsim::RunRecord& run = m_runs.emplace_back();
        run.EnteredTexts = TextsFrom(texts);
        // The texts were read once already, by the worker; the record keeps
        // their model values for the legends. A separator of its own is not
        // needed for that: the legend compares values parsed either way.
        try {
            std::string raw[cellsim::ParameterCount];
            for (int k = 0; k < cellsim::ParameterCount; ++k)
                raw[k] = run.EnteredTexts[k];
            // Uses the separator set at this moment; a later SetSeparator does not read the texts
            // again.
            run.Parameters = cellsim::CellParametersFromTexts(raw, m_separator);
        } catch (const std::exception&) {
            // Texts that do not parse leave default parameters instead of stopping the run's
            // record.
            run.Parameters = {};
        }
        return static_cast<int>(m_runs.size()) - 1;
    }

    // Applies to BeginRun's parsing and to the text of the maximum power point. CompleteRun and
    // SetFitted take a separator of their own.
    void SetSeparator(const std::string& separator) { m_separator = SeparatorFrom(separator); }

    void AddPoints(int run, val flat)
    {
        const std::vector<double> values = emscripten::convertJSArrayToNumberVector<double>(flat);
        cellsim::RunRecord* record = Run(run);
        // The values are voltage and current in turn; a last voltage without its current is
        // dropped.
        for (std::size_t k = 0; k + 1 < values.size(); k += 2) {
            const double v = values[k], i = values[k + 1];
            // With an unknown run index the point is missing from the records but still enters the
            // merged series below.
            if (record)
                record->AddPoint(v, i);
            // The index is found once and used for both vectors, which keeps m_x[k] and m_y[k] one
            // point. By the order kept in m_x, a second 0.1 added to 0, 0.1, 0.2 goes to index 2,
            // behind the first.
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
        // Null or undefined from the page means an undefined figure. Indices 0 to 4 follow the
        // order written by FiguresArray.
        const auto figure = [&](int k) -> std::optional<double> {
            const val f = figures[k];
            if (f.isNull() || f.isUndefined())
                return std::nullopt;
            return f.as<double>();
        };
        cellsim::TSweepResult result;
        result.OpenCircuitVoltage = figure(0);
        // Current, power and efficiency are plain numbers in the result, so a missing one becomes
        // 0; open-circuit voltage and fill factor can stay undefined.
        result.ShortCircuitCurrent = figure(1).value_or(0);
        result.MaximumPower = figure(2).value_or(0);
        result.FillFactor = figure(3);
        result.Efficiency = figure(4).value_or(0);
        record->Complete(result, SeparatorFrom(separator));
    }

    // An error ended the run: the saved data names it.
    void FailRun(int run, const std::string& className, const std::string& message)
    {
        // An unknown index is ignored, as in CompleteRun.
        if (cellsim::RunRecord* record = Run(run))
            record->Fail(className, message);
    }

    int RunCount() const { return static_cast<int>(m_runs.size()); }
    int PointCount() const { return static_cast<int>(m_x.size()); }

    // Empties the runs, the merged series and the measured curve with its fit. The separator, the
    // language and a curve still waiting in m_pending stay.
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
        // Dropped before reading, so after a failed read AcceptMeasured finds nothing pending and
        // cannot take an earlier file by mistake. The curve on show is in m_measured and is not
        // touched.
        m_pending.reset();
        try {
            m_pending = ReadCurve(BytesFrom(bytes), name, options, areaText, separator);
            const cellsim::fit::MeasuredCurve& curve = *m_pending;
            result.set("ok", true);
            result.set("name", curve.Name);
            result.set("reading", ReadingObject(curve.Reading));
            val preview = val::array();
            // At most the first five points, each as voltage, tab, current.
            for (std::size_t k = 0; k < curve.Voltages.size() && k < 5; ++k)
                preview.set(k, cellsim::ExactNumber(curve.Voltages[k]) + "\t" + cellsim::ExactNumber(curve.Currents[k]));
            result.set("preview", preview);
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
        // False also when nothing is pending, so the result says only whether the chart must widen
        // its ranges, not whether a curve was accepted.
        if (!m_pending)
            return false;
        m_measured = std::move(m_pending);
        // Moving from an optional leaves it engaged with a moved-from curve. Without this reset a
        // second call would replace the measured curve with that remainder.
        m_pending.reset();
        // The fit belonged to the previous curve, so its points and its block of saved data go
        // together.
        m_fitted.reset();
        m_fitBlock.clear();
        return cellsim::PointsOutside(cellsim::MeasuredChartPoints(*m_measured), {{xMin, xMax}, {yMin, yMax}});
    }

    // A fit exists only beside a measured curve: SetFitted refuses to store one without it, and
    // here all three members are emptied at once.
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
        // Parsing and computing come before either member is assigned. If a text cannot be read,
        // the exception goes to the caller, and the earlier fit and its block both stay as they
        // were.
        m_fitted = cellsim::FittedCurvePoints(cellsim::CellParametersFromTexts(raw, SeparatorFrom(separator)), *m_measured);
        m_fitBlock = measuredBlock;
    }

    val MeasuredPixels(int left, int top, int right, int bottom, double xMin, double xMax, double yMin, double yMax) const
    {
        if (!m_measured)
            return Int32ArrayOf({});
        const cellsim::ChartPoints points = cellsim::MeasuredChartPoints(*m_measured);
        // Returns plain x, y pairs without counts, unlike the polyline methods. Without a curve
        // the array is empty, not null, so drawing code can loop over it unchanged.
        return FlatPixels(cellsim::MarkerPixels(points.X, points.Y, {left, top, right, bottom}, {xMin, xMax}, {yMin, yMax}));
    }

    // The measured power [mW] on the right axis.
    val MeasuredPowerPixels(int left, int top, int right, int bottom, double xMin, double xMax, double pMin,
                            double pMax) const
    {
        if (!m_measured)
            return Int32ArrayOf({});
        // Uses the measured voltages across, as the current markers do, but the vertical range of
        // the power axis.
        return FlatPixels(cellsim::MarkerPixels(m_measured->Voltages, cellsim::MeasuredPowerCurve(*m_measured),
                                                {left, top, right, bottom}, {xMin, xMax}, {pMin, pMax}));
    }

    val FittedPolylines(int left, int top, int right, int bottom, double xMin, double xMax, double yMin, double yMax) const
    {
        if (!m_fitted)
            return Int32ArrayOf({});
        // Returned in the form of FlatPolylines, with a count before each line.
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
        // Gathers the pixels of everything the legend should avoid into one list; each source is
        // mapped with its own vertical range first.
        const auto add = [&points](const std::vector<cellsim::PixelPoint>& more) {
            points.insert(points.end(), more.begin(), more.end());
        };
        if (m_measured) {
            const cellsim::ChartPoints measured = cellsim::MeasuredChartPoints(*m_measured);
            add(cellsim::MarkerPixels(measured.X, measured.Y, plot, {xMin, xMax}, {yMin, yMax}));
            // Equal limits, such as 0 and 0, tell this method that no power markers are to be
            // considered.
            if (pMax > pMin)
                add(cellsim::MarkerPixels(m_measured->Voltages, cellsim::MeasuredPowerCurve(*m_measured), plot,
                                          {xMin, xMax}, {pMin, pMax}));
        }
        // The fitted curve counts through its computed points, not through the segments drawn
        // between them.
        if (m_fitted)
            add(cellsim::MarkerPixels(m_fitted->X, m_fitted->Y, plot, {xMin, xMax}, {yMin, yMax}));
        // The corner is chosen from the gathered points, then the box is built there with the same
        // size and margin. Both calls must get the same values, or the tested area would differ
        // from the returned one.
        const cellsim::PixelRect box = cellsim::LegendBox(
            plot, width, height, margin, cellsim::LegendCornerFor(points, plot, width, height, margin, clearance));
        return Int32ArrayOf({box.Left, box.Top, box.Right, box.Bottom});
    }

    // What 「全体を表示」 shows, {xMin, xMax, yMin, yMax}; powerPerCurrent 0
    // when the power axis is not shown. Null without any point.
    val ShowAllRanges(double powerPerCurrent) const
    {
        // The measured and fitted curves are passed as pointers into the optionals, null when
        // absent. A powerPerCurrent that is zero, negative or NaN becomes an empty optional,
        // meaning no power axis.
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

    // Without a measured curve this gives an empty array; HasMeasured tells that apart from a
    // curve without points.
    val MeasuredVoltages() const { return Float64ArrayOf(m_measured ? m_measured->Voltages : std::vector<double>{}); }
    val MeasuredCurrents() const { return Float64ArrayOf(m_measured ? m_measured->Currents : std::vector<double>{}); }

    val SeriesPolylines(int left, int top, int right, int bottom, double xMin, double xMax, double yMin, double yMax) const
    {
        // The cellsim:: prefix is needed: inside the class the plain name would find this method
        // and not the shared function. The same holds for the other methods named like the
        // function they call.
        return FlatPolylines(cellsim::SeriesPolylines(m_x, m_y, {left, top, right, bottom}, {xMin, xMax}, {yMin, yMax}));
    }

    val RunPolylines(int run, int left, int top, int right, int bottom, double xMin, double xMax, double yMin,
                     double yMax) const
    {
        const cellsim::RunRecord* record = Run(run);
        if (!record)
            return Int32ArrayOf({});
        // Draws the points of this run alone, in the order its record holds them, while
        // SeriesPolylines draws the merged points of all runs.
        return FlatPolylines(cellsim::SeriesPolylines(record->Voltages, record->Currents, {left, top, right, bottom},
                                                      {xMin, xMax}, {yMin, yMax}));
    }

    val PowerPolylines(int run, int left, int top, int right, int bottom, double xMin, double xMax, double pMin,
                       double pMax) const
    {
        const cellsim::RunRecord* record = Run(run);
        if (!record)
            return Int32ArrayOf({});
        // Power is computed from the record on each call and mapped with the power axis's range,
        // so nothing stored can fall behind newly added points.
        return FlatPolylines(cellsim::SeriesPolylines(record->Voltages, cellsim::PowerCurve(*record),
                                                      {left, top, right, bottom}, {xMin, xMax}, {pMin, pMax}));
    }

    // The colour depends on the index alone, so it can be asked for a run that does not exist yet;
    // a negative index counts as run 0.
    double RunColour(int run) const { return cellsim::RunColourRgb(run < 0 ? 0 : static_cast<std::size_t>(run)); }

    // The language of the legends and the saved data.
    void SetLanguage(const std::string& code) { m_language = cellsim::LanguageFromCode(code); }

    val RunLegendTexts() const { return ArrayOf(cellsim::RunLegendTexts(m_runs, m_language)); }

    val MaximumPowerPoint(int run) const
    {
        // Null covers both an unknown run and a run for which no maximum was found, so the caller
        // needs a single test.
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
        // The view points into the local text, so its bytes are copied into a new Uint8Array
        // before the function returns and the text is destroyed.
        val view = val(emscripten::typed_memory_view(text.size(), reinterpret_cast<const std::uint8_t*>(text.data())));
        return val::global("Uint8Array").new_(view);
    }

    val RunVoltages(int run) const
    {
        const cellsim::RunRecord* record = Run(run);
        // An unknown run gives an empty array, just like a run that has no points yet.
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
        // Null for an unknown run and for one whose record holds no result, so the page cannot
        // take a missing result for zeros.
        if (!record || !record->Result)
            return val::null();
        return FiguresArray(*record->Result);
    }
    val RunFigureTexts(int run) const
    {
        const cellsim::RunRecord* record = Run(run);
        if (!record || !record->Result)
            return val::null();
        // Copied into a vector only because ArrayOf takes one.
        return ArrayOf(std::vector<std::string>(record->FigureTexts.begin(), record->FigureTexts.end()));
    }

private:
    // Gives null for any index outside the list, which the callers test. The pointer must not be
    // kept: the next BeginRun may move the records to new storage, and Clear destroys them.
    cellsim::RunRecord* Run(int run)
    {
        return run >= 0 && static_cast<std::size_t>(run) < m_runs.size() ? &m_runs[static_cast<std::size_t>(run)]
                                                                          : nullptr;
    }
    // Reuses the lookup above, which changes nothing; the pointer it returns becomes const again.
    const cellsim::RunRecord* Run(int run) const { return const_cast<ChartData*>(this)->Run(run); }

    // x, y pairs with no count in front, for markers that are drawn one by one.
    static val FlatPixels(const std::vector<cellsim::PixelPoint>& pixels)
    {
        std::vector<std::int32_t> flat;
        for (const cellsim::PixelPoint& p : pixels) {
            flat.push_back(p.X);
            flat.push_back(p.Y);
        }
        return Int32ArrayOf(flat);
    }

    // In the order of BeginRun; the position is the run's index in all calls from the page.
    std::vector<cellsim::RunRecord> m_runs;
    // A curve that has been read but not yet accepted; the drawing and saving methods do not look
    // at it.
    std::optional<cellsim::fit::MeasuredCurve> m_pending;
    std::optional<cellsim::fit::MeasuredCurve> m_measured;
    // Set only while m_measured is set, and dropped whenever that curve is replaced or cleared.
    std::optional<cellsim::ChartPoints> m_fitted;
    // The measured block of the saved data with the last fit (made where the
    // fit ran); empty without a fit.
    std::string m_fitBlock;
    // The one series' store: X ascending, equal X in arrival order.
    std::vector<double> m_x;
    // Parallel to m_x: same length, and index k is the same point. Insert into both or neither.
    std::vector<double> m_y;
    char m_separator = '.';
    cellsim::Language m_language = cellsim::Language::Japanese;
};

// ---- the sweep, in the worker

// The run in progress: the model's math-error hook is a plain function, so
// it finds the run's callbacks here. A worker runs one sweep at a time.
struct SweepInProgress {
    // Points at a parameter of RunSweep, so it is valid only while that call runs.
    val* callbacks = nullptr;
    cellsim::MathErrorTally tally;
};
// Null outside RunSweep.
SweepInProgress* g_sweep = nullptr;

void ReportMathErrorToPage(const char* text, std::uint64_t count)
{
    // The hook is not uninstalled when a sweep ends, so a report may arrive with no sweep running;
    // it is then dropped.
    if (g_sweep == nullptr)
        return;
    // The tally takes in each report and decides whether the page is told. Its total goes out at
    // the end as mathErrorReports.
    if (g_sweep->tally.Report(count))
        g_sweep->callbacks->call<void>("mathError", std::string(text));
}

val RunSweep(val texts, const std::string& separatorText, val callbacks)
{
    const char separator = SeparatorFrom(separatorText);
    SweepInProgress sweep;
    sweep.callbacks = &callbacks;
    // Set before the handler is installed and before any text is parsed, so math errors from the
    // first computation on find their callbacks.
    g_sweep = &sweep;
    cellsim::InstallMathErrorHandler(&ReportMathErrorToPage);
    // Declared after sweep and therefore destroyed before it: g_sweep is cleared while the object
    // it points to still exists, whether the function returns or an exception leaves it.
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
        // Sent only after all field texts were parsed. An input error thus comes back as a result
        // without a started call or any point before it.
        callbacks.call<void>("started");
        // The callbacks run synchronously inside this call, so the page's side gets each point
        // while the sweep is still computing.
        const cellsim::TSweepResult r = cellsim::SweepCurve(
            parameters, [&callbacks](double v, double i) { callbacks.call<void>("point", v, i); },
            {.Monitor = [&callbacks](double v) { callbacks.call<void>("monitor", v); }, .DecimalSeparator = separator});
        result.set("ok", true);
        result.set("figures", FiguresArray(r));
        val figureTexts = val::array();
        // Held as optionals so that the defined and the undefined figures go through the same
        // FigureText call, in the order of FiguresArray.
        const std::optional<double> figures[cellsim::FigureCount] = {
            r.OpenCircuitVoltage, r.ShortCircuitCurrent, r.MaximumPower, r.FillFactor, r.Efficiency};
        for (int k = 0; k < cellsim::FigureCount; ++k)
            figureTexts.set(k, cellsim::FigureText(figures[k], separator));
        result.set("figureTexts", figureTexts);
    } catch (const cellsim::Exception& error) {
        // The model's own errors carry a class name, which ErrorBoxTextIn needs to write them in
        // the page's language. This handler stands first, because the general one below passes on
        // only what().
        result.set("ok", false);
        result.set("errorClass", std::string(error.ClassName()));
        result.set("message", error.Message());
    } catch (const std::exception& error) {
        result.set("ok", false);
        // An empty class name marks an error from outside the model, as ErrorBoxTextIn expects.
        result.set("errorClass", std::string());
        result.set("message", std::string(error.what()));
    }
    // Set after the try block, so the count is reported for failed sweeps as well.
    result.set("mathErrorReports", static_cast<double>(sweep.tally.Reports()));
    return result;
}

// ---- the fit, in the worker

// Reads the file again as the page did (its bytes, name and confirmed
// choices) and fits it from the seven field texts, holding the parameters
// marked in `held` (fit order Jph, J0, Rsh, Rs, n). Gives the fields' texts
// after the fit, the RMSE, the residuals, the result window's text, the
// residual plot's points and the saved data's measured block; or the error's
// text (a field that is not a number: START's error).
val RunFit(val bytes, const std::string& name, val options, val texts, val held, const std::string& separatorText,
           const std::string& language)
{
    const char separator = SeparatorFrom(separatorText);
    // Outside the try block because the handler at the end needs the language too.
    const cellsim::Language lang = LanguageFrom(language);
    val result = val::object();
    try {
        const cellsim::FieldTexts fields = TextsFrom(texts);
        cellsim::HeldParameters holds{};
        // held is in fit order and is not translated to field order here; MeasuredTexts lists the
        // captions in that same order.
        for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
            holds[static_cast<std::size_t>(j)] = held[j].as<bool>();
        const cellsim::FitInputs inputs = cellsim::FitInputsFromFields(fields, holds, separator);
        // An input the fit cannot take: the page's box, nothing changes.
        if (const int field = cellsim::ImpossibleInputField(inputs); field >= 0)
            throw cellsim::Exception(std::string(cellsim::measured::ImpossibleInputText[field].In(lang)));
        // Read only after the inputs were accepted, so an impossible input is reported without
        // reading the file. The area text is field 1, as when the page read the curve.
        const cellsim::fit::MeasuredCurve curve = ReadCurve(BytesFrom(bytes), name, options, fields[1], separatorText);
        cellsim::FitOutcome outcome = cellsim::FitMeasuredCurveFromFields(curve, inputs, separator);
        // Takes the outcome before any text is written from it, so whatever this step puts there
        // is in place for the result text, the lines and the measured block below.
        cellsim::SweepFittedCell(outcome, separator);
        // A later step may still throw, and the handler then sets ok to false while fields already
        // set remain. The caller has to test ok before using anything else.
        result.set("ok", true);
        result.set("fieldTexts", ArrayOf(std::vector<std::string>(outcome.Texts.begin(), outcome.Texts.end())));
        result.set("rmse", outcome.Rmse);
        result.set("residuals", Float64ArrayOf(outcome.Residuals));
        result.set("text", cellsim::FitResultText(curve, outcome, separator, lang));
        val lines = val::array();
        // Each result line becomes an array of its own, so the page gets an array of arrays with
        // the parts still separate; text above holds the same result as one string.
        int k = 0;
        for (const cellsim::ResultLine& line : cellsim::FitResultLines(curve, outcome, separator, lang))
            lines.set(k++, ArrayOf(line));
        result.set("lines", lines);
        // Meant for ChartData::SetFitted, which stores it; CsvBytes then writes it as it is in
        // place of a block of its own making.
        result.set("measuredBlock", cellsim::MeasuredCsvBlock(curve, &outcome));
        const cellsim::ChartPoints residuals = cellsim::ResidualPoints(curve, outcome.Residuals);
        result.set("residualX", Float64ArrayOf(residuals.X));
        result.set("residualY", Float64ArrayOf(residuals.Y));
        // The range is computed from the same y values that are returned, so the page can draw the
        // plot without finding limits itself.
        const AxisRange range = cellsim::ResidualRange(residuals.Y);
        result.set("residualMin", range.Minimum);
        result.set("residualMax", range.Maximum);
    } catch (const std::exception& error) {
        // The fit's, the reader's or a field's error, in the page's language.
        result.set("ok", false);
        result.set("message", cellsim::ErrorText(error, lang));
    }
    return result;
}

} // namespace

// The quoted names are what JavaScript calls, so renaming one breaks its callers without any
// compile error here; the C++ names behind them can change freely. Argument order matters in the
// same way, since embind passes arguments by position.
EMSCRIPTEN_BINDINGS(solarcell)
{
    using namespace emscripten;
    function("defaultEnteredText", &DefaultEnteredTextFor);
    function("knownUnits", &KnownUnits);
    function("tooLargeText", &TooLargeText);
    function("blockTexts", &BlockTexts);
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
    function("runFiguresAnnouncement", &RunFiguresAnnouncementFor);
    function("runFailedAnnouncement", &RunFailedAnnouncementFor);
    function("runCancelledAnnouncement", &RunCancelledAnnouncementFor);
    function("undoZoomMenuText", &UndoZoomMenuTextFor);
    function("pageHeadingText", &PageHeadingTextFor);

    function("axisLabels", &VerticalAxisLabels);
    function("bottomAxisLabels", &HorizontalAxisLabels);
    function("axisValues", &AxisValues);
    // Bound directly, without a wrapper, as are mapFromPixel and no other functions here.
    function("mapToPixel", &MapToPixel);
    function("mapFromPixel", &MapFromPixel);
    function("placeMarkerLabels", &PlaceMarkerLabels);

    // An object made from JavaScript lives in the module's memory until its delete() is called;
    // the garbage collector cannot be relied on to free it.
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

    // Holds all points of all runs, so a page that replaces its ChartData should call delete() on
    // the old one. Clear empties it for further use instead.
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

    // Both calls return only when the computation is done and block their thread until then, which
    // is why they belong in the worker. During a sweep the callbacks are the only sign of
    // progress; a fit gives none.
    function("runSweep", &RunSweep);
    function("runFit", &RunFit);
    function("measuredTexts", &MeasuredTexts);
}
