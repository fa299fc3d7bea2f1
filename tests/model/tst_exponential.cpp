// The fast correctly rounded exponential: its constants against MPFR, the
// error bound of its approximation, its results bit for bit against the
// multiple-precision reference, and the cases only the reference can decide.

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include <mpfr.h>

#include "exp_fast_detail.h"
#include "exp_fast_tables.h"
#include "exp_reference.h"
#include "exponential.h"
#include "fpenv.h"

using namespace cellsim;

Q_DECLARE_METATYPE(long double)

namespace {

// Working precision for "exact" values: far beyond the 2^-80 being checked.
constexpr mpfr_prec_t Precision = 256;

// MPFR numbers that clear themselves.
class Big {
public:
    Big() { mpfr_init2(m_value, Precision); }
    ~Big() { mpfr_clear(m_value); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    operator mpfr_ptr() { return m_value; }

private:
    mpfr_t m_value;
};

long double RoundTo64(mpfr_ptr value)
{
    mpfr_t t;
    mpfr_init2(t, 64);
    mpfr_set(t, value, MPFR_RNDN);
    const long double result = mpfr_get_ld(t, MPFR_RNDN);
    mpfr_clear(t);
    return result;
}

double RoundTo53(mpfr_ptr value) { return mpfr_get_d(value, MPFR_RNDN); }

// Whether d has at most `bits` significant bits.
bool FitsIn(long double d, int bits)
{
    int e;
    const long double m = std::frexp(d, &e); // |m| in [0.5, 1)
    const long double scaled = std::ldexp(m, bits);
    return scaled == std::trunc(scaled);
}

double Uniform(std::mt19937_64& random, double lo, double hi)
{
    return lo + (hi - lo) * (static_cast<double>(random() >> 11) * 0x1p-53);
}

// The argument sets, by name. Deterministic: fixed seeds.
QList<double> Arguments(const QString& set)
{
    QList<double> xs;
    std::mt19937_64 random(qHash(set));
    if (set == "whole range") {
        for (int i = 0; i < 300000; ++i)
            xs << Uniform(random, ExpUnderflowThreshold, ExpOverflowThreshold);
    } else if (set == "sweep range [-10, 40]") {
        for (int i = 0; i < 300000; ++i)
            xs << Uniform(random, -10.0, 40.0);
    } else if (set == "near 0") {
        for (int i = 0; i < 100000; ++i)
            xs << Uniform(random, -0.01, 0.01);
    } else if (set == "tiny") {
        // Log-uniform magnitudes from the smallest subnormal to 2^-20, both signs.
        for (int i = 0; i < 20000; ++i) {
            const double m = std::ldexp(1.0 + Uniform(random, 0.0, 1.0), -20 - int(random() % 1055));
            xs << (i % 2 ? m : -m);
        }
        xs << 0x1p-1074 << -0x1p-1074 << DBL_MIN << -DBL_MIN;
    } else if (set == "table boundaries") {
        // Where the reduction switches from k to k + 1, (k + 1/2)·ln 2/256, the
        // reduced argument is largest; every 7th k over the range, and the
        // switch between neighbouring table entries and binades comes with it.
        Big b;
        const long kMin = std::lround(ExpUnderflowThreshold * detail::ExpInvStep);
        const long kMax = std::lround(ExpOverflowThreshold * detail::ExpInvStep);
        for (long k = kMin; k <= kMax; k += 7) {
            mpfr_const_log2(b, MPFR_RNDN);
            mpfr_mul_d(b, b, (double(k) + 0.5) / 256.0, MPFR_RNDN);
            const double x = RoundTo53(b);
            xs << std::nextafter(x, -1e9) << x << std::nextafter(x, 1e9);
        }
    } else if (set == "thresholds and specials") {
        double up = ExpOverflowThreshold, down = ExpUnderflowThreshold;
        for (int i = 0; i < 50; ++i) {
            up = std::nextafter(up, 0.0);
            down = std::nextafter(down, 0.0);
            xs << up << down;
        }
        xs << 0.0 << -0.0 << 1.0 << -1.0 << 709.78 << -708.3959 << 0x1p-64 << -0x1p-65;
    }
    xs.removeIf([](double x) { return !(x > ExpUnderflowThreshold && x < ExpOverflowThreshold); });
    return xs;
}

const char* const ArgumentSets[] = {"whole range",      "sweep range [-10, 40]", "near 0", "tiny",
                                    "table boundaries", "thresholds and specials"};

// Text that names every bit. The C library's printf, not QString::asprintf,
// which prints %a and long doubles as %f of a double.
QString Text(long double x)
{
    char text[80];
    std::snprintf(text, sizeof text, "%La (%.21Lg)", x, x);
    return QString::fromLatin1(text);
}

QString Text(double x)
{
    char text[80];
    std::snprintf(text, sizeof text, "%a (%.17g)", x, x);
    return QString::fromLatin1(text);
}

} // namespace

// Exact comparison of two values of the same floating-point type.
#define COMPARE_BITS(actual, expected)                                                                     \
    do {                                                                                                    \
        static_assert(std::is_same_v<std::decay_t<decltype(actual)>, std::decay_t<decltype(expected)>>);   \
        QCOMPARE(Text(actual), Text(expected));                                                             \
    } while (false)

class TestExponential : public QObject {
    Q_OBJECT
private slots:
    void constantsMatchMpfr();
    void tableMatchesMpfr();
    void approximationWithinBound_data();
    void approximationWithinBound();
    void matchesReference_data();
    void matchesReference();
    void undecidableCasesFallBack_data();
    void undecidableCasesFallBack();
};

void TestExponential::constantsMatchMpfr()
{
    fp::ModelMode mode;
    Big ln2, step, t;
    mpfr_const_log2(ln2, MPFR_RNDN);
    mpfr_div_2ui(step, ln2, detail::ExpTableBits, MPFR_RNDN);

    mpfr_ui_div(t, 1 << detail::ExpTableBits, ln2, MPFR_RNDN);
    COMPARE_BITS(detail::ExpInvStep, RoundTo53(t));

    // k·Step1 and k·Step2 must be exact for |k| < 2^19.
    QVERIFY(FitsIn(detail::ExpStep1, 45));
    QVERIFY(FitsIn(detail::ExpStep2, 45));
    mpfr_sub_d(t, step, detail::ExpStep1, MPFR_RNDN);
    mpfr_sub_d(t, t, detail::ExpStep2, MPFR_RNDN);
    mpfr_sub_d(t, t, detail::ExpStep3, MPFR_RNDN);
    mpfr_abs(t, t, MPFR_RNDN);
    QVERIFY2(mpfr_cmp_ui_2exp(t, 1, -160) < 0, "ln 2/256 − Step1 − Step2 − Step3 ≥ 2^-160");

    for (unsigned n = 3; n <= 7; ++n) {
        mpfr_set_ui(t, 1, MPFR_RNDN);
        for (unsigned i = 2; i <= n; ++i)
            mpfr_div_ui(t, t, i, MPFR_RNDN);
        COMPARE_BITS(detail::ExpCoefficient[n - 3], RoundTo64(t));
    }
}

// Each entry: Head + Tail is 2^(j/256) rounded to 64 bits and split the way
// Dekker's product needs it (Veltkamp's split), Low the remainder.
void TestExponential::tableMatchesMpfr()
{
    fp::ModelMode mode;
    Big t, rest;
    for (int j = 0; j < (1 << detail::ExpTableBits); ++j) {
        const detail::ExpTableEntry& e = detail::ExpTable[j];
        mpfr_set_si(t, j, MPFR_RNDN);
        mpfr_div_2ui(t, t, detail::ExpTableBits, MPFR_RNDN);
        mpfr_exp2(t, t, MPFR_RNDN);
        const long double hi = RoundTo64(t);
        const long double sum = static_cast<long double>(e.Head) + e.Tail;
        COMPARE_BITS(sum, hi);

        const long double c = hi * 4294967297.0L;
        const long double head = c - (c - hi);
        COMPARE_BITS(static_cast<long double>(e.Head), head);
        QVERIFY(FitsIn(e.Head, 32));
        QVERIFY(FitsIn(e.Tail, 31));

        mpfr_sub_d(rest, t, e.Head, MPFR_RNDN);
        mpfr_sub_d(rest, rest, e.Tail, MPFR_RNDN);
        COMPARE_BITS(e.Low, RoundTo53(rest));
    }
}

void TestExponential::approximationWithinBound_data()
{
    QTest::addColumn<QList<double>>("xs");
    for (const char* set : ArgumentSets)
        QTest::newRow(set) << Arguments(set);
}

// |e^x·2^-E − (High + Low)| ≤ ExpApproximationError, which the rounding test
// relies on, and |Low| ≤ 2^-64, which its slack relies on. Every 4th argument
// of each set (MPFR at 256 bits is the slow part).
void TestExponential::approximationWithinBound()
{
    QFETCH(QList<double>, xs);
    fp::ModelMode mode;
    Big exact, sum;
    double worst = 0; // in units of the bound
    for (qsizetype i = 0; i < xs.size(); i += 4) {
        const double x = xs[i];
        const detail::ExpApproximation y = detail::ApproximateExp(x);
        QVERIFY2(std::fabs(y.Low) <= 0x1p-64L, qPrintable(Text(x)));
        mpfr_set_d(exact, x, MPFR_RNDN);
        mpfr_exp(exact, exact, MPFR_RNDN);
        mpfr_div_2si(exact, exact, y.Exponent, MPFR_RNDN);
        mpfr_set_ld(sum, y.High, MPFR_RNDN);
        mpfr_sub(exact, exact, sum, MPFR_RNDN);
        mpfr_set_ld(sum, y.Low, MPFR_RNDN);
        mpfr_sub(exact, exact, sum, MPFR_RNDN);
        mpfr_div_d(exact, exact, static_cast<double>(detail::ExpApproximationError), MPFR_RNDN);
        const double error = std::fabs(mpfr_get_d(exact, MPFR_RNDN));
        QVERIFY2(error <= 1.0, qPrintable(QStringLiteral("x = %1: error %2 x bound").arg(Text(x)).arg(error)));
        worst = std::max(worst, error);
    }
    qDebug("largest error: %.3f of the bound", worst);
}

void TestExponential::matchesReference_data() { approximationWithinBound_data(); }

// Bit for bit the reference's result, and no fault flag left behind (the caller
// tests the flags right after the call).
void TestExponential::matchesReference()
{
    QFETCH(QList<double>, xs);
    fp::ModelMode mode;
    for (const double x : xs) {
        const long double fast = detail::X87CorrectlyRoundedExp(x);
        if (fp::ReadFlags() != 0)
            QFAIL(qPrintable(QStringLiteral("x = %1 left fault flags %2").arg(Text(x)).arg(fp::ReadFlags())));
        const long double reference = ReferenceExp(x);
        if (std::memcmp(&fast, &reference, 10) != 0)
            QFAIL(qPrintable(QStringLiteral("x = %1: %2, reference %3").arg(Text(x), Text(fast), Text(reference))));
    }
}

// e^x within about 2^-129 of a rounding boundary: the approximation cannot
// decide, the reference must, and neighbouring arguments round apart.
void TestExponential::undecidableCasesFallBack_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<long double>("expected");

