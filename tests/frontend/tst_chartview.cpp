#include <QtTest>

#include "chartview.h"
#include "exact.h"

using cellsim::ChartView;
using cellsim::PixelRect;
using cellsim::ZoomDragOutcome;

Q_DECLARE_METATYPE(ZoomDragOutcome)

namespace {

// A plot 600 × 400 pixels wide whose pixels are whole hundredths of volts and
// whole tenths of milliamperes for ranges 0…6 V and −20…20 mA, so every
// value below is exact.
const PixelRect Plot{100, 50, 700, 450};
const AxisRange Volts{0, 6};
const AxisRange Amps{-0.02, 0.02};

} // namespace

class TestChartView : public QObject {
    Q_OBJECT

private slots:
    void zoomDrag_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<ZoomDragOutcome>("outcome");
        QTest::newRow("down right") << 60 << 40 << ZoomDragOutcome::Zoom;
        QTest::newRow("17 pixels each way") << 17 << 17 << ZoomDragOutcome::Zoom;
        QTest::newRow("16 pixels wide") << 16 << 100 << ZoomDragOutcome::None;
        QTest::newRow("16 pixels high") << 100 << 16 << ZoomDragOutcome::None;
        QTest::newRow("up left") << -60 << -40 << ZoomDragOutcome::Undo;
        QTest::newRow("up right") << 60 << -40 << ZoomDragOutcome::Undo;
        QTest::newRow("down left") << -60 << 40 << ZoomDragOutcome::Undo;
        QTest::newRow("small up left") << -16 << -16 << ZoomDragOutcome::None;
    }
    void zoomDrag()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(ZoomDragOutcome, outcome);
        ChartView view(Volts, Amps);
        QCOMPARE(view.FinishZoomDrag({300, 150}, {300 + dx, 150 + dy}, Plot), outcome);
        QCOMPARE(view.IsZoomed(), outcome == ZoomDragOutcome::Zoom);
        if (outcome != ZoomDragOutcome::Zoom) {
            QVERIFY(view.Bottom() == Volts);
            QVERIFY(view.Left() == Amps);
        }
    }

    // The rectangle's corners become the ranges' ends, left and top edges
    // for the minimum voltage and maximum current.
    void zoomTakesTheValuesUnderTheRectangle()
    {
        ChartView view(Volts, Amps);
        QCOMPARE(view.FinishZoomDrag({300, 150}, {400, 350}, Plot), ZoomDragOutcome::Zoom);
        QCOMPARE(exact::Text(view.Bottom().Minimum), exact::Text(2.0));
        QCOMPARE(exact::Text(view.Bottom().Maximum), exact::Text(3.0));
        QCOMPARE(exact::Text(view.Left().Maximum), exact::Text(MapFromPixel(150, -0.02, 0.02, 450, 50)));
        QCOMPARE(exact::Text(view.Left().Minimum), exact::Text(MapFromPixel(350, -0.02, 0.02, 450, 50)));
        QVERIFY(view.Left().Minimum < view.Left().Maximum);
    }

    // Undo goes back past any number of zooms and pans to the ranges before
    // the first, and a second undo does nothing.
    void undoReturnsToTheFirstRanges()
    {
        ChartView view(Volts, Amps);
        view.Pan(30, 0, Plot);
        view.FinishZoomDrag({200, 100}, {500, 400}, Plot);
        view.FinishZoomDrag({200, 100}, {500, 400}, Plot);
        QVERIFY(view.IsZoomed());
        QVERIFY(view.UnzoomedBottom() == Volts);
        QVERIFY(view.UnzoomedLeft() == Amps);
        QCOMPARE(view.FinishZoomDrag({500, 400}, {200, 100}, Plot), ZoomDragOutcome::Undo);
        QVERIFY(view.Bottom() == Volts);
        QVERIFY(view.Left() == Amps);
        QVERIFY(!view.IsZoomed());
        view.Undo();
        QVERIFY(view.Bottom() == Volts);
    }

    // Showing all counts as a zoom: after a zoom, and after another show,
    // undo still returns to the first ranges.
    void zoomToUndoesLikeAZoom()
    {
        ChartView view(Volts, Amps);
        view.FinishZoomDrag({200, 100}, {500, 400}, Plot);
        view.ZoomTo({-1, 8}, {-0.5, 0.1});
        QVERIFY(view.Bottom() == (AxisRange{-1, 8}));
        view.ZoomTo({-2, 9}, {-0.6, 0.1});
        QVERIFY(view.UnzoomedBottom() == Volts);
        view.Undo();
        QVERIFY(view.Bottom() == Volts);
        QVERIFY(view.Left() == Amps);
    }

    // Dragging right by 60 pixels moves the voltage window left by 0.6 V (the
    // values follow the pointer); dragging down moves the currents up.
    void panFollowsThePointer()
    {
        ChartView view(Volts, Amps);
        view.Pan(60, 0, Plot);
        QCOMPARE(exact::Text(view.Bottom().Minimum), exact::Text(0 - 60 * 6.0 / 600));
        QCOMPARE(exact::Text(view.Bottom().Maximum), exact::Text(6 - 60 * 6.0 / 600));
        QVERIFY(view.Left() == Amps);
        view.Pan(0, 100, Plot);
        QCOMPARE(exact::Text(view.Left().Minimum), exact::Text(-0.02 + 100 * 0.04 / 400));
        QVERIFY(view.IsZoomed());
    }

    // A plot without room (one pixel wide or high) and a move of nothing
    // leave the ranges alone rather than dividing by zero.
    void panWithoutRoomDoesNothing()
    {
        ChartView view(Volts, Amps);
        view.Pan(10, 10, PixelRect{100, 50, 100, 450});
        view.Pan(0, 0, Plot);
        QVERIFY(view.Bottom() == Volts);
        QVERIFY(view.Left() == Amps);
        QVERIFY(!view.IsZoomed());
    }

    // Two fingers about the plot's centre (400, 250), 100 pixels apart at
    // first; every end below is exact on this plot and these ranges.
    void pinch_data()
    {
        QTest::addColumn<QPoint>("endA");
        QTest::addColumn<QPoint>("endB");
        QTest::addColumn<double>("bottomMinimum");
        QTest::addColumn<double>("bottomMaximum");
        QTest::addColumn<double>("leftMinimum");
        QTest::addColumn<double>("leftMaximum");
        QTest::newRow("apart twice as far") << QPoint(300, 250) << QPoint(500, 250) << 1.5 << 4.5 << -10.0 << 10.0;
        QTest::newRow("together to half") << QPoint(375, 250) << QPoint(425, 250) << -3.0 << 9.0 << -40.0 << 40.0;
        QTest::newRow("moved, not spread") << QPoint(500, 350) << QPoint(600, 350) << -1.5 << 4.5 << -10.0 << 30.0;
    }
    void pinch()
    {
        QFETCH(QPoint, endA);
        QFETCH(QPoint, endB);
        QFETCH(double, bottomMinimum);
        QFETCH(double, bottomMaximum);
        QFETCH(double, leftMinimum);
        QFETCH(double, leftMaximum);
        ChartView view(Volts, AxisRange{-20, 20});
        view.Pinch({350, 250}, {450, 250}, {endA.x(), endA.y()}, {endB.x(), endB.y()}, Plot);
        QCOMPARE_EXACT(view.Bottom().Minimum, bottomMinimum);
        QCOMPARE_EXACT(view.Bottom().Maximum, bottomMaximum);
        QCOMPARE_EXACT(view.Left().Minimum, leftMinimum);
        QCOMPARE_EXACT(view.Left().Maximum, leftMaximum);
        QVERIFY(view.IsZoomed());
        view.Undo();
        QVERIFY(view.Bottom() == Volts);
        QVERIFY(view.Left() == (AxisRange{-20, 20}));
    }

    // Each zoom is undone on its own, a pinch as one step however many times
    // its fingers moved; a pan goes with the zoom before it; the last step
    // ends the zoom.
    void undoLastZoom()
    {
        ChartView view(Volts, Amps);
        view.FinishZoomDrag({100, 50}, {400, 250}, Plot);
        const AxisRange bottom = view.Bottom(), left = view.Left();
        view.BeginZoomStep();
        view.Pinch({350, 250}, {450, 250}, {325, 250}, {475, 250}, Plot);
        view.Pinch({325, 250}, {475, 250}, {300, 250}, {500, 250}, Plot);
        view.Pan(10, 10, Plot);
        view.BeginZoomStep(); // fingers that came down and changed nothing
        view.UndoLastZoom();
        QVERIFY(view.Bottom() == bottom);
        QVERIFY(view.Left() == left);
        QVERIFY(view.IsZoomed());
        view.UndoLastZoom();
        QVERIFY(view.Bottom() == Volts);
        QVERIFY(view.Left() == Amps);
        QVERIFY(!view.IsZoomed());
        view.UndoLastZoom();
        QVERIFY(view.Bottom() == Volts);

        // A pan alone, and Undo, leave no step behind.
        view.Pan(10, 10, Plot);
        view.UndoLastZoom();
        QVERIFY(view.Bottom() == Volts && !view.IsZoomed());
        view.FinishZoomDrag({100, 50}, {400, 250}, Plot);
        view.Undo();
        view.Pan(10, 10, Plot);
        view.UndoLastZoom();
        QVERIFY(view.Bottom() == Volts && !view.IsZoomed());
    }

    // Fingers too close to measure a spread, and fingers that did not move,
    // leave the ranges and the undo state alone.
    void pinchWithoutMeasureDoesNothing()
    {
        ChartView view(Volts, Amps);
        view.Pinch({400, 250}, {410, 250}, {300, 250}, {500, 250}, Plot);
        view.Pinch({350, 250}, {450, 250}, {395, 250}, {405, 250}, Plot);
        view.Pinch({350, 250}, {450, 250}, {350, 250}, {450, 250}, Plot);
        QVERIFY(view.Bottom() == Volts);
        QVERIFY(view.Left() == Amps);
        QVERIFY(!view.IsZoomed());
    }
};

QTEST_APPLESS_MAIN(TestChartView)
#include "tst_chartview.moc"
