// The fast scan against the literal one: the same points, figures, errors and
// math-error reports, bit for bit; and the scan currents it jumps through.

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>

#include "diode.h"
#include "exponential.h"
#include "fpenv.h"
#include "exact.h"
#include "modelfixture.h"
#include "scan.h"
#include "sweep.h"
#include "sweeptrace.h"

using namespace cellsim;

class TestFastScan : public QObject {
    Q_OBJECT
private slots:
    void scanCurrentsMatchRepeatedSums_data();
    void scanCurrentsMatchRepeatedSums();
    void scanCurrentsFarAway();
    void stall();
    void sameAsLiteral_data();
    void sameAsLiteral();
    void fewerEvaluations();
    void floodsReportedInBulk_data();
    void floodsReportedInBulk();
    void positiveSetsDoBoundedWork();
    void endlessScans_data();
    void endlessScans();
    void detectionChangesNoFinishingScan_data();
    void detectionChangesNoFinishingScan();
};

void TestFastScan::scanCurrentsMatchRepeatedSums_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("steps");

    QTest::newRow("-0.005, through zero") << -0.005 << 2000;
    QTest::newRow("-0.02") << -0.02 << 4000;
    QTest::newRow("-1, 2^-k boundaries") << -1.0 << 200000;
    QTest::newRow("-5e-6") << -5e-6 << 100;
    QTest::newRow("-0") << -0.0 << 100;
    QTest::newRow("just below -2^-15") << -std::nextafter(0x1p-15, 1.0) << 100;
    QTest::newRow("3e-5 upwards") << 3e-5 << 300000;
    QTest::newRow("-1000") << -1000.0 << 1000;
    QTest::newRow("1e10") << 1e10 << 1000;
}

// Every current the runs give is the one repeated rounded addition gives.
void TestFastScan::scanCurrentsMatchRepeatedSums()
{
    QFETCH(double, start);
    QFETCH(int, steps);

    std::vector<double> sums{start};
    for (int k = 0; k < steps; ++k)
        sums.push_back(detail::NextScanCurrent(sums.back()));
    const auto check = [&](detail::ScanCurrents& currents, int k) {
        if (exact::Text(currents.At(k)) != exact::Text(sums[k]))
            QFAIL(qPrintable(QString("index %1: %2, repeated sums give %3")
                                 .arg(k)
                                 .arg(exact::Text(currents.At(k)), exact::Text(sums[k]))));
    };

    detail::ScanCurrents currents(start);
    for (int k = 0; k <= steps; ++k)
        check(currents, k);
    // Asked backwards, too, with the runs already made, and on a fresh
    // sequence that has to make them on the way down.
    detail::ScanCurrents fresh(start);
    for (int k = steps; k >= 0; k -= 97) {
        check(currents, k);
        check(fresh, k);
    }
}

// A long way up, in several binades, out of order.
void TestFastScan::scanCurrentsFarAway()
{
    detail::ScanCurrents currents(-3.0);
    std::vector<double> sums{-3.0};
    for (int k = 0; k < 700000; ++k)
        sums.push_back(detail::NextScanCurrent(sums.back()));
    for (const std::uint64_t k : {699999u, 12345u, 300001u, 299999u, 400000u, 0u, 650000u})
        QCOMPARE_EXACT(currents.At(k), sums[k]);
}

// Near 1.4e11 A adding the step stops changing the current.
void TestFastScan::stall()
{
    detail::ScanCurrents currents(-0.005);
    const std::uint64_t stall = currents.StallIndex();
    const double last = currents.At(stall);
    QCOMPARE_EXACT(detail::NextScanCurrent(last), last);
    QVERIFY(detail::NextScanCurrent(currents.At(stall - 1)) != currents.At(stall - 1));
    QCOMPARE_EXACT(currents.At(stall - 1), std::nextafter(last, 0.0));
    QVERIFY(last > 1e11 && last < 2e11);
    QVERIFY(currents.StalledAt(stall + 1000));
    QVERIFY(!currents.StalledAt(stall - 1));
}

