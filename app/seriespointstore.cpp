#include "seriespointstore.h"

qsizetype SeriesPointStore::Add(double x, double y, const QString& label, PointColour colour)
{
    std::size_t index = m_x.size();
    if (index > 0 && !(x >= m_x.back())) {
        while (index > 0 && m_x[index - 1] > x)
            --index;
    }
    m_x.insert(m_x.begin() + index, x);
    m_y.insert(m_y.begin() + index, y);
    m_colours.insert(m_colours.begin() + index, colour);
    m_labels.insert(m_labels.begin() + index, label);
    return static_cast<qsizetype>(index);
}
