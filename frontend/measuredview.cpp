/*
 * Turns measured, swept and fitted curves into chart points, marker pixels, axis ranges and a
 * legend corner. The functions keep no state: curves become ChartPoints, ranges are taken from
 * those points, and MarkerPixels maps values to pixels within given ranges. Extent gathers the
 * finite values behind both the show-all ranges and the residual plot's voltage range. Where two
 * vectors are paired here, the shorter one sets the number of points.
 */
#include "measuredview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "onediode.h"

namespace cellsim {

ChartPoints MeasuredChartPoints(const fit::MeasuredCurve& curve)
{
    ChartPoints points;
    points.X = curve.Voltages;
    points.Y.reserve(curve.Currents.size());
    for (const double i : curve.Currents)
        points.Y.push_back(ChartCurrent(i));
    return points;
}

std::vector<PixelPoint> MarkerPixels(const std::vector<double>& x, const std::vector<double>& y,
                                     const PixelRect& plot, const AxisRange& xRange, const AxisRange& yRange)
{
    std::vector<PixelPoint> pixels;
    const std::size_t count = std::min(x.size(), y.size());
    for (std::size_t k = 0; k < count; ++k) {
        const double px = MapToPixel(x[k], xRange.Minimum, xRange.Maximum, plot.Left, plot.Right);
        // Bottom comes before Top because pixel rows grow downwards, so the axis minimum lands on
        // the lower edge. The test below is a negated conjunction so that NaN, which fails every
        // comparison, is skipped as well.
        const double py = MapToPixel(y[k], yRange.Minimum, yRange.Maximum, plot.Bottom, plot.Top);
        // Checked before rounding: a pixel far outside the plot would not fit an int.
        if (!(px >= plot.Left - 0.5 && px < plot.Right + 0.5 && py >= plot.Top - 0.5 && py < plot.Bottom + 0.5))
            continue;
        const PixelPoint p{static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))};
        // Rounding can still step out: with Left = 0, px = −0.5 passes the test above but rounds
        // to −1. Only the last kept pixel is compared, so a curve that returns to an earlier pixel
        // gets a second marker there.
        if (!plot.Contains(p) || (!pixels.empty() && pixels.back() == p))
            continue;
        pixels.push_back(p);
    }
    return pixels;
}

std::string MeasuredLegendText(const std::string& name, Language language)
{
    // Takes the last slash of either kind, so "a/b\iv.csv" gives "iv.csv".
    const std::size_t slash = name.find_last_of("/\\");
    return std::string(measured::MeasuredLegendPrefix.In(language)) +
           (slash == std::string::npos ? name : name.substr(slash + 1));
}

std::vector<double> MeasuredPowerCurve(const fit::MeasuredCurve& curve)
{
    // A RunRecord serves only as a carrier for PowerCurve; its other fields keep their defaults.
    RunRecord points;
    points.Voltages = curve.Voltages;
    points.Currents = curve.Currents;
    return PowerCurve(points);
}

ChartPoints FittedCurvePoints(const TCellParameters& cell, const fit::MeasuredCurve& curve, int count)
{
    ChartPoints points;
    // Must come before the minimum and maximum are dereferenced, since an empty range has neither.
    if (curve.Voltages.empty() || count < 1)
        return points;
    // Searches for the extremes instead of taking the first and last points, so the file's voltage
    // order does not matter.
    const auto [low, high] = std::minmax_element(curve.Voltages.begin(), curve.Voltages.end());
    const double vmin = *low;
    const double vmax = *high;
    if (vmin == vmax)
        count = 1;
    const fit::DiodeCell diode = fit::DiodeCellFromParameters(cell);
    for (int k = 0; k < count; ++k) {
        // The last point is vmax itself, free of rounding error. With count 1 this branch is taken
        // at k = 0, so the division by count − 1 = 0 is never reached. Five points over 0…1 give
        // 0, 0.25, 0.5, 0.75 and 1.
        const double v = k == count - 1 ? vmax : vmin + (vmax - vmin) * k / (count - 1);
        points.X.push_back(v);
        points.Y.push_back(ChartCurrent(fit::ModelCurrent(diode, v)));
    }
    return points;
}

namespace {

// Starts inverted, at +infinity and −infinity, so the first finite value sets both ends and Low >
// High means that nothing was added.
struct Extent {
    double Low = std::numeric_limits<double>::infinity();
    double High = -std::numeric_limits<double>::infinity();

    void Add(double x)
    {
        if (!std::isfinite(x))
            return;
        Low = std::min(Low, x);
        High = std::max(High, x);
    }
    bool Empty() const { return Low > High; }
    // Call only when not Empty: the starting infinities would give NaN limits.
    AxisRange WithMargin() const
    {
        const double span = High - Low;
        double margin = span * ShowAllMargin;
        // A single value has no span, so its own size sets the margin: 0.6 alone gives 0.57…0.63.
        // The absolute value keeps the margin positive for negative values.
        if (!(margin > 0))
            margin = Low != 0 ? std::abs(Low) * ShowAllMargin : 0.001;
        return {Low - margin, High + margin};
    }
};

} // namespace

