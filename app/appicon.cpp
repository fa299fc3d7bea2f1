#include "appicon.h"

#include <QPainter>
#include <QPixmap>

QImage DrawSolarCellImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    // Coordinates below are on the 32-pixel design grid.
    painter.scale(size / double(IconSize), size / double(IconSize));
    // Frame and cell body.
    painter.fillRect(2, 4, 28, 26, QColor(0x60, 0x60, 0x60));
    painter.fillRect(3, 5, 26, 24, QColor(0x10, 0x2a, 0x80));
    // Thin fingers across the cell, one grid pixel high.
    for (int y = 8; y < 29; y += 4)
        painter.fillRect(3, y, 26, 1, QColor(0x6a, 0x8c, 0xd8));
    // Two busbars along it.
    painter.fillRect(11, 5, 2, 24, QColor(0xd8, 0xd8, 0xd8));
    painter.fillRect(19, 5, 2, 24, QColor(0xd8, 0xd8, 0xd8));
    // The sun in the corner.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xc8, 0x00));
    painter.drawEllipse(QPointF(26.5, 5.5), 5.0, 5.0);
    painter.end();
    return image;
}

QIcon SolarCellIcon()
{
    QIcon icon;
    for (const int size : {16, IconSize, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawSolarCellImage(size)));
    return icon;
}
