// The fit's objectives other than the plain current (the logarithm, the
// relative difference, weights from standard deviations): each recovers
// known cells, reaches what a search from many starts reaches, and leaves
// out exactly the points it says; the logarithm is what a dark curve needs.
// Built and run natively only: the comparison with the many-start search
// takes too long under an emulator.

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "exact.h"
#include "fit.h"
#include "fitmath.h"
#include "onediode.h"
#include "synthetic.h"

using namespace cellsim::fit;

Q_DECLARE_METATYPE(FitObjective)
Q_DECLARE_METATYPE(EFitError::Kind)

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// The options of a curve with an objective; "weighted": standard deviations
// of 0.1 % of each current and 10^-4 of the largest.
FitOptions OptionsFor(const synthetic::Curve& c, FitObjective objective, bool weighted)
{
    FitOptions o;
    o.Area = c.area;
    o.Temperature = c.temperature;
    o.Objective = objective;
    if (weighted) {
        double largest = 0;
        for (double i : c.currents)
            largest = std::max(largest, std::fabs(i));
        for (double i : c.currents)
            o.Sigmas.push_back(1e-3 * std::fabs(i) + 1e-4 * largest);
    }
    return o;
}

// The best cost of the local solver from a grid of starts over the whole
// range: 6 values of n, Rs = 0, 10^-3 and 1 times its bound, Rsh = ∞, 10 and
// 10^4 times it.
double ReferenceCost(const synthetic::Curve& c, const FitOptions& o)
{
    const synthetic::StartGrid grid{synthetic::DiodeFactorsOverRange(6), {1e-3, 1}, {10, 1e4}};
    return synthetic::ReferenceFit(c.voltages, c.currents, o, grid).Cost;
}

// A dark cell's curve from 0.02 V to 0.8 V: about eight decades of current,
// noise of 1 % of each current.
synthetic::Curve DarkCurve(std::uint64_t seed, double noise)
{
    synthetic::Curve c;
    c.truth = {0.0, 1e-12, 1e10, 0.5, 1.5};
    synthetic::Generator g{seed};
    synthetic::Sample(c, g, 41, 0.02, 0.8);
    for (double& i : c.currents)
        i = i * (1 + noise * g.Normal());
    return c;
}

} // namespace

class TestObjectives : public QObject {
    Q_OBJECT
private slots:
    void recoversKnownCells_data();
    void recoversKnownCells();
    void reachesTheReferenceOptimum_data();
    void reachesTheReferenceOptimum();
    void logFitsADarkCurve();
    void pointsBelowTheFloorAreLeftOut();
    void otherSignCountsAtTheFloor();
    void weightedIntervalsComeFromChiSquare();
    void errors_data();
    void errors();
};

// Noise-free curves: every objective gives the cell back to 10^-8.
void TestObjectives::recoversKnownCells_data()
{
    QTest::addColumn<FitObjective>("objective");
    QTest::addColumn<bool>("weighted");
    QTest::addColumn<double>("jph");
    QTest::addColumn<double>("j0");
    QTest::addColumn<double>("rsh");
    QTest::addColumn<double>("rs");
    QTest::addColumn<double>("n");
    const struct {
        const char* name;
        FitObjective objective;
        bool weighted;
    } objectives[] = {{"current", FitObjective::Current, false},
                      {"current weighted", FitObjective::Current, true},
                      {"log", FitObjective::Log, false},
                      {"log weighted", FitObjective::Log, true},
                      {"relative", FitObjective::Relative, false}};
    for (const auto& o : objectives) {
        const auto row = [&](const char* cell) -> QTestData& {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(o.name, cell))) << o.objective << o.weighted;
        };
        row("default cell") << 0.01 << 1e-13 << 5e4 << 10.0 << 1.0;
        row("silicon") << 0.035 << 1e-12 << 30.0 << 0.02 << 1.2;
        row("n 2, strong shunt") << 0.02 << 1e-8 << 200.0 << 1.0 << 2.0;
    }
}

