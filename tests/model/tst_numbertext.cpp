// Text to number and number to text: which texts are numbers and their exact
// values, the conversion error, the digit form and the pattern layout, the
// power-of-ten table, the caller's floating-point environment and the
// locale's separator.

#include <QtTest>

#include <cfenv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include <mpfr.h>

#include "errors.h"
#include "exact.h"
#include "numbertext.h"

using namespace cellsim;

Q_DECLARE_METATYPE(long double)

namespace {

// The extended number nearest to 10^n, from MPFR: the reference for the
// table and for the scaled values below.
long double Pow10(int n)
{
    mpfr_t v;
    mpfr_init2(v, 64);
    mpfr_set_ui(v, 10, MPFR_RNDN);
    mpfr_pow_si(v, v, n, MPFR_RNDN);
    const long double x = mpfr_get_ld(v, MPFR_RNDN);
    mpfr_clear(v);
    return x;
}

std::string_view View(const QByteArray& text) { return {text.constData(), static_cast<std::size_t>(text.size())}; }

QString Format(const char* pattern, long double x, char separator = '.')
{
    return QString::fromStdString(FormatNumber(pattern, x, separator));
}

QByteArray NotANumberMessage(const QByteArray& text) { return "'" + text + "' は浮動小数点数ではありません"; }

constexpr long double Inf = std::numeric_limits<long double>::infinity();
constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();

// Puts the caller's floating-point state back when a test leaves early.
struct RestoreEnvironment {
    std::fenv_t saved;
    RestoreEnvironment() { std::fegetenv(&saved); }
    ~RestoreEnvironment() { std::fesetenv(&saved); }
};

} // namespace

class TestNumberText : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void headerExamples();
    void powerTable();
    void scaleLimits();
    void decimalDigits_data();
    void decimalDigits();
    void decimalDigitsAccuracy();
    void format_data();
    void format();
    void unsupportedPattern_data();
    void unsupportedPattern();
    void environmentRestored();
    void trappingCallerMode();
    void localeSeparator_data();
    void localeSeparator();
};

