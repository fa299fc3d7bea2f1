// The continuous solution of the diode equation: the exact root lies within
// a few ulps (and the rounding of the exponent's argument) of the result,
// for cells from ordinary to extreme; Rs = 0 and a tiny Rs agree; the
// program's 10 µA scan approaches it.

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

#include <mpfr.h>

#include "cellparameters.h"
#include "onediode.h"
#include "sweep.h"

using namespace cellsim;
using namespace cellsim::fit;

namespace {

// F(I) = I0·(e^((V − I·Rs)/a) − 1) + (V − I·Rs)·Gsh − Iph − I in 256-bit
// arithmetic from the double inputs (a = n·Vt as the double the code forms).
int ExactResidualSign(const DiodeCell& c, double v, double i)
{
    const double a = c.DiodeFactor * ThermalVoltage(c.Temperature);
    mpfr_t vd, t, f;
    mpfr_inits2(256, vd, t, f, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(t, i, MPFR_RNDN);
    mpfr_mul_d(t, t, c.SeriesResistance, MPFR_RNDN);
    mpfr_d_sub(vd, v, t, MPFR_RNDN);          // vd = V − I·Rs
    mpfr_div_d(t, vd, a, MPFR_RNDN);
    mpfr_expm1(t, t, MPFR_RNDN);
    mpfr_mul_d(f, t, c.SaturationCurrent, MPFR_RNDN);
    mpfr_mul_d(t, vd, c.ShuntConductance, MPFR_RNDN);
    mpfr_add(f, f, t, MPFR_RNDN);
    mpfr_sub_d(f, f, c.Photocurrent, MPFR_RNDN);
    mpfr_sub_d(f, f, i, MPFR_RNDN);
    const int sign = mpfr_sgn(f);
    mpfr_clears(vd, t, f, static_cast<mpfr_ptr>(nullptr));
    return sign;
}

// The tolerance in I: four ulps of the result, plus four roundings of each
// term of the equation (the exponential's with its argument's magnitude),
// carried to I by the equation's slope.
double Tolerance(const DiodeCell& c, double v, double i)
{
    const double eps = std::numeric_limits<double>::epsilon();
    const double a = c.DiodeFactor * ThermalVoltage(c.Temperature);
    const double vd = v - i * c.SeriesResistance;
    const double x = vd / a;
    const double e = c.SaturationCurrent * std::exp(x);
    const double slope = 1 + c.SeriesResistance * (e / a + c.ShuntConductance);
    const double terms = std::fabs(c.Photocurrent) + c.SaturationCurrent + e * (2 + std::fabs(x)) +
                         std::fabs(vd * c.ShuntConductance) + std::fabs(v) * c.ShuntConductance + std::fabs(i);
    return 4 * eps * std::fabs(i) + 4 * eps * terms / slope + std::numeric_limits<double>::denorm_min();
}

} // namespace

Q_DECLARE_METATYPE(DiodeCell)

class TestOneDiode : public QObject {
    Q_OBJECT
private slots:
    void exactRoot_data();
    void exactRoot();
    void zeroSeriesResistanceIsTheLimit();
    void scanApproachesTheSolution();
    void thermalVoltage();
};

// Cells: Iph, I0, Gsh, Rs, n, T; each over voltages from far reverse to far
// forward bias, where the exponent argument reaches hundreds.
void TestOneDiode::exactRoot_data()
{
    QTest::addColumn<DiodeCell>("cell");
    QTest::newRow("default cell") << DiodeCell{0.005, 5e-14, 2e-5, 10, 1, 300};
    QTest::newRow("no shunt, no Rs") << DiodeCell{0.005, 5e-14, 0, 0, 1, 300};
    QTest::newRow("large cell, A and mΩ") << DiodeCell{8, 1e-10, 0.01, 0.003, 1.3, 300};
    QTest::newRow("µA cell, kΩ Rs") << DiodeCell{2e-6, 1e-18, 1e-7, 2000, 1.8, 300};
    QTest::newRow("J0 at its bound") << DiodeCell{0.01, 1e-40, 1e-4, 1, 0.3, 300};
    QTest::newRow("huge I0, n 10") << DiodeCell{0.01, 1e-2, 0, 1, 10, 300};
    QTest::newRow("tiny Rs") << DiodeCell{0.01, 1e-12, 1e-3, 1e-12, 1, 300};
    QTest::newRow("subnormal Rs") << DiodeCell{0.01, 1e-12, 1e-3, 1e-310, 1, 300};
    QTest::newRow("huge Rs") << DiodeCell{0.01, 1e-12, 1e-3, 1e9, 1, 300};
    QTest::newRow("huge shunt conductance") << DiodeCell{0.01, 1e-12, 1e6, 5, 1, 300};
    QTest::newRow("tiny I0, tiny n") << DiodeCell{1e-3, 1e-300, 0, 0.5, 0.3, 300};
    QTest::newRow("negative photocurrent") << DiodeCell{-0.01, 1e-9, 1e-3, 2, 1.5, 300};
    QTest::newRow("zero photocurrent, cold") << DiodeCell{0, 1e-20, 1e-6, 3, 1, 77};
    QTest::newRow("hot") << DiodeCell{0.02, 1e-6, 1e-3, 0.5, 2, 600};
}

void TestOneDiode::exactRoot()
{
    QFETCH(DiodeCell, cell);
    std::vector<double> voltages;
    for (int k = -40; k <= 40; ++k)
        voltages.push_back(k * 0.05);
    for (double v : {-1e3, -50.0, 5.0, 20.0, 100.0, 1e3, 1e5})
        voltages.push_back(v);
    for (double v : voltages) {
        const double i = ModelCurrent(cell, v);
        if (i == std::numeric_limits<double>::infinity()) {
            // Only where the root lies beyond double range.
            QVERIFY2(ExactResidualSign(cell, v, std::numeric_limits<double>::max()) > 0,
                     qPrintable(QStringLiteral("V = %1").arg(v)));
            continue;
        }
        QVERIFY2(std::isfinite(i), qPrintable(QStringLiteral("V = %1").arg(v)));
        const double d = Tolerance(cell, v, i);
        const int below = ExactResidualSign(cell, v, i - d);
        const int above = ExactResidualSign(cell, v, i + d);
        QVERIFY2(below >= 0 && above <= 0,
                 qPrintable(QStringLiteral("V = %1: I = %2 ± %3 does not hold the root").arg(v).arg(i, 0, 'g', 17).arg(d)));
    }
}

// Rs → 0: the solution with Rs = 1e-300 is that of Rs = 0 to the rounding
// level, and Rs = 1e-9 Ω moves it by about Rs·I·dI/dV.
void TestOneDiode::zeroSeriesResistanceIsTheLimit()
{
    for (double v = -0.5; v <= 0.9; v += 0.01) {
        DiodeCell cell{0.01, 1e-12, 1e-3, 0, 1.2, 300};
        const double atZero = ModelCurrent(cell, v);
        cell.SeriesResistance = 1e-300;
        const double tiny = ModelCurrent(cell, v);
        QVERIFY2(std::fabs(tiny - atZero) <= 4 * std::numeric_limits<double>::epsilon() * (0.01 + std::fabs(atZero)),
                 qPrintable(QStringLiteral("V = %1: %2 vs %3").arg(v).arg(tiny, 0, 'g', 17).arg(atZero, 0, 'g', 17)));
        cell.SeriesResistance = 1e-9;
        const double small = ModelCurrent(cell, v);
        const double conductance = 1e-12 * std::exp(v / (1.2 * ThermalVoltage(300))) / (1.2 * ThermalVoltage(300)) + 1e-3;
        QVERIFY(std::fabs(small - atZero) <= 2e-9 * std::fabs(atZero) * conductance + 1e-16);
    }
}

// The 10 µA scan stops within one step of the continuous solution.
void TestOneDiode::scanApproachesTheSolution()
{
    const TCellParameters p = DefaultCellParameters();
    const DiodeCell cell = DiodeCellFromParameters(p);
    int points = 0;
    double worst = 0;
    SweepCurve(p, [&](double v, double i) {
        ++points;
        worst = std::max(worst, std::fabs(i - ModelCurrent(cell, v)));
    });
    QVERIFY(points > 100);
    QVERIFY2(worst <= 1e-5, qPrintable(QString::number(worst)));
}

// k·T/q with the model's constants, one rounding each.
void TestOneDiode::thermalVoltage()
{
    QCOMPARE(ThermalVoltage(300), (1.381e-23 * 300) / 1.602e-19);
    QVERIFY(ThermalVoltage(300) == (1.381e-23 * 300) / 1.602e-19);
}

QTEST_APPLESS_MAIN(TestOneDiode)
#include "tst_onediode.moc"
