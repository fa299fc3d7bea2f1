// The exponential on the software type: the fixed-point constants of both
// stages against MPFR, the error bound of each stage's approximation, its
// results bit for bit against the x87 exponential and MPFR, and the cases only
// the 256-bit stage can decide.

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include <mpfr.h>

#include "exp_reference.h"
#include "exp_soft.h"
#include "exp_soft_tables.h"
#include "exp_soft_wide_tables.h"
#include "exp_fast_detail.h"
#include "exponential.h"
#include "fpenv.h"

using namespace cellsim;

Q_DECLARE_METATYPE(long double)

namespace {

// MPFR numbers at 512 bits that clear themselves.
class Big {
public:
    Big() { mpfr_init2(m_value, 512); }
    ~Big() { mpfr_clear(m_value); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    operator mpfr_ptr() { return m_value; }

private:
    mpfr_t m_value;
};

// words.High·2^64 + words.Low as an MPFR number (exact at 512 bits).
void SetWords(mpfr_ptr target, std::uint64_t high, std::uint64_t low)
{
    mpfr_set_ui(target, 0, MPFR_RNDN);
    for (int half = 3; half >= 0; --half) {
        const std::uint64_t word = half >= 2 ? high : low;
        const auto piece = static_cast<unsigned long>((word >> (32 * (half % 2))) & 0xFFFFFFFFu);
        mpfr_mul_2ui(target, target, 32, MPFR_RNDN);
        mpfr_add_ui(target, target, piece, MPFR_RNDN);
    }
}

// words[0]·2^192 + … + words[3] (most significant first), exact at 512 bits.
void SetWideWords(mpfr_ptr target, const std::uint64_t (&words)[4])
{
    mpfr_set_ui(target, 0, MPFR_RNDN);
    for (const std::uint64_t word : words) {
        for (int half = 1; half >= 0; --half) {
            mpfr_mul_2ui(target, target, 32, MPFR_RNDN);
            mpfr_add_ui(target, target, static_cast<unsigned long>((word >> (32 * half)) & 0xFFFFFFFFu), MPFR_RNDN);
        }
    }
}

bool IsNearestWide(mpfr_ptr value, const std::uint64_t (&words)[4])
{
    Big w;
    SetWideWords(w, words);
    mpfr_sub(w, w, value, MPFR_RNDN);
    mpfr_abs(w, w, MPFR_RNDN);
    return mpfr_cmp_d(w, 0.5) <= 0;
}

// The words must be the nearest integer to value.
bool IsNearest(mpfr_ptr value, std::uint64_t high, std::uint64_t low)
{
    Big words;
    SetWords(words, high, low);
    mpfr_sub(words, words, value, MPFR_RNDN);
    mpfr_abs(words, words, MPFR_RNDN);
    return mpfr_cmp_d(words, 0.5) <= 0;
}

SoftExtended FromHardware(long double x)
{
    std::uint64_t significand;
    std::uint16_t signExponent;
    std::memcpy(&significand, &x, 8);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return SoftExtended::FromBits(signExponent, significand);
}

// MPFR's correctly rounded e^x on the software type.
SoftExtended Reference(double x)
{
    // A 64-bit significand, which any long double holds exactly.
    int e = 0;
    const long double m = std::frexp(ReferenceExp(x), &e); // [1/2, 1)
    const auto significand = static_cast<std::uint64_t>(std::ldexp(m, 64));
    return SoftExtended::FromScaled(false, e + 63, 0, significand);
}

QString Text(SoftExtended x)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04x:%016llx", x.SignExponent(), static_cast<unsigned long long>(x.Significand()));
    return QString::fromLatin1(text);
}

QString Text(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a (%.17g)", x, x);
    return QString::fromLatin1(text);
}

double Uniform(std::mt19937_64& random, double lo, double hi)
{
    return lo + (hi - lo) * (static_cast<double>(random() >> 11) * 0x1p-53);
}

// Argument sets by name; deterministic.
QList<double> Arguments(const QString& set)
{
    QList<double> xs;
    std::mt19937_64 random(qHash(set));
    if (set == "whole range") {
        for (int i = 0; i < 200000; ++i)
            xs << Uniform(random, ExpUnderflowThreshold, ExpOverflowThreshold);
    } else if (set == "sweep range [-10, 40]") {
        for (int i = 0; i < 200000; ++i)
            xs << Uniform(random, -10.0, 40.0);
    } else if (set == "k = 0 and its neighbours") {
        // |x| up to about 1.5 L: the reduction without a step, where x·2^126
        // may be truncated, and the first steps either side.
        for (int i = 0; i < 50000; ++i)
            xs << Uniform(random, -0.004, 0.004);
    } else if (set == "tiny") {
        // Log-uniform magnitudes from the smallest subnormal to 2^-20, both signs.
        for (int i = 0; i < 20000; ++i) {
            const double m = std::ldexp(1.0 + Uniform(random, 0.0, 1.0), -20 - int(random() % 1055));
            xs << (i % 2 ? m : -m);
        }
        xs << 0x1p-1074 << -0x1p-1074 << DBL_MIN << -DBL_MIN << 0x1p-126 << -0x1p-126 << 0x1p-127;
    } else if (set == "table boundaries") {
        // (k + 1/2)·ln 2/256, where the reduced argument is largest, and one
        // ulp either side, for every 5th k: every table entry, both signs of r.
        Big b;
        const long kMin = std::lround(ExpUnderflowThreshold * detail::ExpSoftInvStep);
        const long kMax = std::lround(ExpOverflowThreshold * detail::ExpSoftInvStep);
        for (long k = kMin; k <= kMax; k += 5) {
            mpfr_const_log2(b, MPFR_RNDN);
            mpfr_mul_d(b, b, (double(k) + 0.5) / 256.0, MPFR_RNDN);
            const double x = mpfr_get_d(b, MPFR_RNDN);
            xs << std::nextafter(x, -1e9) << x << std::nextafter(x, 1e9);
        }
    } else if (set == "near a rounding boundary") {
        // e^x within 2^-14 of an ulp of a midpoint of two 64-bit numbers,
        // judged by the first stage's value (off by at most 2^-123): about
        // one argument in 2^14 of the whole range.
        while (xs.size() < 200) {
            const double x = Uniform(random, ExpUnderflowThreshold, ExpOverflowThreshold);
            const detail::SoftExpApproximation a = detail::ApproximateSoftExp(x);
            // Below the 64 bits kept of the 127- or 126-bit value.
            const int dropped = (a.High >> 62) != 0 ? 63 : 62;
            const std::uint64_t rest = a.Low & ((std::uint64_t{1} << dropped) - 1);
            const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
            const std::uint64_t distance = rest > half ? rest - half : half - rest;
            if (distance < (half >> 14))
                xs << x;
        }
    } else if (set == "thresholds") {
        double up = ExpOverflowThreshold, down = ExpUnderflowThreshold;
        for (int i = 0; i < 50; ++i) {
            up = std::nextafter(up, 0.0);
            down = std::nextafter(down, 0.0);
            xs << up << down;
        }
        xs << 0.0 << -0.0 << 1.0 << -1.0 << 709.78 << -708.3959;
    }
    xs.removeIf([](double x) { return !(x > ExpUnderflowThreshold && x < ExpOverflowThreshold); });
    return xs;
}

const char* const ArgumentSets[] = {"whole range",      "sweep range [-10, 40]", "k = 0 and its neighbours",
                                    "tiny",             "table boundaries",      "near a rounding boundary",
                                    "thresholds"};

} // namespace

