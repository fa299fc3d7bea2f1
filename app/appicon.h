#pragma once
// The program's icon: a small solar cell, drawn rather than shipped. The
// installed PNG files are made from the same drawing (tool solarcell-iconpng).

#include <QIcon>
#include <QImage>

inline constexpr int IconSize = 32; // [px]

// The image at size × size pixels: a blue cell with its grid of fingers and
// two busbars, the sun in the corner. The drawing is designed on a 32-pixel
// grid and scaled, so every size shows the same picture.
QImage DrawSolarCellImage(int size = IconSize);

// The icon with the sizes a window system may ask for, HiDPI ones included.
QIcon SolarCellIcon();
