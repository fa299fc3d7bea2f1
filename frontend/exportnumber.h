#pragma once
// Numbers in exported data (CSV, JSON): shortest round-trip text, so a reader
// gets back the exact double.

#include <string>

namespace cellsim {

// Shortest text that reads back as x; negative zero is "-0.0".
//   0.1 -> "0.1"    -0.2 -> "-0.2"    0.7230000000000008 -> "0.7230000000000008"
//   1e-13 -> "1e-13"    -0.0 -> "-0.0"
std::string ExactNumber(double x);

// One data row of a curve: "voltage,current\n" with both numbers exact.
std::string CsvPointRow(double voltage, double current);

} // namespace cellsim