class TestExpSoft : public QObject {
    Q_OBJECT
private slots:
    void tablesMatchMpfr();
    void approximationWithinBound_data();
    void approximationWithinBound();
    void matchesHardwareExp_data();
    void matchesHardwareExp();
    void undecidableCasesFallBack_data();
    void undecidableCasesFallBack();
    void wideTablesMatchMpfr();
    void wideApproximationWithinBound_data();
    void wideApproximationWithinBound();
    void wideStageMatchesMpfr_data();
    void wideStageMatchesMpfr();
};

void TestExpSoft::tablesMatchMpfr()
{
    Big ln2, t;
    mpfr_const_log2(ln2, MPFR_RNDN);
    mpfr_ui_div(t, 256, ln2, MPFR_RNDN);
    QCOMPARE(Text(detail::ExpSoftInvStep), Text(mpfr_get_d(t, MPFR_RNDN)));

    // Step·2^64 + StepFraction is the nearest integer to ln 2/256 · 2^190.
    mpfr_div_2ui(t, ln2, 8, MPFR_RNDN);
    mpfr_mul_2ui(t, t, 126, MPFR_RNDN);
    Big step;
    SetWords(step, detail::ExpSoftStep.High, detail::ExpSoftStep.Low);
    mpfr_mul_2ui(step, step, 64, MPFR_RNDN);
    mpfr_add_ui(step, step, 0, MPFR_RNDN);
    Big fraction;
    SetWords(fraction, 0, detail::ExpSoftStepFraction);
    mpfr_add(step, step, fraction, MPFR_RNDN);
    mpfr_mul_2ui(t, t, 64, MPFR_RNDN);
    mpfr_sub(step, step, t, MPFR_RNDN);
    mpfr_abs(step, step, MPFR_RNDN);
    QVERIFY(mpfr_cmp_d(step, 0.5) <= 0);

    mpfr_set_ui(t, 1, MPFR_RNDN);
    mpfr_mul_2ui(t, t, 126, MPFR_RNDN);
    for (int n = 0; n <= 10; ++n) {
        if (n > 0)
            mpfr_div_ui(t, t, static_cast<unsigned long>(n), MPFR_RNDN);
        const detail::ExpSoftWords& w = detail::ExpSoftInverseFactorial[n];
        QVERIFY2(IsNearest(t, w.High, w.Low), qPrintable(QStringLiteral("1/%1!").arg(n)));
    }
    for (int j = 0; j < 256; ++j) {
        mpfr_set_si(t, j, MPFR_RNDN);
        mpfr_div_2ui(t, t, 8, MPFR_RNDN);
        mpfr_exp2(t, t, MPFR_RNDN);
        mpfr_mul_2ui(t, t, 126, MPFR_RNDN);
        const detail::ExpSoftWords& w = detail::ExpSoftPowerTable[j];
        QVERIFY2(IsNearest(t, w.High, w.Low), qPrintable(QStringLiteral("2^(%1/256)").arg(j)));
    }
}

