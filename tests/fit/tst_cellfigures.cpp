// The fitted cell's figures from the continuous solution: close to the exact
// sweep's where the sweep reaches open circuit, by bounds that follow from
// the sweep's steps; a true root and a true maximum past the sweep's 1 V end;
// the efficiency under another light.

#include <QtTest>

#include <cmath>
#include <limits>

#include "cellfigures.h"
#include "exact.h"
#include "cellparameters.h"
#include "onediode.h"
#include "sweep.h"

using namespace cellsim;
using namespace cellsim::fit;

Q_DECLARE_METATYPE(TCellParameters)

namespace {

TCellParameters Cell(double area, double rs, double n, double temperature)
{
    TCellParameters p = DefaultCellParameters();
    p.Area = area;
    p.SeriesResistance = rs;
    p.DiodeFactor = n;
    p.Temperature = temperature;
    return p;
}

} // namespace

class TestCellFigures : public QObject {
    Q_OBJECT

private slots:
    void closeToTheSweep_data();
    void closeToTheSweep();
    void pastTheSweepsEnd_data();
    void pastTheSweepsEnd();
    void efficiencyUnderAnotherLight();
    void noPowerNoFigures();
};

void TestCellFigures::closeToTheSweep_data()
{
    QTest::addColumn<TCellParameters>("cell");
    const TCellParameters d = DefaultCellParameters();
    QTest::newRow("defaults") << d;
    QTest::newRow("Rs 0") << Cell(d.Area, 0, d.DiodeFactor, d.Temperature);
    QTest::newRow("T 350 K") << Cell(d.Area, d.SeriesResistance, d.DiodeFactor, 350);
    QTest::newRow("area 2") << Cell(2, d.SeriesResistance, d.DiodeFactor, d.Temperature);
    QTest::newRow("Rs 1000") << Cell(d.Area, 1000, d.DiodeFactor, d.Temperature);
}

// The sweep reads its figures from points 1 mV apart whose currents are
// scanned upward in 10 µA steps. So its Voc lies within one voltage step
// below the root plus the voltage that one current step moves along the
// curve; its Isc is the current 1 mV before 0 V within one current step (and
// the shunt's current over that 1 mV); its Pmax misses the true maximum by
// at most one current step times the voltage plus the power the curve
// changes over one voltage step (|dP/dV| ≤ |Isc| there).
void TestCellFigures::closeToTheSweep()
{
    QFETCH(TCellParameters, cell);
    const TSweepResult sweep = SweepCurve(cell, [](double, double) {});
    QVERIFY(sweep.OpenCircuitVoltage && *sweep.OpenCircuitVoltage < StopVoltage);
    const DiodeCell c = DiodeCellFromParameters(cell);
    const CellFigures f = FiguresOfCell(c, cell.Area);
    QVERIFY(f.OpenCircuitVoltage && f.MaximumPower && f.FillFactor && f.Efficiency);

    const double currentStep = 1e-5; // [A]
    const double voc = *f.OpenCircuitVoltage;
    // dI/dV at Voc: no current in Rs there, the diode's and the shunt's
    // conductance in series with Rs.
    const double a = c.DiodeFactor * ThermalVoltage(c.Temperature);
    const double diodeConductance = c.SaturationCurrent * std::exp(voc / a) / a + c.ShuntConductance;
    const double slope = diodeConductance / (1 + c.SeriesResistance * diodeConductance);
    const double vocTolerance = VoltageStep + currentStep / slope;
    QVERIFY2(std::fabs(voc - *sweep.OpenCircuitVoltage) <= vocTolerance,
             qPrintable(QString("Voc %1 against the sweep's %2").arg(voc, 0, 'g', 17).arg(*sweep.OpenCircuitVoltage, 0, 'g', 17)));

    const double isc = f.ShortCircuitCurrent / 1000; // [A]
    const double iscTolerance = currentStep + VoltageStep * slope;
    QVERIFY2(std::fabs(isc - sweep.ShortCircuitCurrent / 1000) <= iscTolerance,
             qPrintable(QString("Isc %1 mA against %2").arg(f.ShortCircuitCurrent).arg(sweep.ShortCircuitCurrent)));

    const double pmaxTolerance = *f.MaximumPowerVoltage * currentStep + VoltageStep * std::fabs(isc); // [W]
    QVERIFY2(std::fabs(*f.MaximumPower - sweep.MaximumPower) / 1000 <= pmaxTolerance,
             qPrintable(QString("Pmax %1 mW against %2").arg(*f.MaximumPower).arg(sweep.MaximumPower)));
    // The sweep's own efficiency rule at the sweep's light.
    QCOMPARE_EXACT(*f.Efficiency, (*f.MaximumPower / 1000 / (IncidentPowerDensity * cell.Area)) * 100);
    QCOMPARE_EXACT(*f.FillFactor, (-1 * (*f.MaximumPower / 1000)) / (voc * isc));
}

