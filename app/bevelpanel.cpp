/*
 * Draws a centred caption through QLabel, then paints a one-pixel bevel over the outermost pixels.
 * Both edge colours are read from the palette during painting, so they follow its current state.
 */
#include "bevelpanel.h"

#include <QPainter>

BevelPanel::BevelPanel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    // The caption is centred inside the bevel, not over it.
    setContentsMargins(1, 1, 1, 1);
    setFocusPolicy(Qt::NoFocus);
}

QColor BevelPanel::HighlightColour() const { return palette().color(QPalette::Light); }

QColor BevelPanel::ShadowColour() const { return palette().color(QPalette::Dark); }

void BevelPanel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);

    QPainter painter(this);
    const int right = width() - 1;
    const int bottom = height() - 1;
    painter.setPen(HighlightColour());
    // Light lines stop one pixel early, leaving the shared corners dark.
    painter.drawLine(0, 0, right - 1, 0);
    painter.drawLine(0, 0, 0, bottom - 1);
    painter.setPen(ShadowColour());
    painter.drawLine(right, 0, right, bottom);
    painter.drawLine(0, bottom, right, bottom);
}