void TestExpSoft::approximationWithinBound_data()
{
    QTest::addColumn<QList<double>>("xs");
    for (const char* set : ArgumentSets)
        QTest::newRow(set) << Arguments(set);
}

// |e^x·2^(126−E) − y| <= SoftExpApproximationError, which the rounding test
// relies on; every 4th argument of each set (MPFR is the slow part).
void TestExpSoft::approximationWithinBound()
{
    QFETCH(QList<double>, xs);
    Big exact, y;
    double worst = 0; // in units of 2^-126
    for (qsizetype i = 0; i < xs.size(); i += 4) {
        const double x = xs[i];
        const detail::SoftExpApproximation a = detail::ApproximateSoftExp(x);
        mpfr_set_d(exact, x, MPFR_RNDN);
        mpfr_exp(exact, exact, MPFR_RNDN);
        mpfr_mul_2si(exact, exact, 126 - a.Exponent, MPFR_RNDN);
        SetWords(y, a.High, a.Low);
        mpfr_sub(exact, exact, y, MPFR_RNDN);
        const double error = std::fabs(mpfr_get_d(exact, MPFR_RNDN));
        QVERIFY2(error <= static_cast<double>(detail::SoftExpApproximationError),
                 qPrintable(QStringLiteral("x = %1: error %2 units").arg(Text(x)).arg(error)));
        worst = std::max(worst, error);
    }
    qInfo("largest error: %.3f units of 2^-126 (bound %d)", worst,
          static_cast<int>(detail::SoftExpApproximationError));
}

void TestExpSoft::matchesHardwareExp_data() { approximationWithinBound_data(); }

