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

#include "errors.h"
#include "exact.h"
#include "extendedmpfr.h"
#include "numbertext.h"

using namespace cellsim;
namespace ev = extendedvalues;

namespace {

// The extended number nearest to 10^n, from MPFR: the reference for the
// table and for the scaled values below.
Extended Pow10(int n)
{
    mpfr_t v;
    mpfr_init2(v, 64);
    mpfr_set_ui(v, 10, MPFR_RNDN);
    mpfr_pow_si(v, v, n, MPFR_RNDN);
    const Extended x = ev::FromMpfr(v);
    mpfr_clear(v);
    return x;
}

std::string_view View(const QByteArray& text) { return {text.constData(), static_cast<std::size_t>(text.size())}; }

QString Format(const char* pattern, Extended x, char separator = '.')
{
    return QString::fromStdString(FormatNumber(pattern, x, separator));
}

QByteArray NotANumberMessage(const QByteArray& text) { return "'" + text + "' は浮動小数点数ではありません"; }

const Extended Inf = ev::Infinity;
const Extended NaN = ev::QuietNaN;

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
    QTest::addColumn<Extended>("value");

    const auto good = [](const char* tag, const QByteArray& text, Extended value, char separator = '.') {
        QTest::newRow(tag) << text << separator << true << value;
    };
    const auto bad = [](const char* tag, const QByteArray& text, char separator = '.') {
        QTest::newRow(tag) << text << separator << false << Extended(0.0);
    };

    good("10", "10", Extended(10.0));
    good("50", "50", Extended(50.0));
    good("300", "300", Extended(300.0));
    good("0.5", "0.5", Extended(0.5));
    good("1e-13", "1e-13", Extended(1.0) / Extended(10000000000000.0));
    good("1", "1", Extended(1.0));
    good(" 300 ", " 300 ", Extended(300.0));
    good(" 12 ", " 12 ", Extended(12.0));
    good("+5", "+5", Extended(5.0));
    good("5.", "5.", Extended(5.0));
    good(".5", ".5", Extended(0.5));
    good(".", ".", Extended(0.0));
    good("-0", "-0", -Extended(0.0));
    good("-.", "-.", -Extended(0.0));
    good("1e", "1e", Extended(1.0));
    good("1E+", "1E+", Extended(1.0));
    good("1e-", "1e-", Extended(1.0));
    good("2.5E3", "2.5E3", Extended(2500.0));
    good("0.7", "0.7", Extended(7.0) / Extended(10.0));
    // 21 digits: M × 10 rounds (a tie, to even) before the last digit is
    // added, so the result is ...896, not the nearest number ...904.
    good("123456789012345678901", "123456789012345678901", Extended(UINT64_C(15432098626543209862)) * Extended(8.0));
    // Scaled in three steps: 500 = 20 + 480; 4932 = 4 + 320 + 4608;
    // 4940 = 12 + 320 + 4608 (into the subnormal range).
    good("1e0500", "1e0500", Pow10(20) * Pow10(480));
    good("1e4932", "1e4932", Extended(10000.0) * Pow10(320) * Pow10(4608));
    good("1e-4940", "1e-4940", Extended(1.0) / Pow10(12) / Pow10(320) / Pow10(4608));
    good("0e4999", "0e4999", Extended(0.0));
    good("1e-4999", "1e-4999", Extended(0.0));
    good("-1e-4999", "-1e-4999", -Extended(0.0));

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
    good("10^6 leading zeros 5", QByteArray(1000000, '0') + "5", Extended(5.0));
    good("0. and 10^7 zeros", "0." + QByteArray(10000000, '0'), Extended(0.0));
    good("0. 10^6 zeros 1 e4999", "0." + QByteArray(1000000, '0') + "1e4999", Extended(0.0));
    good("1e 10^6 zeros 500", "1e" + QByteArray(1000000, '0') + "500", Pow10(20) * Pow10(480));

    // Another separator: "." is then an ordinary character.
    good("sep=, 0,5", "0,5", Extended(0.5), ',');
    good("sep=, ,5", ",5", Extended(0.5), ',');
    good("sep=, -,", "-,", -Extended(0.0), ',');
    good("sep=, 1,000", "1,000", Extended(1.0), ',');
    good("sep=, 1e-13", "1e-13", Extended(1.0) / Extended(10000000000000.0), ',');
    good("sep=, 300", "300", Extended(300.0), ',');
    bad("sep=, 0.5", "0.5", ',');
    bad("sep=, 1.000", "1.000", ',');
}

