/*
 * Fits windows into a screen's available area. BesidePlacement takes the first SidePlaces
 * candidate that fits, around the main window and then around keepClear, and leaves the corner
 * fallback to WindowPlacement.
 */
#include "windowplacement.h"

#include <algorithm>
#include <vector>

QRect WindowPlacement(const QRect& frame, const QRect& available)
{
    QRect placed = frame;
    // Cut before moving, since no move brings an oversized frame inside.
    placed.setWidth(std::min(frame.width(), available.width()));
    placed.setHeight(std::min(frame.height(), available.height()));
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    return placed;
}

namespace {

// Places of size on the four sides of around, in the order right, left,
// below, above, each moved along that side into available where it can be.
std::vector<QRect> SidePlaces(const QRect& around, const QSize& size, const QRect& available, int gap)
{
    const auto along = [](int start, int length, int low, int high) {
        // QRect edges are inclusive, hence the + 1: high 767 and length 300 give a last start of
        // 468. When length exceeds the span, low wins and the caller's contains() rejects the
        // place.
        return std::max(low, std::min(start, high - length + 1));
    };
    const int y = along(around.top(), size.height(), available.top(), available.bottom());
    const int x = along(around.left(), size.width(), available.left(), available.right());
    return {
        QRect(QPoint(around.right() + 1 + gap, y), size),
        QRect(QPoint(around.left() - gap - size.width(), y), size),
        QRect(QPoint(x, around.bottom() + 1 + gap), size),
        QRect(QPoint(x, around.top() - gap - size.height()), size),
    };
}

} // namespace

QPoint BesidePlacement(const QRect& mainFrame, const QRect& keepClear, const QSize& size, const QRect& available,
                       int gap)
{
    for (const QRect& place : SidePlaces(mainFrame, size, available, gap))
        if (available.contains(place))
            return place.topLeft();
    // These places may cover the main window, but not keepClear.
    for (const QRect& place : SidePlaces(keepClear, size, available, gap))
        if (available.contains(place) && !place.intersects(keepClear))
            return place.topLeft();
    // The window's last pixel lands on the corner. One larger than the area starts at its top-left
    // instead; only the position is returned, so the caller's size stays uncut.
    return WindowPlacement(QRect(available.bottomRight() - QPoint(size.width() - 1, size.height() - 1), size),
                           available)
        .topLeft();
}
