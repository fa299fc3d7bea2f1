#pragma once
// The ranges a chart shows and how the mouse changes them: a left drag
// zooms to its rectangle or undoes, a right drag pans. Pixels only come in
// as numbers, so every front end gets the same ranges from the same drags.

#include <optional>
#include <utility>
#include <vector>

#include "chartaxis.h"
#include "polyline.h"

namespace cellsim {

// A zoom rectangle must be more than this many pixels wide and high.
inline constexpr int MinimumZoomDrag = 16;

// Two fingers closer than this many pixels do not zoom: their distance is
// too coarse a measure.
inline constexpr int MinimumPinchSpan = 16;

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

    // Two fingers moved from a0 and b0 to a1 and b1 over the plot: both
    // ranges scale by the ratio of the fingers' distances (apart zooms in,
    // together zooms out), and the values under the fingers' first midpoint
    // come to lie under their last one. Fingers less than MinimumPinchSpan
    // pixels apart change nothing. Undo returns to the ranges before it.
    void Pinch(PixelPoint a0, PixelPoint b0, PixelPoint a1, PixelPoint b1, const PixelRect& plot);

    // Shows the given ranges as a zoom does (「全体を表示」): Undo returns to
    // the ranges before the first zoom, pan or this.
    void ZoomTo(AxisRange bottom, AxisRange left);

    // Back to the ranges before the first zoom or pan; nothing if there was none.
    void Undo();

    // The ranges now are a step that UndoLastZoom returns to. A zoom drag
    // makes its own step; a pinch, whose fingers zoom it many times a
    // second, makes one as they come down.
    void BeginZoomStep();
    // Back to the ranges before the last zoom step (pans since it go with
    // it); a step that changed nothing is passed over. Without a step it is
    // Undo.
    void UndoLastZoom();
    bool IsZoomed() const { return m_beforeZoom.has_value(); }
    // The ranges Undo returns to (the present ones when not zoomed).
    AxisRange UnzoomedBottom() const { return m_beforeZoom ? m_beforeZoom->first : m_bottom; }
    AxisRange UnzoomedLeft() const { return m_beforeZoom ? m_beforeZoom->second : m_left; }

private:
    void SaveRangesBeforeZoom();

    AxisRange m_bottom;
    AxisRange m_left;
    std::optional<std::pair<AxisRange, AxisRange>> m_beforeZoom;
    std::vector<std::pair<AxisRange, AxisRange>> m_zoomSteps;
};

} // namespace cellsim
