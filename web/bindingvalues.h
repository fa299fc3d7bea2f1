// What the page's bindings share (bindingtexts.cpp, bindingchart.cpp,
// bindingsweep.cpp, bindingfit.cpp): JavaScript values to and from the C++
// of the model and the front-end layer, and a measured file read the same way
// in the page and in its worker.
#pragma once

#include <emscripten/val.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cellparameters.h"
#include "fitsession.h"
#include "measuredcurve.h"
#include "messages.h"
#include "sweep.h"

namespace cellsim::web {

using emscripten::val;

char SeparatorFrom(const std::string& text);
std::string SeparatorText(char separator);
// The page's language as its html element names it: "en" or "ja".
cellsim::Language LanguageFrom(const std::string& code);

// The fit dialog's 95 % intervals, object.intervals: "profile" for profile
// likelihood, anything else (or none) linear.
cellsim::fit::FitIntervals IntervalsFrom(const val& object);

val ArrayOf(const std::vector<std::string>& texts);
val ArrayOf(const std::vector<double>& values);
// A copy in JavaScript's own memory: a view into the module's memory would
// go stale when the memory grows.
val Float64ArrayOf(const std::vector<double>& values);
val Int32ArrayOf(const std::vector<std::int32_t>& values);

std::array<std::string, cellsim::ParameterCount> TextsFrom(const val& texts);

// The five figures in field order, null where undefined.
val FiguresArray(const cellsim::TSweepResult& r);

// A Uint8Array's bytes, copied into the module's memory at once.
std::string BytesFrom(const val& bytes);
// The same bytes, name, choices and area text give the same curve, in the
// page and in its worker.
// The voltage window: the fit's points only (fit::ReadOptions).
cellsim::fit::MeasuredCurve ReadCurve(const std::string& bytes, const std::string& name, const val& options,
                                      const std::string& areaText, const std::string& separator,
                                      const std::optional<double>& minimumVoltage = std::nullopt,
                                      const std::optional<double>& maximumVoltage = std::nullopt);
val ReadingObject(const cellsim::fit::Reading& reading);
// A fit's result as the page shows it (result window, residual plot, chart):
// whole is the file's block, curve the points fitted.
val FitResultObject(const cellsim::fit::MeasuredCurve& whole, const cellsim::fit::MeasuredCurve& curve,
                    const cellsim::FitOutcome& outcome, bool windowed, char separator, cellsim::Language lang);

} // namespace cellsim::web
