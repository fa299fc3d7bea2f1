// The fit's own exp, expm1 and log against MPFR: every result must be one of
// the two doubles around the exact value (faithful rounding), over dense
// tables, the range edges and pseudo-random arguments.

#include <QtTest>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <mpfr.h>

#include "exact.h"
#include "fitmath.h"

using namespace cellsim::fit;

namespace {

// Checks Exp, ExpM1 and Log in two ways. faithful() takes a function and a list of arguments from
// its table; Unfaithful evaluates each argument through Own, has Bracket compute the neighbouring
// doubles with MPFR, and counts the results that match neither. specialValues() and notANumber()
// then pin single results where the bracket would leave a choice or where NaN is due. The random
// arguments come from Generator with fixed seeds, so each run tests the same ones.
enum class Function { Exp, ExpM1, Log };

double Own(Function f, double x)
{
    switch (f) {
    case Function::Exp:
        return Exp(x);
    case Function::ExpM1:
        return ExpM1(x);
    case Function::Log:
        return Log(x);
    }
    return 0;
}

// The exact value rounded down and up to double.
std::pair<double, double> Bracket(Function f, double x)
{
    mpfr_t a, y;
    // 64 bits hold the 53-bit significand of a double, so the argument enters MPFR unrounded.
    mpfr_init2(a, 64);
    // 256 bits keep the error of y far below the spacing of doubles. Where the exact value is
    // closer to a double than that, as expm1(x) is to x at 2^-1000, y becomes that double and both
    // ends of the bracket coincide.
    mpfr_init2(y, 256);
    mpfr_set_d(a, x, MPFR_RNDN);
    switch (f) {
    case Function::Exp:
        mpfr_exp(y, a, MPFR_RNDN);
        break;
    case Function::ExpM1:
        mpfr_expm1(y, a, MPFR_RNDN);
        break;
    case Function::Log:
        mpfr_log(y, a, MPFR_RNDN);
        break;
    }
    // Beyond the range the ends differ in kind: exp(710) gives the largest double and infinity,
    // exp(-746) gives 0 and the smallest subnormal.
    const std::pair<double, double> r{mpfr_get_d(y, MPFR_RNDD), mpfr_get_d(y, MPFR_RNDU)};
    mpfr_clear(a);
    mpfr_clear(y);
    return r;
}

// With == the two zeros would be equal, and expm1(-0) could lose its sign unnoticed.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Deterministic 64-bit generator (splitmix64).
struct Generator {
    std::uint64_t state;
    std::uint64_t Next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The shift leaves 53 bits, which a double holds exactly, so the factor lies in [0, 1): a
    // factor of 0.5 over [-40, 40] gives 0.
    double Uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(Next() >> 11) * 0x1p-53); }
};

double FromBits(std::uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Counts the arguments whose result lies outside the bracket, naming the first.
int Unfaithful(Function f, const std::vector<double>& arguments, QString* first)
{
    int bad = 0;
    for (double x : arguments) {
        const double r = Own(f, x);
        const auto [down, up] = Bracket(f, x);
        if (SameBits(r, down) || SameBits(r, up))
            continue;
        // SameBits fails for NaNs of different payload, so they are matched here by kind.
        if (std::isnan(down) && std::isnan(r))
            continue;
        if (bad++ == 0)
            *first = QStringLiteral("x = %1: %2, exact in [%3, %4]")
                         .arg(exact::Text(x), exact::Text(r), exact::Text(down), exact::Text(up));
    }
    return bad;
}

} // namespace

// Lets the enum serve as a column type; the macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Function)

class TestFitMath : public QObject {
    Q_OBJECT
private slots:
    void faithful_data();
    void faithful();
    void specialValues_data();
    void specialValues();
    void notANumber();
};

