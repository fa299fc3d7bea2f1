#pragma once
// The characteristic chart: a title, a left and a bottom value axis with
// fixed ranges, a dotted grid, and line series clipped to the plot
// rectangle. Mouse: a left drag zooms (top-left to bottom-right) or undoes
// zooming and panning (any other direction); a right drag pans.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

#include "chartaxis.h"
#include "fastlineseries.h"

// Where the parts of the chart go at its current size and ranges.
struct ChartLayout {
    QRect TitleRect;
    QRect PlotRect; // the framed rectangle; the axis lines lie on its left and bottom edges
    double LeftStep = 0;
    double BottomStep = 0;
    std::vector<double> LeftLabels;   // values, ascending
    std::vector<double> BottomLabels; // values, ascending
    int LeftLabelsRight = 0;          // right end of the left axis's label texts
    int BottomLabelsTop = 0;          // top of the bottom axis's label texts
};

// The pixel polylines that draw a series's points (x, y) in index order on
// plot, with the given value ranges. A point on the same pixel as the point
// kept before it is skipped; segments are cut at the edges of plot, so every
// pixel drawn lies inside it. A non-finite value breaks the line.
std::vector<QPolygon> SeriesPolylines(const std::vector<double>& x, const std::vector<double>& y, const QRect& plot,
                                      const AxisRange& xRange, const AxisRange& yRange);

class CharacteristicChart : public QWidget {
    Q_OBJECT

public:
    // A drag must exceed this in both directions to zoom or undo [px].
    static constexpr int MinimumZoomDrag = 16;

    explicit CharacteristicChart(QWidget* parent = nullptr);

    void SetTitle(const QString& text, const QFont& font, const QColor& colour);
    QString TitleText() const { return m_titleText; }

    ChartAxis& LeftAxis() { return m_left; }
    const ChartAxis& LeftAxis() const { return m_left; }
    ChartAxis& BottomAxis() { return m_bottom; }
    const ChartAxis& BottomAxis() const { return m_bottom; }

    // The chart draws the series; it does not own them.
    void AddSeries(FastLineSeries* series);
    int SeriesCount() const { return static_cast<int>(m_series.size()); }
    FastLineSeries* Series(int index) const;

    ChartLayout Layout() const;

    // Back to the ranges before the first zoom or pan; nothing when there was none.
    void UndoZoom();
    bool IsZoomed() const { return m_rangesBeforeZoom.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Zoom, Pan };

    QRect InteractionRect(const ChartLayout& layout) const;
    void SaveRangesBeforeZoom();
    void FinishZoomDrag();

    QString m_titleText;
    QFont m_titleFont;
    QColor m_titleColour = Qt::blue;
    ChartAxis m_left;
    ChartAxis m_bottom;
    std::vector<QPointer<FastLineSeries>> m_series;

    // Bottom and left ranges before the first zoom or pan.
    std::optional<std::pair<AxisRange, AxisRange>> m_rangesBeforeZoom;
    Drag m_drag = Drag::None;
    QPoint m_dragStart;
    QPoint m_dragLast;
};
