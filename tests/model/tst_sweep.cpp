// The voltage sweep and the figures of merit.

#include <QtTest>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <latch>
#include <thread>
#include <vector>

#include "errors.h"
#include "exponential.h"
#include "exact.h"
#include "modelfixture.h"
#include "numbertext.h"
#include "sweep.h"

using namespace cellsim;

namespace {

struct Point {
    double v;
    double i;
};

struct Run {
    std::vector<Point> points;
    TSweepResult result;
};

// Overrides are texts of the form "index=value", such as "5=0". The points are kept in the order
// delivered, and an exception from the sweep passes through to the caller.
Run Sweep(const QStringList& overrides, TSweepMethod method = TSweepMethod::Fast)
{
    Run run;
    run.result =
        SweepCurve(fixture::Parameters(overrides), [&](double v, double i) { run.points.push_back({v, i}); },
                   {.Method = method});
    return run;
}

// The sweep's values are often written shortened ("0.654…", "2.51163"):
// accept a value within one unit of the last written digit.
bool MatchesShortened(double actual, QString written)
{
    // The ellipsis has to go before the decimals are counted. "0.654…" then has three, so the unit
    // is 0.001 and values from about 0.653 to 0.655 pass.
    written.remove(QChar(0x2026)); // …
    written.replace(QChar(0x2212), '-');
    const int point = written.indexOf('.');
    // Text without a point has no decimals and so a unit of 1.
    const int decimals = point < 0 ? 0 : int(written.size()) - point - 1;
    const double unit = std::pow(10.0, -decimals);
    return std::fabs(actual - written.toDouble()) <= unit;
}

// Without a precision, to_chars writes the fewest digits that read back as the same double, so a
// failure message shows the exact value. It adds no terminating zero, hence the explicit length.
QString Shortest(double x)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    return QString::fromLatin1(buffer, int(end - buffer));
}

} // namespace

class TestSweep : public QObject {
    Q_OBJECT
private slots:
    void table_data();
    void table();
    void defaultCurve();
    void voltagesAreRepeatedSums();
    void evaluationCounts();
    void tinyPhotocurrent();
    void undefinedOpenCircuitVoltage();
    void faults_data();
    void faults();
    void sinkErrorEndsSweep();
    void overflowReportsOfOneSweep();
    void runsCountTheirOwnMathErrors();
    void callbacksCannotChangeTheMode_data();
    void callbacksCannotChangeTheMode();
};