// Each function over a dense table across its whole range, around its edges
// and over random arguments (uniform in value near the interesting region,
// uniform in bit pattern over all positive doubles for the logarithm).
void TestFitMath::faithful_data()
{
    QTest::addColumn<Function>("function");
    QTest::addColumn<std::vector<double>>("arguments");

    // Gives count + 1 values with both ends included; [-746, 710] in 200000 steps is a step of
    // 0.00728.
    const auto dense = [](double lo, double hi, int count) {
        std::vector<double> v;
        for (int i = 0; i <= count; ++i)
            v.push_back(lo + (hi - lo) * i / count);
        return v;
    };
    // Each centre yields 400 values: itself twice, then 199 neighbouring doubles on either side.
    // From 300 * 2^-1074 the walk down stops at 101 * 2^-1074, still a positive argument for the
    // logarithm.
    const auto around = [](std::vector<double> centres) {
        std::vector<double> v;
        for (double c : centres) {
            double x = c;
            double y = c;
            for (int i = 0; i < 200; ++i) {
                v.push_back(x);
                v.push_back(y);
                x = std::nextafter(x, -INFINITY);
                y = std::nextafter(y, INFINITY);
            }
        }
        return v;
    };
    const auto random = [](std::uint64_t seed, double lo, double hi, int count) {
        Generator g{seed};
        std::vector<double> v;
        for (int i = 0; i < count; ++i)
            v.push_back(g.Uniform(lo, hi));
        return v;
    };
    const auto tiny = [](std::uint64_t seed, int count) {
        // Arguments of every magnitude below 1: sign, exponent and
        // significand drawn at random.
        Generator g{seed};
        std::vector<double> v;
        for (int i = 0; i < count; ++i) {
            // Biased exponents run from 0, the subnormals, to 1022, the doubles in [0.5, 1), so
            // neither infinity nor NaN can arise.
            const std::uint64_t exponent = g.Next() % 1023;
            const double x = FromBits((exponent << 52) | (g.Next() >> 12));
            v.push_back((g.Next() & 1) ? -x : x);
        }
        return v;
    };
    // At ln2 / 2 and 1.5 * ln2 the integer nearest to x / ln2 changes, from 0 to 1 and from 1 to
    // 2; the rows named "k edges" gather arguments there.
    const double ln2 = 0.6931471805599453;

    QTest::newRow("exp dense [-746, 710]") << Function::Exp << dense(-746, 710, 200000);
    QTest::newRow("exp near 0 and k edges")
        << Function::Exp << around({0.0, ln2 / 2, -ln2 / 2, 1.5 * ln2, -1.5 * ln2, 1, -1, 0x1p-28, -0x1p-28});
    QTest::newRow("exp overflow and underflow edges")
        << Function::Exp
        << around({709.782712893384, -708.3964185322641, -745.1332191019411, -744.44007192138122, -720, 700});
    QTest::newRow("exp random [-40, 40]") << Function::Exp << random(1, -40, 40, 200000);
    QTest::newRow("exp random tiny") << Function::Exp << tiny(2, 50000);
    QTest::newRow("expm1 dense [-40, 710]") << Function::ExpM1 << dense(-40, 710, 200000);
    QTest::newRow("expm1 near 0 and k edges")
        << Function::ExpM1
        << around({0.0, ln2 / 2, -ln2 / 2, 1.5 * ln2, -1.5 * ln2, -0.25, 0x1p-54, -0x1p-54, 20 * ln2, 56 * ln2,
                   -56 * ln2, 709.782712893384});
    QTest::newRow("expm1 random [-2, 2]") << Function::ExpM1 << random(3, -2, 2, 200000);
    QTest::newRow("expm1 random [-45, 60]") << Function::ExpM1 << random(4, -45, 60, 100000);
    QTest::newRow("expm1 random tiny") << Function::ExpM1 << tiny(5, 50000);
    QTest::newRow("log dense (0, 4]") << Function::Log << dense(1e-6, 4, 200000);
    QTest::newRow("log near 1, powers of 2, extremes")
        << Function::Log
        << around({1.0, 2.0, 0.5, 0.7071067811865476, 1.4142135623730951, 0x1p-1022, 0x1p-1074 * 300,
                   1.7976931348623157e308 / 2});
    {
        Generator g{6};
        std::vector<double> v;
        // The shift clears the sign bit, and the + 1, applied after the remainder, keeps out the
        // pattern of zero.
        for (int i = 0; i < 200000; ++i)
            v.push_back(FromBits((g.Next() >> 1) % 0x7FF0000000000000ull + 1)); // every positive finite double
        QTest::newRow("log random bit patterns") << Function::Log << v;
    }
    QTest::newRow("log random [0.5, 2]") << Function::Log << random(7, 0.5, 2, 200000);
}

void TestFitMath::faithful()
{
    QFETCH(Function, function);
    QFETCH(std::vector<double>, arguments);
    QString first;
    const int bad = Unfaithful(function, arguments, &first);
    QVERIFY2(bad == 0, qPrintable(QStringLiteral("%1 of %2 not faithful; first %3").arg(bad).arg(arguments.size()).arg(first)));
}

// Results fixed by the functions' contracts rather than by rounding.
void TestFitMath::specialValues_data()
{
    QTest::addColumn<Function>("function");
    QTest::addColumn<double>("argument");
    QTest::addColumn<double>("result");

    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("exp 0") << Function::Exp << 0.0 << 1.0;
    QTest::newRow("exp -0") << Function::Exp << -0.0 << 1.0;
    QTest::newRow("exp inf") << Function::Exp << inf << inf;
    QTest::newRow("exp -inf") << Function::Exp << -inf << 0.0;
    // The bracket of exp(710) would also admit the largest double; here infinity alone passes.
    // Likewise exp(-746) must be 0, not the smallest subnormal.
    QTest::newRow("exp 710") << Function::Exp << 710.0 << inf;
    QTest::newRow("exp -746") << Function::Exp << -746.0 << 0.0;
    QTest::newRow("exp largest") << Function::Exp << 1.7976931348623157e308 << inf;
    QTest::newRow("expm1 0") << Function::ExpM1 << 0.0 << 0.0;
    QTest::newRow("expm1 -0") << Function::ExpM1 << -0.0 << -0.0;
    QTest::newRow("expm1 inf") << Function::ExpM1 << inf << inf;
    QTest::newRow("expm1 -inf") << Function::ExpM1 << -inf << -1.0;
    QTest::newRow("expm1 smallest subnormal") << Function::ExpM1 << 0x1p-1074 << 0x1p-1074;
    QTest::newRow("log 1") << Function::Log << 1.0 << 0.0;
    QTest::newRow("log 0") << Function::Log << 0.0 << -inf;
    QTest::newRow("log -0") << Function::Log << -0.0 << -inf;
    QTest::newRow("log inf") << Function::Log << inf << inf;
}

void TestFitMath::specialValues()
{
    QFETCH(Function, function);
    QFETCH(double, argument);
    QFETCH(double, result);
    // Plain QCOMPARE tolerates a small relative difference between doubles, too loose for values
    // fixed by contract.
    QCOMPARE_EXACT(Own(function, argument), result);
}

// NaN in, NaN out; a negative logarithm is NaN. Only NaN-ness is compared:
// payloads may differ between targets.
void TestFitMath::notANumber()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(std::isnan(Exp(nan)));
    QVERIFY(std::isnan(ExpM1(nan)));
    QVERIFY(std::isnan(Log(nan)));
    QVERIFY(std::isnan(Log(-1e-300)));
    QVERIFY(std::isnan(Log(-std::numeric_limits<double>::infinity())));
}

// The tests need no application object or event loop. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestFitMath)
#include "tst_fitmath.moc"
