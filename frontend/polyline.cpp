#include "polyline.h"

#include <algorithm>
#include <cmath>

namespace cellsim {

namespace {

// Cuts the segment p0–p1 to the rectangle [left, right] × [top, bottom]
// (Liang–Barsky). Returns false when nothing of it is inside. A cut end is
// put exactly on its edge and only its other coordinate is interpolated, so
// that an end far outside (a current of 1e300 A) cannot drag the cut point
// off by rounding.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top, double right,
                 double bottom)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double enter = 0, leave = 1;
    int enterEdge = -1, leaveEdge = -1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    const double edgeValue[4] = {left, right, top, bottom};
    for (int edge = 0; edge < 4; ++edge) {
        if (p[edge] == 0) {
            if (q[edge] < 0)
                return false;
            continue;
        }
        const double t = q[edge] / p[edge];
        if (p[edge] < 0) {
            if (t > enter) {
                enter = t;
                enterEdge = edge;
            }
        } else if (t < leave) {
            leave = t;
            leaveEdge = edge;
        }
        if (enter > leave)
            return false;
    }
    const double sx = x0, sy = y0;
    auto cutPoint = [&](double t, int edge, double& x, double& y) {
        if (edge < 2) {
            x = edgeValue[edge];
            y = sy + t * dy;
        } else {
            x = sx + t * dx;
            y = edgeValue[edge];
        }
    };
    if (enterEdge >= 0)
        cutPoint(enter, enterEdge, x0, y0);
    if (leaveEdge >= 0)
        cutPoint(leave, leaveEdge, x1, y1);
    // Interpolated coordinates can miss the rectangle by rounding; keep them in.
    x0 = std::clamp(x0, left, right);
    x1 = std::clamp(x1, left, right);
    y0 = std::clamp(y0, top, bottom);
    y1 = std::clamp(y1, top, bottom);
    return true;
}

} // namespace

std::vector<Polyline> SeriesPolylines(const std::vector<double>& x, const std::vector<double>& y, const PixelRect& plot,
                                      const AxisRange& xRange, const AxisRange& yRange)
{
    std::vector<Polyline> lines;
    const double left = plot.Left, right = plot.Right, top = plot.Top, bottom = plot.Bottom;
    bool havePrevious = false;
    double previousX = 0, previousY = 0; // pixel of the point kept last
    bool lineOpen = false;               // the last segment drawn ended at the previous point
    const std::size_t count = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double px = std::round(MapToPixel(x[i], xRange.Minimum, xRange.Maximum, left, right));
        const double py = std::round(MapToPixel(y[i], yRange.Minimum, yRange.Maximum, bottom, top));
        if (!std::isfinite(px) || !std::isfinite(py)) {
            havePrevious = false;
            lineOpen = false;
            continue;
        }
        if (havePrevious && px == previousX && py == previousY)
            continue;
        if (havePrevious) {
            double x0 = previousX, y0 = previousY, x1 = px, y1 = py;
            const bool startInside = x0 >= left && x0 <= right && y0 >= top && y0 <= bottom;
            const bool endInside = x1 >= left && x1 <= right && y1 >= top && y1 <= bottom;
            if (ClipSegment(x0, y0, x1, y1, left, top, right, bottom)) {
                const PixelPoint start{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0))};
                const PixelPoint end{static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1))};
                if (lineOpen && startInside && lines.back().back() == start)
                    lines.back().push_back(end);
                else
                    lines.push_back({start, end});
                lineOpen = endInside;
            } else {
                lineOpen = false;
            }
        }
        previousX = px;
        previousY = py;
        havePrevious = true;
    }
    return lines;
}

} // namespace cellsim