void TestObjectives::recoversKnownCells()
{
    QFETCH(FitObjective, objective);
    QFETCH(bool, weighted);
    QFETCH(double, jph);
    QFETCH(double, j0);
    QFETCH(double, rsh);
    QFETCH(double, rs);
    QFETCH(double, n);
    synthetic::Curve c;
    c.truth = {jph, j0, rsh, rs, n};
    synthetic::Generator g{1};
    const double voc = n * ThermalVoltage(c.temperature) * std::log1p(jph / j0);
    synthetic::Sample(c, g, 40, -0.2, 1.05 * voc);
    const FitResult r = FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c, objective, weighted));
    QVERIFY(r.Objective == objective);
    QCOMPARE(r.Weighted, weighted);
    for (int p = 0; p < FitParameterCount; ++p)
        QVERIFY2(std::fabs(r.Values[p] - c.truth[p]) <= 1e-8 * c.truth[p],
                 qPrintable(QStringLiteral("parameter %1: %2, true %3").arg(p).arg(r.Values[p], 0, 'g', 17).arg(c.truth[p])));
}

// On random curves each objective's cost is never above the cost of the
// many-start search by more than 10^-9 of it.
void TestObjectives::reachesTheReferenceOptimum_data()
{
    QTest::addColumn<FitObjective>("objective");
    QTest::addColumn<bool>("weighted");
    QTest::newRow("log") << FitObjective::Log << false;
    QTest::newRow("relative") << FitObjective::Relative << false;
    QTest::newRow("current weighted") << FitObjective::Current << true;
    QTest::newRow("log weighted") << FitObjective::Log << true;
}

void TestObjectives::reachesTheReferenceOptimum()
{
    QFETCH(FitObjective, objective);
    QFETCH(bool, weighted);
    int worse = 0;
    QString first;
    constexpr int Cases = 4;
    for (int k = 0; k < Cases; ++k) {
        const synthetic::Curve c = synthetic::RandomCurve(static_cast<std::uint64_t>(300 + k));
        const FitOptions o = OptionsFor(c, objective, weighted);
        const FitResult fit = FitMeasuredCurve(c.voltages, c.currents, o);
        const double reference = ReferenceCost(c, o);
        if (fit.Cost > (1 + 1e-9) * reference && worse++ == 0)
            first = QStringLiteral("curve %1: fit %2, reference %3").arg(k).arg(fit.Cost, 0, 'g', 17).arg(reference, 0, 'g', 17);
    }
    QVERIFY2(worse == 0, qPrintable(QStringLiteral("%1 of %2 curves above the reference; %3").arg(worse).arg(Cases).arg(first)));
}

// A dark curve over eight decades with noise proportional to the current,
// the photocurrent held at 0: the logarithm's fit holds the true J0 and n in
// its intervals; the current's, which sees only the top decade and takes
// its noise for equal everywhere, does not.
void TestObjectives::logFitsADarkCurve()
{
    const synthetic::Curve c = DarkCurve(3, 0.01);
    const auto [lo, hi] = std::minmax_element(c.currents.begin(), c.currents.end());
    QVERIFY(*hi / *lo > 1e8);
    FitOptions o = OptionsFor(c, FitObjective::Log, false);
    o.Held[FitJph] = 0.0;
    o.CurrentFloor = 1e-13;
    const FitResult log = FitMeasuredCurve(c.voltages, c.currents, o);
    o.Objective = FitObjective::Current;
    const FitResult current = FitMeasuredCurve(c.voltages, c.currents, o);
    const auto inside = [&](const FitResult& r, int p) {
        return r.Interval95[p] && r.Interval95[p]->first <= c.truth[p] && c.truth[p] <= r.Interval95[p]->second;
    };
    QVERIFY(log.LeftOut.empty());
    for (int p : {FitJ0, FitN})
        QVERIFY2(inside(log, p) && !inside(current, p),
                 qPrintable(QStringLiteral("parameter %1: log %2, current %3").arg(p).arg(log.Values[p]).arg(current.Values[p])));
    // Both are the best fits of their objectives: the current's RMSE is the
    // lower, the logarithm's cost.
    QVERIFY(current.Rmse < log.Rmse);
    QCOMPARE_EXACT(current.Rmse, Sqrt(current.Cost / static_cast<double>(c.currents.size())));
    QCOMPARE_EXACT(log.CurrentFloor, 1e-13);
    QCOMPARE_EXACT(current.CurrentFloor, 0.0);
}