// value: the exact expected result of an accepted text (good = true).
void TestNumberText::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("separator");
    QTest::addColumn<bool>("good");
    QTest::addColumn<long double>("value");

    const auto good = [](const char* tag, const QByteArray& text, long double value, char separator = '.') {
        QTest::newRow(tag) << text << separator << true << value;
    };
    const auto bad = [](const char* tag, const QByteArray& text, char separator = '.') {
        QTest::newRow(tag) << text << separator << false << 0.0L;
    };

    good("10", "10", 10.0L);
    good("50", "50", 50.0L);
    good("300", "300", 300.0L);
    good("0.5", "0.5", 0.5L);
    good("1e-13", "1e-13", 1.0L / 10000000000000.0L);
    good("1", "1", 1.0L);
    good(" 300 ", " 300 ", 300.0L);
    good(" 12 ", " 12 ", 12.0L);
    good("+5", "+5", 5.0L);
    good("5.", "5.", 5.0L);
    good(".5", ".5", 0.5L);
    good(".", ".", 0.0L);
    good("-0", "-0", -0.0L);
    good("-.", "-.", -0.0L);
    good("1e", "1e", 1.0L);
    good("1E+", "1E+", 1.0L);
    good("1e-", "1e-", 1.0L);
    good("2.5E3", "2.5E3", 2500.0L);
    good("0.7", "0.7", 7.0L / 10.0L);
    // 21 digits: M × 10 rounds (a tie, to even) before the last digit is
    // added, so the result is ...896, not the nearest number ...904.
    good("123456789012345678901", "123456789012345678901", 123456789012345678896.0L);
    // Scaled in three steps: 500 = 20 + 480; 4932 = 4 + 320 + 4608;
    // 4940 = 12 + 320 + 4608 (into the subnormal range).
    good("1e0500", "1e0500", Pow10(20) * Pow10(480));
    good("1e4932", "1e4932", 10000.0L * Pow10(320) * Pow10(4608));
    good("1e-4940", "1e-4940", 1.0L / Pow10(12) / Pow10(320) / Pow10(4608));
    good("0e4999", "0e4999", 0.0L);
    good("1e-4999", "1e-4999", 0.0L);
    good("-1e-4999", "-1e-4999", -0.0L);

    bad("empty", "");
    bad("blanks", "   ");
    bad("-", "-");
    bad("+", "+");
    bad("e5", "e5");
    bad("- 5", "- 5");
    bad("+-5", "+-5");
    bad("1 e5", "1 e5");
    bad("1e 5", "1e 5");
    bad("1e+-5", "1e+-5");
    bad("1,000", "1,000");
    bad("1.5.3", "1.5.3");
    bad("0x10", "0x10");
    bad("INF", "INF");
    bad("NAN", "NAN");
    bad("tab 1", "\t1");
    bad("12a", "12a");
    bad(" 12a ", " 12a ");
    bad("1e5000", "1e5000");
    bad("1e10000", "1e10000");
    bad("2e4932", "2e4932");
    bad("1e4999", "1e4999");
    bad("-1e4999 ", "-1e4999 ");
    bad("full-width 1", "１");
    bad("full-width space", "\u30001");
    bad("NUL after 1", QByteArray("1\0", 2));
    bad("byte 0xff", "1\xff");
    // The mantissa overflows although the exponent would bring it back.
    bad("10^4933 e-4933", "1" + QByteArray(4933, '0') + "e-4933");
    bad("10^4933 . 5200 zeros", "1" + QByteArray(4933, '0') + "." + QByteArray(5200, '0'));

    // Long texts: linear work, and counters that hold any length.
    bad("1 and 10^6 zeros", "1" + QByteArray(1000000, '0'));
    good("10^6 leading zeros 5", QByteArray(1000000, '0') + "5", 5.0L);
    good("0. and 10^7 zeros", "0." + QByteArray(10000000, '0'), 0.0L);
    good("0. 10^6 zeros 1 e4999", "0." + QByteArray(1000000, '0') + "1e4999", 0.0L);
    good("1e 10^6 zeros 500", "1e" + QByteArray(1000000, '0') + "500", Pow10(20) * Pow10(480));

    // Another separator: "." is then an ordinary character.
    good("sep=, 0,5", "0,5", 0.5L, ',');
    good("sep=, ,5", ",5", 0.5L, ',');
    good("sep=, -,", "-,", -0.0L, ',');
    good("sep=, 1,000", "1,000", 1.0L, ',');
    good("sep=, 1e-13", "1e-13", 1.0L / 10000000000000.0L, ',');
    good("sep=, 300", "300", 300.0L, ',');
    bad("sep=, 0.5", "0.5", ',');
    bad("sep=, 1.000", "1.000", ',');
}

void TestNumberText::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(char, separator);
    QFETCH(bool, good);
    QFETCH(long double, value);

    if (good) {
        QCOMPARE_EXACT(ParseNumber(View(text), separator), value);
        return;
    }
    try {
        ParseNumber(View(text), separator);
        QFAIL("accepted");
    } catch (const EConvertError& e) {
        // The whole text, blanks and all, exactly as passed.
        QCOMPARE(QByteArray::fromStdString(e.Message()), NotANumberMessage(text));
    }
}

