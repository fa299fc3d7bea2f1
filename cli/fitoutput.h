#pragma once
// Writers for ivfit's three output forms. Every double in JSON and CSV is
// written in its shortest round-trip form, so a reader gets back the exact
// value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cellfigures.h"
#include "cellparameters.h"
#include "fit.h"
#include "fitsession.h"
#include "fitlanguage.h"
#include "measuredcurve.h"
#include "measuredfigures.h"
#include "output.h"
#include "sweep.h"

namespace ivfit {

struct ParameterReport {
    std::string text;             // the field text to type
    double value = 0;             // in the field's unit: the double the text gives
    double modelValue = 0;        // in the model's unit, as START uses it
    bool held = false;            // held by the user, or never fitted (area, T)
    // Of the value in the field's unit, or of its natural logarithm (J0, Rsh).
    std::optional<double> standardError;
    std::optional<std::pair<double, double>> interval95; // field unit
    cellsim::fit::AtBound bound = cellsim::fit::AtBound::None;
    // The value rounded to its uncertainty (cellsim::RoundedFieldValue),
    // with the separator in force.
    cellsim::RoundedValue rounded;
    std::string roundedText; // its value with "." whatever the separator (JSON)
    // Profile intervals: each end found (field unit), and the sides left open.
    std::array<std::optional<double>, 2> profileEnd{};
    std::array<bool, 2> intervalOpen{};
};

struct FitReport {
    const cellsim::fit::MeasuredCurve* curve = nullptr;
    std::array<ParameterReport, cellsim::ParameterCount> parameters; // field order
    double rmse = 0;
    std::array<std::array<std::optional<double>, cellsim::fit::FitParameterCount>, cellsim::fit::FitParameterCount>
        correlations{};
    std::vector<double> fittedCurrents; // in file order [A]
    std::vector<double> residuals;      // measured − fitted [A]
    // The exact sweep of the fitted texts, or the error that ended it.
    std::optional<cellsim::TSweepResult> figures;
    std::string sweepErrorClass;
    std::string sweepError;
    cellsim::fit::MeasuredFigures measured;
    std::optional<double> measuredEfficiency; // [%] under the irradiance
    // The fitted texts' cell from the continuous solution over the whole
    // curve, efficiency under the irradiance.
    cellsim::fit::CellFigures continuous;
    double irradiance = cellsim::fit::StandardIrradiance; // [W/cm²]
    // cellsim::FitNoteKeys: "low-temperature", "open-circuit-beyond-sweep",
    // "coarse-current-steps", "implausible-efficiency".
    std::vector<std::string> notes;
    std::uint64_t evaluations = 0;
    std::uint64_t mathErrors = 0;
    // The area the fit used [cm²] and where it came from: "option", "file"
    // (the file states it), "default".
    double area = 0.5;
    std::string areaSource = "default";
    // What the fit minimised, its sum of squares at the fitted values, and
    // the current floor it used (log and relative) [A].
    cellsim::fit::FitObjective objective = cellsim::fit::FitObjective::Current;
    bool weighted = false;
    double cost = 0;
    std::optional<double> currentFloor;
    // The kind of the intervals, the fitted parameters (fit::FitParameter)
    // they are conditional on, and those with an open profile interval.
    cellsim::fit::FitIntervals intervals = cellsim::fit::FitIntervals::Linear;
    std::vector<int> intervalsConditionalOn;
    std::vector<int> intervalsOpenOn;
};

// The key of each field in JSON: the parameter record's field names.
extern const char* const ParameterKeys[cellsim::ParameterCount];

std::string TableText(const FitReport& report, char separator, cellsim::fit::Language language);
// The JSON document of a fit, and its text.
ivsweep::Json JsonDocument(const FitReport& report);
std::string JsonText(const FitReport& report);
std::string CsvText(const FitReport& report);
std::string JsonErrorText(const char* errorClass, const std::string& message);

} // namespace ivfit
