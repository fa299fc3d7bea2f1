#pragma once
// Text to number and number to text, with one decimal separator.
//
// ParseNumber reads a field's text as an extended number; FormatNumber writes
// a number by a digit pattern such as "#0.###0" (figures of merit) or
// "#,##0.###" (chart labels). Both take the separator as an argument whose
// default is the process-wide setting, read once from the user's locale.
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

#include <string>
#include <string_view>

namespace cellsim {

inline constexpr const char* FigurePattern = "#0.###0";
inline constexpr const char* AxisLabelPattern = "#,##0.###";

// The process-wide decimal separator; "." until set.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// The user's locale's decimal separator (LC_NUMERIC of the environment) when
// it is exactly one character, "." otherwise. Changes no process state.
char ReadLocaleDecimalSeparator();

// Reads the whole text as a number. Raises EConvertError with the message
// "'<text>' は浮動小数点数ではありません" for a text that is not a number
// (overflow included). Never raises a floating-point error and leaves the
// caller's floating-point environment as it was.
long double ParseNumber(std::string_view text, char separator = DecimalSeparator());

// Multiplies (k > 0) or divides (k < 0) x by powers of ten in the fixed
// three-step order, each step rounded to 64 bits. The caller owns the
// floating-point environment.
long double ScaleByPowerOfTen(long double x, int k);

// The first 18 significant digits of |x|: x ≈ 0.D1…D18 × 10^N. Zero has no
// digits and a clear negative flag. x must be finite.
struct DecimalForm {
    bool Negative = false;
    int N = 0;
    std::string Digits;
};
DecimalForm DecimalDigits(long double x);

// Writes x by the pattern. Never fails, for any value including NaN and the
// infinities, and never raises a floating-point error.
std::string FormatNumber(std::string_view pattern, long double x, char separator = DecimalSeparator());

} // namespace cellsim