// The example rows of numbertext.h, exactly as written there.
void TestNumberText::headerExamples()
{
    QCOMPARE_EXACT(ParseNumber("10", '.'), 10.0L);
    QCOMPARE_EXACT(ParseNumber(" 300 ", '.'), 300.0L);
    QCOMPARE_EXACT(ParseNumber("5.", '.'), 5.0L);
    QCOMPARE_EXACT(ParseNumber(".5", '.'), 0.5L);
    QCOMPARE_EXACT(ParseNumber(".", '.'), 0.0L);
    QCOMPARE_EXACT(ParseNumber("-0", '.'), -0.0L);
    QCOMPARE_EXACT(ParseNumber("1e", '.'), 1.0L);
    QCOMPARE_EXACT(ParseNumber("2.5E3", '.'), 2500.0L);
    QCOMPARE_EXACT(ParseNumber("1e0500", '.'), Pow10(500));
    QCOMPARE_EXACT(ParseNumber("0e4999", '.'), 0.0L);
    QCOMPARE_EXACT(ParseNumber("1e-4999", '.'), 0.0L);
    for (const char* text : {"1,000", "- 5", "1e5000", "2e4932", ""})
        QVERIFY_THROWS_EXCEPTION(EConvertError, ParseNumber(text, '.'));

    QCOMPARE(Format("#0.###0", 0.654), QString("0.6540"));
    QCOMPARE(Format("#0.###0", -0.00004), QString("0.0000"));
    QCOMPARE(Format("#0.###0", -0.00005), QString("-0.0001"));
    QCOMPARE(Format("#0.###0", 0.03125), QString("0.0313"));
    QCOMPARE(Format("#0.###0", 0.99995), QString("1.0000"));
    QCOMPARE(Format("#0.###0", 999999999999999.9), QString("999999999999999.8750"));
    QCOMPARE(Format("#0.###0", 1e18), QString("1E18"));
    QCOMPARE(Format("#0.###0", -1.5e19), QString("-1.5E19"));
    QCOMPARE(Format("#0.###0", 1.2345678901234568e23), QString("1.23456789012346E23"));
    QCOMPARE(Format("#,##0.###", -0.015), QString("-0.015"));
    QCOMPARE(Format("#,##0.###", 1234567), QString("1,234,567"));
}

// Every entry is the extended number nearest to its power of ten, and no
// other power is in the table.
void TestNumberText::powerTable()
{
    QList<int> powers;
    for (int n = 0; n < 32; ++n)
        powers << n;
    for (int j = 1; j <= 15; ++j)
        powers << 32 * j;
    for (int j = 1; j <= 9; ++j)
        powers << 512 * j;
    for (const int n : powers)
        QCOMPARE_EXACT(NearestPowerOfTen(n), Pow10(n));
    for (const int n : {-1, 33, 5120, 4609, 8192})
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, NearestPowerOfTen(n));
}

void TestNumberText::scaleLimits()
{
    QCOMPARE_EXACT(ScaleByPowerOfTen(3.0L, 0), 3.0L);
    QCOMPARE_EXACT(ScaleByPowerOfTen(LDBL_MAX, -5120), 0.0L);
    QCOMPARE_EXACT(ScaleByPowerOfTen(LDBL_MAX, std::numeric_limits<int>::min()), 0.0L);
    // The largest scale that the table reaches: 10^5119 = 10^31 · 10^480 · 10^4608.
    QCOMPARE_EXACT(ScaleByPowerOfTen(LDBL_TRUE_MIN, 5119), LDBL_TRUE_MIN * Pow10(31) * Pow10(480) * Pow10(4608));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ScaleByPowerOfTen(1.0L, 5120));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ScaleByPowerOfTen(1.0L, std::numeric_limits<int>::max()));
}

// Values whose 18 digits follow from exact arithmetic.
void TestNumberText::decimalDigits_data()
{
    QTest::addColumn<long double>("value");
    QTest::addColumn<bool>("negative");
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("digits");

    QTest::newRow("0") << 0.0L << false << 0 << QByteArray();
    QTest::newRow("-0") << -0.0L << false << 0 << QByteArray();
    QTest::newRow("1") << 1.0L << false << 1 << QByteArray("100000000000000000");
    QTest::newRow("0.5") << 0.5L << false << 0 << QByteArray("500000000000000000");
    QTest::newRow("-123456789") << -123456789.0L << true << 9 << QByteArray("123456789000000000");
    QTest::newRow("0.03125") << 0.03125L << false << -1 << QByteArray("312500000000000000");
    QTest::newRow("10^18-1") << 999999999999999999.0L << false << 18 << QByteArray("999999999999999999");
    // The estimate is one short, S reaches 10^18 and is divided by ten.
    QTest::newRow("10^18") << 1e18L << false << 19 << QByteArray("100000000000000000");
    // (10^19-1)/10 rounds up to 10^18: the carry shows in N.
    QTest::newRow("10^19-1") << 9999999999999999999.0L << false << 20 << QByteArray("100000000000000000");
    // The estimate is one too high: the leading zero stays.
    QTest::newRow("2^-2920") << std::ldexp(1.0L, -2920) << false << -878 << QByteArray("098268123094297528");
}

