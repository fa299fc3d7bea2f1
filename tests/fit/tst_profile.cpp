// Profile-likelihood intervals: at each end the cost, the other parameters
// re-fitted, is the threshold; the interval holds the fitted value; a side
// that reaches the end of a parameter's range stays open; a parameter on a
// bound makes the intervals conditional on it.

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

#include "exact.h"
#include "fit.h"
#include "onediode.h"
#include "synthetic.h"

using namespace cellsim::fit;

Q_DECLARE_METATYPE(FitObjective)

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// A lit cell of 26 points from −0.1 V to past open circuit (0.80 V), with noise of
// `noise` times the photocurrent (absolute), or of each current (relative).
synthetic::Curve LitCurve(std::uint64_t seed, double noise, bool relative)
{
    synthetic::Curve c;
    c.area = 0.5;
    c.truth = {0.035, 2e-11, 2000.0, 0.8, 1.45};
    synthetic::Generator g{seed};
    synthetic::Sample(c, g, 26, -0.1, 0.85);
    const double iph = c.truth[FitJph] * c.area;
    for (double& i : c.currents)
        i += noise * (relative ? std::fabs(i) : iph) * g.Normal();
    return c;
}

FitOptions OptionsFor(const synthetic::Curve& c, FitObjective objective, bool weighted, FitIntervals intervals)
{
    FitOptions o;
    o.Area = c.area;
    o.Temperature = c.temperature;
    o.Objective = objective;
    o.Intervals = intervals;
    if (weighted)
        for (double i : c.currents)
            o.Sigmas.push_back(1e-3 * std::fabs(i) + 1e-5);
    return o;
}

int FreeParameters(const FitResult& r)
{
    int free = 0;
    for (bool held : r.Held)
        free += !held;
    return free;
}

} // namespace

class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void thresholdIsTheFQuantile();
    void endsLieOnTheThreshold_data();
    void endsLieOnTheThreshold();
    void onlyTheIntervalsChange();
    void sideAtTheRangesEndIsOpen_data();
    void sideAtTheRangesEndIsOpen();
    void openSideIsWithinTheThreshold();
};

// S_min (1 + F(1, ν; 0.95)/ν) with F(1, 21; 0.95) = 4.3248 (tables), and
// χ²_min + 3.8415 weighted.
void TestProfile::thresholdIsTheFQuantile()
{
    QVERIFY(std::fabs(ProfileThreshold(2.0, 26, 5, false) - 2 * (1 + 4.324793 / 21)) < 1e-6);
    QVERIFY(std::fabs(ProfileThreshold(2.0, 11, 1, false) - 2 * (1 + 4.964603 / 10)) < 1e-6);
    QVERIFY(std::fabs(ProfileThreshold(10.0, 26, 5, true) - 13.841459) < 1e-6);
}

// Noisy curves, each objective: at every end found, the best fit with that
// parameter held there has the threshold's cost (to 10^-6), and the
// interval holds the fitted value; a well-determined Jph's interval is
// close to the linear one.
void TestProfile::endsLieOnTheThreshold_data()
{
    QTest::addColumn<FitObjective>("objective");
    QTest::addColumn<bool>("weighted");
    QTest::addColumn<bool>("relativeNoise");
    QTest::newRow("current, absolute noise") << FitObjective::Current << false << false;
    QTest::newRow("current, weighted") << FitObjective::Current << true << true;
    QTest::newRow("relative, relative noise") << FitObjective::Relative << false << true;
    QTest::newRow("log, relative noise") << FitObjective::Log << false << true;
}

