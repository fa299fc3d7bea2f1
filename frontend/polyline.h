#pragma once
// A series as the lines a chart strokes: points mapped to pixels, cut at the
// plot rectangle, with repeated pixels dropped.

#include <vector>

#include "chartaxis.h"

namespace cellsim {

struct PixelPoint {
    int X = 0;
    int Y = 0;

    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// The plot rectangle in pixels, edges included: a line that leaves the plot
// ends on its edge pixel.
struct PixelRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool Contains(PixelPoint p) const { return p.X >= Left && p.X <= Right && p.Y >= Top && p.Y <= Bottom; }
};

using Polyline = std::vector<PixelPoint>;

// The lines through the points (x[k], y[k]) in index order, x mapped from
// xRange onto [Left, Right] and y from yRange onto [Bottom, Top]. Segments
// are cut at the rectangle's edges; a point on the pixel of the point kept
// before it adds nothing; a point whose pixel is not finite (NaN, or a range
// of zero span) breaks the line. Every polyline has at least two points.
std::vector<Polyline> SeriesPolylines(const std::vector<double>& x, const std::vector<double>& y, const PixelRect& plot,
                                      const AxisRange& xRange, const AxisRange& yRange);

} // namespace cellsim
