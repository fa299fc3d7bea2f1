// The fit's decimal reader against the C library's correctly rounded strtod
// (in the "C" locale): which texts are numbers, and the exact double of each,
// at the hard places (halfway between two doubles, the subnormal range, the
// largest double, long digit strings) and over a deterministic random sweep.

#include <QtTest>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "decimalparse.h"
#include "exact.h"

using cellsim::fit::ParseDecimal;

namespace {

// The reference: strtod of the text with '.' as the mark.
double Reference(std::string text, char mark)
{
    if (mark != '.')
        for (char& c : text)
            if (c == mark)
                c = '.';
    return std::strtod(text.c_str(), nullptr);
}

std::uint64_t Bits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double FromBits(std::uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// The exact decimal expansion of a long double (printf writes it in full):
// halfway points between doubles are long doubles.
std::string Exact(long double x)
{
    std::string buffer(1300, '\0');
    const int n = std::snprintf(buffer.data(), buffer.size(), "%.1200Le", x);
    buffer.resize(static_cast<std::size_t>(n));
    // Drop the trailing zeros of the significand.
    const std::size_t e = buffer.find('e');
    std::size_t end = e;
    while (end > 0 && buffer[end - 1] == '0')
        --end;
    if (buffer[end - 1] == '.')
        --end;
    return buffer.substr(0, end) + buffer.substr(e);
}

// Halfway between x and the next double up.
long double HalfwayAbove(double x)
{
    const double next = std::nextafter(x, std::numeric_limits<double>::infinity());
    return (static_cast<long double>(x) + static_cast<long double>(next)) / 2;
}

// Inserts many digits just before the exponent: zeros and a final one,
// which must tip a halfway text upwards however far they go.
std::string WithFarDigit(const std::string& text, int zeros)
{
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') == std::string::npos)
        mantissa += '.';
    return mantissa + std::string(static_cast<std::size_t>(zeros), '0') + "1" + text.substr(e);
}

std::string WithoutLastDigit(const std::string& text)
{
    // A halfway text minus a little: its last significant digit lowered.
    const std::size_t e = text.find('e');
    std::string t = text;
    std::size_t k = e - 1;
    while (t[k] == '0' || t[k] == '.')
        --k;
    --t[k];
    return t;
}

} // namespace

class TestDecimalParse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { std::setlocale(LC_ALL, "C"); }
    void parse_data();
    void parse();
    void halfway_data();
    void halfway();
    void randomDoubles();
    void randomDigits();
};

void TestDecimalParse::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("mark");
    QTest::addColumn<bool>("good");

    const auto row = [](const char* text, char mark = '.', bool good = true) {
        QTest::addRow("%s mark=%c", text, mark) << QByteArray(text) << mark << good;
    };
    // Plain forms and the decimal comma.
    for (const char* t : {"0", "-0", "+0", "0.0", "-0.000e-5", "1", "-1", "+1", "1.", ".5", "-.5", "0.1", "0.2",
                          "0.3", "123.456", "1e0", "1E+2", "1e-2", "2.5e-3", "000123", "0.000000001234"})
        row(t);
    row("0,5731", ',');
    row("112,4", ',');
    row("-1,5e-3", ',');
    // The exact fast path and just beyond it.
    for (const char* t : {"9007199254740991", "9007199254740992", "9007199254740993", "9007199254740995",
                          "9007199254740993.0000000000000000000001", "18014398509481985", "1e22", "1e23",
                          "8.5e-23", "1234567e25", "123456789012345678", "12345678901234567890",
                          "123456789012345678901234567890", "1e-22", "7e-23", "3.0000000000000004",
                          "0.30000000000000004", "2.2250738585072014e-308", "2.2250738585072011e-308",
                          "2.2250738585072012e-308", "4.9406564584124654e-324", "2.4703282292062327e-324",
                          "2.4703282292062328e-324", "4.9e-324", "5e-324", "1e-400", "-1e-400", "1.7976931348623157e308",
                          "1.7976931348623158e308", "1.7976931348623159e308", "1e309", "-1e309", "1e99999999999999999999",
                          "1e-99999999999999999999", "0e99999999999", "6.631236846766476e-316", "3.4028236692093846e38",
                          "1.00000000000000011102230246251565404236316680908203125",
                          "1.00000000000000011102230246251565404236316680908203124",
                          "1.00000000000000011102230246251565404236316680908203126"})
        row(t);
    // Not numbers: the whole text must be one.
    for (const char* t : {"", "+", "-", ".", "-.", "e5", ".e5", "1e", "1e+", "1e-", "1.2.3", " 1", "1 ", "0x10",
                          "inf", "-inf", "nan", "NaN", "1,5", "--1", "+-1", "1e5.5", "1e5e5", "1d5", "１"})
        row(t, '.', false);
    row("1.5", ',', false);
    row("1,5,5", ',', false);
}

void TestDecimalParse::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(char, mark);
    QFETCH(bool, good);
    const std::string s = text.toStdString();
    const std::optional<double> value = ParseDecimal(s, mark);
    QCOMPARE(value.has_value(), good);
    if (good)
        QCOMPARE_EXACT(*value, Reference(s, mark));
}