// Parameter sets as field texts; each row runs both methods.
void TestFastScan::sameAsLiteral_data()
{
    QTest::addColumn<QStringList>("overrides");

    const QList<QPair<const char*, QStringList>> rows = {
        {"defaults", {}},
        {"Rs 0", {"5=0"}},
        {"n 2", {"6=2"}},
        {"T 350", {"7=350"}},
        {"area 2", {"2=2"}},
        {"Rs 1000", {"5=1000"}},
        {"J0 0", {"3=0"}},
        {"Jph 0.01", {"1=0.01"}},
        {"Jph 0.02, Rs 1000: 0/0 in the fill factor", {"1=0.02", "5=1000"}},
        {"Jph 0: undefined Voc", {"1=0"}},
        {"area 0", {"2=0"}},
        {"n 0", {"6=0"}},
        {"T 0", {"7=0"}},
        {"Rsh 0", {"4=0"}},
        {"n 1e-310", {"6=1e-310"}},
        {"J0 1e300, T 8.2: balance overflow", {"3=1e300", "7=8.2"}},
        // Runs of overflowing exponentials, reported one by one.
        {"Rs 5000", {"5=5000"}},
        {"Rs 1e5", {"5=1e5"}},
        {"Rs 5000, n 0.5", {"5=5000", "6=0.5"}},
        {"J0 0, Rs 5000: invalid after one report", {"3=0", "5=5000"}},
        // The current right after a run of overflowing arguments overflows
        // the balance, below the previous voltage's stop.
        {"Jph 9.85, J0 5e4, T 1: overflow after the reports", {"1=9.85", "3=5e4", "7=1"}},
        // Extremes of each parameter.
        {"Jph 1e-300", {"1=1e-300"}},
        {"Jph 40", {"1=40"}},
        {"Jph -10: positive start", {"1=-10"}},
        {"area 1e-9", {"2=1e-9"}},
        {"area 10", {"2=10"}},
        {"J0 1e-300", {"3=1e-300"}},
        {"J0 1e-5", {"3=1e-5"}},
        {"J0 1e-320 subnormal", {"3=1e-320"}},
        {"Rsh 1e-3", {"4=1e-3"}},
        {"Rsh 1e300", {"4=1e300"}},
        {"Rs 1e-300", {"5=1e-300"}},
        {"Rs 1e7", {"5=1e7"}},
        {"n 1e-3", {"6=1e-3"}},
        {"n 1e6", {"6=1e6"}},
        {"T 1e-3", {"7=1e-3"}},
        {"T 1e6", {"7=1e6"}},
        {"T 8.2, Rs 0", {"7=8.2", "5=0"}},
        // Signs that force the literal scan.
        {"Rs -1", {"5=-1"}},
        {"Rsh -50", {"4=-50"}},
        {"J0 -1e-13", {"3=-1e-13"}},
        {"area -0.5", {"2=-0.5"}},
        {"n -1", {"6=-1"}},
        {"T -300", {"7=-300"}},
        {"Rs -0", {"5=-0"}},
        // Rs 0 with those signs: the balance is the same at every current.
        {"Rs 0, Rsh -50", {"5=0", "4=-50"}},
        {"Rs 0, J0 -1e-13", {"5=0", "3=-1e-13"}},
        {"Rs 0, J0 -1e-9", {"5=0", "3=-1e-9"}},
        // 49,978,106 steps at the first voltage, one point.
        {"Rs 0, J0 -1000", {"5=0", "3=-1000"}},
        {"Rs 0, area -0.5", {"5=0", "2=-0.5"}},
        {"Rs 0, T -300", {"5=0", "7=-300"}},
        {"Rs 0, n -1, J0 1", {"5=0", "6=-1", "3=1"}},
        {"Rs -0, Rsh -1e-3", {"5=-0", "4=-1e-3"}},
    };
    for (const auto& row : rows)
        QTest::newRow(row.first) << row.second;
}

