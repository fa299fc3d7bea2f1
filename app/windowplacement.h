#pragma once
// Where the window opens on a screen.

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window whose outer rectangle is frame goes on a screen whose
// available area is available: where it is, when it lies inside; otherwise
// moved the least distance to lie inside, and cut to the area's size where
// it is larger (the client area then scrolls).
QRect WindowPlacement(const QRect& frame, const QRect& available);

// Where a window of size goes beside the main window's outer rectangle
// mainFrame (gap pixels apart) on a screen whose available area is
// available: to its right, else to its left, else below it, else above it,
// the first of these the area holds (moved along the main window's edge,
// if need be, to stay inside). Where none fits, the first place in the area
// clear of keepClear (the chart, in screen coordinates) on the same four
// sides of it; where the area has no such place either, its bottom-right
// corner.
QPoint BesidePlacement(const QRect& mainFrame, const QRect& keepClear, const QSize& size, const QRect& available,
                       int gap = 8);