void TestNumberText::decimalDigits()
{
    QFETCH(long double, value);
    QFETCH(bool, negative);
    QFETCH(int, n);
    QFETCH(QByteArray, digits);

    const DecimalForm form = DecimalDigits(value);
    QCOMPARE(form.Negative, negative);
    QCOMPARE(form.N, n);
    QCOMPARE(QByteArray::fromStdString(form.Digits), digits);
}

// Across the whole extended range the 18 digits are |x| · 10^(18-N) to
// within one unit (the scaling rounds three times to 64 bits, then to an
// integer), with at most one leading zero.
void TestNumberText::decimalDigitsAccuracy()
{
    QList<long double> values{LDBL_MAX, LDBL_MIN, LDBL_TRUE_MIN, 3 * LDBL_TRUE_MIN, LDBL_MIN - LDBL_TRUE_MIN};
    for (int e = -16445; e <= 16383; e += 7)
        values << std::ldexp(1.0L, e) << std::nextafter(std::ldexp(1.0L, e), 0.0L);
    for (int n = -4950; n <= 4932; n += 13) {
        const long double p = Pow10(n);
        values << p << std::nextafter(p, 0.0L) << std::nextafter(p, Inf);
    }
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 2000; ++i) {
        const long double mantissa = static_cast<long double>(random() | (1ULL << 63)) * 0x1p-64L;
        values << std::ldexp(mantissa, static_cast<int>(random() % 32828) - 16444);
    }

    mpfr_t exact, scale, digits;
    mpfr_inits2(256, exact, scale, digits, static_cast<mpfr_ptr>(nullptr));
    for (const long double x : values) {
        if (x == 0.0L)
            continue; // below the smallest subnormal
        const DecimalForm form = DecimalDigits(x);
        QVERIFY2(form.Digits.size() == 18 && form.Digits.find_first_not_of("0123456789") == std::string::npos,
                 qPrintable(exact::Text(x)));
        QVERIFY2(form.Digits.rfind("00", 0) != 0, qPrintable(exact::Text(x)));

        const int k = 18 - form.N;
        mpfr_set_ld(exact, x, MPFR_RNDN);
        mpfr_ui_pow_ui(scale, 10, static_cast<unsigned long>(std::abs(k)), MPFR_RNDN);
        if (k >= 0)
            mpfr_mul(exact, exact, scale, MPFR_RNDN);
        else
            mpfr_div(exact, exact, scale, MPFR_RNDN);
        mpfr_set_str(digits, form.Digits.c_str(), 10, MPFR_RNDN);
        mpfr_sub(exact, exact, digits, MPFR_RNDN);
        QVERIFY2(mpfr_cmpabs_ui(exact, 1) <= 0,
                 qPrintable(exact::Text(x) + " digits " + QString::fromStdString(form.Digits) + " N " +
                            QString::number(form.N)));
    }
    mpfr_clears(exact, scale, digits, static_cast<mpfr_ptr>(nullptr));
}

