// The curves that once made the search slow (bench/data): a curve that
// stops before open circuit, where J0, n and Rs trade along a long narrow
// valley, a 1,000-point curve whose series resistance drops several n·Vt,
// and two whose series resistance dominates the curve. Each fits within a
// bound on the objective evaluations and reaches what the local solver
// reaches from a dense grid of starts. Built and run natively only: that
// grid takes too long under an emulator.

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fit.h"
#include "measuredcurve.h"
#include "onediode.h"
#include "synthetic.h"

using namespace cellsim::fit;

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
// No fit of 10 to 1,000 points takes more.
constexpr std::uint64_t MostEvaluations = 1500;

MeasuredCurve ReadDataFile(const QString& name)
{
    const std::string path = std::string(BENCH_DATA_DIR) + "/" + name.toStdString();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ReadMeasuredCurve(bytes, name.toStdString());
}

// The best RMSE of the local solver from a dense grid of starts over the
// fit's whole range.
double ReferenceRmse(const MeasuredCurve& c, const FitOptions& o)
{
    return synthetic::ReferenceFit(c.Voltages, c.Currents, o, synthetic::DenseStartGrid()).Rmse;
}

} // namespace

class TestSlowFits : public QObject {
    Q_OBJECT
private slots:
    void fitQuicklyAtTheReferenceOptimum_data();
    void fitQuicklyAtTheReferenceOptimum();
};

void TestSlowFits::fitQuicklyAtTheReferenceOptimum_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("points");
    QTest::newRow("26 points, short of open circuit") << QStringLiteral("curve26-before-voc.csv") << 26;
    QTest::newRow("1,000 points, high Rs") << QStringLiteral("curve1000-high-rs.csv") << 1000;
    // Series resistance far above n·Vt/Iph: no node of the first grid fits.
    QTest::newRow("21 points, Rs dominant") << QStringLiteral("curve21-rs-dominated.csv") << 21;
    QTest::newRow("194 points, Rs dominant") << QStringLiteral("curve194-rs-dominated.csv") << 194;
}

void TestSlowFits::fitQuicklyAtTheReferenceOptimum()
{
    QFETCH(QString, file);
    QFETCH(int, points);
    const MeasuredCurve curve = ReadDataFile(file);
    QCOMPARE(curve.Voltages.size(), static_cast<std::size_t>(points));
    FitOptions o;
    o.Area = 1;
    o.Temperature = 300;
    const FitResult r = FitMeasuredCurve(curve.Voltages, curve.Currents, o);
    QVERIFY2(r.Evaluations <= MostEvaluations, qPrintable(QString::number(r.Evaluations)));
    const double reference = ReferenceRmse(curve, o);
    QVERIFY2(r.Rmse <= (1 + 1e-9) * reference,
             qPrintable(QStringLiteral("fit %1, reference %2").arg(r.Rmse, 0, 'g', 17).arg(reference, 0, 'g', 17)));
}

QTEST_APPLESS_MAIN(TestSlowFits)
#include "tst_slowfits.moc"
