// The diode balance, the exponential's range rules and the current scan.

#include <QtTest>

#include <cfenv>
#include <cmath>
#include <limits>

#include "diode.h"
#include "errors.h"
#include "exact.h"
#include "exponential.h"
#include "modelfixture.h"

using namespace cellsim;

class TestDiode : public QObject {
    Q_OBJECT
private slots:
    void scan_data();
    void scan();
    void equalBalanceTakesOneStep();
    void scanCurrentsAccumulateRounding();
    void overflowingBalancesAreSteppedOver();
    void exponentialRange_data();
    void exponentialRange();
    void faults_data();
    void faults();
    void zeroSaturationCurrentIsLinear();
    void callerFlagsSurvive();
};

Q_DECLARE_METATYPE(std::uint64_t)

// One scan: parameters, voltage, the current it settles on and the number of
// balance evaluations (steps + 1).
void TestDiode::scan_data()
{
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("current");
    QTest::addColumn<std::uint64_t>("evaluations");

    QTest::newRow("defaults at -0.2: start current, no step") << QStringList{} << -0.2 << -0.005 << std::uint64_t(1);
    QTest::newRow("defaults at the 151st voltage") << QStringList{} << -0.04999999999999988 << -0.0049900000000000005
                                                   << std::uint64_t(2);
    QTest::newRow("area 2 at -0.2") << QStringList{"2=2"} << -0.2 << -0.01999 << std::uint64_t(2);
    QTest::newRow("defaults at the last voltage: 1001 steps")
        << QStringList{} << 0.7230000000000008 << 0.0050099999999999294 << std::uint64_t(1002);
    QTest::newRow("Rs 5000 at -0.2: 483 steps") << QStringList{"5=5000"} << -0.2 << -0.00017000000000003492
                                                << std::uint64_t(484);
}

void TestDiode::scan()
{
    QFETCH(QStringList, overrides);
    QFETCH(double, voltage);
    QFETCH(double, current);
    QFETCH(std::uint64_t, evaluations);

    std::uint64_t counted = 0;
    QCOMPARE_EXACT(SolveCurrent(fixture::Parameters(overrides), voltage, &counted), current);
    QCOMPARE(counted, evaluations);
}

// A balance equal to the scan current does not stop the scan.
void TestDiode::equalBalanceTakesOneStep()
{
    const TCellParameters defaults = fixture::Parameters();
    QCOMPARE_EXACT(DiodeBalance(defaults, -0.04999999999999988, -0.005), -0.005);
    const TCellParameters area2 = fixture::Parameters({"2=2"});
    QCOMPARE_EXACT(DiodeBalance(area2, -0.2, -0.02), -0.02);

    // Below the start current the start current itself is the answer.
    const double balance = DiodeBalance(defaults, -0.2, -0.005);
    QVERIFY(balance < -0.005);
    QVERIFY(balance > -0.0050031);
}

// Scan currents are sums rounded one at a time, not start + k·step.
void TestDiode::scanCurrentsAccumulateRounding()
{
    double i = -0.005;
    for (int k = 0; k < 494; ++k)
        i = static_cast<double>(Extended(i) + Extended(CurrentStep));
    QCOMPARE_EXACT(i, -0.00006000000000003493);
    QCOMPARE_EXACT(SolveCurrent(fixture::Parameters(), 0.6540000000000007), i);
}

// With Rs 5000 the first 129 scan currents at -0.2 V overflow the
// exponential: each is reported, gives +∞ and is stepped over.
void TestDiode::overflowingBalancesAreSteppedOver()
{
    const TCellParameters p = fixture::Parameters({"5=5000"});
    QCOMPARE(DiodeBalance(p, -0.2, -0.005), std::numeric_limits<double>::infinity());

    fixture::ReportCounter reports;
    SolveCurrent(p, -0.2);
    QCOMPARE(reports.count(), std::uint64_t(129));
}

// argument, whether it is reported, and the result's magnitude bracket
// (exact zero and infinity compared exactly).
void TestDiode::exponentialRange_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");

    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("709.78") << 709.78 << false << 1.79275e308 << 1.79285e308;
    QTest::newRow("just below the upper threshold")
        << std::nextafter(ExpOverflowThreshold, 0.0) << false << 1.7967e308 << 1.7969e308;
    QTest::newRow("upper threshold") << ExpOverflowThreshold << true << inf << inf;
    QTest::newRow("ln of the largest double") << 709.782712893384 << true << inf << inf;
    QTest::newRow("1e300") << 1e300 << true << inf << inf;
    QTest::newRow("-708.3959") << -708.3959 << false << 2.2261e-308 << 2.2263e-308;
    QTest::newRow("lower threshold") << ExpUnderflowThreshold << false << 0.0 << 0.0;
    QTest::newRow("-1e300") << -1e300 << false << 0.0 << 0.0;
    QTest::newRow("0") << 0.0 << false << 1.0 << 1.0;
}