void TestNumberText::format_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<char>("separator");
    QTest::addColumn<long double>("value");
    QTest::addColumn<QString>("text");

    const auto row = [](const char* pattern, char separator, long double value, const char* text) {
        QTest::addRow("%s %s sep=%c %s", pattern, qPrintable(exact::Text(value)), separator, text)
            << QString(pattern) << separator << value << QString(text);
    };
    const char* figure = FigurePattern;
    const char* axis = AxisLabelPattern;

    // The figures of merit are doubles.
    row(figure, '.', 0.654, "0.6540");
    row(figure, '.', -4.99, "-4.9900");
    row(figure, '.', 2.51163, "2.5116");
    row(figure, '.', 0.7696218, "0.7696");
    row(figure, '.', 5.02326, "5.0233");
    row(figure, '.', 0.0, "0.0000");
    row(figure, '.', -0.0, "0.0000");
    row(figure, '.', -0.00004, "0.0000");
    row(figure, '.', -0.00005, "-0.0001");
    row(figure, '.', 0.00015, "0.0001");
    row(figure, '.', 0.03125, "0.0313");
    row(figure, '.', -0.03125, "-0.0313");
    row(figure, '.', 0.99995, "1.0000");
    row(figure, '.', 9.99995, "10.0000");
    row(figure, '.', 2.00005, "2.0000");
    row(figure, '.', 1.00005, "1.0001");
    row(figure, '.', 100.0, "100.0000");
    row(figure, '.', 1234567.891, "1234567.8910");
    row(figure, '.', 999999999999999.9, "999999999999999.8750");
    row(figure, '.', 999999999999999872.0, "999999999999999872.0000");
    row(figure, '.', 1e18, "1E18");
    row(figure, '.', 1e20, "1E20");
    row(figure, '.', -1.5e19, "-1.5E19");
    row(figure, '.', 1.2345678901234568e23, "1.23456789012346E23");
    // D16 carries out of D1.
    row(figure, '.', 9.999999999999999e18, "1E19");
    row(figure, '.', NaN, "NAN");
    row(figure, '.', -NaN, "NAN");
    row(figure, '.', Inf, "INF");
    row(figure, '.', -Inf, "-INF");
    row(figure, ',', 0.654, "0,6540");
    row(figure, ',', -1.5e19, "-1,5E19");
    row(figure, ',', 1234567.891, "1234567,8910");

    // Extended extremes.
    row(figure, '.', LDBL_MAX, "1.18973149535723E4932");
    row(figure, '.', -LDBL_MAX, "-1.18973149535723E4932");
    row(figure, '.', LDBL_MIN, "0.0000");
    row(figure, '.', -LDBL_TRUE_MIN, "0.0000");
    row(figure, '.', std::ldexp(1.0L, -16400), "0.0000");
    row(figure, '.', 999999999999999999.0L, "999999999999999999.0000");
    row(figure, '.', 9999999999999999999.0L, "1E19");

    // Chart labels: up to three decimals, no trailing zeros, grouping.
    row(axis, '.', -0.2, "-0.2");
    row(axis, '.', 0.005, "0.005");
    row(axis, '.', -0.015, "-0.015");
    row(axis, '.', 1.0, "1");
    row(axis, '.', 0.0, "0");
    row(axis, '.', -0.0004, "0");
    row(axis, '.', 0.0005, "0.001");
    row(axis, '.', 100.0, "100");
    row(axis, '.', 1000.0, "1,000");
    row(axis, '.', 999.9996, "1,000");
    row(axis, '.', 1234567.0, "1,234,567");
    row(axis, '.', -1234567.891, "-1,234,567.891");
    row(axis, '.', 999999999999999872.0, "999,999,999,999,999,872");
    row(axis, '.', 1e18, "1E18");
    row(axis, '.', -Inf, "-INF");
    row(axis, ',', 1234.5, "1.234,5");
    row(axis, ',', -0.2, "-0,2");

    // The reader, not two fixed layouts.
    row("0.00", '.', 2.5, "2.50");
    row("#.##", '.', 0.5, ".5");
    row("000", '.', 7.0, "007");
    row("#,##0", '.', 1234.5, "1,235");
}

void TestNumberText::format()
{
    QFETCH(QString, pattern);
    QFETCH(char, separator);
    QFETCH(long double, value);
    QFETCH(QString, text);

    QCOMPARE(QString::fromStdString(FormatNumber(pattern.toStdString(), value, separator)), text);
}

void TestNumberText::unsupportedPattern_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow(".") << QByteArray(".");
    QTest::newRow(",") << QByteArray(",");
    QTest::newRow("sections") << QByteArray("#0.###0;-#0.###0");
    QTest::newRow("exponent") << QByteArray("0.00E+00");
    QTest::newRow("group in decimals") << QByteArray("#0.#,#");
    QTest::newRow("two points") << QByteArray("#0..0");
    QTest::newRow("quoted") << QByteArray("'x'0");
    QTest::newRow("percent") << QByteArray("0%");
    QTest::newRow("19 decimals") << QByteArray("0." + QByteArray(19, '#'));
}

void TestNumberText::unsupportedPattern()
{
    QFETCH(QByteArray, pattern);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FormatNumber(View(pattern), 1.0L, '.'));
}

