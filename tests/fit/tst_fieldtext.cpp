#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "exact.h"
#include "fieldtext.h"
#include "measuredfigures.h"
#include "synthetic.h"

using cellsim::fit::FieldTextValue;
using cellsim::fit::RoundedFieldText;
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

    // Rounding half up to p significant digits, in the field's unit, in the
    // fields' text style (separator, no trailing zeros, exponent outside
    // 10^-4 … 10^6).
    void roundedTexts_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Rs") << 4 << 0.9067294311202739 << 3 << "." << "0.907";
        QTest::newRow("Rs comma") << 4 << 0.9067294311202739 << 4 << "," << "0,9067";
        QTest::newRow("Jph in mA/cm2") << 0 << 0.03199452570631447 << 4 << "." << "31.99";
        QTest::newRow("Rsh in kOhm") << 3 << 792.7553107532931 << 3 << "." << "0.793";
        QTest::newRow("J0 exponent") << 2 << 1.9108904655734276e-10 << 3 << "." << "1.91e-10";
        QTest::newRow("up a decade") << 4 << 9.96 << 2 << "." << "10";
        QTest::newRow("up a decade, small") << 4 << 0.0009996 << 3 << "." << "0.001";
        QTest::newRow("trailing zeros dropped") << 5 << 1.500004 << 4 << "." << "1.5";
        QTest::newRow("half up") << 4 << 0.125 << 2 << "." << "0.13";
        QTest::newRow("negative half up") << 0 << -0.0123456 << 3 << "." << "-12.3";
        QTest::newRow("large") << 4 << 1234567.0 << 3 << "." << "1.23e6";
        QTest::newRow("zero") << 4 << 0.0 << 3 << "." << "0";
        QTest::newRow("more digits than it has") << 5 << 1.5 << 17 << "." << "1.5";
    }
    void roundedTexts()
    {
        QFETCH(int, field);
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(QString, separator);
        QFETCH(QString, expected);
        const char sep = separator.toLatin1().at(0);
        QCOMPARE(QString::fromStdString(RoundedFieldText(field, value, digits, sep)), expected);
    }

    // After a fit the free parameters' texts are short and keep the RMSE:
    // over 1,000 random curves, the values the texts give (held ones and
    // Rsh at infinity as their texts) keep the RMSE within 1 + 1e-6 of the
    // optimum, and no text of more than three digits can lose its last one
    // (rounded to one digit fewer, the others as they are) without breaking
    // that bound.
    void readableTextsKeepTheRmse()
    {
        using namespace cellsim::fit;
        int shortened = 0;
        for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
            synthetic::Curve c = synthetic::RandomCurve(seed);
            // Small curves keep the thousand fits fast.
            if (c.voltages.size() > 16) {
                synthetic::Generator g{seed};
                synthetic::Sample(c, g, 16, c.voltages.front(), c.voltages.back());
            }
            FitOptions options;
            options.Area = c.area;
            options.Temperature = c.temperature;
            std::array<std::string, FitParameterCount> settled;
            // Every fifth curve holds n at its true value, as a text.
            if (seed % 5 == 0) {
                settled[FitN] = RoundedFieldText(5, c.truth[FitN], 4, '.');
                options.Held[FitN] = FieldTextValue(5, settled[FitN], '.');
            }
            const FitResult result = FitMeasuredCurve(c.voltages, c.currents, options);
            if (result.Bound[FitRsh] == AtBound::Infinity)
                settled[FitRsh] = "1e300";
            const auto texts =
                ReadableFitTexts(c.voltages, c.currents, result, c.area, c.temperature, settled, '.');
            const auto rmseOf = [&](const std::array<std::string, FitParameterCount>& t) {
                FitValues values{};
                for (std::size_t j = 0; j < FitParameterCount; ++j)
                    values[j] = FieldTextValue(FieldOfParameter[j], t[j], '.');
                return EvaluateFit(c.voltages, c.currents, values, c.area, c.temperature).Rmse;
            };
            const double bound = result.Rmse * (1 + 1e-6);
            QVERIFY2(rmseOf(texts) <= bound, qPrintable(QString("seed %1").arg(seed)));
            for (std::size_t j = 0; j < FitParameterCount; ++j) {
                if (!settled[j].empty()) {
                    QCOMPARE(texts[j], settled[j]);
                    continue;
                }
                const std::string exact = ShortestFieldText(FieldOfParameter[j], result.Values[j], '.');
                const int digits = ::SignificantDigits(texts[j]);
                QVERIFY(digits <= ::SignificantDigits(exact));
                // The value rounded to at least three digits ("1e-40" is 1.00e-40).
                QVERIFY2(texts[j] == exact ||
                             texts[j] == RoundedFieldText(FieldOfParameter[j], result.Values[j], std::max(digits, 3), '.'),
                         qPrintable(QString::fromStdString(texts[j])));
                if (texts[j] != exact)
                    ++shortened;
                if (digits <= 3)
                    continue;
                auto fewer = texts;
                fewer[j] = RoundedFieldText(FieldOfParameter[j], result.Values[j], digits - 1, '.');
                QVERIFY2(!(rmseOf(fewer) <= bound),
                         qPrintable(QString("seed %1 parameter %2 text %3").arg(seed).arg(j).arg(
                             QString::fromStdString(texts[j]))));
            }
        }
        // The point of it: most texts are shorter than the exact ones.
        QVERIFY(shortened > 2500);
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