// The figures are listed as open-circuit voltage, short-circuit current, maximum power, fill
// factor and efficiency, the order in which table() reads them. Texts holds the same five as
// formatted for display.
void TestSweep::table_data()
{
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("lastV");
    QTest::addColumn<QString>("lastI");
    QTest::addColumn<bool>("stoppedByCurrent");
    QTest::addColumn<QStringList>("figures");
    QTest::addColumn<QStringList>("texts");

    // From −0.2 V to 0.723 V in steps of 0.001 V makes 924 points. The fill factor is 2.51163 /
    // (0.654 · 4.99) = 0.7696.
    QTest::newRow("defaults") << QStringList{} << 924 << "0.7230000000000008" << "0.0050099999999999294" << true
                              << QStringList{"0.6540000000000007", "-4.99", "2.51163", "0.76962181…", "5.02326"}
                              << QStringList{"0.6540", "-4.9900", "2.5116", "0.7696", "5.0233"};
    QTest::newRow("Rs 0") << QStringList{"5=0"} << 874 << "0.673…" << "0.00504…" << true
                          << QStringList{"0.654…", "-5.0", "2.73798", "0.83730…", "5.47596"}
                          << QStringList{"0.6540", "-5.0000", "2.7380", "0.8373", "5.4760"};
    // The current is still negative at the last point, so the voltage limit ends the sweep and the
    // last voltage itself is taken as the open-circuit voltage.
    QTest::newRow("n 2") << QStringList{"6=2"} << 1201 << "1.0000000000000009" << "-0.00494" << false
                         << QStringList{"1.0000000000000009", "-4.99", "4.94", "0.98998", "9.88"}
                         << QStringList{"1.0000", "-4.9900", "4.9400", "0.9900", "9.8800"};
    QTest::newRow("T 350") << QStringList{"7=350"} << 1037 << "0.836…" << "0.00508…" << true
                           << QStringList{"0.764…", "-4.99", "2.96571", "0.77792…", "5.93142"}
                           << QStringList{"0.7640", "-4.9900", "2.9657", "0.7779", "5.9314"};
    // The efficiency is twice the maximum power in the default row but half of it here, so this
    // row shows that the area enters the division.
    QTest::newRow("area 2") << QStringList{"2=2"} << 912 << "0.711…" << "0.00502…" << true
                            << QStringList{"0.655…", "-19.99", "7.47552", "0.57094…", "3.73776"}
                            << QStringList{"0.6550", "-19.9900", "7.4755", "0.5709", "3.7378"};
    // The current does turn positive, but it stays under the stop current. The sweep ends by
    // voltage although the open-circuit voltage lies well inside it.
    QTest::newRow("Rs 1000") << QStringList{"5=1000"} << 1201 << "1.0000000000000009" << "0.00035" << false
                             << QStringList{"0.654…", "-0.65", "0.10659", "0.25074…", "0.21318"}
                             << QStringList{"0.6540", "-0.6500", "0.1066", "0.2507", "0.2132"};
    QTest::newRow("J0 0") << QStringList{"3=0"} << 1201 << "1.0000000000000009" << "-0.00497" << false
                          << QStringList{"1.0000000000000009", "-4.99", "4.97", "0.99599…", "9.94"}
                          << QStringList{"1.0000", "-4.9900", "4.9700", "0.9960", "9.9400"};
    // The fill factor is a negative zero here, yet its text is "0.0000": the formatted figure must
    // not show the sign of a zero.
    QTest::newRow("Jph 0.01") << QStringList{"1=0.01"} << 906 << "0.705…" << "0.005005…" << true
                              << QStringList{"-0.0009999999999998404", "-0.005", "0", "0", "0"}
                              << QStringList{"-0.0010", "-0.0050", "0.0000", "0.0000", "0.0000"};
}

void TestSweep::table()
{
    QFETCH(QStringList, overrides);
    QFETCH(int, points);
    QFETCH(QString, lastV);
    QFETCH(QString, lastI);
    QFETCH(bool, stoppedByCurrent);
    QFETCH(QStringList, figures);
    QFETCH(QStringList, texts);

    const Run run = Sweep(overrides);
    // A wrong count returns from the test here, so back() is not reached with an empty vector.
    QCOMPARE(int(run.points.size()), points);
    const Point last = run.points.back();
    QVERIFY2(MatchesShortened(last.v, lastV), qPrintable(Shortest(last.v)));
    QVERIFY2(MatchesShortened(last.i, lastI), qPrintable(Shortest(last.i)));
    // The point that passes a limit is still delivered, so the last point itself shows which one
    // ended the sweep. The two checks together require exactly one of them.
    QCOMPARE(last.i > StopCurrent, stoppedByCurrent);
    QCOMPARE(last.v > StopVoltage, !stoppedByCurrent);

    const TSweepResult& r = run.result;
    // Both figures are optional and are dereferenced just below, so this check has to come first.
    QVERIFY(r.OpenCircuitVoltage && r.FillFactor);
    const double values[] = {*r.OpenCircuitVoltage, r.ShortCircuitCurrent, r.MaximumPower, *r.FillFactor,
                             r.Efficiency};
    for (int k = 0; k < 5; ++k) {
        QVERIFY2(MatchesShortened(values[k], figures[k]), qPrintable(QString("figure %1: %2").arg(k).arg(Shortest(values[k]))));
        // The raw value and its text are checked apart: a value may lie within the tolerance and
        // still round to other digits.
        QCOMPARE(QString::fromStdString(FormatNumber(FigurePattern, values[k], '.')), texts[k]);
    }
}

