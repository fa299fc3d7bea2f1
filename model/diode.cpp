#include "diode.h"

#include "exponential.h"
#include "fpenv.h"
#include "scan.h"

namespace cellsim {

namespace detail {

using Extended = long double;

double Balance(const TCellParameters& p, double v, double i)
{
    const Extended rs = p.SeriesResistance;
    const Extended d = Extended(v) - Extended(i) * rs;
    const Extended t = d * Extended(ElementaryCharge);
    const Extended m = (Extended(p.DiodeFactor) * Extended(BoltzmannConstant)) * Extended(p.Temperature);
    // The exponential's argument is rounded to double: m = 0 faults here,
    // and so does a quotient beyond double range.
    const double x = fp::Checked(static_cast<double>(t / m));

    const Extended e = Exponential(x);
    const Extended e1 = e - 1.0L;
    // +∞ times a zero saturation current is invalid.
    const Extended diode = fp::Checked(e1 * (Extended(p.SaturationCurrentDensity) * Extended(p.Area)));
    const Extended shunt = fp::Checked((Extended(v) - Extended(i) * rs) / Extended(p.ShuntResistance));
    const Extended s = fp::Checked(diode + shunt);
    const Extended r = s - Extended(p.PhotocurrentDensity) * Extended(p.Area);
    return fp::Checked(static_cast<double>(r));
}

double StartCurrent(const TCellParameters& p)
{
    return fp::Checked(static_cast<double>(-Extended(p.PhotocurrentDensity) * Extended(p.Area)));
}

double LiteralScan(const TCellParameters& p, double v, std::uint64_t& evaluations)
{
    double i = StartCurrent(p);
    for (;;) {
        const double r = Balance(p, v, i);
        ++evaluations;
        if (i > r)
            return i;
        i = static_cast<double>(Extended(i) + Extended(CurrentStep));
    }
}

} // namespace detail

double DiodeBalance(const TCellParameters& p, double v, double i)
{
    fp::ModelMode mode;
    return detail::Balance(p, v, i);
}

double SolveCurrent(const TCellParameters& p, double v, std::uint64_t* evaluations)
{
    fp::ModelMode mode;
    std::uint64_t count = 0;
    const double i = detail::LiteralScan(p, v, count);
    if (evaluations)
        *evaluations += count;
    return i;
}

} // namespace cellsim
