// The global fit: it reaches the best fit a much denser search finds, it
// recovers known cells within its reported intervals, it keeps held values
// and reports bounds, and it refuses points it cannot fit.

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "errors.h"
#include "exact.h"
#include "fit.h"
#include "onediode.h"
#include "synthetic.h"

using namespace cellsim;
using namespace cellsim::fit;

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

FitOptions OptionsFor(const synthetic::Curve& c)
{
    FitOptions o;
    o.Area = c.area;
    o.Temperature = c.temperature;
    return o;
}

// The reference: the local solver from a dense grid of starts over the
// fit's whole range.
double ReferenceRmse(const synthetic::Curve& c)
{
    return synthetic::ReferenceFit(c.voltages, c.currents, OptionsFor(c), synthetic::DenseStartGrid()).Rmse;
}

int CasesFromEnvironment(int fallback)
{
    const char* text = std::getenv("SOLARCELL_FIT_CASES");
    return text ? std::max(1, std::atoi(text)) : fallback;
}

} // namespace

Q_DECLARE_METATYPE(EFitError::Kind)
Q_DECLARE_METATYPE(AtBound)

class TestFit : public QObject {
    Q_OBJECT
private slots:
    void reachesTheReferenceOptimum();
    void recoversKnownCells_data();
    void recoversKnownCells();
    void intervalsCoverTheTruth();
    void heldValuesStay();
    void boundsAreReported_data();
    void boundsAreReported();
    void reportedFiguresAreThoseOfTheValues();
    void orderOfPointsDoesNotMatter();
    void errors_data();
    void errors();
    void monitorEndsTheFit();
    void stagesInOrder();
    void saturationBoundIsADensityBound();
    void studentQuantile_data();
    void studentQuantile();
    void studentQuantileIsContinuous();
};

// On random curves the fit's RMSE is never above the reference's by more
// than 10^-9 of it. SOLARCELL_FIT_CASES sets the number of curves (fewer
// where the tests run emulated).
void TestFit::reachesTheReferenceOptimum()
{
    const int cases = CasesFromEnvironment(40);
    int worse = 0;
    QString first;
    for (int k = 0; k < cases; ++k) {
        const synthetic::Curve c = synthetic::RandomCurve(static_cast<std::uint64_t>(k));
        const FitResult fit = FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c));
        const double reference = ReferenceRmse(c);
        if (fit.Rmse > (1 + 1e-9) * reference) {
            if (worse++ == 0)
                first = QStringLiteral("curve %1: fit %2, reference %3").arg(k).arg(fit.Rmse, 0, 'g', 17).arg(reference, 0, 'g', 17);
        }
    }
    QVERIFY2(worse == 0, qPrintable(QStringLiteral("%1 of %2 curves above the reference; %3").arg(worse).arg(cases).arg(first)));
}

// Cells with every parameter visible in the curve: the true values lie in
// the reported 95 % intervals, all of them determined. The noise seeds are
// chosen: with five 95 % intervals per curve, about one curve in four has
// a true value outside one of them (the first two rows do with seeds 1
// and 2); intervalsCoverTheTruth checks the rate.
void TestFit::recoversKnownCells_data()
{
    QTest::addColumn<double>("jph");
    QTest::addColumn<double>("j0");
    QTest::addColumn<double>("rsh");
    QTest::addColumn<double>("rs");
    QTest::addColumn<double>("n");
    QTest::addColumn<double>("noise");      // of the photocurrent
    QTest::addColumn<std::uint64_t>("seed");

    QTest::newRow("default cell") << 0.01 << 1e-13 << 5e4 << 10.0 << 1.0 << 1e-3 << std::uint64_t(3);
    QTest::newRow("silicon, 35 mA") << 0.035 << 1e-12 << 30.0 << 0.02 << 1.2 << 1e-3 << std::uint64_t(3);
    QTest::newRow("n 2, strong shunt") << 0.02 << 1e-8 << 200.0 << 1.0 << 2.0 << 3e-4 << std::uint64_t(3);
    QTest::newRow("µA cell") << 2e-5 << 1e-15 << 1e6 << 2000.0 << 1.5 << 1e-3 << std::uint64_t(4);
    QTest::newRow("n 1.4, low noise") << 0.03 << 1e-10 << 500.0 << 0.5 << 1.4 << 1e-4 << std::uint64_t(5);
}