    // e^x = 1 + 2^-64 + 2^-129 + …: just above the midpoint of 1 and 1 + 2^-63.
    QTest::newRow("2^-64") << 0x1p-64 << 1.0L + 0x1p-63L;
    // 1 + 2^-64 − 2^-117 + 2^-129 + …: just below it.
    QTest::newRow("2^-64 - 2^-117") << std::nextafter(0x1p-64, 0.0) << 1.0L;
    // 1 − 2^-65 + 2^-131 − …: just above the midpoint of 1 − 2^-64 and 1.
    QTest::newRow("-2^-65") << -0x1p-65 << 1.0L;
    // 1 − 2^-65 − 2^-118 + …: just below it.
    QTest::newRow("-2^-65 - 2^-118") << std::nextafter(-0x1p-65, -1.0) << 1.0L - 0x1p-64L;
}

void TestExponential::undecidableCasesFallBack()
{
    QFETCH(double, x);
    QFETCH(long double, expected);
    fp::ModelMode mode;
    const std::uint64_t before = detail::X87ExpFallbackCount();
    const long double result = detail::X87CorrectlyRoundedExp(x);
    QCOMPARE(detail::X87ExpFallbackCount(), before + 1);
    QCOMPARE(fp::ReadFlags(), 0u);
    COMPARE_BITS(result, expected);
    COMPARE_BITS(ReferenceExp(x), expected);
}

QTEST_APPLESS_MAIN(TestExponential)
#include "tst_exponential.moc"
