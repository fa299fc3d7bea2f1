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

TCellParameters CellParametersFromEntered(const long double (&entered)[ParameterCount])
{
    TCellParameters p{};
    p.PhotocurrentDensity = PhotocurrentDensityFromEntered(entered[0]);
    p.Area = ModelValueFromEntered(entered[1]);
    p.SaturationCurrentDensity = ModelValueFromEntered(entered[2]);
    p.ShuntResistance = ShuntResistanceFromEntered(entered[3]);
    p.SeriesResistance = ModelValueFromEntered(entered[4]);
    p.DiodeFactor = ModelValueFromEntered(entered[5]);
    p.Temperature = ModelValueFromEntered(entered[6]);
    return p;
}

TCellParameters DefaultCellParameters()
{
    long double entered[ParameterCount];
    for (int k = 0; k < ParameterCount; ++k)
        entered[k] = ParseNumber(DefaultEnteredTexts[k], '.');
    return CellParametersFromEntered(entered);
}

} // namespace cellsim
