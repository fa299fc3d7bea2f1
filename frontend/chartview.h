#pragma once
// The ranges a chart shows and how the mouse changes them: a left drag
// zooms to its rectangle or undoes, a right drag pans. Pixels only come in
// as numbers, so every front end gets the same ranges from the same drags.

#include <optional>
#include <utility>

#include "chartaxis.h"
#include "polyline.h"

namespace cellsim {

// A zoom rectangle must be more than this many pixels wide and high.
inline constexpr int MinimumZoomDrag = 16;

enum class ZoomDragOutcome { None, Zoom, Undo };

class ChartView {
public:
    ChartView(AxisRange bottom, AxisRange left) : m_bottom(bottom), m_left(left) {}

    const AxisRange& Bottom() const { return m_bottom; }
    const AxisRange& Left() const { return m_left; }
    void SetBottom(AxisRange range) { m_bottom = range; }
    void SetLeft(AxisRange range) { m_left = range; }

    // A left drag from start to end over the plot rectangle: more than
    // MinimumZoomDrag pixels both ways from top-left to bottom-right zooms to
    // the values under the rectangle, any other direction undoes, a smaller
    // rectangle does nothing.
    ZoomDragOutcome FinishZoomDrag(PixelPoint start, PixelPoint end, const PixelRect& plot);

    // The pointer moved by (dx, dy) pixels during a right drag inside the
    // plot: both ranges shift so the values under it follow it.
    void Pan(int dx, int dy, const PixelRect& plot);

    // Shows the given ranges as a zoom does (「全体を表示」): Undo returns to
    // the ranges before the first zoom, pan or this.
    void ZoomTo(AxisRange bottom, AxisRange left);

    // Back to the ranges before the first zoom or pan; nothing if there was none.
    void Undo();
    bool IsZoomed() const { return m_beforeZoom.has_value(); }
    // The ranges Undo returns to (the present ones when not zoomed).
    AxisRange UnzoomedBottom() const { return m_beforeZoom ? m_beforeZoom->first : m_bottom; }
    AxisRange UnzoomedLeft() const { return m_beforeZoom ? m_beforeZoom->second : m_left; }

private:
    void SaveRangesBeforeZoom();

    AxisRange m_bottom;
    AxisRange m_left;
    std::optional<std::pair<AxisRange, AxisRange>> m_beforeZoom;
};

} // namespace cellsim
