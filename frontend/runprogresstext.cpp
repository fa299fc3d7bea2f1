#include "runprogresstext.h"

#include "numbertext.h"

namespace cellsim {

std::string RunProgressVoltageText(double voltage, char separator)
{
    return "電圧: " + FormatNumber(FigurePattern, voltage, separator) + " V";
}

std::string RunProgressPointsText(std::uint64_t points) { return "点の数: " + std::to_string(points); }

} // namespace cellsim
