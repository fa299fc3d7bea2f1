#pragma once
// Axis arithmetic of the characteristic chart, free of painting and of any
// toolkit: the value-to-pixel map, the choice of label spacing, the label
// values and their texts.

#include <functional>
#include <string>
#include <vector>

struct AxisRange {
    double Minimum = 0;
    double Maximum = 1;

    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// Maps a value linearly so that minimum lands on pixelAtMinimum and maximum
// on pixelAtMaximum; both ends are met exactly. Pixels may run either way
// (a vertical axis has its minimum at the bottom).
double MapToPixel(double value, double minimum, double maximum, double pixelAtMinimum, double pixelAtMaximum);

// The inverse of MapToPixel.
double MapFromPixel(double pixel, double minimum, double maximum, double pixelAtMinimum, double pixelAtMaximum);

// 10^exponent, correctly rounded for |exponent| <= 22.
double PowerOfTen(int exponent);

// Labels need this much room each, in units of their own extent: a gap of
// 10 % of the extent between neighbours.
inline constexpr double LabelRoomFactor = 1.1;

// The label spacing for an axis of span (maximum − minimum) drawn over
// lengthPx pixels, with labels labelExtentPx pixels long along the axis (their
// height on a vertical axis, the widest label's width on a horizontal one):
// increment when it is set and its labels fit; otherwise the smallest step of
// the form 1, 2 or 5 × 10^k, not below increment, whose labels fit. 0 for an
// empty or non-finite span.
double ChooseLabelStep(double span, double increment, double lengthPx, double labelExtentPx);

// The multiples of step within [minimum, maximum], ascending. A multiple that
// misses an end by rounding alone (−15 × 0.001 against −0.015) still counts.
std::vector<double> AxisLabelValues(double minimum, double maximum, double step);

// The pattern the labels of an axis with this label step are written with:
// AxisLabelPattern ("#,##0.###") while its three decimals tell the labels
// apart, otherwise one "#" decimal more for each decimal the step needs, up
// to the 18 FormatNumber writes. A zoomed-in axis with step 0.0005 gets
// "#,##0.####", so its labels read -0.0045, -0.005, -0.0055 rather than
// -0.005 three times.
//   0.1 -> "#,##0.###"    0.001 -> "#,##0.###"    0.0005 -> "#,##0.####"
//   2e-6 -> "#,##0.######"    1000 -> "#,##0.###"
std::string AxisLabelPatternForStep(double step);

// The decimals a label step needs: the fewest d >= 0 for which step × 10^d
// is a whole number, up to 18.
int LabelStepDecimals(double step);

// A label's text: value written by the pattern for step, with separator.
std::string AxisLabelText(double value, double step, char separator);

// The label step of a horizontal axis, whose labels are as wide as their
// texts and so depend on the step: from increment (or, without one, the
// step that fits labels of no width), widened until the widest label fits.
// widestLabelPx(step) measures the widest of that step's label texts.
double SettleHorizontalLabelStep(const AxisRange& range, double increment, double lengthPx,
                                 const std::function<double(double step)>& widestLabelPx);

// The texts of the labels at values for step, with separator.
std::vector<std::string> AxisLabelTexts(const std::vector<double>& values, double step, char separator);
