// The shortest round-trip double text that the WebAssembly build supplies in
// place of its library's missing std::to_chars (cmake/wasm-compat.h): here it
// must write exactly what the standard library writes, for every kind of
// double, so ivsweep's numbers are the same text on every target.

#include <QtTest>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "wasm-compat.h"

namespace {

std::string Standard(double x)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, result.ptr);
}

std::string Replacement(double x)
{
    char buffer[400];
    const auto result = wasmcompat::ShortestToChars(buffer, buffer + sizeof buffer, x);
    if (result.ec != std::errc{})
        return "(error)";
    return std::string(buffer, result.ptr);
}

QString Describe(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", x);
    return QString::fromLatin1(text);
}

// Doubles by name; deterministic.
QList<double> Doubles(const QString& set)
{
    QList<double> xs;
    std::mt19937_64 random(qHash(set));
    if (set == "random bit patterns") {
        for (int i = 0; i < 200000; ++i)
            xs << std::bit_cast<double>(random());
    } else if (set == "short decimals") {
        // Values typed by people and their sums: few digits, both notations.
        for (int i = 0; i < 100000; ++i) {
            const double mantissa = static_cast<double>(random() % 100000) / 1000.0;
            const int exponent = static_cast<int>(random() % 61) - 30;
            xs << std::stod(std::to_string(mantissa) + "e" + std::to_string(exponent));
        }
        for (double v = -0.2; v < 1.0; v += 0.001)
            xs << v; // the sweep's voltages
    } else if (set == "powers of two and neighbours") {
        // At a power of two the gap below is half the gap above, so the
        // nearest decimal of a length may not read back while the other
        // neighbour does.
        for (int e = -1074; e <= 1023; ++e) {
            const double p = std::ldexp(1.0, e);
            xs << p << std::nextafter(p, 0.0) << std::nextafter(p, INFINITY);
        }
    } else if (set == "edges") {
        xs << 0.0 << -0.0 << 1.0 << -1.0 << DBL_MAX << -DBL_MAX << DBL_MIN << DBL_TRUE_MIN << -DBL_TRUE_MIN
           << INFINITY << -INFINITY << 1e15 << 1e16 << 1e17 << 123456789012345678.0 << 1e-5 << 1e-4 << 0.001
           << 9.5 << 0.3 << 2.0 / 3.0 << 1e21 << 1e22 << 1e23 << 5e-324 << 1.7976931348623157e308 << 100.0
           << 1000000.0 << 1234567.0 << 0.000123;
        for (int k = -30; k <= 30; ++k)
            xs << std::pow(10.0, k) << 9.999999999999999 * std::pow(10.0, k);
    }
    return xs;
}

} // namespace

class TestShortestDouble : public QObject {
    Q_OBJECT
private slots:
    void matchesStandardLibrary_data();
    void matchesStandardLibrary();
    void tooSmallBufferFails();
};

void TestShortestDouble::matchesStandardLibrary_data()
{
    QTest::addColumn<QList<double>>("xs");
    for (const char* set : {"random bit patterns", "short decimals", "powers of two and neighbours", "edges"})
        QTest::newRow(set) << Doubles(set);
}

void TestShortestDouble::matchesStandardLibrary()
{
    QFETCH(QList<double>, xs);
    for (const double x : xs) {
        if (std::isnan(x))
            continue; // the sign and payload of a NaN's text differ between libraries; ivsweep writes none
        const std::string expected = Standard(x);
        const std::string actual = Replacement(x);
        if (actual != expected)
            QFAIL(qPrintable(QStringLiteral("%1: %2, standard %3")
                                 .arg(Describe(x), QString::fromStdString(actual), QString::fromStdString(expected))));
    }
}

void TestShortestDouble::tooSmallBufferFails()
{
    char buffer[4];
    const auto result = wasmcompat::ShortestToChars(buffer, buffer + sizeof buffer, 0.12345);
    QVERIFY(result.ec == std::errc::value_too_large);
    // Pointers, not strings: QCOMPARE would read char* as C strings.
    QVERIFY(result.ptr == buffer + sizeof buffer);
}

QTEST_APPLESS_MAIN(TestShortestDouble)
#include "tst_shortestdouble.moc"
