#pragma once
// A fit as a front end runs it: from the seven field texts to the fitted
// field texts, and the texts that show the result: the result window's
// copyable text and the saved data's measured block with the fit's comment
// lines. Shared by the window and the web page, free of any toolkit. The
// texts and numbers are those of `ivfit FILE --area A --temperature T
// [--hold FIELD=TEXT …]` on the same file: the fitted texts are the
// shortest that keep the fit's RMSE (fit::ReadableFitTexts), and RMSE,
// residuals and figures are of the values those texts give.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cellfigures.h"
#include "cellparameters.h"
#include "fit.h"
#include "measuredcurve.h"
#include "measuredfigures.h"
#include "messages.h"
#include "runrecord.h"
#include "sweep.h"

namespace cellsim {

// Field unit per model unit: Jph is typed in mA/cm² (the model's A/cm² ×
// 1000), Rsh in kΩ (Ω × 0.001); the others in the model's units.
double FieldUnitsPerModelUnit(int field);

// Numbers for people (intervals, RMSE): six significant digits, with the
// separator in force.
std::string ApproximateText(double x, char separator);

// A value rounded to its uncertainty: two significant digits of the smaller
// side of its 95 % interval set the decimal place, and the value and both
// bounds are rounded (half up) to it: 0.9067 in 0.86211 … 0.951349 gives
// "0.907" in "0.862" … "0.951". Without a usable interval (none, or the value
// not strictly inside it) four significant digits and no interval. Plain
// notation for magnitudes from 10^-4 up to below 10^6, else one digit, the
// separator and an exponent ("1.91e-10"); zeros down to the place are kept
// ("10.0"). At most 17 significant digits.
struct RoundedValue {
    std::string Value;
    std::optional<std::pair<std::string, std::string>> Interval;
};
RoundedValue RoundedToUncertainty(double value, const std::optional<std::pair<double, double>>& interval,
                                  char separator);

using FieldTexts = std::array<std::string, ParameterCount>;
// Which of the five fitted parameters (fit::FitParameter order) are held.
using HeldParameters = std::array<bool, fit::FitParameterCount>;

// The field (0 … 6) of each fitted parameter: Jph, J0, Rsh, Rs, n.
inline constexpr int FieldOfFitParameter[fit::FitParameterCount] = {0, 2, 3, 4, 5};
// The fitted parameter of each field, −1 for the area and the temperature.
inline constexpr int FitParameterOfField[ParameterCount] = {0, -1, 1, 2, 3, 4, -1};

// The text a shunt resistance "at infinity" gets: a field needs a number,
// and 10^300 kΩ carries no current a sweep can see.
inline constexpr const char* NoShuntFieldText = "1e300";

// The fit's inputs from the fields: the area and the temperature read as
// START reads them (ParseNumber and the field's conversion; a text that is
// not a number throws START's EConvertError), each held parameter at its
// field's value, read the same way. The other fields are not read.
struct FitInputs {
    FieldTexts Texts;
    fit::FitOptions Options;
    // The light the efficiencies of the measured curve and of the fitted
    // cell's continuous figures are taken under [W/cm²]; the sweep's own
    // efficiency is always under 100 mW/cm².
    double Irradiance = fit::StandardIrradiance;
    // The objective is the dark curve's default (ChooseObjective): the
    // fit's notes say so ("objective-log-dark").
    bool DarkObjective = false;
};
FitInputs FitInputsFromFields(const FieldTexts& texts, const HeldParameters& held, char separator);

// The objective a curve is fitted with unless one is asked for: the
// logarithm of the current for a dark curve (its current spans decades, of
// which the current's own differences see only the largest), else the
// current. Sets inputs.Options.Objective and inputs.DarkObjective.
void ChooseObjective(FitInputs& inputs, const fit::Reading& reading,
                     std::optional<fit::FitObjective> asked = std::nullopt);

// A dark curve has no photocurrent: Jph is held at 0 there unless the user
// frees it. The texts a fit of the curve takes: the fields', with Jph's
// DarkPhotocurrentText while it is held on a dark curve.
inline constexpr const char* DarkPhotocurrentText = "0";
FieldTexts FitFieldTexts(const FieldTexts& texts, const HeldParameters& held, const fit::Reading& reading);

// The voltage window of a fit [V], either side open, as ivfit's
// --voltage-range takes it (fit::ReadOptions MinimumVoltage, MaximumVoltage).
struct VoltageRange {
    std::optional<double> Minimum;
    std::optional<double> Maximum;
};
// The hold dialog's two texts read as ivfit reads the sides of
// --voltage-range (blank: open; else a finite number with the separator in
// force; the lowest not above the highest). Throws Exception whose text
// names the field (its caption, then what is wrong).
VoltageRange VoltageRangeFromTexts(const std::string& from, const std::string& to, char separator,
                                   Language language);
// The reader's options with the window set.
fit::ReadOptions WithVoltageRange(fit::ReadOptions options, const VoltageRange& range);

// The first field, in field order, that FitInputsFromFields cannot read (the
// area, the temperature, and each held parameter's), with the box's text
// naming it (measured::FieldErrorText); nothing when all of them read. A
// front end asks before the hold dialog with nothing held, and again with
// the holds chosen.
struct FieldProblem {
    int Field = 0;
    std::string Text;
};
std::optional<FieldProblem> FitFieldProblem(const FieldTexts& texts, const HeldParameters& held, char separator,
                                            Language language);
// The field (0…6, field order) of the first input a fit cannot take: the
// area or the temperature not above 0 or not finite; a held n outside the
// search range, J0 below its bound, Rsh not above 0, Rs below 0 or not
// finite, Jph not finite. −1 when every input can be taken.
int ImpossibleInputField(const FitInputs& inputs);
// A temperature below this is taken but worth a note: degrees Celsius typed
// as kelvin.
inline constexpr double LowestPlausibleTemperature = 150;

// What the reader found that a front end shows before a fit. The area the
// file states as a field text (the shortest that gives it back), nothing
// when it states none.
std::optional<std::string> StatedAreaFieldText(const fit::Reading& reading, char separator);
// The reading dialog's list of the rows left out (measured::LeftOutCaption
// and their lines), empty when none were.
std::string LeftOutText(const fit::Reading& reading, Language language);
// The note on a temperature below LowestPlausibleTemperature ("注: 温度が
// 150 K 未満です…"), empty for any other.
std::string LowTemperatureText(double temperature, Language language);

// The fit's outcome as the fields and the result window show it.
struct FitOutcome {
    FieldTexts Texts;              // the fields after the fit: fitted texts in place of the free ones
    TCellParameters Cell{};        // the cell those texts give, as START reads them
    fit::FitResult Result;         // the fit itself (values, intervals, bounds)
    double Rmse = 0;                    // [A] of the texts' values
    std::vector<double> FittedCurrents; // [A] of the texts' values, in file order
    std::vector<double> Residuals;      // measured − fitted [A], in file order
    fit::MeasuredFigures Measured;
    // Pmax of the points / (irradiance × area) [%]; nothing where no point
    // delivers power.
    std::optional<double> MeasuredEfficiency;
    double Irradiance = fit::StandardIrradiance; // [W/cm²]
    // The figures of the fitted texts' cell from the continuous solution
    // over the whole curve, efficiency under Irradiance.
    fit::CellFigures Continuous;
    // The exact sweep's figures of the fitted texts (SweepFittedCell), or
    // the message and class of the error that ended it.
    std::optional<TSweepResult> Figures;
    std::string SweepError;
    std::string SweepErrorClass;
    // The sweep ended at 1 V still delivering power: its Voc is the sweep's
    // end, not the cell's.
    bool SweepEndedShortOfOpenCircuit = false;
    bool DarkObjective = false; // FitInputs::DarkObjective
    bool Dark = false;          // the curve is a dark one (fit::Reading::Dark): no figures
    // The points of the file outside the fit's voltage window, left out of
    // the fit (AddOutsideResiduals): their voltages [V] and residuals of the
    // fitted texts' cell [A], for the residual plot.
    std::vector<double> OutsideVoltages;
    std::vector<double> OutsideResiduals;
};

// Adds the residuals of the points of whole (the file read without the
// window) that lie outside the fitted curve's voltage window
// (fitted.Reading's MinimumVoltage and MaximumVoltage), of the outcome's
// texts, with the same arithmetic as the fit's residuals.
void AddOutsideResiduals(FitOutcome& outcome, const fit::MeasuredCurve& whole, const fit::MeasuredCurve& fitted,
                         char separator);

// Field k (0…6) after the fit, rounded to its uncertainty in the field's
// unit (RoundedToUncertainty of the value its text gives and its 95 %
// interval); a held or given field, and Rsh at infinity, as their text.
RoundedValue RoundedFieldValue(const FitOutcome& outcome, int field, char separator);
// "0.907 (0.862 … 0.951)", unit after the value where there is one.
std::string RoundedValueText(const RoundedValue& rounded, const char* unit = "");

// Reads nothing from a toolkit and may run on any thread; monitor as in
// fit::FitOptions (throwing ERunCancelled ends the fit). Throws the fit's
// errors (fit::EFitError) and the model's (a text out of range).
// stage as fit::FitOptions::Stage.
FitOutcome FitMeasuredCurveFromFields(const fit::MeasuredCurve& curve, const FitInputs& inputs, char separator,
                                      std::function<void()> monitor = {},
                                      std::function<void(fit::FitStage)> stage = {});

// The exact program's sweep of the fitted texts, as START would run it,
// into outcome.Figures (or outcome.SweepError): kept apart because the
// sweep may report math errors to the front end's handler, which belongs to
// its user-interface thread. ERunCancelled from the monitor passes through.
void SweepFittedCell(FitOutcome& outcome, char separator, const SweepMonitor& monitor = {});

// The notes on a fit, as ivfit's keys, in this order: "objective-log-dark"
// (FitOutcome::DarkObjective), "low-temperature",
// "open-circuit-beyond-sweep" (the sweep ended at 1 V short of open
// circuit), "coarse-current-steps" (a photocurrent below 1 mA, against the
// sweep's 10 µA steps; not on a dark curve, which shows no figures),
// "implausible-efficiency" (the continuous figures' efficiency above
// measured::PlausibleEfficiencyLimit), then
// "intervals-conditional" and "intervals-open" (below). The sweep's notes
// only once it ran (SweepFittedCell) and succeeded.
std::vector<std::string> FitNoteKeys(const FitOutcome& outcome);
// A key's text, without "注: " (the key itself for one unknown).
std::string FitNoteText(const std::string& key, Language language);
// The notes that name fitted parameters (fit::FitParameter), with their
// symbols: "intervals-conditional" (fit::ConditionalParameters: on a bound
// or at infinity, so every interval holds only with them there) and
// "intervals-open" (fit::OpenIntervalParameters). FitNoteKeys gives them
// after the others; any other key as FitNoteText.
std::string FitNoteText(const std::string& key, const std::vector<int>& parameters, Language language);
std::string FitNoteText(const std::string& key, const fit::FitResult& result, Language language);

// "点の数: 42" / "42 points".
std::string PointCountText(std::size_t points, Language language);

// The result window's text, copyable as it stands: the file, the number of
// points, each field's value rounded to its uncertainty with its 95 %
// interval in the field's unit (RoundedFieldValue; or "held", "given", "at
// its bound", "not determined by the data") and the field's text where that
// differs, the RMSE, and the measured curve's Isc, Voc, Pmax and FF beside
// the fitted cell's exact sweep figures and its figures from the continuous
// solution, efficiency included, then the notes (FitNoteKeys but the
// temperature's, which stands at the top). Numbers for people: RMSE with six
// significant digits, figures as the result fields write them.
std::string FitResultText(const fit::MeasuredCurve& curve, const FitOutcome& outcome, char separator,
                          Language language);

// True when the measured curve has no Voc because it stops short of open
// circuit: no crossing of I = 0, and the point of highest voltage still
// delivers power (I < 0). The result text then says so where the measured
// Voc and FF would be (measured::EndsBeforeOpenCircuit), not "----".
bool MeasuredEndsBeforeOpenCircuit(const fit::MeasuredCurve& curve, const fit::MeasuredFigures& figures);

// The same text as lines of cells, for a front end that lays the figures'
// table out itself (a monospace font gives Japanese characters two columns,
// so tabs do not line them up): a line of one cell is a line of text (empty
// for a blank line), a line of four the table's header (first cell empty)
// or a figure's name, measured, fitted (sweep) and continuous texts. FitResultText is these
// lines with their cells joined by tabs.
using ResultLine = std::vector<std::string>;
std::vector<ResultLine> FitResultLines(const fit::MeasuredCurve& curve, const FitOutcome& outcome, char separator,
                                       Language language);

// The saved data's measured block, to follow the runs' blocks of
// RunsCsvText (a blank line apart): comment lines with "measured" and the
// file's name, the reading settings, and the last fit's result when there
// is one (each field's text, held or fitted, its 95 % interval, the RMSE,
// the number of points), then "voltage_V,current_A" and one row per point in
// the load convention, shortest round-trip numbers. With a fit the rows go
// on with the fitted cell's current and the residual, measured − fitted
// (FitOutcome's FittedCurrents and Residuals, the same doubles), under
// "fitted_current_A,residual_A". Its first comment line holds "measured",
// so the reader takes this block from the saved file. Keys are ASCII; the
// captions beside them (measured::MeasuredBlockKey, the fields') and the
// fit's words are in the language given. fitCurve: the points the fit was
// of when it left some of curve's out (a voltage window; matched by their
// lines in the file): every point of curve keeps its row, those left out
// with empty fit cells, and a comment line gives the window.
std::string MeasuredCsvBlock(const fit::MeasuredCurve& curve, const FitOutcome* lastFit,
                             Language language = Language::Japanese, const fit::MeasuredCurve* fitCurve = nullptr);

// The whole saved data: the runs (RunsCsvText) and, when there is one, the
// measured block after them.
std::string SavedDataCsvText(const std::vector<RunRecord>& runs, const fit::MeasuredCurve* measured,
                             const FitOutcome* lastFit, Language language = Language::Japanese,
                             const fit::MeasuredCurve* fitCurve = nullptr);

} // namespace cellsim