void TestFastScan::sameAsLiteral()
{
    QFETCH(QStringList, overrides);
    const TCellParameters p = fixture::Parameters(overrides);
    const fixture::SweepTrace fast = fixture::TraceSweep(p, TSweepMethod::Fast, 2000);
    const fixture::SweepTrace literal = fixture::TraceSweep(p, TSweepMethod::Literal, 2000);
    QVERIFY(!literal.text.contains("over budget"));
    QCOMPARE(fast.text, literal.text);
}

void TestFastScan::fewerEvaluations()
{
    const TCellParameters p = fixture::Parameters();
    const auto fast = fixture::TraceSweep(p, TSweepMethod::Fast);
    const auto literal = fixture::TraceSweep(p, TSweepMethod::Literal);
    QCOMPARE(literal.evaluations, std::uint64_t(78206));
    // The search starts where the stop's last advance points: mostly two
    // evaluations at a voltage where the stop moves, none where it stays.
    QVERIFY2(fast.evaluations * 100 < literal.evaluations, qPrintable(QString::number(fast.evaluations)));
}

// Runs of overflowing evaluations reach the handler as one report with a
// count: at most two calls per voltage (the first evaluation's, then the
// rest of the run), and the same total the literal scan
// makes one report at a time.
void TestFastScan::floodsReportedInBulk_data()
{
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<qulonglong>("reports"); // 0: count them with the literal scan

    QTest::newRow("Rs 5000") << QStringList{"5=5000"} << 0ull;
    // Totals that the one-at-a-time replay made (minutes of reports).
    QTest::newRow("Jph 1e5") << QStringList{"1=1e5"} << 5519084345ull;
    QTest::newRow("area 1e4") << QStringList{"2=1e4"} << 8895983196ull;
}

namespace {
std::uint64_t g_reportCalls = 0;
std::uint64_t g_reportTotal = 0;
void CountBulk(const char*, std::uint64_t count)
{
    ++g_reportCalls;
    g_reportTotal += count;
}
} // namespace

void TestFastScan::floodsReportedInBulk()
{
    QFETCH(QStringList, overrides);
    QFETCH(qulonglong, reports);
    const TCellParameters p = fixture::Parameters(overrides);
    std::uint64_t expected = reports;
    if (expected == 0) {
        const fixture::ReportCounter counter;
        SweepCurve(p, [](double, double) {}, {.Method = TSweepMethod::Literal});
        expected = counter.count();
    }
    const MathErrorHandler previous = InstallMathErrorHandler(&CountBulk);
    g_reportCalls = g_reportTotal = 0;
    std::size_t points = 0;
    SweepCurve(p, [&](double, double) { ++points; });
    InstallMathErrorHandler(previous);
    QCOMPARE(g_reportTotal, expected);
    QVERIFY2(g_reportCalls <= 2 * points, qPrintable(QString::number(g_reportCalls)));
}