// Texts exactly halfway between two doubles (ties to even), a little below
// and a little above, across the whole range; the far digit lies beyond the
// kept digits, where only the sticky bit sees it.
void TestDecimalParse::halfway_data()
{
    QTest::addColumn<QByteArray>("text");
    std::vector<double> below = {1.0, 1.5, 0.1, 1e23, 9007199254740992.0, 4503599627370497.0, 123.456,
                                 std::numeric_limits<double>::max() / 2, std::nextafter(std::numeric_limits<double>::max(), 0.0),
                                 std::numeric_limits<double>::min(), std::nextafter(std::numeric_limits<double>::min(), 0.0),
                                 FromBits(1), FromBits(2), FromBits(3), FromBits(0x000FFFFFFFFFFFFF), 1e-300, 5e-310, 3e100};
    for (const double x : below) {
        const std::string half = Exact(HalfwayAbove(x));
        QTest::addRow("half %a", x) << QByteArray::fromStdString(half);
        QTest::addRow("half %a, far digit", x) << QByteArray::fromStdString(WithFarDigit(half, 900));
        QTest::addRow("half %a, near digit", x) << QByteArray::fromStdString(WithFarDigit(half, 3));
        QTest::addRow("half %a, lowered", x) << QByteArray::fromStdString(WithoutLastDigit(half));
        QTest::addRow("-half %a", x) << QByteArray::fromStdString("-" + half);
    }
    // Above the largest double by half an ulp: overflow; a hair below: the
    // largest double.
    const long double top = static_cast<long double>(std::numeric_limits<double>::max()) +
                            std::ldexp(1.0L, 1023 - 53);
    QTest::addRow("max + half ulp") << QByteArray::fromStdString(Exact(top));
    QTest::addRow("max + half ulp, lowered") << QByteArray::fromStdString(WithoutLastDigit(Exact(top)));
    // Half the smallest subnormal: zero (ties to even); anything more: it.
    const std::string tiny = Exact(std::ldexp(1.0L, -1075));
    QTest::addRow("2^-1075") << QByteArray::fromStdString(tiny);
    QTest::addRow("2^-1075, far digit") << QByteArray::fromStdString(WithFarDigit(tiny, 1000));
    QTest::addRow("long zeros") << QByteArray("0." + QByteArray(5000, '0') + "1e5000");
    QTest::addRow("long integer") << QByteArray("1" + QByteArray(308, '0'));
    QTest::addRow("long integer overflow") << QByteArray("1" + QByteArray(309, '0'));
    QTest::addRow("many nines") << QByteArray("0." + QByteArray(2000, '9'));
}

void TestDecimalParse::halfway()
{
    QFETCH(QByteArray, text);
    const std::string s = text.toStdString();
    const std::optional<double> value = ParseDecimal(s);
    QVERIFY(value.has_value());
    QCOMPARE_EXACT(*value, Reference(s, '.'));
}

// 200,000 random doubles (every exponent, subnormals included) written with
// 17 significant digits, which give the double back, and with 1 to 25, which
// round it somewhere; some with the decimal comma.
void TestDecimalParse::randomDoubles()
{
    std::mt19937_64 random(20261215);
    char buffer[64];
    int checked = 0;
    for (int k = 0; k < 200000; ++k) {
        const double x = FromBits(random());
        if (!std::isfinite(x))
            continue;
        const int digits = k % 2 == 0 ? 17 : 1 + static_cast<int>(random() % 25);
        const char* format = k % 3 == 0 ? "%.*e" : "%.*g";
        std::snprintf(buffer, sizeof buffer, format, digits - (k % 3 == 0 ? 1 : 0), x);
        std::string text = buffer;
        const char mark = k % 5 == 0 ? ',' : '.';
        if (mark == ',')
            for (char& c : text)
                if (c == '.')
                    c = ',';
        const std::optional<double> value = ParseDecimal(text, mark);
        if (!value || Bits(*value) != Bits(Reference(text, mark)))
            QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3")
                                 .arg(QString::fromStdString(text), value ? exact::Text(*value) : QStringLiteral("rejected"),
                                      exact::Text(Reference(text, mark)))));
        if (digits == 17)
            QCOMPARE_EXACT(*value, x);
        ++checked;
    }
    QVERIFY(checked > 190000);
}

// Random digit strings of 1 to 40 digits with a random point and exponent
// over the whole range and beyond it.
void TestDecimalParse::randomDigits()
{
    std::mt19937_64 random(17);
    for (int k = 0; k < 100000; ++k) {
        std::string text;
        if (random() % 2)
            text += '-';
        const int count = 1 + static_cast<int>(random() % 40);
        const int point = static_cast<int>(random() % (count + 1));
        for (int j = 0; j < count; ++j) {
            if (j == point)
                text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        const int exponent = static_cast<int>(random() % 700) - 360;
        text += 'e' + std::to_string(exponent);
        const std::optional<double> value = ParseDecimal(text);
        if (!value || Bits(*value) != Bits(Reference(text, '.')))
            QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3")
                                 .arg(QString::fromStdString(text), value ? exact::Text(*value) : QStringLiteral("rejected"),
                                      exact::Text(Reference(text, '.')))));
    }
}

QTEST_APPLESS_MAIN(TestDecimalParse)
#include "tst_decimalparse.moc"
