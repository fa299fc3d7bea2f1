/*
 * Tests the chart from its point storage up to its mouse handling. The ordering test drives
 * SeriesPointStore alone and the polyline test calls SeriesPolylines with plain vectors, while the
 * others build a ChartFixture, change it through the series, its size or mouse events, and then
 * read back the layout, the axis ranges or the painted pixels. Mouse events go straight to the
 * widget through sendEvent, so their effect can be checked as soon as a helper returns. Tests that
 * drag show the window first and take the plot rectangle from Layout(), because all pointer
 * positions are relative to it.
 */
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

#include "characteristicchart.h"
#include "chartaxis.h"
#include "decimalseparator.h"
#include "exact.h"
#include "fastlineseries.h"
#include "numbertext.h"
#include "seriespointstore.h"

// addColumn and QFETCH carry their values through Qt's meta-type system, which has to know these
// vector types.
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<qsizetype>)

namespace {

// A chart with the window's axes at the window's size.
struct ChartFixture {
    CharacteristicChart chart;
    // Registered with the chart by address, so points a test adds here later appear in that chart.
    FastLineSeries series;

    ChartFixture()
    {
        QFont mincho(QStringLiteral("IPAPMincho"));
        mincho.setPixelSize(12);
        QFont title = mincho;
        title.setPixelSize(16);
        chart.SetTitle(QStringLiteral("太陽電池のＩ-Ｖ特性"), title, Qt::blue);
        ChartAxis& bottom = chart.BottomAxis();
        // A span of 1.2 at an increment of 0.1 gives the 13 bottom labels that
        // designedLabelSpacing expects.
        bottom.Range = {-0.2, 1.0};
        bottom.Increment = 0.1;
        bottom.MinorTickCount = 1;
        bottom.MinorTickLength = 3;
        bottom.Title = QStringLiteral("電圧");
        bottom.TitleSize = 11;
        bottom.LabelsFont = bottom.TitleFont = mincho;
        ChartAxis& left = chart.LeftAxis();
        // No increment is set for this axis. The tests expect a step of 0.001 over the span of
        // 0.02, which makes 21 labels.
        left.Range = {-0.015, 0.005};
        left.TickLength = 3;
        left.Width = 1;
        left.Title = QStringLiteral("電流");
        left.TitleSize = 15;
        left.LabelsFont = left.TitleFont = mincho;
        series.SetSeriesColor(Qt::red);
        chart.AddSeries(&series);
        chart.resize(561, 425);
    }
};

// Counts the paint events that reach the object it is installed on as an event filter.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        // Returning false lets the event go on to the widget, so counting does not suppress the
        // painting.
        return false;
    }
};

// Red pixels of the series inside and outside the plot rectangle.
std::pair<int, int> RedPixels(const QImage& image, const QRect& plot)
{
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only pure red counts; a blended shade would be missed, on either side of the plot's
            // edge.
            if (image.pixel(x, y) != qRgb(255, 0, 0))
                continue;
            (plot.contains(x, y) ? inside : outside)++;
        }
    }
    return {inside, outside};
}

