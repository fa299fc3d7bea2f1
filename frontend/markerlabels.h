#pragma once
// Where the texts beside a chart's markers go (the maximum power of each
// run), so that no two texts cover each other, nor a marker, even where the
// markers lie on one pixel: one rule for the window and the page.

#include <vector>

#include "polyline.h"

namespace cellsim {

// A marker, a dot of markerRadius pixels around its centre, and the size of
// its text's box in pixels.
struct MarkerLabel {
    PixelPoint Marker;
    int Width = 0;
    int Height = 0;
};

// The top-left corner of each label's box, in the markers' order.
//
// A label's own place is above and to the right of its marker, clear of the
// dot by 2 px: left = x + r + 2, top = y − r − 2 − height; to the left of the
// marker (right edge at x − r − 2) where it would pass the plot's right edge
// less 1 px, and below it (top at y + r + 2) where it would pass the top
// edge plus 1 px. A label keeps that place unless it would cover a label
// placed before it or any marker's dot; then it takes the first free place
// of: the marker's other side at the same height, then one label height
// higher on its own side and on the other, one height lower on both, two
// heights, and so on, preferring places inside the plot. Labels stack above
// the markers first, where the power curves, which peak at their markers,
// leave room.
//
// One marker at (100, 100), r = 3, a 60×14 label, plot (0, 0)–(400, 300):
//   (105, 81)
// Two at (100, 100), same size: (105, 81), then (36, 81).
// Three: (105, 81), (36, 81), (105, 67).
std::vector<PixelPoint> PlaceMarkerLabels(const std::vector<MarkerLabel>& labels, const PixelRect& plot,
                                          int markerRadius);

} // namespace cellsim
