/*
 * Turns the voltage reached and the point count into progress lines, formatting the voltage before
 * the language's wording is applied.
 */
#include "runprogresstext.h"

#include "numbertext.h"

namespace cellsim {

std::string RunProgressVoltageText(double voltage, char separator, Language language)
{
    return ProgressVoltageText(FormatNumber(FigurePattern, voltage, separator), language);
}

std::string RunProgressPointsText(std::uint64_t points, Language language)
{
    return ProgressPointsText(points, language);
}

} // namespace cellsim
