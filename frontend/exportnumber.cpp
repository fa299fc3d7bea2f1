/*
 * Turns doubles into the shortest text that reads back unchanged, keeping the sign of a negative
 * zero, and joins pairs into CSV rows.
 */
#include "exportnumber.h"

#include <charconv>
#include <cmath>

namespace cellsim {

std::string ExactNumber(double x)
{
    if (x == 0 && std::signbit(x))
        return "-0.0";
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    return std::string(buffer, end);
}

std::string CsvPointRow(double voltage, double current)
{
    return ExactNumber(voltage) + "," + ExactNumber(current) + "\n";
}

} // namespace cellsim
