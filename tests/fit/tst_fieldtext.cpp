#include <QtTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "exact.h"
#include "fieldtext.h"
#include "measuredfigures.h"

using cellsim::fit::FieldTextValue;
using cellsim::fit::ShortestFieldText;

namespace {

int SignificantDigits(const std::string& text)
{
    const std::string mantissa = text.substr(0, text.find('e'));
    std::string digits;
    for (char c : mantissa)
        if (c >= '0' && c <= '9')
            digits += c;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 1;
    const auto last = digits.find_last_not_of('0');
    return static_cast<int>(last - first + 1);
}

} // namespace

class TestFieldText : public QObject {
    Q_OBJECT

private slots:
    // A text typed into a field comes back as itself (or a shorter text of
    // the same value), written in the form a person types.
    void typedTexts_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("shortest");
        QTest::newRow("Jph initial") << 0 << "10" << QChar('.') << "10";
        QTest::newRow("area initial, comma") << 1 << "0,5" << QChar(',') << "0,5";
        QTest::newRow("J0 initial") << 2 << "1e-13" << QChar('.') << "1e-13";
        QTest::newRow("Rsh initial") << 3 << "50" << QChar('.') << "50";
        QTest::newRow("Rs small") << 4 << "0.0012" << QChar('.') << "0.0012";
        QTest::newRow("Rs smaller: exponent") << 4 << "0.00001234" << QChar('.') << "1.234e-5";
        QTest::newRow("n trailing zeros") << 5 << "1.2500" << QChar('.') << "1.25";
        QTest::newRow("T integer") << 6 << "300" << QChar('.') << "300";
        QTest::newRow("large: exponent") << 3 << "2500000" << QChar('.') << "2.5e6";
        QTest::newRow("negative Jph") << 0 << "-3.75" << QChar('.') << "-3.75";
        QTest::newRow("Jph 17 digits, 16 enough") << 0 << "31.415926535897932" << QChar('.') << "31.41592653589793";
        QTest::newRow("zero") << 4 << "0" << QChar('.') << "0";
    }
    void typedTexts()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QChar, separator);
        QFETCH(QString, shortest);
        const char sep = separator.toLatin1();
        const double value = FieldTextValue(field, typed.toStdString(), sep);
        const std::string text = ShortestFieldText(field, value, sep);
        QCOMPARE(QString::fromStdString(text), shortest);
        QCOMPARE_EXACT(FieldTextValue(field, text, sep), value);
    }

    // Any double of a field's range comes back exactly from its text, and
    // a value typed with p digits never gets a text of more than p digits.
    void roundTrips()
    {
        std::mt19937_64 random(20261215);
        for (int field : {0, 2, 3, 4, 5}) {
            for (int k = 0; k < 3000; ++k) {
                // Magnitudes from 10^-30 to 10^30 with a full significand.
                const double mantissa = std::uniform_real_distribution<double>(1, 10)(random);
                const int exponent = std::uniform_int_distribution<int>(-30, 30)(random);
                const double value = mantissa * std::pow(10.0, exponent);
                const std::string text = ShortestFieldText(field, value, '.');
                if (FieldTextValue(field, text, '.') != value)
                    QFAIL(qPrintable(QString("field %1, %2: text %3 gives %4")
                                         .arg(field)
                                         .arg(exact::Text(value), QString::fromStdString(text),
                                              exact::Text(FieldTextValue(field, text, '.')))));

                const int digits = std::uniform_int_distribution<int>(1, 12)(random);
                std::string typed = std::to_string(std::uniform_int_distribution<std::int64_t>(
                    static_cast<std::int64_t>(std::pow(10.0, digits - 1)),
                    static_cast<std::int64_t>(std::pow(10.0, digits)) - 1)(random));
                typed += 'e';
                typed += std::to_string(exponent);
                const double typedValue = FieldTextValue(field, typed, '.');
                const std::string shortest = ShortestFieldText(field, typedValue, '.');
                QCOMPARE_EXACT(FieldTextValue(field, shortest, '.'), typedValue);
                if (SignificantDigits(shortest) > digits)
                    QFAIL(qPrintable(QString("field %1: %2 written as %3")
                                         .arg(field)
                                         .arg(QString::fromStdString(typed), QString::fromStdString(shortest))));
            }
        }
    }

    void measuredFigures_data()
    {
        QTest::addColumn<std::vector<double>>("voltages");
        QTest::addColumn<std::vector<double>>("currents");
        QTest::addColumn<double>("isc");
        QTest::addColumn<double>("voc");
        QTest::addColumn<double>("pmax");
        // Isc between -0.1 and 0.1 V (halfway), Voc between 0.5 and 0.6 V
        // (a quarter of the way), Pmax at 0.4 V.
        QTest::newRow("ascending") << std::vector<double>{-0.1, 0.1, 0.4, 0.5, 0.6}
                                   << std::vector<double>{-0.010, -0.008, -0.006, -0.002, 0.006}
                                   << -0.009 << 0.525 << -(0.4 * -0.006);
        QTest::newRow("descending, point at V = 0")
            << std::vector<double>{0.6, 0.5, 0.4, 0.0, -0.1} << std::vector<double>{0.006, -0.002, -0.006, -0.0085, -0.010}
            << -0.0085 << 0.525 << -(0.4 * -0.006);
    }
    void measuredFigures()
    {
        QFETCH(std::vector<double>, voltages);
        QFETCH(std::vector<double>, currents);
        QFETCH(double, isc);
        QFETCH(double, voc);
        QFETCH(double, pmax);
        const auto figures = cellsim::fit::FiguresOfMeasuredCurve(voltages, currents);
        QVERIFY(figures.ShortCircuitCurrent && figures.OpenCircuitVoltage && figures.MaximumPower && figures.FillFactor);
        QVERIFY(std::abs(*figures.ShortCircuitCurrent - isc) < 1e-15);
        QVERIFY(std::abs(*figures.OpenCircuitVoltage - voc) < 1e-15);
        QCOMPARE_EXACT(*figures.MaximumPower, pmax);
        QCOMPARE_EXACT(*figures.FillFactor, *figures.MaximumPower / (*figures.OpenCircuitVoltage * -*figures.ShortCircuitCurrent));
    }

    void measuredFiguresMissing()
    {
        // A dark curve: no crossing of I = 0, no power delivered.
        const auto figures = cellsim::fit::FiguresOfMeasuredCurve({0.1, 0.2, 0.3}, {0.001, 0.002, 0.004});
        QVERIFY(!figures.OpenCircuitVoltage);
        QVERIFY(!figures.MaximumPower);
        QVERIFY(!figures.FillFactor);
        QVERIFY(!figures.ShortCircuitCurrent);
    }
};

QTEST_APPLESS_MAIN(TestFieldText)
#include "tst_fieldtext.moc"
