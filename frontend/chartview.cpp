#include "chartview.h"

#include <cstdlib>

namespace cellsim {

void ChartView::SaveRangesBeforeZoom()
{
    if (!m_beforeZoom)
        m_beforeZoom.emplace(m_bottom, m_left);
}

void ChartView::ZoomTo(AxisRange bottom, AxisRange left)
{
    SaveRangesBeforeZoom();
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
}

ZoomDragOutcome ChartView::FinishZoomDrag(PixelPoint start, PixelPoint end, const PixelRect& plot)
{
    const int dx = end.X - start.X;
    const int dy = end.Y - start.Y;
    if (std::abs(dx) <= MinimumZoomDrag || std::abs(dy) <= MinimumZoomDrag)
        return ZoomDragOutcome::None;
    if (dx < 0 || dy < 0) {
        Undo();
        return ZoomDragOutcome::Undo;
    }
    const AxisRange bottom = m_bottom;
    const AxisRange left = m_left;
    SaveRangesBeforeZoom();
    m_bottom = {MapFromPixel(start.X, bottom.Minimum, bottom.Maximum, plot.Left, plot.Right),
                MapFromPixel(end.X, bottom.Minimum, bottom.Maximum, plot.Left, plot.Right)};
    m_left = {MapFromPixel(end.Y, left.Minimum, left.Maximum, plot.Bottom, plot.Top),
              MapFromPixel(start.Y, left.Minimum, left.Maximum, plot.Bottom, plot.Top)};
    return ZoomDragOutcome::Zoom;
}

void ChartView::Pan(int dx, int dy, const PixelRect& plot)
{
    if ((dx == 0 && dy == 0) || plot.Right - plot.Left < 1 || plot.Bottom - plot.Top < 1)
        return;
    SaveRangesBeforeZoom();
    // The values under the pointer follow it.
    const double shiftX = dx * (m_bottom.Maximum - m_bottom.Minimum) / (plot.Right - plot.Left);
    const double shiftY = dy * (m_left.Maximum - m_left.Minimum) / (plot.Bottom - plot.Top);
    m_bottom = {m_bottom.Minimum - shiftX, m_bottom.Maximum - shiftX};
    m_left = {m_left.Minimum + shiftY, m_left.Maximum + shiftY};
}

} // namespace cellsim
