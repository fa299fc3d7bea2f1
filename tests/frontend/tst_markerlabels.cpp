/*
 * Checks where PlaceMarkerLabels puts the text boxes of chart markers. One table gives exact top
 * left corners for a few simple layouts. The other crowds the markers and checks only rules:
 * inside the plot, beside the own dot, clear of the dots and the other labels. Qt Test runs each
 * _data slot first, then the slot of the same name once per row. The columns are fetched by name
 * and type, so both slots of a pair must change together.
 */
#include <QtTest>

#include <vector>

#include "markerlabels.h"

// Qt Test stores table columns as meta types, so a type of one's own needs this before addColumn
// and QFETCH can use it. The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(std::vector<cellsim::MarkerLabel>)
Q_DECLARE_METATYPE(cellsim::PixelRect)

namespace {

// A dot covers the marker's pixel and Radius more on each side: 2 * 3 + 1 = 7 px.
constexpr int Radius = 3;
// The window's plot at its initial size, about.
constexpr cellsim::PixelRect Plot{60, 40, 520, 380};

bool Overlap(cellsim::PixelPoint a, const cellsim::MarkerLabel& la, cellsim::PixelPoint b, int bw, int bh)
{
    // Boxes include their first and last pixel, hence the - 1. A box at Y 67 with height 14 ends
    // on row 80 and does not overlap one starting on row 81.
    return a.X <= b.X + bw - 1 && b.X <= a.X + la.Width - 1 && a.Y <= b.Y + bh - 1 && b.Y <= a.Y + la.Height - 1;
}

// n markers from (x, y), each dx and dy further, labels of 70×14 px ("2.5116 mW").
std::vector<cellsim::MarkerLabel> Row(int n, int x, int y, int dx, int dy)
{
    std::vector<cellsim::MarkerLabel> labels;
    for (int k = 0; k < n; ++k)
        labels.push_back({{x + k * dx, y + k * dy}, 70, 14});
    return labels;
}

} // namespace

class TestMarkerLabels : public QObject {
    Q_OBJECT

private slots:
    // The rows of markerlabels.h's comment, and the single label's place
    // next to each edge.
    void ownPlaces_data()
    {
        QTest::addColumn<std::vector<cellsim::MarkerLabel>>("labels");
        QTest::addColumn<cellsim::PixelRect>("plot");
        QTest::addColumn<QList<QPoint>>("places");
        const cellsim::PixelRect open{0, 0, 400, 300};
        // X is 100 + 3 + 2 = 105, beside the dot. The box takes rows 81 to 94, above the dot's
        // first row 97.
        QTest::newRow("one") << std::vector<cellsim::MarkerLabel>{{{100, 100}, 60, 14}} << open
                             << QList<QPoint>{{105, 81}};
        // The second label goes left: its last column is 100 - 3 - 2 = 95, so it starts at 95 - 59
        // = 36.
        QTest::newRow("two on one pixel") << std::vector<cellsim::MarkerLabel>{{{100, 100}, 60, 14}, {{100, 100}, 60, 14}}
                                          << open << QList<QPoint>{{105, 81}, {36, 81}};
        // With both sides taken, the third label moves up by one height, 81 - 14 = 67, and ends on
        // row 80, right above the first.
        QTest::newRow("three on one pixel")
            << std::vector<cellsim::MarkerLabel>(3, {{100, 100}, 60, 14}) << open
            << QList<QPoint>{{105, 81}, {36, 81}, {105, 67}};
        // On the right the box would run from 385 to 444, past the plot's 400.
        QTest::newRow("at the right edge: left of the marker")
            << std::vector<cellsim::MarkerLabel>{{{380, 100}, 60, 14}} << open << QList<QPoint>{{316, 81}};
        // Above, the box would start at 10 - 19 = -9. Below, it starts at 10 + 3 + 2 = 15.
        QTest::newRow("at the top edge: below the marker")
            << std::vector<cellsim::MarkerLabel>{{{100, 10}, 60, 14}} << open << QList<QPoint>{{105, 15}};
        QTest::newRow("far apart: each its own place")
            << std::vector<cellsim::MarkerLabel>{{{100, 100}, 60, 14}, {{250, 200}, 60, 14}} << open
            << QList<QPoint>{{105, 81}, {255, 181}};
    }
    void ownPlaces()
    {
        QFETCH(std::vector<cellsim::MarkerLabel>, labels);
        QFETCH(cellsim::PixelRect, plot);
        QFETCH(QList<QPoint>, places);
        const std::vector<cellsim::PixelPoint> got = cellsim::PlaceMarkerLabels(labels, plot, Radius);
        // A failed QCOMPARE returns from the slot, so the loop never indexes past the end of got.
        QCOMPARE(qsizetype(got.size()), places.size());
        for (qsizetype k = 0; k < places.size(); ++k)
            QCOMPARE(QPoint(got[k].X, got[k].Y), places[k]);
    }