// Points below the floor are left out of the logarithm's fit, listed by
// index: the fit is that of the other points alone, bit for bit.
void TestObjectives::pointsBelowTheFloorAreLeftOut()
{
    synthetic::Curve c = DarkCurve(3, 0);
    FitOptions o = OptionsFor(c, FitObjective::Log, false);
    o.Held[FitJph] = 0.0;
    o.CurrentFloor = 1e-9;
    // Two points of the other sign below the floor, one at 0.
    c.currents[1] = -c.currents[1];
    c.currents[4] = 0;
    const FitResult all = FitMeasuredCurve(c.voltages, c.currents, o);
    std::vector<std::size_t> below;
    synthetic::Curve kept = c;
    kept.voltages.clear();
    kept.currents.clear();
    for (std::size_t k = 0; k < c.currents.size(); ++k) {
        if (std::fabs(c.currents[k]) < 1e-9) {
            below.push_back(k);
        } else {
            kept.voltages.push_back(c.voltages[k]);
            kept.currents.push_back(c.currents[k]);
        }
    }
    QVERIFY(below.size() >= 5 && below.size() < c.currents.size() - 10);
    QCOMPARE(all.LeftOut.size(), below.size());
    for (std::size_t k = 0; k < below.size(); ++k) {
        QCOMPARE(all.LeftOut[k].Index, below[k]);
        QCOMPARE(all.LeftOut[k].Reason, std::string("below-current-floor"));
    }
    const FitResult alone = FitMeasuredCurve(kept.voltages, kept.currents, o);
    for (int p = 0; p < FitParameterCount; ++p)
        QCOMPARE_EXACT(all.Values[p], alone.Values[p]);
    QCOMPARE_EXACT(all.Cost, alone.Cost);
    QCOMPARE_EXACT(all.CurrentFloor, 1e-9);
    // The RMSE stays the current's, over every point.
    QCOMPARE(all.ModelCurrents.size(), c.currents.size());
    QVERIFY(all.Rmse != alone.Rmse);
}

// A measured current of the other sign than the model's can never be
// matched: it counts at the floor (no change of sign lowers the cost) and
// is listed; the fit is still the cell's (to 10^-5: with the floor's term
// most of the cost, Rs moved by 10^-6 leaves the cost's last bit as it is).
void TestObjectives::otherSignCountsAtTheFloor()
{
    synthetic::Curve c = DarkCurve(5, 0);
    FitOptions o = OptionsFor(c, FitObjective::Log, false);
    o.Held[FitJph] = 0.0;
    o.CurrentFloor = 1e-12;
    c.currents[2] = -c.currents[2];
    const FitResult r = FitMeasuredCurve(c.voltages, c.currents, o);
    QCOMPARE(r.LeftOut.size(), std::size_t{1});
    QCOMPARE(r.LeftOut[0].Index, std::size_t{2});
    QCOMPARE(r.LeftOut[0].Reason, std::string("sign"));
    QVERIFY(std::isfinite(r.Cost) && r.Cost > 0);
    for (int p : {FitJ0, FitN, FitRs})
        QVERIFY2(std::fabs(r.Values[p] - c.truth[p]) <= 1e-5 * c.truth[p], qPrintable(QString::number(r.Values[p])));
}

