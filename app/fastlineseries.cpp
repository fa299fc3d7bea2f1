/*
 * Changes a series' points and look, then marks its chart for repainting. The series also works
 * alone: the guarded chart pointer is null before attachment and again once the chart is
 * destroyed.
 */
#include "fastlineseries.h"

#include "characteristicchart.h"

FastLineSeries::FastLineSeries(QObject* owner) : QObject(owner) {}

qsizetype FastLineSeries::AddSeriesPoint(double x, double y, const QString& label, PointColour colour)
{
    const qsizetype index = m_points.Add(x, y, label, colour);
    if (m_chart)
        m_chart->update();
    return index;
}

void FastLineSeries::SetSeriesColor(const QColor& colour)
{
    m_colour = colour;
    if (m_chart)
        m_chart->update();
}

void FastLineSeries::SetTitle(const QString& title)
{
    m_title = title;
    if (m_chart)
        m_chart->update();
}

void FastLineSeries::Clear()
{
    m_points.Clear();
    if (m_chart)
        m_chart->update();
}