void TestFit::recoversKnownCells()
{
    QFETCH(double, jph);
    QFETCH(double, j0);
    QFETCH(double, rsh);
    QFETCH(double, rs);
    QFETCH(double, n);
    QFETCH(double, noise);
    QFETCH(std::uint64_t, seed);
    synthetic::Curve c;
    c.truth = {jph, j0, rsh, rs, n};
    c.noise = noise * jph * c.area;
    synthetic::Generator g{seed};
    const double a = n * ThermalVoltage(c.temperature);
    const double voc = a * std::log1p(jph / j0);
    synthetic::Sample(c, g, 40, -0.2, 1.05 * voc);
    const FitResult r = FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c));
    for (int p = 0; p < FitParameterCount; ++p) {
        QVERIFY2(r.Interval95[p].has_value(), qPrintable(QStringLiteral("parameter %1 not determined").arg(p)));
        const auto [lo, hi] = *r.Interval95[p];
        QVERIFY2(lo <= c.truth[p] && c.truth[p] <= hi,
                 qPrintable(QStringLiteral("parameter %1: %2 outside [%3, %4], fitted %5")
                                .arg(p).arg(c.truth[p]).arg(lo).arg(hi).arg(r.Values[p])));
        QVERIFY(lo <= r.Values[p] && r.Values[p] <= hi);
        QVERIFY(*r.StandardError[p] > 0);
        QCOMPARE(*r.Correlation[p][p], 1.0);
        for (int q = 0; q < FitParameterCount; ++q) {
            QVERIFY(r.Correlation[p][q] && std::abs(*r.Correlation[p][q]) <= 1);
            QCOMPARE_EXACT(*r.Correlation[p][q], *r.Correlation[q][p]);
        }
    }
}

// Over many random curves, about 95 % of the determined intervals hold the
// true value (at least 85 % here, for a finite sample and the linearisation).
void TestFit::intervalsCoverTheTruth()
{
    const int cases = CasesFromEnvironment(60);
    int determined = 0;
    int covered = 0;
    for (int k = 0; k < cases; ++k) {
        const synthetic::Curve c = synthetic::RandomCurve(static_cast<std::uint64_t>(1000 + k));
        const FitResult r = FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c));
        for (int p = 0; p < FitParameterCount; ++p) {
            if (!r.Interval95[p])
                continue;
            ++determined;
            covered += r.Interval95[p]->first <= c.truth[p] && c.truth[p] <= r.Interval95[p]->second;
        }
    }
    QVERIFY(determined >= cases);
    QVERIFY2(covered >= 0.85 * determined, qPrintable(QStringLiteral("%1 of %2").arg(covered).arg(determined)));
}

// Held values are used exactly and reported as held, without uncertainty;
// the others are fitted.
void TestFit::heldValuesStay()
{
    synthetic::Curve c;
    c.truth = {0.03, 1e-10, 500.0, 0.5, 1.4};
    c.noise = 3e-6;
    synthetic::Generator g{9};
    synthetic::Sample(c, g, 30, -0.1, 0.7);
    FitOptions o = OptionsFor(c);
    o.Held[FitN] = 1.3;
    o.Held[FitRsh] = 777.0;
    const FitResult r = FitMeasuredCurve(c.voltages, c.currents, o);
    QCOMPARE_EXACT(r.Values[FitN], 1.3);
    QCOMPARE_EXACT(r.Values[FitRsh], 777.0);
    for (int p : {FitN, FitRsh}) {
        QVERIFY(r.Held[p]);
        QVERIFY(r.Bound[p] == AtBound::None);
        QVERIFY(!r.StandardError[p] && !r.Interval95[p]);
    }
    QVERIFY(!r.Held[FitJph] && !r.Held[FitJ0] && !r.Held[FitRs]);
    // The best fit with n and Rsh held is no worse than the local solver
    // finds from the true values.
    const FitResult local = RefineFit(c.voltages, c.currents, o, c.truth);
    QVERIFY(r.Rmse <= (1 + 1e-9) * local.Rmse);
}

