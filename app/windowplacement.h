#pragma once
// Where the window opens on a screen.

#include <QRect>

// Where a window whose outer rectangle is frame goes on a screen whose
// available area is available: where it is, when it lies inside; otherwise
// moved the least distance to lie inside, and cut to the area's size where
// it is larger (the client area then scrolls).
QRect WindowPlacement(const QRect& frame, const QRect& available);
