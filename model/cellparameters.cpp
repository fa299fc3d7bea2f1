#include "cellparameters.h"

#include "fpenv.h"
#include "numbertext.h"

namespace cellsim {

namespace {
// The double nearest to 0.001, widened: the factor from mA to A.
constexpr double MilliFactor = 0.001;
} // namespace

double PhotocurrentDensityFromEntered(long double milliampsPerCm2)
{
    fp::ModelMode mode;
    return fp::Checked(static_cast<double>(milliampsPerCm2 * static_cast<long double>(MilliFactor)));
}

double ShuntResistanceFromEntered(long double kiloohms)
{
    fp::ModelMode mode;
    return fp::Checked(static_cast<double>(kiloohms * 1000.0L));
}

double ModelValueFromEntered(long double x)
{
    fp::ModelMode mode;
    return fp::Checked(static_cast<double>(x));
}

namespace {
using Conversion = double (*)(long double);
constexpr Conversion FieldConversions[ParameterCount] = {
    &PhotocurrentDensityFromEntered, &ModelValueFromEntered, &ModelValueFromEntered, &ShuntResistanceFromEntered,
    &ModelValueFromEntered,          &ModelValueFromEntered, &ModelValueFromEntered,
};

TCellParameters FromFields(const double (&v)[ParameterCount])
{
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}
} // namespace

TCellParameters CellParametersFromTexts(const std::string (&texts)[ParameterCount], char separator)
{
    double values[ParameterCount];
    for (int k = 0; k < ParameterCount; ++k)
        values[k] = FieldConversions[k](ParseNumber(texts[k], separator));
    return FromFields(values);
}

TCellParameters DefaultCellParameters()
{
    const std::string texts[ParameterCount] = {DefaultEnteredTexts[0], DefaultEnteredTexts[1], DefaultEnteredTexts[2],
                                               DefaultEnteredTexts[3], DefaultEnteredTexts[4], DefaultEnteredTexts[5],
                                               DefaultEnteredTexts[6]};
    return CellParametersFromTexts(texts, '.');
}

} // namespace cellsim