void Press(QWidget* widget, Qt::MouseButton button, QPoint at)
{
    // For a press, the button that changed is also in the set of buttons held down.
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Move(QWidget* widget, Qt::MouseButton button, QPoint at)
{
    // A move has no changed button; the held one is passed only in the button state, which is
    // where a drag shows.
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Release(QWidget* widget, Qt::MouseButton button, QPoint at)
{
    // The button state describes the moment after the event, so the released button is no longer
    // in it.
    QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Sends a whole drag with an intermediate move at the midpoint. The direction from the first point
// to the second matters: for the left button, right and down zooms, while other directions undo
// the zoom.
void Drag(QWidget* widget, Qt::MouseButton button, QPoint from, QPoint to)
{
    Press(widget, button, from);
    Move(widget, button, (from + to) / 2);
    Move(widget, button, to);
    Release(widget, button, to);
}

} // namespace

class TestCharacteristicChart : public QObject {
    Q_OBJECT

private slots:
    // Fixes the separator so that label texts such as "-0.015" do not depend on the locale of the
    // machine.
    void initTestCase() { SetDecimalSeparator('.'); }

    // y carries the arrival number, so the final order shows where each point went.
    void pointStoreOrdering_data()
    {
        QTest::addColumn<std::vector<double>>("xs");
        QTest::addColumn<std::vector<qsizetype>>("indices");
        QTest::addColumn<std::vector<double>>("arrivalOrder");
        QTest::newRow("ascending") << std::vector<double>{0, 1, 2} << std::vector<qsizetype>{0, 1, 2}
                                   << std::vector<double>{0, 1, 2};
        QTest::newRow("smaller than all") << std::vector<double>{1, 2, 0} << std::vector<qsizetype>{0, 1, 0}
                                          << std::vector<double>{2, 0, 1};
        // The third 1 lands at index 3, behind both earlier ones, and 0.5 goes in front of them
        // all.
        QTest::newRow("equal goes after all equal")
            << std::vector<double>{1, 1, 0.5, 1} << std::vector<qsizetype>{0, 1, 0, 3}
            << std::vector<double>{2, 0, 1, 3};
        QTest::newRow("into the middle") << std::vector<double>{0, 2, 1, 1, 0.5}
                                         << std::vector<qsizetype>{0, 1, 1, 2, 1}
                                         << std::vector<double>{0, 4, 2, 3, 1};
        // A second sweep over the same voltages interleaves with the first: its -0.2 goes in at 1,
        // its -0.199 at 3 and its -0.198 at 5, each just behind its equal. The new largest value,
        // -0.197, is appended at 6.
        QTest::newRow("second run merges") << std::vector<double>{-0.2, -0.199, -0.198, -0.2, -0.199, -0.198, -0.197}
                                           << std::vector<qsizetype>{0, 1, 2, 1, 3, 5, 6}
                                           << std::vector<double>{0, 3, 1, 4, 2, 5, 6};
        // The two zeros compare equal, so -0 is placed after 0, while even a tiny negative value
        // goes before both.
        QTest::newRow("-0 equals 0") << std::vector<double>{0.0, -0.0, -1e-300}
                                     << std::vector<qsizetype>{0, 1, 0} << std::vector<double>{2, 0, 1};
    }
    void pointStoreOrdering()
    {
        QFETCH(std::vector<double>, xs);
        QFETCH(std::vector<qsizetype>, indices);
        QFETCH(std::vector<double>, arrivalOrder);
        SeriesPointStore store;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            // A different colour and label for each arrival would reveal a list that was not
            // shifted along with the others.
            const PointColour colour = 0x100u + static_cast<PointColour>(i);
            QCOMPARE(store.Add(xs[i], double(i), QString::number(i), colour), indices[i]);
        }
        QCOMPARE(store.Count(), qsizetype(xs.size()));
        QCOMPARE(store.YValues(), arrivalOrder);
        for (std::size_t k = 0; k < arrivalOrder.size(); ++k) {
            // The y value is the arrival number, so it leads back to the input this entry came
            // from.
            const auto arrival = static_cast<std::size_t>(arrivalOrder[k]);
            // The four lists stay aligned.
            QCOMPARE_EXACT(store.XValues()[k], xs[arrival]);
            QCOMPARE(store.Labels()[k], QString::number(arrival));
            QCOMPARE(store.Colours()[k], 0x100u + static_cast<PointColour>(arrival));
        }
    }

    void addSeriesPointOnlyMarksForRepaint()
    {
        ChartFixture f;
        f.chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
        // Handles paints still pending from showing the window, so that the counter starts from a
        // quiet state.
        QCoreApplication::processEvents();
        PaintCounter counter;
        f.chart.installEventFilter(&counter);
        for (int i = 0; i < 500; ++i)
            QCOMPARE(f.series.AddSeriesPoint(-0.2 + i * 0.001, -0.005, QString(), DefaultPointColour), qsizetype(i));
        // The loop never returned to the event loop, so any paint counted here would have been
        // made synchronously by AddSeriesPoint.
        QCOMPARE(counter.paints, 0);
        QCOMPARE(DefaultPointColour, 0x80000000u);
        // QTRY_VERIFY runs the event loop while it waits, which lets the requested repaint arrive.
        QTRY_VERIFY(counter.paints > 0);
    }

    void designedLabelSpacing()
    {
        ChartFixture f;
        const ChartLayout layout = f.chart.Layout();
        QCOMPARE_EXACT(layout.LeftStep, 0.001);
        QCOMPARE(layout.LeftLabels.size(), std::size_t(21));
        QCOMPARE_EXACT(layout.BottomStep, 0.1);
        QCOMPARE(layout.BottomLabels.size(), std::size_t(13));
        QVERIFY(QRect(0, 0, 561, 425).contains(layout.PlotRect));
        QVERIFY(layout.PlotRect.top() > layout.TitleRect.bottom());
    }

    // Labels that would not fit at 0.1 widen the step; the left axis thins out the same way.
    void smallChartWidensSteps()
    {
        ChartFixture f;
        f.chart.resize(180, 140);
        const ChartLayout layout = f.chart.Layout();
        // The exact comparison admits only the next steps of the 1-2-5 series up to 1.0; 0.1
        // itself must have been rejected.
        QVERIFY(layout.BottomStep == 0.2 || layout.BottomStep == 0.5 || layout.BottomStep == 1.0);
        QVERIFY(layout.LeftStep > 0.001);
        const QFontMetrics metrics(f.chart.BottomAxis().LabelsFont);
        int widest = 0;
        for (const double value : layout.BottomLabels)
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(
                                          cellsim::FormatNumber(cellsim::AxisLabelPattern, value, '.'))));
        // Pixels between neighbouring labels: the step's share of the axis span of 1.2, times the
        // plot width. The check below allows one pixel for rounding.
        const double spacing = layout.BottomStep / 1.2 * layout.PlotRect.width();
        QVERIFY(spacing >= widest * LabelRoomFactor - 1);
    }

    // Zoomed in on −5 mA, the labels show the decimals the step needs
    // instead of "-0.005" over and over; at the designed view they are the
    // plain pattern's.
    void zoomedLabelsShowTheStepsDecimals()
    {
        ChartFixture f;
        f.chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
        const QStringList designed = f.chart.Layout().LeftLabelTexts;
        QCOMPARE(designed.size(), 21);
        QCOMPARE(designed.front(), QStringLiteral("-0.015"));
        QCOMPARE(designed[10], QStringLiteral("-0.005"));

        // A drag around −5 mA, 26 pixels high: some 1.5 mA of the 20 mA range.
        const QRect plot = f.chart.Layout().PlotRect;
        // The bottom pixel is passed for the minimum and the top one for the maximum, because
        // pixel rows count downwards.
        const int y = qRound(MapToPixel(-0.005, -0.015, 0.005, plot.bottom(), plot.top()));
        // The height of 26 pixels is above the 16 that a zoom has to exceed, and the drag runs
        // right and down as zooming requires.
        Drag(&f.chart, Qt::LeftButton, QPoint(plot.left() + 100, y - 13), QPoint(plot.left() + 300, y + 13));
        QVERIFY(f.chart.IsZoomed());
        const ChartLayout zoomed = f.chart.Layout();
        QVERIFY(zoomed.LeftLabelTexts.size() >= 5);
        // A set drops duplicates, so equal sizes mean that no two labels read the same.
        QCOMPARE(QSet<QString>(zoomed.LeftLabelTexts.begin(), zoomed.LeftLabelTexts.end()).size(),
                 zoomed.LeftLabelTexts.size());
        for (qsizetype k = 0; k < zoomed.LeftLabelTexts.size(); ++k) {
            const double read = static_cast<double>(cellsim::ParseNumber(zoomed.LeftLabelTexts[k].toStdString(), '.'));
            // Within half a step, a label's text is nearer to its own value than to a neighbour's.
            QVERIFY(std::fabs(read - zoomed.LeftLabels[std::size_t(k)]) <= zoomed.LeftStep / 2);
        }
        // Either text will do, as it depends on the step chosen: 0.0005 puts -0.0045 next to
        // -0.005, and 0.0001 puts -0.0049 there.
        QVERIFY(zoomed.LeftLabelTexts.join(u' ').contains(QStringLiteral("-0.0045")) ||
                zoomed.LeftLabelTexts.join(u' ').contains(QStringLiteral("-0.0049")));

        f.chart.UndoZoom();
        QCOMPARE(f.chart.Layout().LeftLabelTexts, designed);
    }

    void polylinesStayInsideThePlot()
    {
        // QRect's right() and bottom() are inclusive, so this plot spans columns 50 to 449 and
        // rows 30 to 329.
        const QRect plot(50, 30, 400, 300);
        const AxisRange xRange{-0.2, 1.0};
        const AxisRange yRange{-0.015, 0.005};
        // From far below the plot, through it, out of the top, with repeats and a gap.
        const std::vector<double> x = {-0.2, -0.1, 0.0, 0.0, 0.0001, 0.3, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95};
        // Values of ±1e300 are far beyond the range of an int pixel coordinate, so the segments
        // must be clipped before the conversion. The x step from 0.0 to 0.0001 is about 0.03
        // pixels, which makes that point fall on the previous pixel.
        const std::vector<double> y = {-1e300, -0.01, -0.005, -0.005, -0.005, -0.005,
                                       std::numeric_limits<double>::quiet_NaN(), -0.004, 0.0, 0.01, 1.0, 1e300};
        const std::vector<QPolygon> lines = SeriesPolylines(x, y, plot, xRange, yRange);
        QVERIFY(!lines.empty());
        for (const QPolygon& line : lines) {
            QVERIFY(line.size() >= 2);
            for (int i = 0; i < line.size(); ++i) {
                QVERIFY2(plot.contains(line[i]), qPrintable(QStringLiteral("%1,%2").arg(line[i].x()).arg(line[i].y())));
                if (i > 0)
                    QVERIFY(line[i] != line[i - 1]); // a point on the previous pixel adds nothing
            }
        }
        // The first segment enters through the bottom edge, the last leaves through the top.
        QCOMPARE(lines.front().front().y(), plot.bottom());
        // The second line leaves between y = 0.0 and y = 0.01, where the axis ends at 0.005; the
        // points after that lie wholly outside.
        QCOMPARE(lines.back().back().y(), plot.top());
        // The not-a-number point breaks the line in two.
        QCOMPARE(lines.size(), std::size_t(2));
    }

    void paintedLineIsClippedToPlot()
    {
        ChartFixture f;
        for (int i = 0; i <= 1400; ++i) {
            // Runs from -0.3 to 1.1, past both ends of the bottom axis. The line rises from -0.022
            // to 0.006, also past both ends of the left axis, and is visible from about v = 0.05,
            // where y reaches -0.015, to v = 1.0.
            const double v = -0.3 + i * 0.001;
            f.series.AddSeriesPoint(v, 0.02 * v - 0.016, QString(), DefaultPointColour);
        }
        const QImage image = f.chart.grab().toImage();
        const auto [inside, outside] = RedPixels(image, f.chart.Layout().PlotRect);
        QVERIFY(inside > 200);
        QCOMPARE(outside, 0);
    }

    void zoomUndoAndPan()
    {
        ChartFixture f;
        f.chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
        const AxisRange designedBottom = f.chart.BottomAxis().Range;
        const AxisRange designedLeft = f.chart.LeftAxis().Range;
        // Taken in the designed view. The corner checks below map values with the designed ranges
        // onto this same rectangle.
        const QRect plot = f.chart.Layout().PlotRect;
        const QPoint a = plot.topLeft() + QPoint(60, 40);

        // Not more than 16 pixels in one direction: nothing.
        Drag(&f.chart, Qt::LeftButton, a, a + QPoint(100, 16));
        QVERIFY(!f.chart.IsZoomed());
        QVERIFY(f.chart.BottomAxis().Range == designedBottom);

        Drag(&f.chart, Qt::LeftButton, a, a + QPoint(120, 100));
        QVERIFY(f.chart.IsZoomed());
        const AxisRange zoomedBottom = f.chart.BottomAxis().Range;
        const AxisRange zoomedLeft = f.chart.LeftAxis().Range;
        // Strict on both sides, since the dragged rectangle lies inside the plot and touches none
        // of its edges.
        QVERIFY(zoomedBottom.Minimum > designedBottom.Minimum && zoomedBottom.Maximum < designedBottom.Maximum);
        QVERIFY(zoomedLeft.Minimum > designedLeft.Minimum && zoomedLeft.Maximum < designedLeft.Maximum);
        // The rectangle's corners carry the values that were under them.
        QCOMPARE(qRound(MapToPixel(zoomedBottom.Minimum, designedBottom.Minimum, designedBottom.Maximum, plot.left(),
                                   plot.right())),
                 a.x());
        // The upper corner of the rectangle belongs to the axis maximum, so the maximum is
        // compared with a.y().
        QCOMPARE(qRound(MapToPixel(zoomedLeft.Maximum, designedLeft.Minimum, designedLeft.Maximum, plot.bottom(),
                                   plot.top())),
                 a.y());

        // Right drag to the right and down: the values follow the pointer.
        Drag(&f.chart, Qt::RightButton, a, a + QPoint(30, 20));
        // Moving the contents to the right uncovers smaller voltages, and moving them down
        // uncovers larger currents at the top.
        QVERIFY(f.chart.BottomAxis().Range.Minimum < zoomedBottom.Minimum);
        QVERIFY(f.chart.LeftAxis().Range.Maximum > zoomedLeft.Maximum);

        // Any other direction undoes zooming and panning together.
        Drag(&f.chart, Qt::LeftButton, a + QPoint(120, 100), a);
        QVERIFY(!f.chart.IsZoomed());
        QVERIFY(f.chart.BottomAxis().Range == designedBottom);
        QVERIFY(f.chart.LeftAxis().Range == designedLeft);
    }

    void panEndsWhenLeavingThePlot()
    {
        ChartFixture f;
        f.chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
        const QRect plot = f.chart.Layout().PlotRect;
        const QPoint a = plot.center();
        Press(&f.chart, Qt::RightButton, a);
        Move(&f.chart, Qt::RightButton, a + QPoint(10, 0));
        const AxisRange panned = f.chart.BottomAxis().Range;
        // IsZoomed() also reports a view that has only been panned.
        QVERIFY(f.chart.IsZoomed());
        // Five pixels past the right edge with the button still down. This ends the pan, so
        // neither this move nor the return into the plot may shift the axis.
        Move(&f.chart, Qt::RightButton, QPoint(plot.right() + 5, a.y()));
        Move(&f.chart, Qt::RightButton, a + QPoint(40, 0));
        Release(&f.chart, Qt::RightButton, a + QPoint(40, 0));
        // Compared with the range after the first 10 pixels: had the pan resumed at the last move,
        // the range would have shifted further.
        QVERIFY(f.chart.BottomAxis().Range == panned);
    }
};

// QTEST_MAIN supplies the application object that widgets need. The .moc include must follow the
// class, since Q_OBJECT is used in a source file here.
QTEST_MAIN(TestCharacteristicChart)
#include "tst_characteristicchart.moc"
