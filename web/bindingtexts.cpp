// The page's texts, in its language: the fields' captions and units, the
// menus, the boxes, the progress box, what a screen reader hears, and the
// measured curve's and the fit's dialogs. Every text comes from the front
// end's message catalogue.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "boxtext.h"
#include "cellparameters.h"
#include "errors.h"
#include "fieldtext.h"
#include "fitsession.h"
#include "messages.h"
#include "numbertext.h"
#include "runannouncement.h"
#include "runprogresstext.h"
#include "runrecord.h"

#include "bindingvalues.h"

using emscripten::val;
using namespace cellsim::web;

namespace {

// Gives a field's starting text with the decimal mark the page uses. `field` is a position in
// field order, from 0 to ParameterCount - 1.
std::string DefaultEnteredTextFor(int field, const std::string& separator)
{
    // The index comes from script as a plain number, so it is checked before DefaultEnteredText
    // sees it: -1 or ParameterCount itself gives an empty text, not an error.
    if (field < 0 || field >= cellsim::ParameterCount)
        return {};
    return cellsim::DefaultEnteredText(field, SeparatorFrom(separator));
}

std::string DecimalSeparatorFromLocaleText(const std::string& mark)
{
    // The mark is resolved first and the result turned back into text, the form in which the other
    // functions here take their separator.
    return SeparatorText(cellsim::DecimalSeparatorFromMark(mark));
}

// Takes a message already worded and only prepares it for the box, so it needs no language.
// ErrorBoxTextIn words the message first and then takes this same step.
std::string ErrorBoxTextFor(const std::string& message) { return cellsim::ErrorBoxDisplayText(message); }

// The error box's text for an error, in a language: the class name (empty
// for an error from outside the model) and the model's message, as the
// worker reports them.
std::string ErrorBoxTextIn(const std::string& className, const std::string& message, const std::string& language)
{
    // The order matters: ErrorText picks the sentence from the class name and the message, and
    // only the finished sentence goes through the box's display step. RunFailedAnnouncementFor
    // makes the same ErrorText call, so the box and the announcement start from one sentence.
    return cellsim::ErrorBoxDisplayText(cellsim::ErrorText(className, message, LanguageFrom(language)));
}

// The fields' captions, unit labels and full names in a language.
template <std::size_t N>
val FieldTextsOf(const cellsim::FieldMessages (&fields)[N], cellsim::Language language)
{
    // Three parallel arrays: position k is the same field in each, in the order of the table
    // passed in. Skipping an entry in one of them would pair a caption with another field's unit.
    val captions = val::array();
    val units = val::array();
    val names = val::array();
    // N is deduced from the array itself, so the parameter and figure tables can differ in length
    // and no count has to be kept in step here.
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
    // These two keys hold objects of three arrays each, while the table below adds plain strings
    // to the same object. A table row named "parameters" or "figures" would overwrite them.
    texts.set("parameters", FieldTextsOf(cellsim::ParameterFieldMessages, language));
    texts.set("figures", FieldTextsOf(cellsim::FigureFieldMessages, language));
    // Each row ties a key the page looks up to a catalogue message, held by reference, so no text
    // is chosen until the loop below. The keys are part of the page's interface: renaming one here
    // leaves the page reading undefined.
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
    // Counts arrive as doubles, the form of a JavaScript number. The test against 0 comes before
    // each cast because converting a negative or NaN value to an unsigned type is undefined in
    // C++: -3 and NaN both become 0, and 2.7 becomes 2.
    return cellsim::ChartDescription(runs > 0 ? static_cast<std::size_t>(runs) : 0,
                                     points > 0 ? static_cast<std::size_t>(points) : 0, compare, power,
                                     LanguageFrom(language),
                                     measuredPoints > 0 ? static_cast<std::size_t>(measuredPoints) : 0, measuredName,
                                     fitted);
}

// The text is already worded, so neither a class name nor a language is taken; it only goes
// through the box's display conversion.
std::string MathErrorBoxTextFor(const std::string& text) { return cellsim::DisplayedBoxTextUtf8(text); }

std::string ProgressVoltageText(double voltage, const std::string& separator)
{
    // No language is passed, so the wording is whatever RunProgressVoltageText uses without one;
    // ProgressVoltageTextIn is the variant that chooses.
    return cellsim::RunProgressVoltageText(voltage, SeparatorFrom(separator));
}

std::string ProgressPointsText(double points)
{
    // Same guard as in ChartDescriptionIn: a negative or NaN count fails the test and becomes 0
    // before the cast, while 1500.0 becomes 1500.
    return cellsim::RunProgressPointsText(points > 0 ? static_cast<std::uint64_t>(points) : 0);
}

std::string ProgressVoltageTextIn(double voltage, const std::string& separator, const std::string& language)
{
    return cellsim::RunProgressVoltageText(voltage, SeparatorFrom(separator), LanguageFrom(language));
}

std::string ProgressPointsTextIn(double points, const std::string& language)
{
    // The guard is repeated from ProgressPointsText, so both variants count alike and differ only
    // in the language passed on.
    return cellsim::RunProgressPointsText(points > 0 ? static_cast<std::uint64_t>(points) : 0, LanguageFrom(language));
}

// Reads the Japanese text directly and follows no language setting, as does CancelCaption.
// PageMessages gives the same two messages in a chosen language, under "progressMessage" and
// "cancel".
std::string ProgressMessageText() { return cellsim::ProgressMessage.Japanese; }
std::string CancelCaption() { return cellsim::ProgressCancel.Japanese; }
// count() is the bare number of ticks in the constant's own duration type, with no conversion
// here, so RunProgressShowAfter has to be in milliseconds for the exported name to hold.
double ProgressShowAfterMs() { return static_cast<double>(cellsim::RunProgressShowAfter.count()); }

std::string RunFiguresAnnouncementFor(val texts, const std::string& language)
{
    std::array<std::string, cellsim::FigureCount> figures;
    // Reads exactly FigureCount elements, in the order RunSweep fills figureTexts: open-circuit
    // voltage, short-circuit current, maximum power, fill factor, efficiency. Each must be a
    // string, since a shorter array yields undefined, which does not convert.
    for (int k = 0; k < cellsim::FigureCount; ++k)
        figures[k] = texts[k].as<std::string>();
    return cellsim::RunFiguresAnnouncement(figures, LanguageFrom(language));
}

// The error's sentence in the language, as the error box writes it.
std::string RunFailedAnnouncementFor(const std::string& className, const std::string& message, const std::string& language)
{
    const cellsim::Language lang = LanguageFrom(language);
    // The language is used twice, for the error's own sentence and for the announcement around it,
    // so the two cannot come out in different languages.
    return cellsim::RunFailedAnnouncement(cellsim::ErrorText(className, message, lang), lang);
}

std::string RunCancelledAnnouncementFor(const std::string& language)
{
    return cellsim::RunCancelledText.In(LanguageFrom(language));
}

// This text and the page heading are exported on their own and are not keys of PageMessages, so a
// change of language has to fetch them separately.
std::string UndoZoomMenuTextFor(const std::string& language) { return cellsim::UndoZoomMenuText.In(LanguageFrom(language)); }

std::string PageHeadingTextFor(const std::string& language) { return cellsim::PageHeadingText.In(LanguageFrom(language)); }

std::string FitElapsedTextIn(double seconds, const std::string& language)
{
    return cellsim::measured::FitElapsedText(seconds, LanguageFrom(language));
}

// "段階: 大域探索": the stage a long fit is in (cellsim::fit::FitStage as a number).
std::string FitStageTextIn(int stage, const std::string& language)
{
    // The number is the one RunFit passes to callbacks.stage, a FitStage cast to int. It goes on
    // unchanged, so the page must not renumber it.
    return cellsim::measured::FitStageText(stage, LanguageFrom(language));
}

// The page's texts of the measured curve and the fit, in the language.
val MeasuredTexts(const std::string& language)
{
    namespace m = cellsim::measured;
    const cellsim::Language lang = LanguageFrom(language);
    val texts = val::object();
    // Some keys also occur in PageMessages ("cancel", "voltageAxis", "currentAxis") but point to
    // other message objects here. The page has to keep the two results apart, as merging them
    // would let one replace the other.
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
        {"currentAxis", &m::CurrentAxisTitle}, {"measuredPower", &m::MeasuredPowerLegend},
        {"fittedLegend", &m::FittedLegend}, {"assumed", &cellsim::pagemessages::Assumed},
        {"voltageRange", &m::VoltageRangeCaption}, {"voltageFrom", &m::VoltageFromName},
        {"voltageTo", &m::VoltageToName}, {"intervals", &m::IntervalsChoiceCaption},
        {"linearIntervals", &m::LinearIntervalsName}, {"profileIntervals", &m::ProfileIntervalsName},
    };
    for (const auto& [key, message] : table)
        texts.set(key, std::string(message->In(lang)));
    val fields = val::array();
    // Walks the fit's order, not the fields': FieldOfFitParameter turns fit position j into the
    // field index that ParameterNames needs. Entry j thus names the same parameter as held[j] in
    // RunFit, so entry 0 is Jph and entry 4 is n.
    for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
        fields.set(j, std::string(m::ParameterNames[cellsim::FieldOfFitParameter[j]].In(lang)));
    texts.set("fitFields", fields);
    return texts;
}

