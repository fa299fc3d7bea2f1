/*
 * Places labels greedily in one pass over a single list of taken boxes. The dots of all markers
 * enter the list first, then each label searches outward from its default place and adds its own
 * box. Earlier labels therefore keep the better places, and the result depends on input order.
 */
#include "markerlabels.h"

#include <algorithm>
#include <optional>

namespace cellsim {

namespace {

// Boxes with their edge pixels included.
struct Box {
    int Left, Top, Right, Bottom;
};

bool Overlap(const Box& a, const Box& b)
{
    // Shared edge pixels count as overlap; boxes on neighbouring pixel columns or rows do not.
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

Box LabelBox(PixelPoint topLeft, const MarkerLabel& label)
{
    // The last pixel is width − 1 past the first: a 60×14 label at (105, 81) ends at (164, 94).
    return {topLeft.X, topLeft.Y, topLeft.X + label.Width - 1, topLeft.Y + label.Height - 1};
}

bool InsidePlot(const Box& box, const PixelRect& plot)
{
    return box.Left >= plot.Left + 1 && box.Right <= plot.Right - 1 && box.Top >= plot.Top + 1 &&
           box.Bottom <= plot.Bottom - 1;
}

} // namespace

std::vector<PixelPoint> PlaceMarkerLabels(const std::vector<MarkerLabel>& labels, const PixelRect& plot,
                                          int markerRadius)
{
    const int gap = markerRadius + 2;
    std::vector<Box> taken;
    for (const MarkerLabel& label : labels)
        taken.push_back({label.Marker.X - markerRadius, label.Marker.Y - markerRadius, label.Marker.X + markerRadius,
                         label.Marker.Y + markerRadius});

    std::vector<PixelPoint> places;
    for (const MarkerLabel& label : labels) {
        const PixelPoint at = label.Marker;
        const int rightSide = at.X + gap;
        // The + 1 makes the box end exactly gap pixels left of the centre: 100 − 5 − 60 + 1 = 36,
        // and 36 + 59 = 95.
        const int leftSide = at.X - gap - label.Width + 1;
        const bool right = rightSide + label.Width - 1 <= plot.Right - 1;
        int top = at.Y - gap - label.Height;
        if (top < plot.Top + 1)
            top = at.Y + gap;
        const int own = right ? rightSide : leftSide;
        const int other = right ? leftSide : rightSide;
        const int step = std::max(label.Height, 1);

        const auto free = [&](PixelPoint p) {
            const Box box = LabelBox(p, label);
            return std::none_of(taken.begin(), taken.end(), [&](const Box& t) { return Overlap(box, t); });
        };
        // Far enough that every label and marker lies within it.
        const int reach = static_cast<int>(taken.size()) + (plot.Bottom - plot.Top) / step + 2;
        std::optional<PixelPoint> inside, outside;
        // Each k is one label height further out; the search ends at the first free place inside
        // the plot.
        for (int k = 0; k <= reach && !inside; ++k) {
            const PixelPoint candidates[] = {{own, top - k * step}, {other, top - k * step},
                                             {own, top + k * step}, {other, top + k * step}};
            for (const PixelPoint& p : candidates) {
                if (!free(p))
                    continue;
                if (InsidePlot(LabelBox(p, label), plot)) {
                    inside = p;
                    break;
                }
                // Only the nearest free place outside is remembered, and it is used when no step
                // finds one inside.
                if (!outside)
                    outside = p;
            }
        }
        const PixelPoint place = inside ? *inside : outside.value_or(PixelPoint{own, top});
        places.push_back(place);
        taken.push_back(LabelBox(place, label));
    }
    return places;
}

} // namespace cellsim