    // Crowded markers: no label covers another label or any marker's dot,
    // each stays inside the plot and touches its marker's column (its box
    // starts or ends beside the dot).
    void noOverlaps_data()
    {
        QTest::addColumn<std::vector<cellsim::MarkerLabel>>("labels");
        QTest::newRow("six equal powers") << Row(6, 300, 200, 0, 0);
        QTest::newRow("six close: 2 px apart") << Row(6, 300, 200, 2, -1);
        // Here the dots are apart but the usual places are not: the first would take rows 131 to
        // 144, the second rows 137 to 150, in shared columns.
        QTest::newRow("six along a slope") << Row(6, 250, 150, 12, 6);
        QTest::newRow("six in a column") << Row(6, 300, 150, 0, 5);
        // The marker is at (515, 45): neither the right side nor the place above has room, so all
        // six labels must stack in what is left.
        QTest::newRow("six equal at the top right corner") << Row(6, Plot.Right - 5, Plot.Top + 5, 0, 0);
        QTest::newRow("six equal at the bottom left corner") << Row(6, Plot.Left + 5, Plot.Bottom - 5, 0, 0);
        // A left place depends on the label's own width: the wide one would start at 300 - 5 - 89
        // = 206, the narrow one at 304 - 5 - 29 = 270.
        QTest::newRow("two close, wide and narrow")
            << std::vector<cellsim::MarkerLabel>{{{300, 200}, 90, 14}, {{304, 202}, 30, 14}};
    }
    void noOverlaps()
    {
        QFETCH(std::vector<cellsim::MarkerLabel>, labels);
        const std::vector<cellsim::PixelPoint> places = cellsim::PlaceMarkerLabels(labels, Plot, Radius);
        QCOMPARE(places.size(), labels.size());
        for (std::size_t a = 0; a < labels.size(); ++a) {
            const cellsim::PixelPoint p = places[a];
            const cellsim::MarkerLabel& l = labels[a];
            // The 1 px inset keeps labels off the plot's border pixels: columns 61 to 519 and rows
            // 41 to 379 are allowed.
            QVERIFY2(p.X >= Plot.Left + 1 && p.X + l.Width - 1 <= Plot.Right - 1 && p.Y >= Plot.Top + 1 &&
                         p.Y + l.Height - 1 <= Plot.Bottom - 1,
                     qPrintable(QString("label %1 at %2,%3").arg(a).arg(p.X).arg(p.Y)));
            // Labels may move up or down but not sideways. For a marker at X 300 and width 70, X
            // must be 305 or 226.
            QVERIFY(p.X == l.Marker.X + Radius + 2 || p.X + l.Width - 1 == l.Marker.X - Radius - 2);
            for (std::size_t b = 0; b < labels.size(); ++b) {
                // The dot is tested as its full 7 px square, and the label's own marker is
                // included.
                const cellsim::PixelPoint dot{labels[b].Marker.X - Radius, labels[b].Marker.Y - Radius};
                QVERIFY2(!Overlap(p, l, dot, 2 * Radius + 1, 2 * Radius + 1),
                         qPrintable(QString("label %1 covers marker %2").arg(a).arg(b)));
                // A label overlaps itself, so only the dot check above runs for b == a.
                if (b != a)
                    QVERIFY2(!Overlap(p, l, places[b], labels[b].Width, labels[b].Height),
                             qPrintable(QString("labels %1 and %2").arg(a).arg(b)));
            }
        }
    }
};

// Creates no application object. The .moc include after it is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_APPLESS_MAIN(TestMarkerLabels)
#include "tst_markerlabels.moc"