// Bit for bit the x87 exponential's result, and no flag raised.
void TestExpSoft::matchesHardwareExp()
{
    QFETCH(QList<double>, xs);
    fp::ModelMode mode;
    SoftFlags::Clear();
    for (const double x : xs) {
        const SoftExtended soft = SoftCorrectlyRoundedExp(x);
        const SoftExtended hardware = FromHardware(detail::X87CorrectlyRoundedExp(x));
        if (soft.SignExponent() != hardware.SignExponent() || soft.Significand() != hardware.Significand())
            QFAIL(qPrintable(QStringLiteral("x = %1: %2, x87 %3").arg(Text(x), Text(soft), Text(hardware))));
    }
    QCOMPARE(SoftFlags::Read(), 0u);
}

// e^x near a rounding boundary. Within 8·2^-126 of it the 128-bit value
// cannot decide and the 256-bit one must; a little farther away the 128-bit
// value decides alone. Either way neighbouring arguments round apart. Each
// expected result is the 64-bit number on the side of the midpoint that the
// series e^x = 1 + x + x²/2 + … puts e^x on, as sign-exponent:significand.
// Where the first stage falls back, the distance x²/2 is below 8 − 5.7 units
// of 2^-126, so its interval straddles the midpoint whatever its error.
void TestExpSoft::undecidableCasesFallBack_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("fallsBack");
    QTest::addColumn<QString>("expected");

    // e^x = 1 + 2^-64 + 2^-129 + …: just above the midpoint of 1 and 1 + 2^-63.
    QTest::newRow("2^-64") << 0x1p-64 << true << "3fff:8000000000000001";
    // 1 + 3·2^-64 + 9·2^-129 + …: just above the midpoint of 1 + 2^-63 and 1 + 2^-62.
    QTest::newRow("3·2^-64") << 0x3p-64 << true << "3fff:8000000000000002";
    // 1 − 2^-65 + 2^-131 − …: just above the midpoint of 1 − 2^-64 and 1.
    QTest::newRow("-2^-65") << -0x1p-65 << true << "3fff:8000000000000000";
    // 1 − 3·2^-65 + 9·2^-131 − …: just above the midpoint of 1 − 2^-63 and 1 − 2^-64.
    QTest::newRow("-3·2^-65") << -0x3p-65 << true << "3ffe:ffffffffffffffff";
    // 1 − 5·2^-65 + 25·2^-131 − …: above the midpoint of 1 − 3·2^-64 and 1 − 2^-63.
    QTest::newRow("-5·2^-65") << -0x5p-65 << true << "3ffe:fffffffffffffffe";
    // 1 − 7·2^-65 + 49·2^-131 − …: above the midpoint of 1 − 4·2^-64 and 1 − 3·2^-64.
    QTest::newRow("-7·2^-65") << -0x7p-65 << true << "3ffe:fffffffffffffffd";
    // 1 + 2^-64 − 2^-117 + …: 2^-117 below the midpoint, far enough.
    QTest::newRow("2^-64 - 2^-117") << std::nextafter(0x1p-64, 0.0) << false << "3fff:8000000000000000";
    // 1 − 2^-65 − 2^-118 + …: 2^-118 below the midpoint.
    QTest::newRow("-2^-65 - 2^-118") << std::nextafter(-0x1p-65, -1.0) << false << "3ffe:ffffffffffffffff";
}

void TestExpSoft::undecidableCasesFallBack()
{
    QFETCH(double, x);
    QFETCH(bool, fallsBack);
    QFETCH(QString, expected);
    const std::uint64_t before = SoftExpFallbackCount();
    const SoftExtended result = SoftCorrectlyRoundedExp(x);
    QCOMPARE(SoftExpFallbackCount(), before + (fallsBack ? 1 : 0));
    QCOMPARE(Text(result), expected);
    QCOMPARE(Text(Reference(x)), expected);
    // The second stage decides every one of them on its own, and alike.
    const std::optional<SoftExtended> wide = detail::WideSoftExp(x);
    QVERIFY(wide.has_value());
    QCOMPARE(Text(*wide), expected);
}

