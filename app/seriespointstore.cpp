/*
 * Keeps a series' points in X order as they arrive, with one insertion index applied to all four
 * lists.
 */
#include "seriespointstore.h"

#include "pointorder.h"

qsizetype SeriesPointStore::Add(double x, double y, const QString& label, PointColour colour)
{
    // Found before m_x grows: searching again afterwards would count the new point itself.
    const std::size_t index = cellsim::PointInsertionIndex(m_x, x);
    m_x.insert(m_x.begin() + static_cast<std::ptrdiff_t>(index), x);
    m_y.insert(m_y.begin() + static_cast<std::ptrdiff_t>(index), y);
    m_colours.insert(m_colours.begin() + static_cast<std::ptrdiff_t>(index), colour);
    m_labels.insert(m_labels.begin() + static_cast<std::ptrdiff_t>(index), label);
    return static_cast<qsizetype>(index);
}

void SeriesPointStore::Clear()
{
    m_x.clear();
    m_y.clear();
    m_colours.clear();
    m_labels.clear();
}
