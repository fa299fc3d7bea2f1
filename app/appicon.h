#pragma once
// The program's icon: a small solar cell, drawn rather than shipped.

#include <QIcon>
#include <QImage>

inline constexpr int IconSize = 32; // [px]

// The 32×32 image: a blue cell with its grid of fingers and two busbars.
QImage DrawSolarCellImage();

QIcon SolarCellIcon();