void TestProfile::endsLieOnTheThreshold()
{
    QFETCH(FitObjective, objective);
    QFETCH(bool, weighted);
    QFETCH(bool, relativeNoise);
    const synthetic::Curve c = LitCurve(5, relativeNoise ? 1e-3 : 1e-3, relativeNoise);
    const FitOptions o = OptionsFor(c, objective, weighted, FitIntervals::Profile);
    const FitResult r = FitMeasuredCurve(c.voltages, c.currents, o);
    QVERIFY(r.Intervals == FitIntervals::Profile);
    const std::size_t points = c.voltages.size() - r.LeftOut.size();
    const double threshold = ProfileThreshold(r.Cost, points, FreeParameters(r), weighted);
    QVERIFY(threshold > r.Cost);
    int ends = 0;
    for (int p = 0; p < FitParameterCount; ++p) {
        for (int side = 0; side < 2; ++side) {
            const auto& end = r.ProfileEnd[p][side];
            QVERIFY(!(end && r.IntervalOpen[p][side]));
            if (!end)
                continue;
            ++ends;
            QVERIFY2(side == 0 ? *end < r.Values[p] : *end > r.Values[p],
                     qPrintable(QStringLiteral("parameter %1 side %2").arg(p).arg(side)));
            FitOptions held = o;
            held.Held[p] = *end;
            const FitResult at = RefineFit(c.voltages, c.currents, held, r.Values);
            QVERIFY2(std::fabs(at.Cost / threshold - 1) < 1e-6,
                     qPrintable(QStringLiteral("parameter %1 side %2: %3 against %4")
                                    .arg(p)
                                    .arg(side)
                                    .arg(at.Cost, 0, 'g', 17)
                                    .arg(threshold, 0, 'g', 17)));
        }
        if (r.ProfileEnd[p][0] && r.ProfileEnd[p][1]) {
            QVERIFY(r.Interval95[p]);
            QCOMPARE_EXACT(r.Interval95[p]->first, *r.ProfileEnd[p][0]);
            QCOMPARE_EXACT(r.Interval95[p]->second, *r.ProfileEnd[p][1]);
        }
    }
    QVERIFY(ends >= 6);
    // Jph is nearly linear in the model: both kinds agree to a few per cent.
    const FitResult linear =
        FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c, objective, weighted, FitIntervals::Linear));
    QVERIFY(linear.Interval95[FitJph] && r.Interval95[FitJph]);
    const double linearWidth = linear.Interval95[FitJph]->second - linear.Interval95[FitJph]->first;
    const double profileWidth = r.Interval95[FitJph]->second - r.Interval95[FitJph]->first;
    QVERIFY2(std::fabs(profileWidth / linearWidth - 1) < 0.1,
             qPrintable(QStringLiteral("%1 against %2").arg(profileWidth).arg(linearWidth)));
}

// The profile leaves the fit, its standard errors and correlations as the
// linear kind gives them, bit for bit; the linear kind has no profile ends.
void TestProfile::onlyTheIntervalsChange()
{
    const synthetic::Curve c = LitCurve(9, 2e-3, false);
    const FitResult linear =
        FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c, FitObjective::Current, false, FitIntervals::Linear));
    const FitResult profile =
        FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c, FitObjective::Current, false, FitIntervals::Profile));
    QVERIFY(linear.Intervals == FitIntervals::Linear);
    QCOMPARE_EXACT(profile.Cost, linear.Cost);
    QCOMPARE_EXACT(profile.Rmse, linear.Rmse);
    for (int p = 0; p < FitParameterCount; ++p) {
        QCOMPARE_EXACT(profile.Values[p], linear.Values[p]);
        QVERIFY(!linear.ProfileEnd[p][0] && !linear.ProfileEnd[p][1]);
        QVERIFY(!linear.IntervalOpen[p][0] && !linear.IntervalOpen[p][1]);
        QCOMPARE(profile.StandardError[p].has_value(), linear.StandardError[p].has_value());
        if (linear.StandardError[p])
            QCOMPARE_EXACT(*profile.StandardError[p], *linear.StandardError[p]);
        for (int q = 0; q < FitParameterCount; ++q) {
            QCOMPARE(profile.Correlation[p][q].has_value(), linear.Correlation[p][q].has_value());
            if (linear.Correlation[p][q])
                QCOMPARE_EXACT(*profile.Correlation[p][q], *linear.Correlation[p][q]);
        }
    }
    QVERIFY(profile.Evaluations > linear.Evaluations);
}