// Weighted, the intervals come from χ² and (JᵀJ)⁻¹ alone: standard
// deviations twice as large (exactly) leave the fit as it is and double
// every standard error exactly; the cost is χ², a quarter.
void TestObjectives::weightedIntervalsComeFromChiSquare()
{
    const synthetic::Curve c = synthetic::RandomCurve(77);
    FitOptions o = OptionsFor(c, FitObjective::Current, true);
    const FitResult once = FitMeasuredCurve(c.voltages, c.currents, o);
    for (double& s : o.Sigmas)
        s = 2 * s;
    const FitResult twice = FitMeasuredCurve(c.voltages, c.currents, o);
    QVERIFY(once.Weighted);
    int determined = 0;
    for (int p = 0; p < FitParameterCount; ++p) {
        QCOMPARE_EXACT(twice.Values[p], once.Values[p]);
        QCOMPARE(twice.StandardError[p].has_value(), once.StandardError[p].has_value());
        if (once.StandardError[p]) {
            QCOMPARE_EXACT(*twice.StandardError[p], 2 * *once.StandardError[p]);
            ++determined;
        }
    }
    QVERIFY(determined >= 3);
    QCOMPARE_EXACT(twice.Cost, once.Cost / 4);
}

void TestObjectives::errors_data()
{
    QTest::addColumn<FitObjective>("objective");
    QTest::addColumn<std::vector<double>>("sigmas");
    QTest::addColumn<double>("floor"); // 0: none given
    QTest::addColumn<EFitError::Kind>("kind");
    const std::vector<double> ok(8, 1e-3);
    const auto with = [&](std::size_t k, double x) {
        std::vector<double> s = ok;
        s[k] = x;
        return s;
    };
    QTest::newRow("σ 0") << FitObjective::Current << with(3, 0.0) << 0.0 << EFitError::Kind::BadSigma;
    QTest::newRow("σ below 0") << FitObjective::Current << with(0, -1e-3) << 0.0 << EFitError::Kind::BadSigma;
    QTest::newRow("σ NaN") << FitObjective::Log << with(7, std::nan("")) << 0.0 << EFitError::Kind::BadSigma;
    QTest::newRow("σ infinite") << FitObjective::Relative << with(2, Infinity) << 0.0 << EFitError::Kind::BadSigma;
    QTest::newRow("σ one short") << FitObjective::Current << std::vector<double>(7, 1e-3) << 0.0
                                 << EFitError::Kind::BadSigma;
    QTest::newRow("floor below 0") << FitObjective::Log << std::vector<double>{} << -1e-9
                                   << EFitError::Kind::BadCurrentFloor;
    QTest::newRow("floor infinite") << FitObjective::Relative << std::vector<double>{} << Infinity
                                    << EFitError::Kind::BadCurrentFloor;
    QTest::newRow("floor NaN") << FitObjective::Log << std::vector<double>{} << std::nan("")
                               << EFitError::Kind::BadCurrentFloor;
    QTest::newRow("floor above all but five") << FitObjective::Log << std::vector<double>{} << 0.6
                                              << EFitError::Kind::TooFewPoints;
}

void TestObjectives::errors()
{
    QFETCH(FitObjective, objective);
    QFETCH(std::vector<double>, sigmas);
    QFETCH(double, floor);
    QFETCH(EFitError::Kind, kind);
    const std::vector<double> v{-0.1, 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const std::vector<double> i{-1, -1, -1, -0.9, -0.5, 0.2, 0.3, 1};
    FitOptions o;
    o.Objective = objective;
    o.Sigmas = sigmas;
    if (floor != 0)
        o.CurrentFloor = floor;
    try {
        FitMeasuredCurve(v, i, o);
        QFAIL("no error");
    } catch (const EFitError& e) {
        QVERIFY(e.ErrorKind() == kind);
        QCOMPARE(e.Message(), e.Text(Language::Japanese));
        QVERIFY(e.Text(Language::English) != e.Text(Language::Japanese));
    }
}

QTEST_GUILESS_MAIN(TestObjectives)
#include "tst_objectives.moc"