void TestSweep::defaultCurve()
{
    const Run run = Sweep({});
    // Points are counted from 1 here, so at(1) is the voltage −0.2. Other tests index run.points
    // from 0.
    const auto at = [&](int n) { return run.points.at(n - 1); };
    // The rows stand at the ends of the flat stretches, at the peak power and on both sides of the
    // sign change. The tails of the digits come from repeated rounding, so tidying a literal would
    // break the exact comparison.
    const struct {
        int n;
        double v, i;
    } expected[] = {
        {1, -0.2, -0.005},
        {150, -0.05099999999999988, -0.005},
        {151, -0.04999999999999988, -0.0049900000000000005},
        {590, 0.38900000000000046, -0.0049900000000000005},
        {732, 0.5310000000000006, -0.004730000000000011},
        {855, 0.6540000000000007, -0.00006000000000003493},
        {856, 0.6550000000000007, 0.000009999999999965066},
        {924, 0.7230000000000008, 0.0050099999999999294},
    };
    for (const auto& e : expected) {
        QCOMPARE_EXACT(at(e.n).v, e.v);
        QCOMPARE_EXACT(at(e.n).i, e.i);
    }
    // The current must be the same double along the whole stretch. Even a last-bit drift from one
    // voltage to the next would fail here.
    for (int n = 1; n <= 150; ++n)
        QCOMPARE_EXACT(at(n).i, -0.005);
    for (int n = 151; n <= 590; ++n)
        QCOMPARE_EXACT(at(n).i, -0.0049900000000000005);

    // The peak power lies at the 732nd point.
    const double pmax = 0.0025116300000000086;
    // The product is formed in extended precision and rounded to double once. In plain double
    // arithmetic the last digits could differ.
    QCOMPARE_EXACT(static_cast<double>((-Extended(at(732).i)) * at(732).v), pmax);
    // The scaling by 1000 starts from the power already rounded to double, so there are two
    // roundings. Scaling the unrounded product might give another last bit.
    QCOMPARE_EXACT(run.result.MaximumPower, static_cast<double>(Extended(pmax) * Extended(1000.0)));
    // The last voltage with a negative current, at point 855, is reported as it stands. Nothing is
    // interpolated towards point 856, where the current is positive.
    QCOMPARE_EXACT(*run.result.OpenCircuitVoltage, 0.6540000000000007);
    // Point 200 is the last one with a negative voltage, about −0.001 V. Its current is the
    // figure, not that of point 201 next to zero.
    QCOMPARE_EXACT(run.result.ShortCircuitCurrent, static_cast<double>(Extended(at(200).i) * Extended(1000.0)));
}

void TestSweep::voltagesAreRepeatedSums()
{
    const Run run = Sweep({"6=2"});
    QCOMPARE(run.points.size(), std::size_t(1201));
    QCOMPARE_EXACT(run.points[199].v, -0.0009999999999998404);
    // Adding 0.001 two hundred times to −0.2 misses zero by the gathered rounding errors. A
    // voltage computed as start plus index times step would not reproduce this value.
    QCOMPARE_EXACT(run.points[200].v, 1.5959455978986625e-16);
    QCOMPARE_EXACT(run.points[1200].v, 1.0000000000000009);
    QCOMPARE_EXACT(*run.result.OpenCircuitVoltage, 1.0000000000000009);
}

void TestSweep::evaluationCounts()
{
    // One evaluation per step and one more per voltage.
    QCOMPARE(Sweep({}, TSweepMethod::Literal).result.Evaluations, std::uint64_t(78206));
    QCOMPARE(Sweep({"2=2"}, TSweepMethod::Literal).result.Evaluations, std::uint64_t(380751));
}

// 5 µA of photocurrent: the current turns positive at the first positive
// voltage, so no point delivers power and the fill factor is -0.
void TestSweep::tinyPhotocurrent()
{
    const Run run = Sweep({"1=0.01"});
    // Here the voltage and the current are both negative, and after index 199 both are positive.
    // The power −i · v is below zero either way, so the maximum stays at 0.
    for (int n = 0; n < 200; ++n)
        QCOMPARE_EXACT(run.points[n].i, -5e-6);
    for (int n = 200; n < 640; ++n)
        QCOMPARE_EXACT(run.points[n].i, 5e-6);
    // This is index 199, the last voltage before the current changes sign, so the open-circuit
    // voltage can be negative.
    QCOMPARE_EXACT(*run.result.OpenCircuitVoltage, -0.0009999999999998404);
    QCOMPARE_EXACT(*run.result.FillFactor, -0.0);
    QCOMPARE_EXACT(run.result.MaximumPower, 0.0);
}

