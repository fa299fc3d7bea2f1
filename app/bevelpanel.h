#pragma once
// A caption panel: a raised one-pixel bevel (light top and left edges, dark
// bottom and right edges) on the window's face colour, with its caption
// centred both ways. Also serves, without a caption, as a background frame
// that holds other controls.
//
// Qt styles draw QFrame's raised panel differently (Fusion draws a flat
// outline), so the bevel is painted here rather than left to the style.

#include <QLabel>

class BevelPanel : public QLabel {
    Q_OBJECT

public:
    explicit BevelPanel(QWidget* parent = nullptr);

    // Edge colours of the bevel, taken from the palette.
    QColor HighlightColour() const;
    QColor ShadowColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
