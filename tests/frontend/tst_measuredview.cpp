/*
 * Checks the geometry behind a chart that shows measured current-voltage points beside simulated
 * runs and a fitted curve. Curve() builds the measured input, which goes through FittedCurvePoints
 * or ResidualPoints to axis ranges, and with those ranges through MarkerPixels to pixels. The
 * legend is then placed by counting the pixels under its box. Slots share no state: each builds
 * its own input, from a _data table where one of the same name exists. Points that are not finite
 * run through many cases, since they must be passed over without disturbing the rest.
 */
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

#include "exact.h"
#include "measuredview.h"
#include "onediode.h"

using cellsim::ChartPoints;
using cellsim::ChartRanges;
using cellsim::Language;
using cellsim::PixelPoint;
using cellsim::PixelRect;

// These let addColumn and QFETCH carry the types. They stand at global scope, after the using
// declarations that make the short PixelPoint name visible.
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<PixelPoint>)
Q_DECLARE_METATYPE(cellsim::LegendCorner)

namespace {

// NaN equals nothing, itself included, so tests use it as input and never as an expected value.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Takes the vectors by value and moves them in, so a caller's named vector stays usable. The
// lengths are not checked here: callers pass one current per voltage.
cellsim::fit::MeasuredCurve Curve(std::vector<double> v, std::vector<double> i, std::string name = "iv.csv")
{
    cellsim::fit::MeasuredCurve curve;
    curve.Name = std::move(name);
    curve.Voltages = std::move(v);
    curve.Currents = std::move(i);
    return curve;
}

// Strict on both sides, so a range that ends exactly on a point fails; this is how the tests see
// that a margin exists. NaN fails too, as its comparisons are false.
bool Holds(const AxisRange& range, double x) { return x > range.Minimum && x < range.Maximum; }

} // namespace

class TestMeasuredView : public QObject {
    Q_OBJECT

private slots:
    // The header's rows, and the points a clipped marker must not get.
    void markerPixels_data()
    {
        // All rows use axes from 0 to 1 on a plot from pixel 0 to 100. Pixel rows count downwards,
        // so y = 0 lands on row 100.
        QTest::addColumn<std::vector<double>>("x");
        QTest::addColumn<std::vector<double>>("y");
        QTest::addColumn<std::vector<PixelPoint>>("pixels");
        QTest::newRow("middle") << std::vector<double>{0.5} << std::vector<double>{0.5}
                                << std::vector<PixelPoint>{{50, 50}};
        QTest::newRow("right of the plot") << std::vector<double>{1.2} << std::vector<double>{0.5}
                                           << std::vector<PixelPoint>{};
        QTest::newRow("corner is inside") << std::vector<double>{0.0} << std::vector<double>{0.0}
                                          << std::vector<PixelPoint>{{0, 100}};
        // 1.006 maps to 100.6, whose nearest pixel is 101, one past the right edge at 100.
        QTest::newRow("past the edge's pixel") << std::vector<double>{1.006} << std::vector<double>{1.0}
                                                    << std::vector<PixelPoint>{};
        // Only the bad points drop out; the good one between them keeps its pixel, 0.2 × 100 = 20.
        QTest::newRow("NaN and infinity") << std::vector<double>{NaN, 0.2, std::numeric_limits<double>::infinity()}
                                          << std::vector<double>{0.5, 0.5, 0.5} << std::vector<PixelPoint>{{20, 50}};
        // 1e300 fits no int, and converting it would be undefined behaviour, so the point has to
        // be rejected while it is still a double.
        QTest::newRow("far outside does not wrap") << std::vector<double>{1e300} << std::vector<double>{0.5}
                                                   << std::vector<PixelPoint>{};
        // 0.501 maps to 50.1 and repeats pixel 50, so it is dropped. The last 0.5 comes after
        // pixel 60 and stays: only neighbours are merged, not all duplicates.
        QTest::newRow("same pixel twice in a row") << std::vector<double>{0.5, 0.501, 0.6, 0.5}
                                                   << std::vector<double>{0.5, 0.5, 0.5, 0.5}
                                                   << std::vector<PixelPoint>{{50, 50}, {60, 50}, {50, 50}};
    }
    void markerPixels()
    {
        QFETCH(std::vector<double>, x);
        QFETCH(std::vector<double>, y);
        QFETCH(std::vector<PixelPoint>, pixels);
        const auto got = cellsim::MarkerPixels(x, y, PixelRect{0, 0, 100, 100}, {0, 1}, {0, 1});
        // Compared before the loop, which indexes pixels by the size of got.
        QCOMPARE(got.size(), pixels.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            QCOMPARE(got[k].X, pixels[k].X);
            QCOMPARE(got[k].Y, pixels[k].Y);
        }
    }

