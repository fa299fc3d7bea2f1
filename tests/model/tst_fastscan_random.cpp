// The fast scan against the literal one on many random parameter sets: the
// same points, figures, errors and reports, bit for bit.
//
// SOLARCELL_RANDOM_SETS sets the number of sets (default 10,000) and
// SOLARCELL_RANDOM_SEED the seed (default fixed, so a failure reproduces).

#include <QtTest>

#include <cmath>
#include <cstdio>
#include <random>

#include "modelfixture.h"
#include "sweeptrace.h"

using namespace cellsim;

namespace {

// Magnitudes log-uniform in [low, high]; a few zeros and negatives, which
// send the fast method to the literal scan or into the faults.
class ParameterDice {
public:
    explicit ParameterDice(std::uint64_t seed) : m_engine(seed) {}

    double Value(double low, double high, double zeroChance = 0, double negativeChance = 0)
    {
        const double u = m_uniform(m_engine);
        if (u < zeroChance)
            return 0.0;
        const double magnitude = std::exp(std::log(low) + m_uniform(m_engine) * (std::log(high) - std::log(low)));
        return u < zeroChance + negativeChance ? -magnitude : magnitude;
    }

    // Kept within reach of the literal scan: at most about 1,000 steps from
    // the start current up to the 5 mA stop.
    TCellParameters Parameters()
    {
        TCellParameters p;
        p.PhotocurrentDensity = Value(1e-3, 10, 0.02, 0.03) * 1e-3; // A/cm²
        p.Area = Value(1e-3, 0.5, 0.01, 0.01);
        p.SaturationCurrentDensity = Value(1e-30, 1e5, 0.03, 0.02);
        p.ShuntResistance = Value(10, 1e7, 0.02, 0.02);
        p.SeriesResistance = Value(1e-3, 1e5, 0.05, 0.03);
        p.DiodeFactor = Value(0.05, 5, 0.01, 0.01);
        p.Temperature = Value(1, 1000, 0.01, 0.01);
        return p;
    }

private:
    std::mt19937_64 m_engine;
    std::uniform_real_distribution<double> m_uniform{0.0, 1.0};
};

// Exact, to reproduce a failure (QString::asprintf has no %a).
QString Describe(const TCellParameters& p)
{
    char text[256];
    std::snprintf(text, sizeof text, "Jph=%a A=%a J0=%a Rsh=%a Rs=%a n=%a T=%a", p.PhotocurrentDensity, p.Area,
                  p.SaturationCurrentDensity, p.ShuntResistance, p.SeriesResistance, p.DiodeFactor, p.Temperature);
    return QString::fromLatin1(text);
}

} // namespace

class TestFastScanRandom : public QObject {
    Q_OBJECT
private slots:
    void randomSets();
};

void TestFastScanRandom::randomSets()
{
    const int sets = qEnvironmentVariableIsSet("SOLARCELL_RANDOM_SETS") ? qEnvironmentVariableIntValue("SOLARCELL_RANDOM_SETS")
                                                                        : 10000;
    const std::uint64_t seed = qEnvironmentVariableIsSet("SOLARCELL_RANDOM_SEED")
                                   ? qEnvironmentVariable("SOLARCELL_RANDOM_SEED").toULongLong()
                                   : 20261215;
    ParameterDice dice(seed);
    int abandoned = 0, failed = 0, finished = 0, withReports = 0;
    for (int k = 0; k < sets; ++k) {
        const TCellParameters p = dice.Parameters();
        // About 3 million evaluations at one voltage at most.
        const fixture::SweepTrace literal = fixture::TraceSweep(p, TSweepMethod::Literal, 48);
        if (literal.text.contains("over budget")) {
            if (qEnvironmentVariableIsSet("SOLARCELL_RANDOM_VERBOSE"))
                qInfo("abandoned: %s", qPrintable(Describe(p)));
            ++abandoned;
            continue;
        }
        const fixture::SweepTrace fast = fixture::TraceSweep(p, TSweepMethod::Fast, 48);
        if (fast.text != literal.text)
            QFAIL(qPrintable("set " + QString::number(k) + ": " + Describe(p)));
        literal.text.contains("error E") ? ++failed : ++finished;
        if (!literal.text.endsWith(" reports 0"))
            ++withReports;
    }
    qInfo("%d sets: %d finished, %d failed alike, %d with math-error reports, %d abandoned as too long", sets,
          finished, failed, withReports, abandoned);
    // Nearly all sets must really be compared (the long ones are mostly
    // negative values, which both methods scan step by step).
    QVERIFY(abandoned * 100 < sets * 3);
    QVERIFY(finished * 2 > sets);
}

QTEST_APPLESS_MAIN(TestFastScanRandom)
#include "tst_fastscan_random.moc"
