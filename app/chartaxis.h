#pragma once
// Axis arithmetic of the characteristic chart, free of painting: the
// value-to-pixel map, the choice of label spacing and the label values.

#include <QFont>
#include <QString>

#include <vector>

struct AxisRange {
    double Minimum = 0;
    double Maximum = 1;

    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// One axis's settings. The range is fixed: adding points never changes it;
// only zooming and panning do.
struct ChartAxis {
    AxisRange Range;
    double Increment = 0;    // label spacing; 0 chooses it automatically
    int MinorTickCount = 0;  // minor ticks between two labels
    int TickLength = 4;      // [px], pointing outwards
    int MinorTickLength = 2; // [px]
    int Width = 2;           // axis line [px]
    QString Title;
    int TitleSize = 0; // [px] reserved for the title, at least
    QFont LabelsFont;
    QFont TitleFont;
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
