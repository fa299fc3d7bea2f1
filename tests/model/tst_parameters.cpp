// Field texts to model values: the scaling comes before the one rounding to
// double, so the range check sees the scaled value.

#include <QtTest>

#include <cmath>

#include "cellparameters.h"
#include "errors.h"
#include "exact.h"
#include "modelfixture.h"

using namespace cellsim;

// Checks how the seven entered texts become the doubles of TCellParameters, comparing exactly
// rather than within a tolerance. The first two tests start from the initial texts: one pins their
// model values, the other writes and reads them with several separators. The conversions table
// then replaces one field at a time, concentrating on values near the limits of double, where a
// row expects either an exact result or EOverflow.
class TestParameters : public QObject {
    Q_OBJECT
private slots:
    void initialTexts();
    void initialTextsWithSeparator_data();
    void initialTextsWithSeparator();
    void conversions_data();
    void conversions();
};

void TestParameters::initialTexts()
{
    const TCellParameters p = fixture::Parameters();
    QCOMPARE_EXACT(p.PhotocurrentDensity, 0.01);
    QCOMPARE_EXACT(p.Area, 0.5);
    QCOMPARE_EXACT(p.SaturationCurrentDensity, 1e-13);
    QCOMPARE_EXACT(p.ShuntResistance, 50000.0);
    QCOMPARE_EXACT(p.SeriesResistance, 10.0);
    QCOMPARE_EXACT(p.DiodeFactor, 1.0);
    QCOMPARE_EXACT(p.Temperature, 300.0);

    // Ties the defaults to the parameters built from the initial texts. Only two fields are
    // compared here; initialTextsWithSeparator compares all seven.
    const TCellParameters d = DefaultCellParameters();
    QCOMPARE_EXACT(d.PhotocurrentDensity, p.PhotocurrentDensity);
    QCOMPARE_EXACT(d.SaturationCurrentDensity, p.SaturationCurrentDensity);
}

// The initial texts are written with the separator in force, so they read
// as the same numbers whatever it is.
void TestParameters::initialTextsWithSeparator_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("area");
    QTest::newRow(".") << '.' << "0.5";
    QTest::newRow(",") << ',' << "0,5";
    QTest::newRow("'") << '\'' << "0'5";
}

void TestParameters::initialTextsWithSeparator()
{
    QFETCH(char, separator);
    QFETCH(QString, area);
    // Indexed from 0, so texts[1] is the area, whereas the field column of conversions_data counts
    // from 1.
    std::string texts[ParameterCount];
    for (int k = 0; k < ParameterCount; ++k)
        texts[k] = DefaultEnteredText(k, separator);
    QCOMPARE(QString::fromStdString(texts[1]), area);
    // This text contains no decimal separator, so it must come out the same in every row.
    QCOMPARE(QString::fromStdString(texts[2]), QString("1e-13"));
    const TCellParameters p = CellParametersFromTexts(texts, separator);
    const TCellParameters d = DefaultCellParameters();
    const double TCellParameters::*fields[] = {
        &TCellParameters::PhotocurrentDensity, &TCellParameters::Area,        &TCellParameters::SaturationCurrentDensity,
        &TCellParameters::ShuntResistance,     &TCellParameters::SeriesResistance, &TCellParameters::DiodeFactor,
        &TCellParameters::Temperature};
    for (const auto field : fields)
        QCOMPARE_EXACT(p.*field, d.*field);
}

// field: 1..7 as Edit1..Edit7; value: the expected model value, or empty for
// an EOverflow.
void TestParameters::conversions_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("good");
    QTest::addColumn<double>("value");

    // 1e310 exceeds the largest double, about 1.8e308, but the factor 1e-3 brings it to 1e307.
    // Rounding to double before scaling would lose it.
    QTest::newRow("Jph 1e310 scales into range") << 1 << "1e310" << true << 1e307;
    QTest::newRow("area 1e310") << 2 << "1e310" << false << 0.0;
    // The opposite case: 2e305 fits a double, but times 1000 it is 2e308 and does not. The next
    // row stays just inside with 1.7e308.
    QTest::newRow("Rsh 2e305 scales out of range") << 4 << "2e305" << false << 0.0;
    QTest::newRow("Rsh 1.7e305") << 4 << "1.7e305" << true << 1.7e308;
    QTest::newRow("J0 1e-320 subnormal") << 3 << "1e-320" << true << 1e-320;
    // Underflow is no error: 1e-330 is below half the smallest subnormal, about 4.9e-324, and
    // rounds to zero.
    QTest::newRow("J0 1e-330 to zero") << 3 << "1e-330" << true << 0.0;
    QTest::newRow("J0 -1e-330 to negative zero") << 3 << "-1e-330" << true << -0.0;
    QTest::newRow("Rsh 0") << 4 << "0" << true << 0.0;
    QTest::newRow("n 0") << 6 << "0" << true << 0.0;
    QTest::newRow("T 0") << 7 << "0" << true << 0.0;
    QTest::newRow("Jph -10") << 1 << "-10" << true << -0.01;
    QTest::newRow("T 1e400") << 7 << "1e400" << false << 0.0;
    QTest::newRow("Rs -1e309") << 5 << "-1e309" << false << 0.0;
}

void TestParameters::conversions()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, good);
    QFETCH(double, value);

    const QStringList overrides{QString("%1=%2").arg(field).arg(text)};
    if (!good) {
        // The value column of a rejected row is only a filler and is not compared.
        QVERIFY_THROWS_EXCEPTION(EOverflow, fixture::Parameters(overrides));
        return;
    }
    const TCellParameters p = fixture::Parameters(overrides);
    // The order must follow the field numbers: field 4 reads fields[3], the shunt resistance.
    const double fields[] = {p.PhotocurrentDensity, p.Area, p.SaturationCurrentDensity, p.ShuntResistance,
                             p.SeriesResistance, p.DiodeFactor, p.Temperature};
    QCOMPARE_EXACT(fields[field - 1], value);
}

QTEST_APPLESS_MAIN(TestParameters)
#include "tst_parameters.moc"
