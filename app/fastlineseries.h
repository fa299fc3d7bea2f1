#pragma once
// A line series for fast drawing: its points are drawn as one polyline in
// index order, without markers.

#include <QColor>
#include <QObject>
#include <QPointer>

#include "seriespointstore.h"

class CharacteristicChart;

class FastLineSeries : public QObject {
    Q_OBJECT

public:
    explicit FastLineSeries(QObject* owner = nullptr);

    // Adds a point by the store's ordering rule and returns its index. The
    // chart is only marked for repainting: a run of thousands of points costs
    // one paint, when the event loop next runs.
    qsizetype AddSeriesPoint(double x, double y, const QString& label, PointColour colour);

    const SeriesPointStore& Points() const { return m_points; }

    // The series colour; the line pen takes it too.
    QColor SeriesColor() const { return m_colour; }
    void SetSeriesColor(const QColor& colour);
    int LineWidth() const { return 1; } // [px]
    Qt::PenStyle LineStyle() const { return m_lineStyle; }
    void SetLineStyle(Qt::PenStyle style) { m_lineStyle = style; }

    // The name the chart's legend shows; a series without one has no entry.
    QString Title() const { return m_title; }
    void SetTitle(const QString& title);
    // Drawn against the chart's right axis instead of the left one.
    bool OnRightAxis() const { return m_onRightAxis; }
    void SetOnRightAxis(bool onRight) { m_onRightAxis = onRight; }

    // Removes every point (the chart's 「グラフを消去」).
    void Clear();

    CharacteristicChart* ParentChart() const { return m_chart; }

private:
    friend class CharacteristicChart;
    void SetParentChart(CharacteristicChart* chart) { m_chart = chart; }

    SeriesPointStore m_points;
    QColor m_colour = Qt::red;
    Qt::PenStyle m_lineStyle = Qt::SolidLine;
    QString m_title;
    bool m_onRightAxis = false;
    QPointer<CharacteristicChart> m_chart;
};