// The batch table's captions: the dialog, its buttons, the group field
// and its error, the table's and the box plots' captions and the four plots'
// titles (Voc, Jsc, FF, efficiency).
val BatchTexts(const std::string& language)
{
    const cellsim::Language lang = LanguageFrom(language);
    val texts = val::object();
    // "ok" is a row's status here, whereas in MeasuredTexts the same key is a button's caption, so
    // these texts also need an object of their own. "cancel" reuses the progress box's message.
    const std::pair<const char*, const cellsim::Message*> table[] = {
        {"title", &cellsim::BatchTableTitle}, {"save", &cellsim::SaveTableCaption},
        {"saveTitle", &cellsim::SaveTableTitle}, {"group", &cellsim::BatchGroupCaption},
        {"groupError", &cellsim::BatchGroupError}, {"allGroup", &cellsim::BatchAllGroup},
        {"rows", &cellsim::BatchRowsCaption}, {"boxPlots", &cellsim::BoxPlotsCaption},
        {"voc", &cellsim::BoxPlotVoc}, {"jsc", &cellsim::BoxPlotJsc},
        {"ff", &cellsim::BoxPlotFillFactor}, {"efficiency", &cellsim::BoxPlotEfficiency},
        {"ok", &cellsim::BatchStatusOk}, {"error", &cellsim::BatchStatusError},
        {"close", &cellsim::BatchCloseCaption}, {"cancel", &cellsim::ProgressCancel},
    };
    for (const auto& [key, message] : table)
        texts.set(key, std::string(message->In(lang)));
    return texts;
}

} // namespace

// The quoted names are what script calls, and they often differ from the C++ ones: "messages" is
// PageMessages. The functions sit in an unnamed namespace, so other source files cannot call them
// by name and these registrations are their way out.
EMSCRIPTEN_BINDINGS(solarcell_texts)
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
    // The exports ending in "In" take a language as their last argument; their namesakes without
    // it stay registered beside them under separate names.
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
    function("measuredTexts", &MeasuredTexts);
    function("fitElapsedText", &FitElapsedTextIn);
    function("fitStageText", &FitStageTextIn);
    function("batchTexts", &BatchTexts);
}