void TestExpSoft::wideTablesMatchMpfr()
{
    Big ln2, t, step, fraction;
    mpfr_const_log2(ln2, MPFR_RNDN);
    // Step·2^64 + StepFraction is the nearest integer to ln 2/256 · 2^316.
    mpfr_div_2ui(t, ln2, 8, MPFR_RNDN);
    mpfr_mul_2ui(t, t, 316, MPFR_RNDN);
    SetWideWords(step, detail::ExpSoftWideStep.Words);
    mpfr_mul_2ui(step, step, 64, MPFR_RNDN);
    SetWords(fraction, 0, detail::ExpSoftWideStepFraction);
    mpfr_add(step, step, fraction, MPFR_RNDN);
    mpfr_sub(step, step, t, MPFR_RNDN);
    mpfr_abs(step, step, MPFR_RNDN);
    QVERIFY(mpfr_cmp_d(step, 0.5) <= 0);

    mpfr_set_ui(t, 1, MPFR_RNDN);
    mpfr_mul_2ui(t, t, 252, MPFR_RNDN);
    for (int n = 0; n <= 20; ++n) {
        if (n > 0)
            mpfr_div_ui(t, t, static_cast<unsigned long>(n), MPFR_RNDN);
        QVERIFY2(IsNearestWide(t, detail::ExpSoftWideInverseFactorial[n].Words),
                 qPrintable(QStringLiteral("1/%1!").arg(n)));
    }
    for (int j = 0; j < 256; ++j) {
        mpfr_set_si(t, j, MPFR_RNDN);
        mpfr_div_2ui(t, t, 8, MPFR_RNDN);
        mpfr_exp2(t, t, MPFR_RNDN);
        mpfr_mul_2ui(t, t, 252, MPFR_RNDN);
        QVERIFY2(IsNearestWide(t, detail::ExpSoftWidePowerTable[j].Words),
                 qPrintable(QStringLiteral("2^(%1/256)").arg(j)));
    }
}

void TestExpSoft::wideApproximationWithinBound_data() { approximationWithinBound_data(); }

// |e^x·2^(252−E) − y| <= WideSoftExpApproximationError, on every 16th
// argument of each set; MPFR at 512 bits resolves the 2^-252 units.
void TestExpSoft::wideApproximationWithinBound()
{
    QFETCH(QList<double>, xs);
    Big exact, y;
    double worst = 0; // in units of 2^-252
    for (qsizetype i = 0; i < xs.size(); i += 16) {
        const double x = xs[i];
        const detail::WideSoftExpApproximation a = detail::ApproximateWideSoftExp(x);
        mpfr_set_d(exact, x, MPFR_RNDN);
        mpfr_exp(exact, exact, MPFR_RNDN);
        mpfr_mul_2si(exact, exact, 252 - a.Exponent, MPFR_RNDN);
        SetWideWords(y, a.Words);
        mpfr_sub(exact, exact, y, MPFR_RNDN);
        const double error = std::fabs(mpfr_get_d(exact, MPFR_RNDN));
        QVERIFY2(error <= static_cast<double>(detail::WideSoftExpApproximationError),
                 qPrintable(QStringLiteral("x = %1: error %2 units").arg(Text(x)).arg(error)));
        worst = std::max(worst, error);
    }
    qInfo("largest error: %.3f units of 2^-252 (bound %d)", worst,
          static_cast<int>(detail::WideSoftExpApproximationError));
}

void TestExpSoft::wideStageMatchesMpfr_data() { approximationWithinBound_data(); }

// The second stage alone decides every argument, and rounds it as MPFR does:
// it must, whatever the first stage would have said.
void TestExpSoft::wideStageMatchesMpfr()
{
    QFETCH(QList<double>, xs);
    for (const double x : xs) {
        const std::optional<SoftExtended> wide = detail::WideSoftExp(x);
        if (!wide)
            QFAIL(qPrintable(QStringLiteral("x = %1: undecided").arg(Text(x))));
        const SoftExtended reference = Reference(x);
        if (Text(*wide) != Text(reference))
            QFAIL(qPrintable(QStringLiteral("x = %1: %2, MPFR %3").arg(Text(x), Text(*wide), Text(reference))));
    }
}

QTEST_APPLESS_MAIN(TestExpSoft)
#include "tst_expsoft.moc"