void TestDiode::exponentialRange()
{
    QFETCH(double, x);
    QFETCH(bool, reported);
    QFETCH(double, low);
    QFETCH(double, high);

    fixture::ReportCounter reports;
    const Extended e = Exponential(x);
    QCOMPARE(reports.count(), std::uint64_t(reported ? 1 : 0));
    QVERIFY2(e >= low && e <= high, qPrintable(exact::Text(e)));
    if (low == 0.0)
    {
        using std::signbit;
        QVERIFY(!signbit(e));
    }
}

// A balance that faults, and the error it raises.
void TestDiode::faults_data()
{
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("current");
    QTest::addColumn<QString>("errorClass");

    QTest::newRow("n 0") << QStringList{"6=0"} << -0.2 << -0.005 << "EZeroDivide";
    QTest::newRow("T 0") << QStringList{"7=0"} << -0.2 << -0.005 << "EZeroDivide";
    QTest::newRow("n 0 and V - I·Rs = 0: 0/0") << QStringList{"6=0"} << 0.0 << 0.0 << "EInvalidOp";
    QTest::newRow("Rsh 0") << QStringList{"4=0"} << -0.2 << -0.005 << "EZeroDivide";
    QTest::newRow("Rsh 0 and V - I·Rs = 0: 0/0") << QStringList{"4=0"} << 0.0 << 0.0 << "EInvalidOp";
    QTest::newRow("n 1e-310: argument beyond double range") << QStringList{"6=1e-310"} << -0.2 << -0.005
                                                            << "EOverflow";
    // An overflowing exponential times a zero saturation current.
    QTest::newRow("J0 0 with Rs 5000") << QStringList{"3=0", "5=5000"} << -0.2 << -0.005 << "EInvalidOp";
    // A finite exponential near 1e307 times J0·A = 5e299 leaves double range.
    QTest::newRow("J0 1e300: balance beyond double range") << QStringList{"3=1e300", "7=8.2"} << 0.5 << 0.0
                                                           << "EOverflow";
    // The invalid product comes before the division by zero in the shunt term.
    QTest::newRow("J0 0, Rs 5000, Rsh 0: first fault wins") << QStringList{"3=0", "5=5000", "4=0"} << -0.2
                                                            << -0.005 << "EInvalidOp";
}

void TestDiode::faults()
{
    QFETCH(QStringList, overrides);
    QFETCH(double, voltage);
    QFETCH(double, current);
    QFETCH(QString, errorClass);

    const TCellParameters p = fixture::Parameters(overrides);
    QString raised = "nothing";
    try {
        DiodeBalance(p, voltage, current);
    } catch (const Exception& e) {
        raised = e.ClassName();
    }
    QCOMPARE(raised, errorClass);
}

void TestDiode::zeroSaturationCurrentIsLinear()
{
    const TCellParameters p = fixture::Parameters({"3=0"});
    // r = V/Rsh - Jph·A: no exponential term at all.
    const double r = DiodeBalance(p, 0.5, 0.0);
    QCOMPARE_EXACT(r, static_cast<double>(Extended(0.5) / Extended(50000.0) - Extended(0.01) * Extended(0.5)));
}

// A model call runs with clean flags of its own and hands the caller's flags
// back untouched, after success and after an error alike.
void TestDiode::callerFlagsSurvive()
{
    const TCellParameters defaults = fixture::Parameters();
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_OVERFLOW | FE_INVALID);
    // Where raising overflow takes an operation (ARM64), inexact comes up too.
    const int before = std::fetestexcept(FE_ALL_EXCEPT);
    QCOMPARE(before & (FE_OVERFLOW | FE_INVALID), FE_OVERFLOW | FE_INVALID);
    const double i = SolveCurrent(defaults, -0.2);
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    QCOMPARE(flags, before);
    QCOMPARE_EXACT(i, -0.005);

    std::feclearexcept(FE_ALL_EXCEPT);
    const TCellParameters p = fixture::Parameters({"6=0"});
    std::feclearexcept(FE_ALL_EXCEPT);
    bool thrown = false;
    try {
        SolveCurrent(p, -0.2);
    } catch (const EZeroDivide&) {
        thrown = true;
    }
    const int after = std::fetestexcept(FE_ALL_EXCEPT);
    QVERIFY(thrown);
    QCOMPARE(after, 0);
}

QTEST_APPLESS_MAIN(TestDiode)
#include "tst_diode.moc"