// No point with a negative current: the open-circuit voltage and the fill
// factor are undefined; the other figures keep their values.
void TestSweep::undefinedOpenCircuitVoltage()
{
    const Run run = Sweep({"1=0"});
    // Callers must test both optionals before use. The sweep itself still ends normally and raises
    // nothing.
    QVERIFY(!run.result.OpenCircuitVoltage);
    QVERIFY(!run.result.FillFactor);
    QCOMPARE_EXACT(run.result.ShortCircuitCurrent, -0.0);
    QCOMPARE_EXACT(run.result.MaximumPower, 0.0);
    QCOMPARE_EXACT(run.result.Efficiency, 0.0);
    // A current of −0 passes too, because −0 is not less than 0. It does not count as a negative
    // current.
    for (const Point& p : run.points)
        QVERIFY(!(p.i < 0));
}

// The number of points tells when the fault arises: 0 means before the first point is delivered,
// 1201 means after the whole curve, while the figures are worked out.
void TestSweep::faults_data()
{
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<QString>("errorClass");
    QTest::addColumn<int>("pointsDelivered");

    QTest::newRow("n 0") << QStringList{"6=0"} << "EZeroDivide" << 0;
    QTest::newRow("T 0") << QStringList{"7=0"} << "EZeroDivide" << 0;
    QTest::newRow("Rsh 0") << QStringList{"4=0"} << "EZeroDivide" << 0;
    // 1e-310 is subnormal as a double but not zero, so the fault is an overflow, where the row
    // with 0 divides by zero.
    QTest::newRow("n 1e-310") << QStringList{"6=1e-310"} << "EOverflow" << 0;
    // The current at the last negative voltage is exactly 0: 0/0 in the fill factor.
    QTest::newRow("Jph 0.02, Rs 1000") << QStringList{"1=0.02", "5=1000"} << "EInvalidOp" << 1201;
    // Undefined open-circuit voltage, and the efficiency divides 0 by 0.
    QTest::newRow("area 0") << QStringList{"2=0"} << "EInvalidOp" << 1201;
}

void TestSweep::faults()
{
    QFETCH(QStringList, overrides);
    QFETCH(QString, errorClass);
    QFETCH(int, pointsDelivered);

    // Declared outside the try block, so the points delivered before an exception can still be
    // counted after it.
    std::vector<Point> points;
    // Stays in place if the sweep raises nothing, and the comparison then fails with a readable
    // text.
    QString raised = "nothing";
    try {
        SweepCurve(fixture::Parameters(overrides), [&](double v, double i) { points.push_back({v, i}); });
    } catch (const Exception& e) {
        // The handler catches the common base by reference, and the name tells which class was
        // thrown. A related class would not pass.
        raised = e.ClassName();
    }
    QCOMPARE(raised, errorClass);
    QCOMPARE(int(points.size()), pointsDelivered);
    // This row fails only in the figures, so its curve must be whole: it reaches the last voltage,
    // with the current positive there.
    if (QTest::currentDataTag() == QByteArray("Jph 0.02, Rs 1000")) {
        QCOMPARE_EXACT(points.back().v, 1.0000000000000009);
        QCOMPARE_EXACT(points.back().i, 0.0004100000000000004);
    }
}

void TestSweep::sinkErrorEndsSweep()
{
    int calls = 0;
    QVERIFY_THROWS_EXCEPTION(EConvertError, SweepCurve(fixture::Parameters(), [&](double, double) {
                                 if (++calls == 10)
                                     throw EConvertError("stop");
                             }));
    // The tenth call throws and there is no eleventh. The error leaves the sweep with its own
    // class, neither swallowed nor wrapped.
    QCOMPARE(calls, 10);
}

// Every overflowing evaluation is reported: 129 at the first voltage alone.
void TestSweep::overflowReportsOfOneSweep()
{
    // Has to exist before the sweep starts, or the reports of the first voltages would be missed.
    fixture::ReportCounter reports;
    const Run run = Sweep({"5=5000"});
    QCOMPARE(reports.count(), std::uint64_t(169809));
    // An overflow in the exponential is reported but raises no exception, so the curve still has a
    // usable first point.
    QCOMPARE_EXACT(run.points.front().i, -0.00017000000000003492);
}