// The caller's flags and rounding mode survive both operations, a rejected
// overflow included, and the work inside runs to nearest.
void TestNumberText::environmentRestored()
{
    long double seven = 0;
    long double sevenUpward = 0;
    int flags = 0;
    int rounding = 0;
    std::string texts;
    {
        RestoreEnvironment restore;
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(FE_DIVBYZERO);
        std::fesetround(FE_UPWARD);
        try {
            ParseNumber("2e4932", '.');
        } catch (const EConvertError&) {
            texts += "rejected ";
        }
        seven = ParseNumber("0.7", '.');
        ParseNumber("1e-4999", '.'); // underflow and inexact inside
        for (const long double x : {NaN, -Inf, LDBL_MAX, LDBL_TRUE_MIN, -0.00005L})
            texts += FormatNumber(FigurePattern, x, '.') + " ";
        flags = std::fetestexcept(FE_ALL_EXCEPT);
        rounding = std::fegetround();
        // After the flags were read; volatile, as g++ would otherwise divide after the mode is restored.
        volatile long double ten = 10.0L;
        volatile long double upward = 7.0L / ten;
        sevenUpward = upward;
    }
    QCOMPARE(flags, FE_DIVBYZERO);
    QCOMPARE(rounding, FE_UPWARD);
    QCOMPARE(QString::fromStdString(texts), QString("rejected NAN -INF 1.18973149535723E4932 0.0000 -0.0001 "));
    // 7/10 rounds down to nearest, so the caller's upward mode would show.
    QCOMPARE_EXACT(seven, 7.0L / 10.0L);
    QVERIFY(sevenUpward != seven);
}

// A caller that traps overflow, invalid operations and division by zero
// still gets the conversion error, not a signal.
void TestNumberText::trappingCallerMode()
{
    bool rejected = false;
    std::string texts;
    long double tiny = 1;
    {
        RestoreEnvironment restore;
        std::feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
        try {
            ParseNumber("1e4999", '.');
        } catch (const EConvertError&) {
            rejected = true;
        }
        tiny = ParseNumber("1e-4999", '.');
        for (const long double x : {NaN, Inf, LDBL_MAX})
            texts += FormatNumber(FigurePattern, x, '.') + " ";
        fedisableexcept(FE_ALL_EXCEPT);
    }
    QVERIFY(rejected);
    QCOMPARE_EXACT(tiny, 0.0L);
    QCOMPARE(QString::fromStdString(texts), QString("NAN INF 1.18973149535723E4932 "));
}

// locale: the value of LC_ALL; separator: what it gives, "." for a locale
// whose separator is not one byte and for one that does not exist. Rows whose
// locale is not installed are skipped; `localedef -i de_DE -f UTF-8 DIR/de_DE.UTF-8`
// (and ps_AF) with LOCPATH=DIR runs them without installing anything.
void TestNumberText::localeSeparator_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<char>("separator");
    QTest::newRow("C") << QByteArray("C") << true << '.';
    QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << true << '.';
    QTest::newRow("missing locale") << QByteArray("xx_XX.no-such-charset") << false << '.';
    QTest::newRow("de_DE.UTF-8") << QByteArray("de_DE.UTF-8") << true << ',';
    // U+066B ARABIC DECIMAL SEPARATOR, two bytes in UTF-8.
    QTest::newRow("ps_AF.UTF-8") << QByteArray("ps_AF.UTF-8") << true << '.';
}

void TestNumberText::localeSeparator()
{
    QFETCH(QByteArray, locale);
    QFETCH(bool, exists);
    QFETCH(char, separator);

    const locale_t probe = newlocale(LC_NUMERIC_MASK, locale.constData(), static_cast<locale_t>(0));
    if (probe != static_cast<locale_t>(0))
        freelocale(probe);
    if ((probe != static_cast<locale_t>(0)) != exists)
        QSKIP(exists ? "locale not installed" : "locale unexpectedly installed");

    const QByteArray saved = qgetenv("LC_ALL");
    const bool wasSet = qEnvironmentVariableIsSet("LC_ALL");
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    qputenv("LC_ALL", locale);
    const char read = ReadLocaleDecimalSeparator();
    if (wasSet)
        qputenv("LC_ALL", saved);
    else
        qunsetenv("LC_ALL");

    QCOMPARE(read, separator);
    QCOMPARE(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);
}

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