void TestNumberText::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(char, separator);
    QFETCH(bool, good);
    QFETCH(Extended, value);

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
    QCOMPARE_EXACT(ParseNumber("10", '.'), Extended(10.0));
    QCOMPARE_EXACT(ParseNumber(" 300 ", '.'), Extended(300.0));
    QCOMPARE_EXACT(ParseNumber("5.", '.'), Extended(5.0));
    QCOMPARE_EXACT(ParseNumber(".5", '.'), Extended(0.5));
    QCOMPARE_EXACT(ParseNumber(".", '.'), Extended(0.0));
    QCOMPARE_EXACT(ParseNumber("-0", '.'), -Extended(0.0));
    QCOMPARE_EXACT(ParseNumber("1e", '.'), Extended(1.0));
    QCOMPARE_EXACT(ParseNumber("2.5E3", '.'), Extended(2500.0));
    QCOMPARE_EXACT(ParseNumber("1e0500", '.'), Pow10(500));
    QCOMPARE_EXACT(ParseNumber("0e4999", '.'), Extended(0.0));
    QCOMPARE_EXACT(ParseNumber("1e-4999", '.'), Extended(0.0));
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
    QCOMPARE_EXACT(ScaleByPowerOfTen(Extended(3.0), 0), Extended(3.0));
    QCOMPARE_EXACT(ScaleByPowerOfTen(ev::Max, -5120), Extended(0.0));
    QCOMPARE_EXACT(ScaleByPowerOfTen(ev::Max, std::numeric_limits<int>::min()), Extended(0.0));
    // The largest scale that the table reaches: 10^5119 = 10^31 · 10^480 · 10^4608.
    QCOMPARE_EXACT(ScaleByPowerOfTen(ev::TrueMin, 5119), ev::TrueMin * Pow10(31) * Pow10(480) * Pow10(4608));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ScaleByPowerOfTen(Extended(1.0), 5120));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ScaleByPowerOfTen(Extended(1.0), std::numeric_limits<int>::max()));
}

// Values whose 18 digits follow from exact arithmetic.
void TestNumberText::decimalDigits_data()
{
    QTest::addColumn<Extended>("value");
    QTest::addColumn<bool>("negative");
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("digits");

    QTest::newRow("0") << Extended(0.0) << false << 0 << QByteArray();
    QTest::newRow("-0") << -Extended(0.0) << false << 0 << QByteArray();
    QTest::newRow("1") << Extended(1.0) << false << 1 << QByteArray("100000000000000000");
    QTest::newRow("0.5") << Extended(0.5) << false << 0 << QByteArray("500000000000000000");
    QTest::newRow("-123456789") << -Extended(123456789.0) << true << 9 << QByteArray("123456789000000000");
    QTest::newRow("0.03125") << Extended(0.03125) << false << -1 << QByteArray("312500000000000000");
    QTest::newRow("10^18-1") << Extended(INT64_C(999999999999999999)) << false << 18 << QByteArray("999999999999999999");
    // The estimate is one short, S reaches 10^18 and is divided by ten.
    QTest::newRow("10^18") << Extended(1e18) << false << 19 << QByteArray("100000000000000000");
    // (10^19-1)/10 rounds up to 10^18: the carry shows in N.
    QTest::newRow("10^19-1") << Extended(UINT64_C(9999999999999999999)) << false << 20 << QByteArray("100000000000000000");
    // The estimate is one too high: the leading zero stays.
    QTest::newRow("2^-2920") << ev::Pow2(-2920) << false << -878 << QByteArray("098268123094297528");
}

