#pragma once
// A measured curve as the characteristic chart shows it, and the fitted
// curve beside it: shared by the window and the web page, free of any
// toolkit. Pixels only come in as numbers.
//
// Sign convention: the chart draws currents as the sweep gives them, in the
// load convention (a cell delivering power has I < 0), and the reader
// always returns the load convention, whatever the file used; so the
// measured points are drawn as read. ChartCurrent is the one place that
// says so.
//
// What is here:
//   - the measured points' marker pixels, clipped to the plot rectangle;
//   - the legend text naming the file;
//   - the measured power (−V·I, mW) for the power axis;
//   - the ranges of 「全体を表示」: every run, every measured point and the
//     fitted curve, with a margin, the power axis included when shown;
//   - whether a curve's points leave the fixed axes (then the chart shows
//     all by itself);
//   - the fitted cell's continuous curve over the measured voltage range;
//   - the residual plot's points and ranges;
//   - the legend's corner, clear of the measured points and the fitted curve.

#include <optional>
#include <string>
#include <vector>

#include "cellparameters.h"
#include "chartaxis.h"
#include "measuredcurve.h"
#include "messages.h"
#include "polyline.h"
#include "runrecord.h"

namespace cellsim {

// A measured current [A] (load convention) on the chart's current axis.
constexpr double ChartCurrent(double loadCurrent) { return loadCurrent; }

// The measured points as the chart draws them: voltage [V], current [A].
struct ChartPoints {
    std::vector<double> X;
    std::vector<double> Y;
};
ChartPoints MeasuredChartPoints(const fit::MeasuredCurve& curve);

// The centre pixel of each point's marker, in the points' order: x mapped
// from xRange onto [Left, Right], y from yRange onto [Bottom, Top], rounded
// to the nearest pixel (halves away from zero). A point whose pixel lies
// outside the plot rectangle (edges included), or is not finite, has no
// marker; a marker on the pixel of the marker kept just before it is left
// out, since it would draw the same circle.
//   plot (0,0)–(100,100), x 0…1, y 0…1:
//   (0.5, 0.5) -> (50, 50)    (1.2, 0.5) -> none    (0, 0) -> (0, 100)
std::vector<PixelPoint> MarkerPixels(const std::vector<double>& x, const std::vector<double>& y,
                                     const PixelRect& plot, const AxisRange& xRange, const AxisRange& yRange);

// The legend entry of a measured curve: "測定: iv.csv" / "measured: iv.csv",
// with the file's name only (no folder, either slash).
std::string MeasuredLegendText(const std::string& name, Language language);

// The power the measured cell delivers at each point [mW], with the
// arithmetic of the runs' power curves (PowerCurve).
std::vector<double> MeasuredPowerCurve(const fit::MeasuredCurve& curve);

// The fitted cell's curve: count points evenly spaced over the measured
// curve's voltage range, both ends included, each current the continuous
// model's exact solution (fit::ModelCurrent) for the cell. A measured curve
// with a single voltage gives that one point.
inline constexpr int FittedCurvePointCount = 401;
ChartPoints FittedCurvePoints(const TCellParameters& cell, const fit::MeasuredCurve& curve,
                              int count = FittedCurvePointCount);

// Each side of a shown-all axis gets this fraction of its span as margin.
inline constexpr double ShowAllMargin = 0.05;

struct ChartRanges {
    AxisRange Bottom;
    AxisRange Left;

    friend bool operator==(const ChartRanges&, const ChartRanges&) = default;
};

// What 「全体を表示」 shows: the smallest ranges holding every finite point of
// the runs, the measured curve and the fitted curve, widened by
// ShowAllMargin of the span on each side. With the power axis shown
// (powerPerCurrent: its mW per A of the current axis), each run's and the
// measured curve's power counts as the current powerPerCurrent below it. A
// span of zero gets a margin of 5 % of its value (or 0.001 at zero).
// Nothing when there is no finite point at all.
//   a run (0, −0.01), (0.6, 0) -> bottom −0.03…0.63, left −0.0105…0.0005
std::optional<ChartRanges> ShowAllRanges(const std::vector<RunRecord>& runs, const fit::MeasuredCurve* measured,
                                         const ChartPoints* fitted, std::optional<double> powerPerCurrent);

// True when a point of the curve lies outside the ranges (edges inside).
bool PointsOutside(const ChartPoints& points, const ChartRanges& ranges);

// The residual plot: at each measured voltage, measured − fitted current,
// in mA, and its ranges: a voltage range spanning the points' finite
// voltages with ShowAllMargin of the span each side (as 「全体を表示」 widens;
// nothing without a finite point), so no empty stretch lies before the
// first point or after the last, and a current range symmetric about zero
// holding every residual with a margin (±0.001 mA when every residual is zero).
//   voltages −0.1…0.7 -> −0.14…0.74;  0…1 -> −0.05…1.05
ChartPoints ResidualPoints(const fit::MeasuredCurve& curve, const std::vector<double>& residuals);
// The same of points given by their voltages (those outside a fit's voltage window).
ChartPoints ResidualPoints(const std::vector<double>& voltages, const std::vector<double>& residuals);
std::optional<AxisRange> ResidualVoltageRange(const ChartPoints& residuals);
AxisRange ResidualRange(const std::vector<double>& residualsMilliamps);

// The corners of the plot the legend can take, in the order they are
// tried. Bottom right first: on the fixed axes an illuminated cell's curves
// leave it empty. After 「全体を表示」 the measured plateau near Isc runs
// along the bottom up to the knee, and the corner the curve leaves empty
// is the top left (low voltage, currents above the plateau).
enum class LegendCorner { BottomRight, TopLeft, TopRight, BottomLeft };

// The legend's box of width × height pixels in a corner of the plot, margin
// pixels inside its frame; edges included, as PixelRect's.
//   plot (0,0)–(100,100), 30 × 20, margin 5, bottom right -> (65,75)–(95,95)
PixelRect LegendBox(const PixelRect& plot, int width, int height, int margin, LegendCorner corner);

// The legend's corner: the first, in LegendCorner's order, whose box covers
// none of the points, each point counted with clearance pixels around it (a
// marker's radius, a line's half width); when every corner covers some, the
// one that covers fewest (the first of those on a tie).
LegendCorner LegendCornerFor(const std::vector<PixelPoint>& points, const PixelRect& plot, int width, int height,
                             int margin, int clearance);

} // namespace cellsim
