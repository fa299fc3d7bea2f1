#pragma once
// Text to number and number to text, with one decimal separator.
//
// ParseNumber reads a field's text as an extended number; FormatNumber writes
// a number by a digit pattern such as "#0.###0" (figures of merit) or
// "#,##0.###" (chart labels). Both take the separator as an argument: the
// caller owns it (the user's locale's, see ReadLocaleDecimalSeparator).
//
// Examples with "." as separator (tests replay these rows):
//   ParseNumber("10") -> 10            ParseNumber(" 300 ") -> 300
//   ParseNumber("5.") -> 5             ParseNumber(".5") -> 0.5
//   ParseNumber(".") -> 0              ParseNumber("-0") -> -0
//   ParseNumber("1e") -> 1             ParseNumber("2.5E3") -> 2500
//   ParseNumber("1e0500") -> 10^500    ParseNumber("0e4999") -> 0
//   ParseNumber("1e-4999") -> 0
//   ParseNumber("1,000"), ("- 5"), ("1e5000"), ("2e4932"), ("") -> EConvertError
//   FormatNumber("#0.###0", 0.654) -> "0.6540"
//   FormatNumber("#0.###0", -0.00004) -> "0.0000"
//   FormatNumber("#0.###0", -0.00005) -> "-0.0001"
//   FormatNumber("#0.###0", 0.03125) -> "0.0313"
//   FormatNumber("#0.###0", 0.99995) -> "1.0000"
//   FormatNumber("#0.###0", 999999999999999.9) -> "999999999999999.8750"
//   FormatNumber("#0.###0", 1e18) -> "1E18"
//   FormatNumber("#0.###0", -1.5e19) -> "-1.5E19"
//   FormatNumber("#0.###0", 1.2345678901234568e23) -> "1.23456789012346E23"
//   FormatNumber("#,##0.###", -0.015) -> "-0.015"
//   FormatNumber("#,##0.###", 1234567) -> "1,234,567"

#include <optional>
#include <string>
#include <string_view>

#include "extended.h"

namespace cellsim {

inline constexpr const char* FigurePattern = "#0.###0";
inline constexpr const char* AxisLabelPattern = "#,##0.###";

// The user's locale's decimal separator (LC_NUMERIC of the environment) when
// it is exactly one character, "." otherwise. Changes no process state.
char ReadLocaleDecimalSeparator();

// The separator a locale's decimal mark gives: the mark if it is one byte,
// otherwise "." (a mark such as U+066B, two bytes in UTF-8, cannot be one
// char). For a front end that reads the mark from elsewhere (a browser).
char DecimalSeparatorFromMark(std::string_view mark);

// Reads the whole text as a number. Raises EConvertError with the message
// "'<text>' は浮動小数点数ではありません" for a text that is not a number
// (overflow included). Never raises a floating-point error and leaves the
// caller's floating-point environment as it was.
Extended ParseNumber(std::string_view text, char separator);

// P(n), the extended number nearest to 10^n (exact up to 10^27), for the n
// that the scaling uses: 0…31, 32·j (j = 1…15) and 512·j (j = 1…9). Any
// other n throws std::out_of_range.
Extended NearestPowerOfTen(int n);

// Multiplies (k > 0) or divides (k < 0) x by powers of ten in the fixed
// three-step order, each step rounded to 64 bits: P(|k| mod 32), then
// P(32·((|k| div 32) mod 16)) unless that is P(0), then P(512·(|k| div 512))
// unless that is P(0). k <= -5120 gives 0; k >= 5120 is beyond the table and
// throws std::out_of_range. The caller owns the floating-point environment.
Extended ScaleByPowerOfTen(Extended x, int k);

// The first 18 significant digits of |x|: |x| ≈ 0.D1…D18 × 10^N, Digits
// holding exactly 18 characters, leading zeros kept (N comes from an estimate
// that can be one too high for tiny x, then D1 is "0"). Zero of either sign
// has no digits and a clear negative flag. x must be finite, otherwise
// std::invalid_argument. Runs in the default floating-point mode and leaves
// the caller's environment as it was.
struct DecimalForm {
    bool Negative = false;
    int N = 0;
    std::string Digits;
};
DecimalForm DecimalDigits(Extended x);

// A figure of merit as the result fields show it: FigurePattern, or "----"
// for a figure the sweep left undefined.
inline constexpr const char* UndefinedFigureText = "----";
std::string FigureText(const std::optional<double>& figure, char separator);

// Writes x by the pattern. Never fails, for any value including NaN and the
// infinities, and never raises a floating-point error; leaves the caller's
// floating-point environment as it was.
//
// A pattern is an integer part of "#" (optional digit), "0" (required digit)
// and "," (group thousands, anywhere in it), then optionally "." and up to 18
// decimal places of "#" and "0"; every decimal place up to the last "0" is
// always written, and the separator only when a decimal follows it. The
// group character is "," unless the separator is ",", then ".". Values of
// 10^18 and above are written as up to 15 significant digits and "E" with the
// exponent. Any other pattern (empty, no digit place, ";", "E", quotes, ...)
// throws std::invalid_argument: patterns are program constants.
std::string FormatNumber(std::string_view pattern, Extended x, char separator);

} // namespace cellsim