void TestCellFigures::pastTheSweepsEnd_data()
{
    QTest::addColumn<TCellParameters>("cell");
    const TCellParameters d = DefaultCellParameters();
    QTest::newRow("n 2") << Cell(d.Area, d.SeriesResistance, 2, d.Temperature);
    // A perovskite-like cell: Voc about 1.1 V.
    TCellParameters p = d;
    p.PhotocurrentDensity = 0.022;
    p.SaturationCurrentDensity = 1e-19;
    p.DiodeFactor = 1.3;
    p.SeriesResistance = 4;
    QTest::newRow("perovskite") << p;
    TCellParameters j0zero = d; // the fit's smallest J0 and a large n: Voc of tens of volts
    j0zero.SaturationCurrentDensity = 1e-40;
    j0zero.DiodeFactor = 10;
    QTest::newRow("J0 1e-40, n 10") << j0zero;
}

// Where the sweep ends at 1 V still delivering power, the continuous figures
// go on: Voc is the root of I(V) (the current changes sign across it), the
// power at the maximum is not below its neighbours', and both lie past
// what the sweep saw.
void TestCellFigures::pastTheSweepsEnd()
{
    QFETCH(TCellParameters, cell);
    double last = 0;
    const TSweepResult sweep = SweepCurve(cell, [&](double, double i) { last = i; });
    QVERIFY(last < 0); // the sweep stopped at 1 V, short of open circuit
    const DiodeCell c = DiodeCellFromParameters(cell);
    const CellFigures f = FiguresOfCell(c, cell.Area);
    QVERIFY(f.OpenCircuitVoltage && f.MaximumPower && f.MaximumPowerVoltage);
    const double voc = *f.OpenCircuitVoltage;
    QVERIFY2(voc > StopVoltage, qPrintable(QString::number(voc, 'g', 17)));
    const double delta = 1e-12 * voc;
    QVERIFY(ModelCurrent(c, voc - delta) < 0);
    QVERIFY(ModelCurrent(c, voc + delta) > 0);

    const double vmp = *f.MaximumPowerVoltage;
    const double pmax = *f.MaximumPower / 1000;
    for (double step : {1e-9, 1e-6, 1e-3}) {
        QVERIFY(-(vmp - step) * ModelCurrent(c, vmp - step) <= pmax);
        QVERIFY(-(vmp + step) * ModelCurrent(c, vmp + step) <= pmax);
    }
    // The sweep saw only part of the curve: less power than there is.
    QVERIFY(sweep.MaximumPower <= *f.MaximumPower);
    QVERIFY(*f.FillFactor > 0 && *f.FillFactor < 1);
}

void TestCellFigures::efficiencyUnderAnotherLight()
{
    const TCellParameters p = DefaultCellParameters();
    const DiodeCell c = DiodeCellFromParameters(p);
    const CellFigures standard = FiguresOfCell(c, p.Area);
    const CellFigures half = FiguresOfCell(c, p.Area, 0.05);
    // The same curve, the same power: only the light's power changes.
    QCOMPARE_EXACT(*half.MaximumPower, *standard.MaximumPower);
    QCOMPARE_EXACT(*half.Efficiency, (*half.MaximumPower / 1000 / (0.05 * p.Area)) * 100);
    QVERIFY(*half.Efficiency > *standard.Efficiency);
    for (double bad : {0.0, -0.1, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        QVERIFY(!FiguresOfCell(c, p.Area, bad).Efficiency);
        QVERIFY(!EfficiencyPercent(0.001, p.Area, bad));
        QVERIFY(!EfficiencyPercent(0.001, bad, 0.1));
    }
    QVERIFY(!EfficiencyPercent(std::nullopt, p.Area, 0.1));
    QVERIFY(!EfficiencyPercent(0.001, p.Area, 1e-320)); // beyond double range, not infinity
    QVERIFY(!EfficiencyPercent(0.001, 1e-310, 1e-10));
    QCOMPARE_EXACT(*EfficiencyPercent(0.0025, 0.5, 0.1), (0.0025 / (0.1 * 0.5)) * 100);
}

void TestCellFigures::noPowerNoFigures()
{
    TCellParameters dark = DefaultCellParameters();
    dark.PhotocurrentDensity = 0;
    const CellFigures f = FiguresOfCell(DiodeCellFromParameters(dark), dark.Area);
    QVERIFY(!f.OpenCircuitVoltage);
    QVERIFY(!f.MaximumPower);
    QVERIFY(!f.FillFactor);
    QVERIFY(!f.Efficiency);
}

QTEST_APPLESS_MAIN(TestCellFigures)
#include "tst_cellfigures.moc"