    void legendText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "iv.csv" << false << "測定: iv.csv";
        // Only the folders are cut off; the space in the name stays.
        QTest::newRow("folder") << "/home/a/data/cell 1.txt" << false << "測定: cell 1.txt";
        // The escaped string is C:\lab\run.tsv. A backslash ends a folder on whatever platform the
        // test runs, as a slash does.
        QTest::newRow("backslash") << "C:\\lab\\run.tsv" << false << "測定: run.tsv";
        QTest::newRow("English") << "/x/iv.csv" << true << "measured: iv.csv";
    }
    void legendText()
    {
        QFETCH(QString, name);
        QFETCH(bool, english);
        QFETCH(QString, text);
        // Both conversions use UTF-8, so the Japanese prefix comes through unchanged.
        QCOMPARE(QString::fromStdString(cellsim::MeasuredLegendText(name.toStdString(),
                                                                    english ? Language::English : Language::Japanese)),
                 text);
    }

    // Every kind of point widens the ranges, each to the side it lies on,
    // and each end keeps a margin.
    void showAllHoldsEveryPoint_data()
    {
        // Each row adds one kind of point to the row before, so the first row that fails points to
        // the kind that was left out.
        QTest::addColumn<bool>("withMeasured");
        QTest::addColumn<bool>("withFitted");
        QTest::addColumn<bool>("withPower");
        QTest::newRow("run only") << false << false << false;
        QTest::newRow("run and measured") << true << false << false;
        QTest::newRow("run, measured, fitted") << true << true << false;
        QTest::newRow("all with power") << true << true << true;
    }
    void showAllHoldsEveryPoint()
    {
        QFETCH(bool, withMeasured);
        QFETCH(bool, withFitted);
        QFETCH(bool, withPower);
        // Were the NaN point counted, the top current would be 5 and the margin check at the end
        // would fail, since the run's own top is 0.
        cellsim::RunRecord run;
        run.AddPoint(0, -0.01);
        run.AddPoint(0.6, 0);
        run.AddPoint(NaN, 5); // not a point: leaves the ranges alone
        const auto measured = Curve({-0.1, 0.3, 0.7}, {-0.3, -0.29, 0.02});
        // Reaches further than the measured points by more than their margin: 0.7 V plus a
        // twentieth of 0.8 V is 0.74 V, short of 0.75 V. Ranges that ignored the curve would
        // therefore fail.
        ChartPoints fitted{{-0.1, 0.75}, {-0.31, 0.04}};
        const double scale = 1; // 1 mW per A: the power lies far above the currents
        // A null pointer or an empty optional stands for a kind of point that is not shown.
        const auto ranges = cellsim::ShowAllRanges({run}, withMeasured ? &measured : nullptr,
                                                   withFitted ? &fitted : nullptr,
                                                   withPower ? std::optional<double>(scale) : std::nullopt);
        QVERIFY(ranges);
        std::vector<std::pair<double, double>> points{{0, -0.01}, {0.6, 0}};
        if (withMeasured)
            for (std::size_t k = 0; k < 3; ++k)
                points.emplace_back(measured.Voltages[k], measured.Currents[k]);
        if (withFitted)
            for (std::size_t k = 0; k < 2; ++k)
                points.emplace_back(fitted.X[k], fitted.Y[k]);
        // Start values beyond any current used here, so the first point replaces both.
        double top = -1e9;
        double bottom = 1e9;
        for (const auto& [v, i] : points) {
            QVERIFY(Holds(ranges->Bottom, v));
            QVERIFY(Holds(ranges->Left, i));
            top = std::max(top, i);
            bottom = std::min(bottom, i);
        }
        // Power counts as positive when the cell delivers it, the opposite sign of voltage times
        // current. It is taken from the measured points, not the fitted ones: the fitted -0.1 V
        // and -0.31 A would give -31 mW, and a margin below that would break the limit checked at
        // the end.
        if (withPower) {
            // Measured power at 0.3 V: 0.3 × 0.29 W = 87 mW, at 1 mW/A that
            // is 87 on the current axis; at −0.1 V the cell takes 30 mW.
            QVERIFY(Holds(ranges->Left, 86.9) && Holds(ranges->Left, -29.9));
            // These replace the currents' extremes, which are tiny beside them, so the span
            // becomes 117.
            top = 87;
            bottom = -30;
        }
        // The margin is a twentieth of the span on each side, no more.
        const double span = top - bottom;
        // 0.051 instead of 0.05 leaves room for rounding. For the run alone the span is 0.01, the
        // margin 0.0005 and the limit 0.00051.
        QVERIFY(ranges->Left.Maximum - top <= span * 0.051);
        QVERIFY(bottom - ranges->Left.Minimum <= span * 0.051);
    }

    void showAllWithoutPoints()
    {
        // Without a single point there is no range at all, rather than a default one.
        QVERIFY(!cellsim::ShowAllRanges({}, nullptr, nullptr, std::nullopt));
        cellsim::RunRecord empty;
        // A run without points counts as nothing, and a power scale does not change that.
        QVERIFY(!cellsim::ShowAllRanges({empty}, nullptr, nullptr, 1000.0));
        // One point: a range of zero span still gets room around it.
        cellsim::RunRecord one;
        // A twentieth of a zero span is zero, and Holds would then reject the point, so this case
        // needs a margin of its own.
        one.AddPoint(0, 0);
        const auto ranges = cellsim::ShowAllRanges({one}, nullptr, nullptr, std::nullopt);
        QVERIFY(ranges && Holds(ranges->Bottom, 0) && Holds(ranges->Left, 0));
    }

    void pointsOutside_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("i");
        QTest::addColumn<bool>("outside");
        QTest::newRow("inside") << 0.5 << -0.01 << false;
        // The edges belong to the range: 1.0 is its largest voltage and -0.015 its lowest current.
        QTest::newRow("on the edge") << 1.0 << -0.015 << false;
        // The voltage fits and only the current is too low, so both axes have to be looked at.
        QTest::newRow("a large cell's current") << 0.3 << -0.3 << true;
        QTest::newRow("past 1 V") << 1.1 << 0.0 << true;
        // Comparisons with NaN are false, so a test of the form "below the minimum or above the
        // maximum" would call this point inside. The row requires outside.
        QTest::newRow("NaN") << NaN << 0.0 << true;
    }
    void pointsOutside()
    {
        QFETCH(double, v);
        QFETCH(double, i);
        QFETCH(bool, outside);
        const ChartRanges fixed{{-0.2, 1.0}, {-0.015, 0.005}};
        // The first point lies inside the ranges, so the answer depends on the row's point: one
        // point outside is enough.
        QCOMPARE(cellsim::PointsOutside(ChartPoints{{0.1, v}, {-0.01, i}}, fixed), outside);
    }

    // The legend takes the first corner in the order bottom right, top
    // left, top right, bottom left whose box is clear of every point (with
    // the clearance around it), else the one covering fewest. Plot
    // (0,0)–(100,100), box 30 × 20, margin 5: bottom right (65,75)–(95,95),
    // top left (5,5)–(35,25), top right (65,5)–(95,25), bottom left (5,75)–(35,95).
    void legendCorner_data()
    {
        using cellsim::LegendCorner;
        QTest::addColumn<std::vector<PixelPoint>>("points");
        QTest::addColumn<int>("clearance");
        QTest::addColumn<LegendCorner>("corner");
        QTest::newRow("no points") << std::vector<PixelPoint>{} << 3 << LegendCorner::BottomRight;
        QTest::newRow("a point at the bottom right") << std::vector<PixelPoint>{{80, 85}} << 3 << LegendCorner::TopLeft;
        // The box's last row and column belong to it, even with no clearance.
        QTest::newRow("the box's own corner pixel") << std::vector<PixelPoint>{{95, 95}} << 0 << LegendCorner::TopLeft;
        QTest::newRow("bottom right and top left") << std::vector<PixelPoint>{{80, 85}, {20, 15}} << 3
                                                   << LegendCorner::TopRight;
        QTest::newRow("three corners") << std::vector<PixelPoint>{{80, 85}, {20, 15}, {80, 15}} << 3
                                       << LegendCorner::BottomLeft;
        // Clearance 3 widens the box to columns 62 to 98, so a point on column 62 counts as
        // covered.
        QTest::newRow("a marker's edge under the box") << std::vector<PixelPoint>{{62, 85}} << 3
                                                       << LegendCorner::TopLeft;
        // Each point is one pixel beyond the widened box: column 61 before 62, column 99 after 98,
        // row 71 above 72.
        QTest::newRow("a marker just beside the box") << std::vector<PixelPoint>{{61, 85}, {99, 85}, {80, 71}} << 3
                                                      << LegendCorner::BottomRight;
        // Bottom right covers 2 points, top left 1, top right 1 and bottom left 3. Top left wins
        // because it comes before top right in the order.
        QTest::newRow("all covered: the fewest, first on a tie")
            << std::vector<PixelPoint>{{80, 85}, {81, 85}, {20, 15}, {80, 15}, {20, 85}, {21, 85}, {22, 85}} << 3
            << LegendCorner::TopLeft;
        // Each corner covers one point. A later corner must cover strictly fewer to replace an
        // earlier one.
        QTest::newRow("all covered alike: bottom right")
            << std::vector<PixelPoint>{{80, 85}, {20, 15}, {80, 15}, {20, 85}} << 3 << LegendCorner::BottomRight;
    }
    void legendCorner()
    {
        QFETCH(std::vector<PixelPoint>, points);
        QFETCH(int, clearance);
        QFETCH(cellsim::LegendCorner, corner);
        const PixelRect plot{0, 0, 100, 100};
        QCOMPARE(cellsim::LegendCornerFor(points, plot, 30, 20, 5, clearance), corner);
        // Ties the coordinates used in the table to LegendBox: 100 - 5 - 30 = 65 and 100 - 5 - 20
        // = 75.
        const PixelRect box = cellsim::LegendBox(plot, 30, 20, 5, cellsim::LegendCorner::BottomRight);
        QVERIFY(box.Left == 65 && box.Top == 75 && box.Right == 95 && box.Bottom == 95);
    }

    // After 「全体を表示」 the measured plateau near Isc runs along the
    // bottom under the legend's usual corner; the rule moves the legend off
    // every measured point and every point of the fitted curve.
    void legendClearAfterShowAll()
    {
        // A diode curve of 101 points from -0.2 V to 0.8 V. The current stays near -0.032 A until
        // the exponential takes over, crosses zero near 0.76 V and ends near 0.058 A.
        std::vector<double> v;
        std::vector<double> i;
        for (int k = 0; k <= 100; ++k) {
            v.push_back(-0.2 + 0.01 * k);
            i.push_back(-0.032 + 1e-10 * (std::exp(v.back() / 0.0388) - 1));
        }
        const auto measured = Curve(v, i);
        const cellsim::TCellParameters cell = cellsim::DefaultCellParameters();
        const ChartPoints fitted = cellsim::FittedCurvePoints(cell, measured);
        // No runs are passed: measured and fitted points alone are enough for a range.
        const auto ranges = cellsim::ShowAllRanges({}, &measured, &fitted, std::nullopt);
        QVERIFY(ranges);
        const PixelRect plot{60, 40, 660, 420};
        // The curve must be mapped with the same plot and ranges as the markers, or the two sets
        // of pixels could not be counted together.
        std::vector<PixelPoint> points =
            cellsim::MarkerPixels(measured.Voltages, measured.Currents, plot, ranges->Bottom, ranges->Left);
        const std::vector<PixelPoint> curve = cellsim::MarkerPixels(fitted.X, fitted.Y, plot, ranges->Bottom, ranges->Left);
        points.insert(points.end(), curve.begin(), curve.end());
        // Counts the points in a box widened by 3 px on each side. This 3 has to match the
        // clearance given to LegendCornerFor below, or the count would judge by another rule than
        // the choice.
        const auto covered = [&points](const PixelRect& box) {
            const PixelRect reach{box.Left - 3, box.Top - 3, box.Right + 3, box.Bottom + 3};
            return std::count_if(points.begin(), points.end(), [&reach](PixelPoint p) { return reach.Contains(p); });
        };
        // Makes sure the usual corner really is covered; otherwise the final check could pass
        // without the legend having moved.
        QVERIFY(covered(cellsim::LegendBox(plot, 150, 40, 6, cellsim::LegendCorner::BottomRight)) > 0);
        const cellsim::LegendCorner corner = cellsim::LegendCornerFor(points, plot, 150, 40, 6, 3);
        QCOMPARE(covered(cellsim::LegendBox(plot, 150, 40, 6, corner)), 0);
    }

    // The fitted curve spans the measured voltages exactly, in order, each
    // current the continuous model's at its voltage.
    void fittedCurveSpansTheMeasuredVoltages()
    {
        // The voltages are out of order on purpose: the curve must run from the smallest, -0.1, to
        // the largest, 0.62, not from the first to the last. The currents are all zero because the
        // model, not the data, sets the curve's currents.
        const auto measured = Curve({0.55, -0.1, 0.2, 0.62}, {0, 0, 0, 0});
        cellsim::TCellParameters cell = cellsim::DefaultCellParameters();
        const ChartPoints points = cellsim::FittedCurvePoints(cell, measured, 5);
        QCOMPARE(points.X.size(), std::size_t(5));
        // The ends must be the measured values themselves. An end reached by adding up steps could
        // be off by rounding.
        QCOMPARE_EXACT(points.X.front(), -0.1);
        QCOMPARE_EXACT(points.X.back(), 0.62);
        const auto diode = cellsim::fit::DiodeCellFromParameters(cell);
        for (std::size_t k = 0; k < points.X.size(); ++k) {
            if (k > 0) {
                QVERIFY(points.X[k] > points.X[k - 1]);
                QVERIFY(points.Y[k] > points.Y[k - 1]); // load convention: current rises with voltage
            }
            // Holds only while FittedCurvePoints converts the cell and calls the model in the same
            // way, at the very voltage it stores in X.
            QCOMPARE_EXACT(points.Y[k], cellsim::fit::ModelCurrent(diode, points.X[k]));
        }
        // At short circuit the current is about −Jph·A.
        QVERIFY(std::abs(cellsim::FittedCurvePoints(cell, Curve({0, 0}, {0, 0})).Y.at(0) +
                         cell.PhotocurrentDensity * cell.Area) < 1e-4);
    }

    void residuals()
    {
        const auto measured = Curve({0.1, 0.2, 0.3}, {0, 0, 0});
        const ChartPoints points = cellsim::ResidualPoints(measured, {1e-4, -3e-4, 0});
        // Residuals are scaled by 1000, so -3e-4 becomes about -0.3. The product is written out
        // because its rounded result need not be the same double as the literal -0.3.
        QCOMPARE_EXACT(points.Y[1], -3e-4 * 1000);
        // The range is symmetric about zero and set by the largest magnitude, whatever its sign:
        // here -0.3, so the top must lie between 0.3 and 0.35.
        const AxisRange range = cellsim::ResidualRange(points.Y);
        QCOMPARE_EXACT(range.Minimum, -range.Maximum);
        QVERIFY(Holds(range, -0.3) && range.Maximum < 0.35);
        // Residuals that are all zero must still give an axis with some height.
        QVERIFY(cellsim::ResidualRange({0, 0}).Maximum > 0);
    }

    // The residual plot's voltage axis spans the points, not the chart's
    // fixed −0.2…1 V: a point that is not finite (voltage or residual)
    // neither widens it nor empties it.
    void residualVoltageRange_data()
    {
        QTest::addColumn<std::vector<double>>("voltages");
        QTest::addColumn<std::vector<double>>("residuals");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("from -0.1 V") << std::vector<double>{-0.1, 0.3, 0.9} << std::vector<double>{0, 1e-4, 0} << -0.1 << 0.9;
        // The ends come from the smallest and largest voltage, not from the first and last entry.
        QTest::newRow("unordered") << std::vector<double>{0.62, 0.05, 0.3} << std::vector<double>{0, 0, 0} << 0.05 << 0.62;
        QTest::newRow("past 1 V") << std::vector<double>{0.2, 1.15} << std::vector<double>{0, 0} << 0.2 << 1.15;
        QTest::newRow("NaN voltage") << std::vector<double>{nan, 0.1, 0.4} << std::vector<double>{0, 0, 0} << 0.1 << 0.4;
        // Infinity and NaN take out the points at -0.5 V and 0.4 V, which leaves 0.1 V alone, so
        // first and last are the same.
        QTest::newRow("residual not finite") << std::vector<double>{-0.5, 0.1, 0.4} << std::vector<double>{inf, 0, nan}
                                             << 0.1 << 0.1;
    }

    void residualVoltageRange()
    {
        QFETCH(std::vector<double>, voltages);
        QFETCH(std::vector<double>, residuals);
        QFETCH(double, first);
        QFETCH(double, last);
        const auto measured = Curve(voltages, std::vector<double>(voltages.size(), 0));
        const std::optional<AxisRange> range =
            cellsim::ResidualVoltageRange(cellsim::ResidualPoints(measured, residuals));
        // Must come before the range is dereferenced: on failure the slot returns here.
        QVERIFY(range);
        // Every point inside, with a margin of no more than a tenth of the span
        // (a single point: of its voltage) beyond the first and the last.
        const double reach = 0.1 * (last > first ? last - first : std::abs(first));
        // From -0.1 V to 0.9 V the reach is 0.1, so the minimum must lie between -0.2 and -0.1.
        // For the single point at 0.1 V it is 0.01.
        QVERIFY2(range->Minimum < first && range->Minimum > first - reach, qPrintable(QString::number(range->Minimum)));
        QVERIFY2(range->Maximum > last && range->Maximum < last + reach, qPrintable(QString::number(range->Maximum)));
    }

    // The header's examples.
    void residualVoltageRangeExamples()
    {
        // Dereferences the result unchecked, so v needs at least one finite voltage. The residuals
        // are all zero, so each voltage counts.
        const auto range = [](std::vector<double> v) {
            const auto measured = Curve(v, std::vector<double>(v.size(), 0));
            return *cellsim::ResidualVoltageRange(
                cellsim::ResidualPoints(measured, std::vector<double>(v.size(), 0)));
        };
        // The span is 0.8 V and a twentieth of it 0.04 V: -0.1 - 0.04 = -0.14, and 0.7 + 0.04 =
        // 0.74.
        QCOMPARE_EXACT(range({-0.1, 0.3, 0.7}).Minimum, -0.14);
        QCOMPARE_EXACT(range({-0.1, 0.3, 0.7}).Maximum, 0.74);
        QCOMPARE_EXACT(range({0, 1}).Minimum, -0.05);
        QCOMPARE_EXACT(range({0, 1}).Maximum, 1.05);
    }

    void residualVoltageRangeWithoutPoints()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!cellsim::ResidualVoltageRange({}));
        // Each point has one bad half, the first its voltage and the second its residual, so none
        // is left and the result is empty, as for no points at all.
        const auto measured = Curve({nan, 0.2}, {0, 0});
        QVERIFY(!cellsim::ResidualVoltageRange(cellsim::ResidualPoints(measured, {0, nan})));
    }
};

// The macro defines main(), so this test and the marker label test have to be built as separate
// programs.
QTEST_APPLESS_MAIN(TestMeasuredView)
#include "tst_measuredview.moc"
