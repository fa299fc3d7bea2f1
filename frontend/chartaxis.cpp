#include "chartaxis.h"

#include <algorithm>
#include <cmath>

#include "numbertext.h"

double MapToPixel(double value, double minimum, double maximum, double pixelAtMinimum, double pixelAtMaximum)
{
    // The fraction first: it is exactly 0 and 1 at the ends.
    return pixelAtMinimum + (value - minimum) / (maximum - minimum) * (pixelAtMaximum - pixelAtMinimum);
}

double MapFromPixel(double pixel, double minimum, double maximum, double pixelAtMinimum, double pixelAtMaximum)
{
    return minimum + (pixel - pixelAtMinimum) / (pixelAtMaximum - pixelAtMinimum) * (maximum - minimum);
}

double PowerOfTen(int exponent)
{
    if (exponent < -22 || exponent > 22)
        return std::pow(10.0, exponent);
    double power = 1;
    for (int i = 0; i < std::abs(exponent); ++i)
        power *= 10; // exact up to 10^22
    return exponent < 0 ? 1 / power : power;
}

double ChooseLabelStep(double span, double increment, double lengthPx, double labelExtentPx)
{
    if (!(span > 0) || !std::isfinite(span))
        return 0;
    double smallest = lengthPx > 0 ? LabelRoomFactor * labelExtentPx * span / lengthPx : span;
    if (!std::isfinite(smallest) || smallest <= 0)
        smallest = span;
    if (increment > 0 && increment >= smallest)
        return increment;
    if (increment > smallest)
        smallest = increment;

    // One decade below the estimate, in case log10 rounds up at a power of ten.
    for (int exponent = static_cast<int>(std::floor(std::log10(smallest))) - 1;; ++exponent) {
        for (const double mantissa : {1.0, 2.0, 5.0}) {
            const double step = mantissa * PowerOfTen(exponent);
            if (step >= smallest)
                return step;
        }
    }
}

std::vector<double> AxisLabelValues(double minimum, double maximum, double step)
{
    std::vector<double> values;
    if (!(step > 0) || !(minimum <= maximum))
        return values;
    constexpr double slack = 1e-9; // in steps
    const double first = std::ceil(minimum / step - slack);
    const double last = std::floor(maximum / step + slack);
    // An axis shows some dozens of labels; anything far beyond is a range
    // that no spacing fits, and showing none is the sane answer.
    if (!(last - first < 1000))
        return values;
    for (double k = first; k <= last; ++k)
        values.push_back(k == 0 ? 0.0 : k * step);
    return values;
}

int LabelStepDecimals(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    constexpr int mostDecimals = 18;
    for (int decimals = 0; decimals < mostDecimals; ++decimals) {
        const double scaled = step * PowerOfTen(decimals);
        // Steps are made as m × 10^k with a rounded 10^k: 5 × 10^-4 × 10^4 may miss 5 by an ulp.
        const double whole = std::round(scaled);
        if (whole >= 1 && std::fabs(scaled - whole) <= 1e-9 * scaled)
            return decimals;
    }
    return mostDecimals;
}

std::string AxisLabelPatternForStep(double step)
{
    constexpr int patternDecimals = 3; // those of AxisLabelPattern
    const int decimals = LabelStepDecimals(step);
    if (decimals <= patternDecimals)
        return cellsim::AxisLabelPattern;
    return "#,##0." + std::string(static_cast<std::size_t>(decimals), '#');
}

std::string AxisLabelText(double value, double step, char separator)
{
    return cellsim::FormatNumber(AxisLabelPatternForStep(step), value, separator);
}

double SettleHorizontalLabelStep(const AxisRange& range, double increment, double lengthPx,
                                 const std::function<double(double step)>& widestLabelPx)
{
    const double span = range.Maximum - range.Minimum;
    double step = increment > 0 ? increment : ChooseLabelStep(span, 0, lengthPx, 0);
    // Each round widens the step to one whose labels fit at the widths of
    // the last; a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        const double next = ChooseLabelStep(span, increment, lengthPx, widestLabelPx(step));
        if (!(next > step))
            break;
        step = next;
    }
    return step;
}

std::vector<std::string> AxisLabelTexts(const std::vector<double>& values, double step, char separator)
{
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (const double value : values)
        texts.push_back(AxisLabelText(value, step, separator));
    return texts;
}