std::optional<ChartRanges> ShowAllRanges(const std::vector<RunRecord>& runs, const fit::MeasuredCurve* measured,
                                         const ChartPoints* fitted, std::optional<double> powerPerCurrent)
{
    Extent bottom;
    Extent left;
    const auto addCurve = [&](const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<double>* power) {
        const std::size_t count = std::min(x.size(), y.size());
        for (std::size_t k = 0; k < count; ++k) {
            // A point counts only when both coordinates are finite, so a voltage without a usable
            // current does not widen the bottom axis.
            if (!std::isfinite(x[k]) || !std::isfinite(y[k]))
                continue;
            bottom.Add(x[k]);
            left.Add(y[k]);
            // Dividing mW by mW per A puts the power on the current axis: 20 mW at 1000 mW per A
            // counts as 0.02 A. The test for > 0 keeps a zero scale out of the division.
            if (power && powerPerCurrent && *powerPerCurrent > 0 && k < power->size())
                left.Add((*power)[k] / *powerPerCurrent);
        }
    };
    for (const RunRecord& run : runs) {
        const std::vector<double> power = powerPerCurrent ? PowerCurve(run) : std::vector<double>{};
        addCurve(run.Voltages, run.Currents, &power);
    }
    if (measured) {
        const ChartPoints points = MeasuredChartPoints(*measured);
        const std::vector<double> power = powerPerCurrent ? MeasuredPowerCurve(*measured) : std::vector<double>{};
        addCurve(points.X, points.Y, &power);
    }
    // The fitted curve passes no power, so only its currents widen the left axis.
    if (fitted)
        addCurve(fitted->X, fitted->Y, nullptr);
    if (bottom.Empty() || left.Empty())
        return std::nullopt;
    return ChartRanges{bottom.WithMargin(), left.WithMargin()};
}

bool PointsOutside(const ChartPoints& points, const ChartRanges& ranges)
{
    const std::size_t count = std::min(points.X.size(), points.Y.size());
    for (std::size_t k = 0; k < count; ++k) {
        const double x = points.X[k];
        const double y = points.Y[k];
        // Negated so that a NaN coordinate counts as outside.
        if (!(x >= ranges.Bottom.Minimum && x <= ranges.Bottom.Maximum && y >= ranges.Left.Minimum &&
              y <= ranges.Left.Maximum))
            return true;
    }
    return false;
}

ChartPoints ResidualPoints(const fit::MeasuredCurve& curve, const std::vector<double>& residuals)
{
    return ResidualPoints(curve.Voltages, residuals);
}

ChartPoints ResidualPoints(const std::vector<double>& voltages, const std::vector<double>& residuals)
{
    ChartPoints points;
    const std::size_t count = std::min(voltages.size(), residuals.size());
    for (std::size_t k = 0; k < count; ++k) {
        points.X.push_back(voltages[k]);
        // Amperes to milliamperes: 0.00002 A becomes 0.02 mA.
        points.Y.push_back(ChartCurrent(residuals[k]) * 1000);
    }
    return points;
}

std::optional<AxisRange> ResidualVoltageRange(const ChartPoints& residuals)
{
    Extent voltages;
    const std::size_t count = std::min(residuals.X.size(), residuals.Y.size());
    for (std::size_t k = 0; k < count; ++k)
        if (std::isfinite(residuals.X[k]) && std::isfinite(residuals.Y[k]))
            voltages.Add(residuals.X[k]);
    if (voltages.Empty())
        return std::nullopt;
    return voltages.WithMargin();
}

AxisRange ResidualRange(const std::vector<double>& residualsMilliamps)
{
    double largest = 0;
    for (const double r : residualsMilliamps)
        if (std::isfinite(r))
            largest = std::max(largest, std::abs(r));
    // The full span is twice the largest residual, so a margin of ShowAllMargin on each side adds
    // a tenth of it: 0.02 mA gives ±0.022. Input without a finite residual gets the same ±0.001 as
    // all zeros.
    const double half = largest > 0 ? largest * (1 + 2 * ShowAllMargin) : 0.001;
    return {-half, half};
}

PixelRect LegendBox(const PixelRect& plot, int width, int height, int margin, LegendCorner corner)
{
    const bool right = corner == LegendCorner::BottomRight || corner == LegendCorner::TopRight;
    const bool bottom = corner == LegendCorner::BottomRight || corner == LegendCorner::BottomLeft;
    const int left = right ? plot.Right - margin - width : plot.Left + margin;
    const int top = bottom ? plot.Bottom - margin - height : plot.Top + margin;
    return {left, top, left + width, top + height};
}

LegendCorner LegendCornerFor(const std::vector<PixelPoint>& points, const PixelRect& plot, int width, int height,
                             int margin, int clearance)
{
    constexpr LegendCorner corners[] = {LegendCorner::BottomRight, LegendCorner::TopLeft, LegendCorner::TopRight,
                                        LegendCorner::BottomLeft};
    LegendCorner best = corners[0];
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (const LegendCorner corner : corners) {
        const PixelRect box = LegendBox(plot, width, height, margin, corner);
        // Widening the box once by clearance has the same effect as widening each point.
        const PixelRect reach{box.Left - clearance, box.Top - clearance, box.Right + clearance,
                              box.Bottom + clearance};
        std::size_t covered = 0;
        for (const PixelPoint& p : points)
            covered += reach.Contains(p) ? 1 : 0;
        if (covered == 0)
            return corner;
        // Strictly less, so a tie keeps the earlier corner: counts of 4, 2, 2 and 3 choose
        // TopLeft.
        if (covered < fewest) {
            fewest = covered;
            best = corner;
        }
    }
    return best;
}

} // namespace cellsim
