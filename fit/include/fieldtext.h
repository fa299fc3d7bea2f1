#pragma once
// Field texts for fitted values: the shortest text whose conversion as the
// window does it (ParseNumber, the field's scaling, one rounding to double)
// gives back the value, so that START on the texts runs exactly that cell.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "fit.h"

namespace cellsim::fit {

// field: 0…6 in field order (TCellParameters). value in model units.
// separator: the decimal separator in force. Returns the shortest such text;
// where no text gives the value back exactly, the text of the nearest value
// a text can give (FieldTextValue says which).
std::string ShortestFieldText(int field, double value, char separator);
// The model value the text gives in that field.
double FieldTextValue(int field, const std::string& text, char separator);

// The value rounded half up to `digits` significant digits (at least 1) as a
// field text in ShortestFieldText's style: separator in force, trailing
// zeros dropped ("0.907", "1.91e-10"). Zero gives "0", a value that is not
// finite its ShortestFieldText.
std::string RoundedFieldText(int field, double value, int digits, char separator);

// The significant digits of a field text ("0.00123" 3, "1500" 2, "1e300" 1).
int SignificantDigits(const std::string& text);

// The field (0…6) of each fitted parameter (FitParameter order).
inline constexpr int FieldOfParameter[FitParameterCount] = {0, 2, 3, 4, 5};

// The texts a fit writes into the fields: short enough to read, close
// enough that nothing reported changes. `texts` holds the text of each
// parameter whose text is settled (held, Rsh at infinity) and an empty
// string for each one to write from result.Values. Those get the shortest
// texts, at least 3 significant digits each, that rounded together keep the
// RMSE of the values they give (EvaluateFit on the points) within
// (1 + 1e-6) × result.Rmse; with an RMSE of 0, or where even the exact texts
// miss the bound, the exact ones (ShortestFieldText). Deterministic: each
// parameter's fewest digits alone (a binary search), then digits added to
// all while the bound fails, then single digits dropped while it holds;
// a few dozen evaluations. monitor, as FitOptions::Monitor, is called
// before each (it may throw to end the work).
std::array<std::string, FitParameterCount> ReadableFitTexts(const std::vector<double>& voltages,
                                                            const std::vector<double>& currents,
                                                            const FitResult& result, double area,
                                                            double temperature,
                                                            std::array<std::string, FitParameterCount> texts,
                                                            char separator,
                                                            const std::function<void()>& monitor = {});

} // namespace cellsim::fit
