/*
 * Fixes where PointInsertionIndex places a new X value in an ascending list: behind every value
 * that is not greater, so that points with equal X keep the order in which they were added.
 */
#include <QtTest>

#include <limits>
#include <vector>

#include "pointorder.h"

Q_DECLARE_METATYPE(std::vector<double>)

class TestPointOrder : public QObject {
    Q_OBJECT

private slots:
    void insertionIndex_data()
    {
        QTest::addColumn<std::vector<double>>("xs");
        QTest::addColumn<double>("x");
        QTest::addColumn<qulonglong>("index");
        QTest::newRow("empty") << std::vector<double>{} << 1.0 << 0ull;
        QTest::newRow("above the last") << std::vector<double>{0, 1} << 2.0 << 2ull;
        QTest::newRow("equal to the last") << std::vector<double>{0, 1} << 1.0 << 2ull;
        QTest::newRow("below all") << std::vector<double>{1, 2} << 0.0 << 0ull;
        // The three equal values take indexes 1 to 3, so the new one goes to 4, just before the 2.
        QTest::newRow("after every equal") << std::vector<double>{0, 1, 1, 1, 2} << 1.0 << 4ull;
        QTest::newRow("into the middle") << std::vector<double>{0, 1, 2, 3} << 1.5 << 2ull;
        QTest::newRow("-0 equals 0") << std::vector<double>{-1, 0, 1} << -0.0 << 2ull;
        // Two doubles one ulp apart are different X values.
        QTest::newRow("one ulp below") << std::vector<double>{0.1, 0.2} << std::nextafter(0.2, 0.0) << 1ull;
        // NaN is neither below nor above any value, so its place at the end, index 2, is fixed
        // here explicitly.
        QTest::newRow("NaN appended") << std::vector<double>{0, 1} << std::numeric_limits<double>::quiet_NaN()
                                      << 2ull;
    }
    void insertionIndex()
    {
        QFETCH(std::vector<double>, xs);
        QFETCH(double, x);
        QFETCH(qulonglong, index);
        QCOMPARE(qulonglong(cellsim::PointInsertionIndex(xs, x)), index);
    }
};

QTEST_APPLESS_MAIN(TestPointOrder)
#include "tst_pointorder.moc"
