/*
 * Holds the two axis ranges on show and two records for going back: the pair from before the first
 * change, and a stack of zoom steps. Each changing gesture saves the first pair before it
 * overwrites the ranges, since both records copy the present members. Pan and Pinch push no step
 * themselves. Undo restores the first pair and empties both records.
 */
#include "chartview.h"

#include <cmath>
#include <cstdlib>
#include <tuple>

namespace cellsim {

void ChartView::SaveRangesBeforeZoom()
{
    // Later gestures leave the saved pair alone, until Undo clears it.
    if (!m_beforeZoom)
        m_beforeZoom.emplace(m_bottom, m_left);
}

void ChartView::ZoomTo(AxisRange bottom, AxisRange left)
{
    SaveRangesBeforeZoom();
    BeginZoomStep();
    m_bottom = bottom;
    m_left = left;
}

void ChartView::Undo()
{
    if (!m_beforeZoom)
        return;
    m_bottom = m_beforeZoom->first;
    m_left = m_beforeZoom->second;
    m_beforeZoom.reset();
    m_zoomSteps.clear();
}

void ChartView::BeginZoomStep() { m_zoomSteps.emplace_back(m_bottom, m_left); }

void ChartView::UndoLastZoom()
{
    // Passes over steps equal to the present ranges, such as one begun for a pinch that never
    // moved.
    while (!m_zoomSteps.empty() && m_zoomSteps.back() == std::pair(m_bottom, m_left))
        m_zoomSteps.pop_back();
    if (m_zoomSteps.empty()) {
        Undo();
        return;
    }
    std::tie(m_bottom, m_left) = m_zoomSteps.back();
    m_zoomSteps.pop_back();
    // Zooming from A to B to C stacks A, B. The first call shows B, the second A; that equals the
    // saved pair, so Undo clears it and IsZoomed turns false.
    if (m_beforeZoom && *m_beforeZoom == std::pair(m_bottom, m_left))
        Undo();
}

ZoomDragOutcome ChartView::FinishZoomDrag(PixelPoint start, PixelPoint end, const PixelRect& plot)
{
    const int dx = end.X - start.X;
    const int dy = end.Y - start.Y;
    // Both sides must exceed the limit, so a drag of 100 by 16 does nothing.
    if (std::abs(dx) <= MinimumZoomDrag || std::abs(dy) <= MinimumZoomDrag)
        return ZoomDragOutcome::None;
    if (dx < 0 || dy < 0) {
        Undo();
        return ZoomDragOutcome::Undo;
    }
    const AxisRange bottom = m_bottom;
    const AxisRange left = m_left;
    SaveRangesBeforeZoom();
    BeginZoomStep();
    m_bottom = {MapFromPixel(start.X, bottom.Minimum, bottom.Maximum, plot.Left, plot.Right),
                MapFromPixel(end.X, bottom.Minimum, bottom.Maximum, plot.Left, plot.Right)};
    // Pixel rows grow downwards, so the drag's lower end gives the minimum. With 0 to 40 over rows
    // 200 to 0, a drag from row 50 to 150 shows 10 to 30.
    m_left = {MapFromPixel(end.Y, left.Minimum, left.Maximum, plot.Bottom, plot.Top),
              MapFromPixel(start.Y, left.Minimum, left.Maximum, plot.Bottom, plot.Top)};
    return ZoomDragOutcome::Zoom;
}

void ChartView::Pan(int dx, int dy, const PixelRect& plot)
{
    // Returning before the save keeps a motionless drag from counting as a zoom, and a plot
    // without extent from dividing by zero.
    if ((dx == 0 && dy == 0) || plot.Right - plot.Left < 1 || plot.Bottom - plot.Top < 1)
        return;
    SaveRangesBeforeZoom();
    // The values under the pointer follow it.
    const double shiftX = dx * (m_bottom.Maximum - m_bottom.Minimum) / (plot.Right - plot.Left);
    const double shiftY = dy * (m_left.Maximum - m_left.Minimum) / (plot.Bottom - plot.Top);
    m_bottom = {m_bottom.Minimum - shiftX, m_bottom.Maximum - shiftX};
    m_left = {m_left.Minimum + shiftY, m_left.Maximum + shiftY};
}

void ChartView::Pinch(PixelPoint a0, PixelPoint b0, PixelPoint a1, PixelPoint b1, const PixelRect& plot)
{
    const double span0 = std::hypot(b0.X - a0.X, b0.Y - a0.Y);
    const double span1 = std::hypot(b1.X - a1.X, b1.Y - a1.Y);
    const int width = plot.Right - plot.Left;
    const int height = plot.Bottom - plot.Top;
    if (span0 < MinimumPinchSpan || span1 < MinimumPinchSpan || width < 1 || height < 1)
        return;
    const double x0 = (a0.X + b0.X) / 2.0, y0 = (a0.Y + b0.Y) / 2.0;
    const double x1 = (a1.X + b1.X) / 2.0, y1 = (a1.Y + b1.Y) / 2.0;
    if (span0 == span1 && x0 == x1 && y0 == y1)
        return;
    SaveRangesBeforeZoom();
    const double voltage = MapFromPixel(x0, m_bottom.Minimum, m_bottom.Maximum, plot.Left, plot.Right);
    const double current = MapFromPixel(y0, m_left.Minimum, m_left.Maximum, plot.Bottom, plot.Top);
    // Fingers moving from 100 to 200 pixels apart halve both spans.
    const double bottomSpan = (m_bottom.Maximum - m_bottom.Minimum) * span0 / span1;
    const double leftSpan = (m_left.Maximum - m_left.Minimum) * span0 / span1;
    // Solves for the end that puts the held value under the new midpoint. With 0.5 held, a new
    // span of 0.5 and the midpoint 100 pixels into 400, the minimum is 0.5 − 0.125 = 0.375.
    const double bottomMinimum = voltage - (x1 - plot.Left) / width * bottomSpan;
    const double leftMaximum = current + (y1 - plot.Top) / height * leftSpan;
    m_bottom = {bottomMinimum, bottomMinimum + bottomSpan};
    m_left = {leftMaximum - leftSpan, leftMaximum};
}

} // namespace cellsim
