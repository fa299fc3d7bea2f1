/*
 * Checks the arithmetic behind the chart's axes: converting values to pixels and back, choosing
 * the distance between labels, and listing and writing the labels. The functions form a chain, in
 * which the step from ChooseLabelStep decides which values AxisLabelValues returns and how many
 * decimals AxisLabelText writes. Most tests take one link with fixed numbers;
 * zoomedLabelsAreDistinct runs the whole chain and reads the texts back. Pixels and steps are
 * compared exactly, so a change in the order of the arithmetic can fail a test even when the chart
 * would look the same.
 */
#include <QtTest>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "chartaxis.h"
#include "exact.h"
#include "numbertext.h"

class TestChartAxis : public QObject {
    Q_OBJECT

private slots:
    // The value range is -0.2 to 1.0 in every row; the rows vary the value and the pixels at the
    // two ends.
    void mapToPixel_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("pixelAtMinimum");
        QTest::addColumn<double>("pixelAtMaximum");
        QTest::addColumn<double>("pixel");
        QTest::newRow("minimum") << -0.2 << 60.0 << 540.0 << 60.0;
        QTest::newRow("maximum") << 1.0 << 60.0 << 540.0 << 540.0;
        // Pixels count downwards on a vertical axis, so the maximum has the smaller pixel and the
        // mapping must work with its ends reversed.
        QTest::newRow("vertical maximum") << 1.0 << 380.0 << 40.0 << 40.0;
        // Values outside the range are not clamped: -1.4 lies one whole span of 1.2 below the
        // minimum, so it lands 480 pixels before 60, at -420.
        QTest::newRow("below the range") << -1.4 << 60.0 << 540.0 << -420.0;
    }
    void mapToPixel()
    {
        QFETCH(double, value);
        QFETCH(double, pixelAtMinimum);
        QFETCH(double, pixelAtMaximum);
        QFETCH(double, pixel);
        QCOMPARE_EXACT(MapToPixel(value, -0.2, 1.0, pixelAtMinimum, pixelAtMaximum), pixel);
        QCOMPARE_EXACT(MapFromPixel(pixelAtMinimum, -0.2, 1.0, pixelAtMinimum, pixelAtMaximum), -0.2);
    }

    // An increment of 0 leaves the step free to be 1, 2 or 5 times a power of ten; any other
    // increment is the smallest step allowed and is widened only when its labels don't fit.
    void chooseLabelStep_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<double>("increment");
        QTest::addColumn<double>("lengthPx");
        QTest::addColumn<double>("labelPx");
        QTest::addColumn<double>("step");
        // 21 labels 15.6 px apart, 14.3 px needed; at 0.0005 they would be 7.8 apart.
        QTest::newRow("left axis, designed") << 0.02 << 0.0 << 312.0 << 13.0 << 0.001;
        QTest::newRow("left axis, 2") << 0.02 << 0.0 << 200.0 << 13.0 << 0.002;
        QTest::newRow("left axis, 5") << 0.02 << 0.0 << 100.0 << 13.0 << 0.005;
        QTest::newRow("next decade") << 0.02 << 0.0 << 20.0 << 13.0 << 0.02;
        QTest::newRow("tall axis, fine steps") << 0.02 << 0.0 << 4000.0 << 13.0 << 0.0001;
        QTest::newRow("bottom axis fits") << 1.2 << 0.1 << 470.0 << 25.0 << 0.1;
        // At 0.1 the 12 steps would be 250 / 12 = 20.8 px apart, too close for labels of 25 px; at
        // 0.2 they are 41.7 px apart.
        QTest::newRow("bottom axis widened to 0.2") << 1.2 << 0.1 << 250.0 << 25.0 << 0.2;
        QTest::newRow("bottom axis widened to 0.5") << 1.2 << 0.1 << 120.0 << 25.0 << 0.5;
        QTest::newRow("bottom axis widened to 1") << 1.2 << 0.1 << 50.0 << 25.0 << 1.0;
        // 0.3 is not a 1, 2 or 5 step, yet it stays, since 4 steps over 470 px leave ample room.
        QTest::newRow("increment kept when it fits") << 1.2 << 0.3 << 470.0 << 25.0 << 0.3;
        QTest::newRow("large values") << 20000.0 << 0.0 << 400.0 << 13.0 << 1000.0;
        // With no span there is no step to choose, and the 0 returned makes AxisLabelValues give
        // no labels. With no length, in the next row, the step is the whole span.
        QTest::newRow("empty span") << 0.0 << 0.0 << 400.0 << 13.0 << 0.0;
        QTest::newRow("no length") << 0.02 << 0.0 << 0.0 << 13.0 << 0.02;
    }
    void chooseLabelStep()
    {
        QFETCH(double, span);
        QFETCH(double, increment);
        QFETCH(double, lengthPx);
        QFETCH(double, labelPx);
        QFETCH(double, step);
        QCOMPARE_EXACT(ChooseLabelStep(span, increment, lengthPx, labelPx), step);
    }

    void axisLabelValues()
    {
        const std::vector<double> left = AxisLabelValues(-0.015, 0.005, 0.001);
        QCOMPARE(left.size(), std::size_t(21));
        // The label at zero must be exactly 0. Adding 0.001 to -0.015 fifteen times could leave a
        // tiny remainder instead.
        QCOMPARE_EXACT(left[15], 0.0);
        QCOMPARE(QString::fromStdString(cellsim::FormatNumber(cellsim::AxisLabelPattern, left.front(), '.')),
                 QStringLiteral("-0.015"));
        QCOMPARE(QString::fromStdString(cellsim::FormatNumber(cellsim::AxisLabelPattern, left.back(), '.')),
                 QStringLiteral("0.005"));
        QCOMPARE(AxisLabelValues(-0.2, 1.0, 0.1).size(), std::size_t(13));
        // Labels stand at multiples of the step, not at steps counted from the minimum: 0.1, 0.2
        // and 0.3 here, where counting from 0.05 would give four.
        QCOMPARE(AxisLabelValues(0.05, 0.35, 0.1).size(), std::size_t(3));
        QVERIFY(AxisLabelValues(0.0, 1.0, 0.0).empty());
        // The number of steps, 1e600, is beyond the range of a double, so the list must come back
        // empty instead of being filled without end.
        QVERIFY(AxisLabelValues(0.0, 1e300, 1e-300).empty());
    }

    // Steps as ChooseLabelStep makes them: m × PowerOfTen(k).
    void labelPatternForStep_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("0.1") << 1 * PowerOfTen(-1) << 1 << "#,##0.###";
        QTest::newRow("0.001") << 1 * PowerOfTen(-3) << 3 << "#,##0.###";
        QTest::newRow("0.002") << 2 * PowerOfTen(-3) << 3 << "#,##0.###";
        QTest::newRow("1000") << 1 * PowerOfTen(3) << 0 << "#,##0.###";
        // The pattern has three optional decimals as long as those are enough; 0.0005 is the first
        // step here to need a fourth.
        QTest::newRow("0.0005") << 5 * PowerOfTen(-4) << 4 << "#,##0.####";
        QTest::newRow("0.0001") << 1 * PowerOfTen(-4) << 4 << "#,##0.####";
        QTest::newRow("2e-6") << 2 * PowerOfTen(-6) << 6 << "#,##0.######";
        QTest::newRow("5e-18") << 5 * PowerOfTen(-18) << 18 << "#,##0.##################";
        // FormatNumber writes 18 decimals at most.
        QTest::newRow("5e-20") << 5 * PowerOfTen(-20) << 18 << "#,##0.##################";
        QTest::newRow("no step") << 0.0 << 0 << "#,##0.###";
    }
    void labelPatternForStep()
    {
        QFETCH(double, step);
        QFETCH(int, decimals);
        QFETCH(QString, pattern);
        QCOMPARE(LabelStepDecimals(step), decimals);
        QCOMPARE(QString::fromStdString(AxisLabelPatternForStep(step)), pattern);
    }

    // Zoomed in on the current axis around −5 mA, the labels must name
    // different values, each within half a step of the value it stands for.
    void zoomedLabelsAreDistinct_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::newRow("1.2 mA") << -0.0056 << -0.0044;
        QTest::newRow("20 uA") << -0.00501 << -0.00499;
        // The span is 2e-10, so the labels are about 1e-11 apart. With three decimals every one of
        // them would read -0.005.
        QTest::newRow("0.2 nA") << -0.0050000001 << -0.0049999999;
        QTest::newRow("voltage 10 mV") << 0.5 << 0.51;
    }
    void zoomedLabelsAreDistinct()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        // The designed left axis: 312 px, labels 13 px high.
        const double step = ChooseLabelStep(maximum - minimum, 0, 312, 13);
        const std::vector<double> values = AxisLabelValues(minimum, maximum, step);
        // A single label would be distinct from the others by default, so the test asks for at
        // least two.
        QVERIFY(values.size() >= 2);
        // A set keeps equal texts once, so it ends up as large as the list of values only if no
        // two labels read the same.
        std::set<std::string> texts;
        for (const double value : values) {
            const std::string text = AxisLabelText(value, step, '.');
            texts.insert(text);
            const double read = static_cast<double>(cellsim::ParseNumber(text, '.'));
            // Within half a step, a label is at least as near to its own value as to the
            // neighbouring one.
            QVERIFY2(std::fabs(read - value) <= step / 2, text.c_str());
        }
        QCOMPARE(texts.size(), values.size());
    }

    // At the designed view every label reads as the plain pattern writes it.
    void designedLabelsUnchanged_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("step");
        QTest::newRow("current") << -0.015 << 0.005 << 0.001;
        QTest::newRow("voltage") << -0.2 << 1.0 << 0.1;
    }
    void designedLabelsUnchanged()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, step);
        for (const char separator : {'.', ','}) {
            for (const double value : AxisLabelValues(minimum, maximum, step))
                QCOMPARE(AxisLabelText(value, step, separator),
                         cellsim::FormatNumber(cellsim::AxisLabelPattern, value, separator));
        }
        // A step of 0.0005 does need the fourth decimal, which the plain pattern would not write;
        // the separator must reach this longer pattern too.
        QCOMPARE(AxisLabelText(-0.0045, 5 * PowerOfTen(-4), ','), std::string("-0,0045"));
    }
};

QTEST_APPLESS_MAIN(TestChartAxis)
#include "tst_chartaxis.moc"
