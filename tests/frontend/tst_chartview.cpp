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
};

QTEST_APPLESS_MAIN(TestChartView)
#include "tst_chartview.moc"