// Noise-free curves whose best fit lies on a bound.
void TestFit::boundsAreReported_data()
{
    QTest::addColumn<double>("rsh");
    QTest::addColumn<double>("rs");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<AtBound>("bound");
    QTest::addColumn<double>("value");

    QTest::newRow("no shunt") << Infinity << 2.0 << int(FitRsh) << AtBound::Infinity << Infinity;
    QTest::newRow("no series resistance") << 300.0 << 0.0 << int(FitRs) << AtBound::Lower << 0.0;
}

void TestFit::boundsAreReported()
{
    QFETCH(double, rsh);
    QFETCH(double, rs);
    QFETCH(int, parameter);
    QFETCH(AtBound, bound);
    QFETCH(double, value);
    synthetic::Curve c;
    c.truth = {0.02, 1e-11, rsh, rs, 1.3};
    synthetic::Generator g{1};
    synthetic::Sample(c, g, 25, -0.2, 0.7);
    const FitResult r = FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c));
    QVERIFY(r.Bound[parameter] == bound);
    QCOMPARE_EXACT(r.Values[parameter], value);
    QVERIFY(!r.Interval95[parameter] && !r.StandardError[parameter]);
    QVERIFY2(r.Rmse <= 1e-12 * 0.02, qPrintable(QString::number(r.Rmse)));
}

// The RMSE, model currents and residuals are those EvaluateFit gives for
// the reported values, bit for bit, in the order of the points given.
void TestFit::reportedFiguresAreThoseOfTheValues()
{
    const synthetic::Curve c = synthetic::RandomCurve(42);
    const FitResult r = FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c));
    const Evaluation e = EvaluateFit(c.voltages, c.currents, r.Values, c.area, c.temperature);
    QCOMPARE_EXACT(r.Rmse, e.Rmse);
    QCOMPARE(r.ModelCurrents.size(), c.voltages.size());
    for (std::size_t k = 0; k < c.voltages.size(); ++k) {
        QCOMPARE_EXACT(r.ModelCurrents[k], e.ModelCurrents[k]);
        QCOMPARE_EXACT(r.Residuals[k], c.currents[k] - r.ModelCurrents[k]);
    }
    QVERIFY(r.Evaluations > 0);
}

// The points are summed in voltage order: a reversed file gives the same
// doubles.
void TestFit::orderOfPointsDoesNotMatter()
{
    const synthetic::Curve c = synthetic::RandomCurve(7);
    std::vector<double> v(c.voltages.rbegin(), c.voltages.rend());
    std::vector<double> i(c.currents.rbegin(), c.currents.rend());
    const FitResult forward = FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c));
    const FitResult backward = FitMeasuredCurve(v, i, OptionsFor(c));
    for (int p = 0; p < FitParameterCount; ++p)
        QCOMPARE_EXACT(backward.Values[p], forward.Values[p]);
    QCOMPARE_EXACT(backward.Rmse, forward.Rmse);
    QCOMPARE_EXACT(backward.Residuals.front(), forward.Residuals.back());
}