// Two sweeps at once on two threads, each in a count of its own: each
// counts its own sweep's reports, none reaches the handler, and an inner
// count takes its reports from the outer one until it closes.
void TestSweep::runsCountTheirOwnMathErrors()
{
    fixture::ReportCounter handler;
    std::uint64_t counts[2] = {};
    // Both counts are open before either sweep starts.
    std::latch bothOpen(2);
    // Each thread opens its own count before it waits at the latch. If the counts were shared,
    // both sweeps' reports would mix and neither total would be 169809.
    const auto sweepCounted = [&](int k) {
        MathErrorsOfRun errors;
        bothOpen.arrive_and_wait();
        Sweep({"5=5000"});
        // Each thread writes its own element, and the array is read after both joins, so it needs
        // no lock.
        counts[k] = errors.Count();
    };
    std::thread first(sweepCounted, 0), second(sweepCounted, 1);
    first.join();
    second.join();
    QCOMPARE(counts[0], std::uint64_t(169809));
    QCOMPARE(counts[1], std::uint64_t(169809));
    // The sweeps ran inside open counts, so this handler, installed the whole time, must have
    // received nothing.
    QCOMPARE(handler.count(), std::uint64_t(0));

    {
        MathErrorsOfRun outer;
        {
            MathErrorsOfRun inner;
            ReportMathError(ExpOverflowText, 3);
            QCOMPARE(inner.Count(), std::uint64_t(3));
        }
        // The inner count is closed, so these 2 go to the outer one. It must hold 2 and not 5: the
        // inner count's 3 are not handed on when it closes.
        ReportMathError(ExpOverflowText, 2);
        QCOMPARE(outer.Count(), std::uint64_t(2));
        QCOMPARE(handler.count(), std::uint64_t(0));
    }
    // With no count open on this thread, reports go to the installed handler again.
    ReportMathError(ExpOverflowText, 4);
    QCOMPARE(handler.count(), std::uint64_t(4));
}

