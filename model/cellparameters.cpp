/*
 * Turns the seven entered texts into model parameters. Each text is parsed to an Extended,
 * converted by the function at the same index in a table, narrowed to double and placed by
 * position in the result. The defaults take the same path as typed input.
 */
#include "cellparameters.h"

#include "fpenv.h"
#include "numbertext.h"

namespace cellsim {

namespace {
// The double nearest to 0.001, widened: the factor from mA to A.
constexpr double MilliFactor = 0.001;
} // namespace

double PhotocurrentDensityFromEntered(Extended milliampsPerCm2)
{
    fp::ModelMode mode;
    // Scaling happens in Extended, and the narrowing to double comes before the check.
    return fp::Checked(static_cast<double>(milliampsPerCm2 * Extended(MilliFactor)));
}

double ShuntResistanceFromEntered(Extended kiloohms)
{
    fp::ModelMode mode;
    return fp::Checked(static_cast<double>(kiloohms * Extended(1000.0)));
}

double ModelValueFromEntered(Extended x)
{
    fp::ModelMode mode;
    return fp::Checked(static_cast<double>(x));
}

namespace {
using Conversion = double (*)(Extended);
// Indexed like the texts: entry 0 scales "10" to 0.01, entry 3 scales "50" to 50000. Reordering
// one without the other applies the wrong unit.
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

// The field index is not range-checked. With ',' as separator, field 1 gives "0,5".
std::string DefaultEnteredText(int field, char separator)
{
    static constexpr const char* Texts[ParameterCount] = {"10", "0.5", "1e-13", "50", "10", "1", "300"};
    std::string text = Texts[field];
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}

TCellParameters DefaultCellParameters()
{
    std::string texts[ParameterCount];
    for (int k = 0; k < ParameterCount; ++k)
        texts[k] = DefaultEnteredText(k, '.');
    return CellParametersFromTexts(texts, '.');
}

} // namespace cellsim