// With every parameter positive the fast scan always applies, and its work
// is bounded whatever the magnitudes: at each of at most 1201 voltages a
// doubling and a bisection over 64-bit indexes, a few more evaluations
// around them, and at most two math-error handler calls, however many
// reports they stand for.
void TestFastScan::positiveSetsDoBoundedWork()
{
    std::mt19937_64 engine(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto logUniform = [&](double low, double high) {
        return std::exp(std::log(low) + u(engine) * (std::log(high) - std::log(low)));
    };
    const MathErrorHandler previous = InstallMathErrorHandler(&CountBulk);
    const auto restore = qScopeGuard([&] { InstallMathErrorHandler(previous); });
    std::uint64_t mostEvaluations = 0;
    for (int set = 0; set < 400; ++set) {
        TCellParameters p;
        p.PhotocurrentDensity = logUniform(1e-9, 1e9);
        p.Area = logUniform(1e-8, 1e10);
        p.SaturationCurrentDensity = logUniform(1e-320, 1e5);
        p.ShuntResistance = logUniform(1e-5, 1e15);
        p.SeriesResistance = logUniform(1e-8, 1e8);
        p.DiodeFactor = logUniform(1e-4, 1e4);
        p.Temperature = logUniform(1e-3, 1e6);
        QVERIFY(detail::FastScanner::Applies(p));
        g_reportCalls = 0;
        std::size_t points = 0;
        TSweepResult r;
        try {
            r = SweepCurve(p, [&](double, double) { ++points; });
        } catch (const cellsim::Exception&) {
            continue; // a fault or an endless scan ends the sweep early
        }
        mostEvaluations = std::max(mostEvaluations, r.Evaluations);
        QVERIFY2(r.Evaluations <= 1201 * (64 + 64 + 4), qPrintable(QString::asprintf("set %d: %llu", set, (unsigned long long)r.Evaluations)));
        QVERIFY(g_reportCalls <= 2 * points);
    }
    qInfo("at most %llu evaluations in a sweep", static_cast<unsigned long long>(mostEvaluations));
}

// Scans that provably never end stop at once with an error naming the
// voltage, on both paths, after the same points and reports.
void TestFastScan::endlessScans_data()
{
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<QString>("message");

    // Rs 0: the argument cannot fall; at 1 K it passes the threshold at 62 mV,
    // where a subnormal saturation current still keeps the cell below 5 mA.
    QTest::newRow("Rs 0, T 1, J0 1e-320") << QStringList{"5=0", "7=1", "3=1e-320"}
                                          << "電圧 0.0620 V での電流の走査は終了できません";
    // Rs < 0: the argument rises with the current and stays finite up to the
    // largest current the scan can reach.
    QTest::newRow("Rs -1, T 1") << QStringList{"5=-1", "7=1"} << "電圧 0.0070 V での電流の走査は終了できません";
    // 1e12 A: adding the step no longer changes the start current, and its
    // balance equals it.
    QTest::newRow("Jph 1e15, area 2") << QStringList{"1=1e15", "2=2"}
                                      << "電圧 -0.2000 V での電流の走査は終了できません";
    // n·k·T < 0 with Rs ≥ 0: the argument rises with the current, so a
    // balance of +∞ stays so.
    QTest::newRow("T -1") << QStringList{"7=-1"} << "電圧 -0.2000 V での電流の走査は終了できません";
    QTest::newRow("n -0.001") << QStringList{"6=-0.001"} << "電圧 -0.2000 V での電流の走査は終了できません";
    // Rsh −1 Ω with Rs 10 Ω: the shunt term rises ten times as fast as the
    // current and is above it from the start.
    QTest::newRow("Rsh -1e-3") << QStringList{"4=-1e-3"} << "電圧 -0.2000 V での電流の走査は終了できません";
    // With the diode term bounded by its values at both ends of the scan:
    // J0·A < 0 (it rises with the current), n·k·T < 0 (the argument rises).
    QTest::newRow("J0 -1e-13, Rsh -1e-3") << QStringList{"3=-1e-13", "4=-1e-3"}
                                         << "電圧 -0.2000 V での電流の走査は終了できません";
    QTest::newRow("n -1000, Rsh -1e-3") << QStringList{"6=-1000", "4=-1e-3"}
                                       << "電圧 -0.2000 V での電流の走査は終了できません";
    // Rsh −9.9 Ω: a slope of 10/9.9, just above 1.
    QTest::newRow("Rsh -9.9e-3") << QStringList{"4=-0.0099"} << "電圧 -0.2000 V での電流の走査は終了できません";
}

void TestFastScan::endlessScans()
{
    QFETCH(QStringList, overrides);
    QFETCH(QString, message);
    const TCellParameters p = fixture::Parameters(overrides);
    const fixture::SweepTrace fast = fixture::TraceSweep(p, TSweepMethod::Fast, 100);
    const fixture::SweepTrace literal = fixture::TraceSweep(p, TSweepMethod::Literal, 100);
    QVERIFY2(fast.text.contains("error EScanNeverEnds " + message), qPrintable(fast.text.section(QChar(10), -1)));
    QCOMPARE(fast.text, literal.text);
}

// The scan with no detection of endless scans at all, one public balance per
// step; gives up after `budget` steps.
static std::optional<double> PlainScan(const TCellParameters& p, double v, int budget)
{
    double i = static_cast<double>(-Extended(p.PhotocurrentDensity) * p.Area);
    for (int k = 0; k < budget; ++k) {
        if (i > DiodeBalance(p, v, i))
            return i;
        i = detail::NextScanCurrent(i);
    }
    return std::nullopt;
}

// Random sets near each of the detection's conditions: series resistance
// zero or negative, n·k·T negative, shunt resistance negative (with slopes
// Rs/|Rsh| on both sides of 1); low temperatures and overflowing
// exponentials. Wherever the plain scan finishes, the scan with detection
// finishes alike; wherever detection calls a scan endless, the plain scan does
// not finish.
void TestFastScan::detectionChangesNoFinishingScan_data()
{
    QTest::addColumn<int>("condition");
    QTest::newRow("Rs <= 0") << 0;
    QTest::newRow("n*k*T < 0") << 1;
    QTest::newRow("Rsh < 0") << 2;
}

void TestFastScan::detectionChangesNoFinishingScan()
{
    QFETCH(int, condition);
    std::mt19937_64 engine(7 + condition);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // In logarithms: high / low may lie beyond double range.
    const auto logUniform = [&](double low, double high) {
        return std::exp(std::log(low) + u(engine) * (std::log(high) - std::log(low)));
    };
    // Gives up on the scan with detection after 65,536 steps (the plain one
    // gives up sooner).
    struct OverBudget {};
    const std::function<void(double)> giveUp = [](double) { throw OverBudget{}; };
    const detail::Monitor monitor(giveUp);
    int compared = 0, endless = 0;
    for (int set = 0; set < 150; ++set) {
        TCellParameters p = fixture::Parameters();
        p.Temperature = logUniform(0.5, 400);
        p.SaturationCurrentDensity = logUniform(1e-320, 1e-5);
        p.PhotocurrentDensity = logUniform(1e-5, 0.02);
        switch (condition) {
        case 0:
            p.SeriesResistance = u(engine) < 0.5 ? 0.0 : -logUniform(1e-3, 1e3);
            break;
        case 1:
            p.SeriesResistance = u(engine) < 0.3 ? 0.0 : logUniform(1e-3, 1e3);
            (u(engine) < 0.5 ? p.Temperature : p.DiodeFactor) *= -logUniform(1e-3, 1);
            break;
        case 2:
            p.SeriesResistance = logUniform(1e-3, 1e3);
            p.ShuntResistance = -p.SeriesResistance * logUniform(0.1, 10);
            if (u(engine) < 0.3)
                p.SaturationCurrentDensity = -p.SaturationCurrentDensity;
            if (u(engine) < 0.3)
                p.Temperature = -p.Temperature;
            break;
        }
        for (double v = -0.2; v < 1.0; v += 0.0731) {
            const std::optional<double> plain = PlainScan(p, v, 3000);
            try {
                const fp::ModelMode mode;
                std::uint64_t evaluations = 0;
                const double detected = detail::LiteralScan(p, v, evaluations, monitor);
                if (plain) {
                    QCOMPARE_EXACT(detected, *plain);
                    ++compared;
                }
            } catch (const OverBudget&) {
                QVERIFY(!plain);
            } catch (const EScanNeverEnds&) {
                QVERIFY2(!plain, qPrintable(QString::asprintf("set %d at %g V", set, v)));
                ++endless;
            } catch (const EMathError&) {
                QVERIFY(!plain);
            }
        }
    }
    qInfo("%d scans compared, %d endless", compared, endless);
    QVERIFY(compared > 300);
    QVERIFY(endless > 50);
}

QTEST_APPLESS_MAIN(TestFastScan)
#include "tst_fastscan.moc"