namespace {

// What foreign code may do to the floating-point environment.
enum class Disturbance { RoundUpward, DoublePrecision, FlushToZero, RaisedFlags, RaisedSoftFlags };

// Leaves the change in place on purpose of the test: it acts on the calling thread, and the caller
// has to restore the environment afterwards.
void Disturb(Disturbance d)
{
    switch (d) {
    case Disturbance::RoundUpward:
        std::fesetround(FE_UPWARD);
        break;
#if defined(__x86_64__)
    case Disturbance::DoublePrecision: {
        // x87 precision control 10: 53-bit significands.
        std::uint16_t control;
        asm volatile("fnstcw %0" : "=m"(control));
        // Clears bits 8 and 9 and then sets the field to 10, keeping the other bits: the usual
        // 0x037F becomes 0x027F. Without the clearing, a field of 11 would stay 11, full
        // precision.
        control = static_cast<std::uint16_t>((control & ~0x0300) | 0x0200);
        asm volatile("fldcw %0" ::"m"(control));
        break;
    }
    case Disturbance::FlushToZero: {
        std::uint32_t mxcsr;
        asm volatile("stmxcsr %0" : "=m"(mxcsr));
        // The usual 0x1F80 becomes 0x9FC0. Subnormal doubles are then read as zero and no longer
        // produced, while the rounding mode and exception masks stay.
        mxcsr |= 0x8040; // flush to zero, denormals are zero
        asm volatile("ldmxcsr %0" ::"m"(mxcsr));
        break;
    }
#elif defined(__aarch64__)
    case Disturbance::DoublePrecision:
        break; // no precision control
    case Disturbance::FlushToZero: {
        std::uint64_t fpcr;
        asm volatile("mrs %0, fpcr" : "=r"(fpcr));
        // Bit 24 is set by a read, change and write, so the rounding mode in the same register is
        // kept.
        fpcr |= std::uint64_t{1} << 24; // FZ
        asm volatile("msr fpcr, %0" ::"r"(fpcr));
        break;
    }
#else
    // Elsewhere these two cases do nothing, so their rows compare two undisturbed runs.
    case Disturbance::DoublePrecision:
    case Disturbance::FlushToZero:
        break;
#endif
    case Disturbance::RaisedFlags:
        // The flags stay up after the callback returns. A model that then took them for its own
        // would raise a fault that did not happen.
        std::feraiseexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
        break;
    case Disturbance::RaisedSoftFlags:
        // Arithmetic of the software extended number in the callback.
        SoftFlags::Raise(SoftInvalidFlag | SoftZeroDivideFlag | SoftOverflowFlag);
        break;
    }
}

// A handler is a plain function pointer and cannot capture anything, so the test leaves the choice
// here before it installs the handler.
Disturbance g_disturbance;
void DisturbingHandler(const char*, std::uint64_t) { Disturb(g_disturbance); }

// Every point and figure as hex floats.
QString TraceText(const std::vector<Point>& points, const TSweepResult& r)
{
    QString text;
    for (const Point& p : points)
        text += exact::Text(p.v) + ' ' + exact::Text(p.i) + '\n';
    // The figures that are plain doubles are wrapped so that one loop serves all five. An absent
    // one is written as a word, not read.
    for (const std::optional<double>& f :
         {r.OpenCircuitVoltage, std::optional(r.ShortCircuitCurrent), std::optional(r.MaximumPower), r.FillFactor,
          std::optional(r.Efficiency)})
        text += (f ? exact::Text(*f) : QString("undefined")) + '\n';
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Disturbance)
Q_DECLARE_METATYPE(TSweepMethod)

// A sink, a monitor or a math-error handler that changes the rounding mode,
// the precision or the flags changes no result: the model holds its own mode
// for the whole run.
void TestSweep::callbacksCannotChangeTheMode_data()
{
    QTest::addColumn<QString>("callback");
    QTest::addColumn<Disturbance>("disturbance");
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<TSweepMethod>("method");

    const std::pair<const char*, Disturbance> disturbances[] = {
        {"upward", Disturbance::RoundUpward},
        {"53-bit", Disturbance::DoublePrecision},
        {"flush to zero", Disturbance::FlushToZero},
        {"flags", Disturbance::RaisedFlags},
        {"software flags", Disturbance::RaisedSoftFlags},
    };
    // Five disturbances, two methods and three callbacks make 30 rows.
    for (const auto& [name, d] : disturbances) {
        for (const TSweepMethod method : {TSweepMethod::Fast, TSweepMethod::Literal}) {
            const char* m = method == TSweepMethod::Fast ? "fast" : "literal";
            QTest::addRow("sink %s %s", name, m) << "sink" << d << QStringList{} << method;
            QTest::addRow("monitor %s %s", name, m) << "monitor" << d << QStringList{} << method;
            // Rs 5000 makes math-error reports.
            QTest::addRow("handler %s %s", name, m) << "handler" << d << QStringList{"5=5000"} << method;
        }
    }
}

void TestSweep::callbacksCannotChangeTheMode()
{
    QFETCH(QString, callback);
    QFETCH(Disturbance, disturbance);
    QFETCH(QStringList, overrides);
    QFETCH(TSweepMethod, method);
    const TCellParameters p = fixture::Parameters(overrides);

    std::vector<Point> clean;
    // The reference run comes first, before the handler is installed and before anything touches
    // the environment. It uses the same parameters and method as the disturbed run.
    const TSweepResult cleanResult = SweepCurve(p, [&](double v, double i) { clean.push_back({v, i}); }, {.Method = method});

    std::fenv_t before;
    std::fegetenv(&before);
    g_disturbance = disturbance;
    // In the sink and monitor rows this installs no handler, so the disturbance can come from one
    // callback alone.
    const MathErrorHandler previous = InstallMathErrorHandler(callback == "handler" ? &DisturbingHandler : nullptr);
    std::vector<Point> disturbed;
    TSweepResult disturbedResult;
    {
        // Restores the handler and the environment even if the sweep throws. The inner block ends
        // before the comparison, so the texts are made in the original environment too.
        const auto restore = qScopeGuard([&] {
            InstallMathErrorHandler(previous);
            std::fesetenv(&before);
        });
        disturbedResult = SweepCurve(
            p,
            [&](double v, double i) {
                // The point is recorded before the disturbance, so a change made in this call can
                // only show in later points or in the figures.
                disturbed.push_back({v, i});
                if (callback == "sink")
                    Disturb(disturbance);
            },
            {.Method = method, .Monitor = [&](double) {
                 if (callback == "monitor")
                     Disturb(disturbance);
             }});
    }
    // Compares every point and figure at once. A change that crept into a single step would show
    // as a different line.
    QCOMPARE(TraceText(disturbed, disturbedResult), TraceText(clean, cleanResult));
}

QTEST_APPLESS_MAIN(TestSweep)
#include "tst_sweep.moc"