void TestFit::errors_data()
{
    QTest::addColumn<std::vector<double>>("voltages");
    QTest::addColumn<std::vector<double>>("currents");
    QTest::addColumn<int>("held"); // how many parameters are held (the first ones)
    QTest::addColumn<EFitError::Kind>("kind");

    const std::vector<double> six{-0.1, 0, 0.1, 0.2, 0.3, 0.4};
    const std::vector<double> sixI{-1, -1, -1, -0.9, -0.5, 0.5};
    QTest::newRow("five points, five free") << std::vector<double>(six.begin(), six.end() - 1)
                                            << std::vector<double>(sixI.begin(), sixI.end() - 1) << 0
                                            << EFitError::Kind::TooFewPoints;
    QTest::newRow("no points") << std::vector<double>{} << std::vector<double>{} << 0 << EFitError::Kind::TooFewPoints;
    QTest::newRow("all voltages equal") << std::vector<double>(6, 0.3) << sixI << 0 << EFitError::Kind::AllVoltagesEqual;
    std::vector<double> nanV = six;
    nanV[2] = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("NaN voltage") << nanV << sixI << 0 << EFitError::Kind::NotFinite;
    std::vector<double> infI = sixI;
    infI[5] = Infinity;
    QTest::newRow("infinite current") << six << infI << 0 << EFitError::Kind::NotFinite;
    QTest::newRow("sizes differ") << six << std::vector<double>(sixI.begin(), sixI.end() - 1) << 0
                                  << EFitError::Kind::SizeMismatch;
    QTest::newRow("held J0 of 0") << six << sixI << 2 << EFitError::Kind::BadHeldValue;
    QTest::newRow("a cost beyond double range")
        << six << std::vector<double>{-1e300, 1e300, -1e300, 1e300, -1e300, 1e300} << 0 << EFitError::Kind::NoFiniteFit;
}

void TestFit::errors()
{
    QFETCH(std::vector<double>, voltages);
    QFETCH(std::vector<double>, currents);
    QFETCH(int, held);
    QFETCH(EFitError::Kind, kind);
    FitOptions o;
    if (held >= 2) {
        o.Held[FitJph] = 0.01;
        o.Held[FitJ0] = 0.0;
    }
    try {
        FitMeasuredCurve(voltages, currents, o);
        QFAIL("no error");
    } catch (const EFitError& e) {
        QVERIFY(e.ErrorKind() == kind);
        QCOMPARE(e.Message(), e.Text(Language::Japanese));
        QVERIFY(!e.Text(Language::English).empty());
        QVERIFY(e.Text(Language::English) != e.Text(Language::Japanese));
        QCOMPARE(std::string(e.ClassName()), std::string("EFitError"));
    }
}

// A curve with no diode to speak of: J0 sits on its bound, a bound of the
// density, so every area gives the same whole cell and flags the bound.
void TestFit::saturationBoundIsADensityBound()
{
    std::vector<double> v, i;
    for (int k = 0; k <= 14; ++k) {
        v.push_back(-0.1 + 0.05 * k);
        i.push_back(-0.015 + v.back() / 1000);
    }
    std::optional<FitResult> reference;
    for (const double area : {1.0, 0.01, 250.0}) {
        FitOptions o;
        o.Area = area;
        const FitResult r = FitMeasuredCurve(v, i, o);
        QVERIFY2(r.Bound[FitJ0] == AtBound::Lower, qPrintable(QString::number(area)));
        QVERIFY(r.Values[FitJ0] < 1.0001 * MinimumSaturationCurrentDensity);
        if (!reference) {
            reference = r;
            continue;
        }
        // Whole-cell values: the same cell, to rounding.
        QVERIFY(std::fabs(r.Values[FitJph] * area / (reference->Values[FitJph]) - 1) < 1e-9);
        QVERIFY(r.Rmse < 1e-12);
    }
}

// A monitor that throws ends the fit with its error.
void TestFit::monitorEndsTheFit()
{
    const synthetic::Curve c = synthetic::RandomCurve(3);
    FitOptions o = OptionsFor(c);
    int calls = 0;
    o.Monitor = [&] {
        if (++calls == 3)
            throw ERunCancelled();
    };
    QVERIFY_THROWS_EXCEPTION(ERunCancelled, FitMeasuredCurve(c.voltages, c.currents, o));
    QCOMPARE(calls, 3);
}