// Curves whose best fit lies on a bound: the side towards it is open (no
// end), the other closed; both kinds name the parameter as one the
// intervals are conditional on.
void TestProfile::sideAtTheRangesEndIsOpen_data()
{
    QTest::addColumn<double>("rsh");
    QTest::addColumn<double>("rs");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<int>("openSide");
    QTest::newRow("no shunt: Rsh open above") << Infinity << 2.0 << int(FitRsh) << 1;
    QTest::newRow("no series resistance: Rs open below") << 300.0 << 0.0 << int(FitRs) << 0;
}

void TestProfile::sideAtTheRangesEndIsOpen()
{
    QFETCH(double, rsh);
    QFETCH(double, rs);
    QFETCH(int, parameter);
    QFETCH(int, openSide);
    synthetic::Curve c;
    c.truth = {0.02, 1e-11, rsh, rs, 1.3};
    synthetic::Generator g{1};
    synthetic::Sample(c, g, 25, -0.2, 0.7);
    const FitResult linear =
        FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c, FitObjective::Current, false, FitIntervals::Linear));
    const FitResult r =
        FitMeasuredCurve(c.voltages, c.currents, OptionsFor(c, FitObjective::Current, false, FitIntervals::Profile));
    QVERIFY(r.Bound[parameter] != AtBound::None);
    QVERIFY(r.IntervalOpen[parameter][openSide]);
    QVERIFY(!r.ProfileEnd[parameter][openSide]);
    QVERIFY(!r.Interval95[parameter]);
    QVERIFY(OpenIntervalParameters(r) == std::vector<int>{parameter});
    QVERIFY(ConditionalParameters(r) == std::vector<int>{parameter});
    QVERIFY(ConditionalParameters(linear) == std::vector<int>{parameter});
    QVERIFY(OpenIntervalParameters(linear).empty());
}

// A curve that stops well before open circuit (0.65 V of 0.80 V) leaves J0
// free to fall to its range's end within the threshold, with n and Rs
// following: its lower side is open, not an end at 10^-40, and the global
// fit with J0 held there is indeed within the threshold.
void TestProfile::openSideIsWithinTheThreshold()
{
    synthetic::Curve c;
    c.area = 0.5;
    c.truth = {0.035, 2e-11, 2000.0, 0.8, 1.45};
    synthetic::Generator g{5};
    synthetic::Sample(c, g, 26, -0.1, 0.65);
    for (double& i : c.currents)
        i += 1e-3 * c.truth[FitJph] * c.area * g.Normal();
    const FitOptions o = OptionsFor(c, FitObjective::Current, false, FitIntervals::Profile);
    const FitResult r = FitMeasuredCurve(c.voltages, c.currents, o);
    const double threshold = ProfileThreshold(r.Cost, c.voltages.size(), FreeParameters(r), false);
    QVERIFY(r.Bound[FitJ0] == AtBound::None);
    QVERIFY(r.IntervalOpen[FitJ0][0] && !r.ProfileEnd[FitJ0][0]);
    QVERIFY(r.ProfileEnd[FitJ0][1] && *r.ProfileEnd[FitJ0][1] > r.Values[FitJ0]);
    FitOptions held = o;
    held.Intervals = FitIntervals::Linear;
    held.Held[FitJ0] = MinimumSaturationCurrentDensity;
    const FitResult atEnd = FitMeasuredCurve(c.voltages, c.currents, held);
    QVERIFY2(atEnd.Cost <= threshold, qPrintable(QStringLiteral("%1 against %2").arg(atEnd.Cost).arg(threshold)));
}

QTEST_APPLESS_MAIN(TestProfile)
#include "tst_profile.moc"
