#pragma once
// The points of a chart series: four parallel lists aligned by index.
//
// Invariant: the X values ascend, and points with equal X keep the order in
// which they arrived. Points are only ever added, until the user clears the
// chart.

#include <QString>

#include <cstdint>
#include <vector>

// A point's colour as the series stores it: 0x00BBGGRR, or DefaultPointColour.
using PointColour = std::uint32_t;

// The point has no colour of its own and takes the series colour.
inline constexpr PointColour DefaultPointColour = 0x80000000;

class SeriesPointStore {
public:
    // Inserts the point after every point whose X is less than or equal to
    // x (X compared exactly) and returns its index. A point that is not
    // smaller than the last X is appended at constant cost; otherwise the
    // place is found by scanning back from the end.
    qsizetype Add(double x, double y, const QString& label, PointColour colour);

    // Removes every point (the chart's 「グラフを消去」).
    void Clear();

    qsizetype Count() const { return static_cast<qsizetype>(m_x.size()); }
    const std::vector<double>& XValues() const { return m_x; }
    const std::vector<double>& YValues() const { return m_y; }
    const std::vector<PointColour>& Colours() const { return m_colours; }
    const std::vector<QString>& Labels() const { return m_labels; }

private:
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<PointColour> m_colours;
    std::vector<QString> m_labels;
};