void TestNumberText::decimalDigits()
{
    QFETCH(Extended, value);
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
    QList<Extended> values{ev::Max, ev::Min, ev::TrueMin, Extended(3.0) * ev::TrueMin, ev::NextDown(ev::Min)};
    for (int e = -16445; e <= 16383; e += 7)
        values << ev::Pow2(e) << ev::NextDown(ev::Pow2(e));
    for (int n = -4950; n <= 4932; n += 13) {
        const Extended p = Pow10(n);
        values << p << ev::NextDown(p) << ev::NextUp(p);
    }
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t mantissa = random() | (1ULL << 63);
        values << ev::Scaled(mantissa, static_cast<int>(random() % 32828) - 16444 - 64);
    }

    mpfr_t exact, scale, digits;
    mpfr_inits2(256, exact, scale, digits, static_cast<mpfr_ptr>(nullptr));
    for (const Extended x : values) {
        if (x == Extended(0.0))
            continue; // below the smallest subnormal
        const DecimalForm form = DecimalDigits(x);
        QVERIFY2(form.Digits.size() == 18 && form.Digits.find_first_not_of("0123456789") == std::string::npos,
                 qPrintable(exact::Text(x)));
        QVERIFY2(form.Digits.rfind("00", 0) != 0, qPrintable(exact::Text(x)));

        const int k = 18 - form.N;
        ev::SetMpfr(exact, x);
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
    QTest::addColumn<Extended>("value");
    QTest::addColumn<QString>("text");

    const auto row = [](const char* pattern, char separator, Extended value, const char* text) {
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
    row(figure, '.', ev::Max, "1.18973149535723E4932");
    row(figure, '.', -ev::Max, "-1.18973149535723E4932");
    row(figure, '.', ev::Min, "0.0000");
    row(figure, '.', -ev::TrueMin, "0.0000");
    row(figure, '.', ev::Pow2(-16400), "0.0000");
    row(figure, '.', Extended(INT64_C(999999999999999999)), "999999999999999999.0000");
    row(figure, '.', Extended(UINT64_C(9999999999999999999)), "1E19");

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
    QFETCH(Extended, value);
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
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FormatNumber(View(pattern), Extended(1.0), '.'));
}

// The caller's flags and rounding mode survive both operations, a rejected
// overflow included, and the work inside runs to nearest.
void TestNumberText::environmentRestored()
{
    Extended seven = Extended(0.0);
    double sevenUpward = 0;
    std::uint32_t softFlags = 0;
    int flags = 0;
    int rounding = 0;
    std::string texts;
    {
        RestoreEnvironment restore;
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(FE_DIVBYZERO);
        // The software type's flags are the caller's too.
        SoftFlags::Clear();
        SoftFlags::Raise(SoftZeroDivideFlag);
        std::fesetround(FE_UPWARD);
        try {
            ParseNumber("2e4932", '.');
        } catch (const EConvertError&) {
            texts += "rejected ";
        }
        seven = ParseNumber("0.7", '.');
        ParseNumber("1e-4999", '.'); // underflow and inexact inside
        for (const Extended x : {NaN, -Inf, ev::Max, ev::TrueMin, Extended(-0.00005)})
            texts += FormatNumber(FigurePattern, x, '.') + " ";
        flags = std::fetestexcept(FE_ALL_EXCEPT);
        rounding = std::fegetround();
        softFlags = SoftFlags::Read();
        // After the flags were read; volatile, as g++ would otherwise divide after the mode is restored.
        volatile double ten = 10.0;
        volatile double upward = 7.0 / ten;
        sevenUpward = upward;
    }
    QCOMPARE(flags, FE_DIVBYZERO);
    QCOMPARE(rounding, FE_UPWARD);
    QCOMPARE(QString::fromStdString(texts), QString("rejected NAN -INF 1.18973149535723E4932 0.0000 -0.0001 "));
    // 7/10 rounds down to nearest, so the caller's upward mode would show.
    QCOMPARE(softFlags, SoftZeroDivideFlag);
    QCOMPARE_EXACT(seven, Extended(7.0) / Extended(10.0));
    // The caller's mode was upward: 7/10 in double would show it.
    QVERIFY(sevenUpward != 0.7);
}

// A caller that traps overflow, invalid operations and division by zero
// still gets the conversion error, not a signal.
void TestNumberText::trappingCallerMode()
{
    bool rejected = false;
    std::string texts;
    Extended tiny = 1;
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
        for (const Extended x : {NaN, Inf, ev::Max})
            texts += FormatNumber(FigurePattern, x, '.') + " ";
        fedisableexcept(FE_ALL_EXCEPT);
    }
    QVERIFY(rejected);
    QCOMPARE_EXACT(tiny, Extended(0.0));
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