// The fit says when each stage begins, once each and in order, with the
// monitor's calls inside them (the search is watched, so Cancel is felt
// there); watching changes nothing; a refinement alone begins with its
// refinement; a stage callback that throws ends the fit.
void TestFit::stagesInOrder()
{
    const synthetic::Curve c = synthetic::RandomCurve(5);
    FitOptions o = OptionsFor(c);
    const FitResult unwatched = FitMeasuredCurve(c.voltages, c.currents, o);
    std::string log;
    o.Monitor = [&] { log += 'm'; };
    o.Stage = [&](FitStage stage) { log += "0SRU"[static_cast<int>(stage)]; };
    const FitResult watched = FitMeasuredCurve(c.voltages, c.currents, o);
    std::string stages;
    for (char x : log)
        if (x != 'm')
            stages += x;
    QCOMPARE(QString::fromStdString(stages), QStringLiteral("SRU"));
    QVERIFY2(log.front() == 'S' && log.find('m') < log.find('R'), log.c_str());
    for (int p = 0; p < FitParameterCount; ++p)
        QCOMPARE_EXACT(watched.Values[static_cast<std::size_t>(p)], unwatched.Values[static_cast<std::size_t>(p)]);
    QCOMPARE_EXACT(watched.Rmse, unwatched.Rmse);

    log.clear();
    RefineFit(c.voltages, c.currents, o, watched.Values);
    stages.clear();
    for (char x : log)
        if (x != 'm')
            stages += x;
    QCOMPARE(QString::fromStdString(stages), QStringLiteral("RU"));

    o.Stage = [](FitStage stage) {
        if (stage == FitStage::Refinement)
            throw ERunCancelled();
    };
    QVERIFY_THROWS_EXCEPTION(ERunCancelled, FitMeasuredCurve(c.voltages, c.currents, o));
}

// The 0.975 quantile of Student's t: closed forms for 1 and 2 degrees of
// freedom (tan(0.475π); 0.95/√0.04875), table values to 12 digits, the
// normal quantile as the limit (within the first term of its expansion).
void TestFit::studentQuantile_data()
{
    QTest::addColumn<long>("dof");
    QTest::addColumn<double>("quantile");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("1") << 1L << 12.706204736174705 << 2e-14;
    QTest::newRow("2") << 2L << 4.302652729749464 << 1e-14;
    QTest::newRow("3") << 3L << 3.18244630528 << 1e-11;
    QTest::newRow("10") << 10L << 2.22813885199 << 1e-11;
    QTest::newRow("30") << 30L << 2.04227245630 << 1e-11;
    QTest::newRow("1000") << 1000L << 1.96233908083 << 1e-11;
    QTest::newRow("10^9") << 1000000000L << 1.959963984540054 << 3e-9;
}

void TestFit::studentQuantile()
{
    QFETCH(long, dof);
    QFETCH(double, quantile);
    QFETCH(double, tolerance);
    const double t = StudentQuantile975(dof);
    QVERIFY2(std::fabs(t - quantile) <= tolerance, qPrintable(QString::number(t, 'g', 17)));
}

// Where the finite sums give way to the expansion, the quantile falls
// smoothly: the step from 1000 to 1001 is that of the expansion's first
// first two terms.
void TestFit::studentQuantileIsContinuous()
{
    const double z = 1.959963984540054;
    const double step = StudentQuantile975(1000) - StudentQuantile975(1001);
    const double z2 = z * z;
    const double expected = (z2 + 1) * z / 4 * (1.0 / 1000 - 1.0 / 1001) +
                            ((5 * z2 + 16) * z2 + 3) * z / 96 * (1.0 / 1e6 - 1.0 / (1001.0 * 1001.0));
    QVERIFY2(std::fabs(step - expected) <= 1e-5 * expected, qPrintable(QString::number(step, 'g', 17)));
}

QTEST_APPLESS_MAIN(TestFit)
#include "tst_fit.moc"
