// The batch table's CSV: its columns, RFC 4180 quoting, exact numbers and
// empty cells, and the summary per group.

#include <QtTest>

#include <cmath>
#include <cstring>

#include "batchtable.h"

using namespace cellsim;
using batch::CurveRow;

namespace {

// Cells of one CSV record, the RFC 4180 way.
QStringList Cells(const std::string& record)
{
    // Starts with one empty cell, since a record with no comma still holds one cell; each comma
    // outside quotes then opens the next, so n such commas give n + 1 cells.
    QStringList cells{QString()};
    bool quoted = false;
    const QString text = QString::fromStdString(record);
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (quoted) {
            // Looks one character ahead: a doubled quote inside a quoted cell stands for one
            // quote, and the extra ++k skips its second half. Without the skip, the second quote
            // would be read as the closing one. So "a ""b""" reads as a "b".
            if (c == '"' && k + 1 < text.size() && text[k + 1] == '"')
                cells.back() += '"', ++k;
            else if (c == '"')
                quoted = false;
            else
                cells.back() += c;
        } else if (c == '"') {
            // The opening quote only switches the mode and is not part of the cell. Until the
            // closing quote, commas and newlines count as text.
            quoted = true;
        } else if (c == ',') {
            cells << QString();
        } else if (c != '\n') {
            // The newline that ends the record is dropped here; one inside quotes was already kept
            // by the branch above, which errorRow needs for its two-line message.
            cells.back() += c;
        }
    }
    return cells;
}

// Compares the stored bytes, because QCOMPARE on doubles accepts values that differ slightly. A
// number that lost its last digit on the way through text fails here, and so would 0.0 against
// -0.0.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A complete fitted row in which just the file, Voc and efficiency vary, so tests can form groups
// whose statistics are easy to work out by hand. The area is 0.5 rather than 1 so that a current
// and a current density can't be mistaken for each other.
CurveRow FittedRow(const std::string& file, double voc, double efficiency)
{
    CurveRow row;
    row.File = file;
    row.Block = 2;
    row.Direction = "down";
    row.Assumed = {"columns", "block"};
    row.Points = 26;
    row.Area = 0.5;
    row.Temperature = 300;
    row.Rmse = 1.773857804621851e-05;
    // The five parameters follow the header's order: Jph, J0, Rsh, Rs, n. Between them they cover
    // the cases a row has to write: a value with an interval, one at its lower bound, one at
    // infinity and one held, the last three without an interval.
    row.Parameters[0] = {"35.01", false, fit::AtBound::None, std::pair(34.98246366057122, 35.03964644826795)};
    row.Parameters[1] = {"2.09e-12", false, fit::AtBound::Lower, std::nullopt};
    row.Parameters[2] = {"1e300", false, fit::AtBound::Infinity, std::nullopt};
    row.Parameters[3] = {"0.9", true, fit::AtBound::None, std::nullopt};
    row.Parameters[4] = {"1.25", false, fit::AtBound::None, std::pair(1.2392287367362924, 1.2656837221811699)};
    // Current, voltage and power are in amperes, volts and watts here, while the table writes mA
    // and mW; the tests multiply by 1000 for that reason.
    row.Measured = {-0.01747949111111111, voc, 0.01042359072, 0.7852726268831557};
    row.Efficiency = efficiency;
    row.HysteresisIndex = 0.1;
    return row;
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot whose name ends in _data
// supplies the rows for the slot of the same name. The tests share no state: each builds its rows
// from FittedRow or from an empty CurveRow.
class TestBatchTable : public QObject {
    Q_OBJECT

private slots:
    void header()
    {
        const QStringList h = Cells(BatchCsvHeader());
        // Ten leading columns, one value for each of the five parameters, then low, high and bound
        // for each (5 × 3 = 15), and seven closing figures: 37 in all. The two slices below depend
        // on these offsets.
        QCOMPARE(h.size(), 10 + 5 + 15 + 7);
        QCOMPARE(h.mid(10, 5), (QStringList{"Jph_mA_cm2", "J0_A_cm2", "Rsh_kOhm", "Rs_Ohm", "n"}));
        QCOMPARE(h.mid(15, 3), (QStringList{"Jph_low", "Jph_high", "Jph_bound"}));
        QCOMPARE(h.last(), QString("hysteresis_index"));
    }

    // Every cell in its column, numbers read back to the same doubles.
    void fittedRow()
    {
        const CurveRow row = FittedRow("lab, batch 3/cell \"A\".csv", 0.759395653154285, 20.84718144);
        const std::string text = BatchCsvRow(row);
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), 1);
        const QStringList c = Cells(text);
        const QStringList h = Cells(BatchCsvHeader());
        QCOMPARE(c.size(), h.size());
        // Finds a cell by its heading, so the checks hold wherever a column stands. A heading that
        // doesn't exist gives index -1, which is not a valid cell; the size check above covers
        // only the lengths.
        const auto at = [&](const char* column) { return c[h.indexOf(column)]; };
        QCOMPARE(at("file"), QString("lab, batch 3/cell \"A\".csv"));
        QCOMPARE(at("block"), QString("2"));
        QCOMPARE(at("status"), QString("ok"));
        QCOMPARE(at("message"), QString());
        QCOMPARE(at("assumed"), QString("columns;block"));
        QCOMPARE(at("Jph_mA_cm2"), QString("35.01"));
        QCOMPARE(at("J0_bound"), QString("lower"));
        QCOMPARE(at("Rsh_bound"), QString("infinity"));
        // Rs has no bound set, but its flag is true, and the bound column reports that as "held".
        // Having no interval, its low cell stays empty rather than showing 0.
        QCOMPARE(at("Rs_bound"), QString("held"));
        QCOMPARE(at("Rs_low"), QString());
        QVERIFY(SameBits(at("n_high").toDouble(), 1.2656837221811699));
        QVERIFY(SameBits(at("rmse_A").toDouble(), 1.773857804621851e-05));
        QVERIFY(SameBits(at("Voc_V").toDouble(), 0.759395653154285));
        // The expected figures are computed in the same order as the table's, first × 1000 and
        // then / 0.5, because a bitwise comparison would notice a different rounding.
        QVERIFY(SameBits(at("Isc_mA").toDouble(), -0.01747949111111111 * 1000));
        QVERIFY(SameBits(at("Jsc_mA_cm2").toDouble(), -0.01747949111111111 * 1000 / 0.5));
        QVERIFY(SameBits(at("Pmax_mW").toDouble(), 0.01042359072 * 1000));
        QCOMPARE(at("hysteresis_index"), QString("0.1"));
    }

    // A curve that failed: its error in its row, every figure empty.
    void errorRow()
    {
        CurveRow row;
        row.File = "bad.csv";
        // The message holds a comma, quotes and a newline, the three things that force a CSV cell
        // to be quoted, so one row tests them all.
        row.Error = "line 3, column 2: \"abc\" is not a number\nsee the file";
        const QStringList c = Cells(BatchCsvRow(row));
        const QStringList h = Cells(BatchCsvHeader());
        QCOMPARE(c.size(), h.size());
        QCOMPARE(c[h.indexOf("status")], QString("error"));
        QCOMPARE(c[h.indexOf("message")], QString::fromStdString(row.Error));
        for (const char* column : {"points", "area_cm2", "rmse_A", "Jph_mA_cm2", "Voc_V", "efficiency_percent"})
            QVERIFY2(c[h.indexOf(column)].isEmpty(), column);
    }

    // Two groups in the order they first appear; failed rows left out.
    void summary()
    {
        // The groups are interleaved, so s1 has to be gathered from rows 0, 2 and 3 while still
        // coming first. Its voltages are 0.70, 0.72 and 0.74; s2 has a single curve.
        std::vector<CurveRow> rows{FittedRow("s1_a.csv", 0.70, 10), FittedRow("s2_a.csv", 0.80, 20),
                                   FittedRow("s1_b.csv", 0.72, 12), FittedRow("s1_c.csv", 0.74, 14)};
        CurveRow failed;
        // This name matches the group pattern as well, so only its error can keep it out of s1,
        // whose count must stay 3.
        failed.File = "s1_d.csv";
        failed.Error = "no";
        rows.push_back(failed);
        const std::string text = BatchSummaryCsv(rows, batch::GroupPattern("(s\\d)_"));
        QStringList lines = QString::fromStdString(text).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.takeFirst(), QString("group,quantity,count,min,q1,median,q3,max"));
        QCOMPARE(lines.first().section(',', 0, 1), QString("s1,Voc_V"));
        // Fields by index: 2 is the count, 3 the minimum, 4 the lower quartile, 5 the median, 6
        // the upper quartile and 7 the maximum.
        const QStringList voc = lines.first().split(',');
        QCOMPARE(voc[2], QString("3"));
        QVERIFY(SameBits(voc[5].toDouble(), 0.72));
        // With three sorted values the lower quartile lies at position 0.25 × (3 − 1) = 0.5,
        // halfway between the first two.
        QVERIFY(SameBits(voc[4].toDouble(), 0.71)); // 0.70 + 0.5 × 0.02, as numpy gives
        const QStringList efficiency =
            lines.filter(QRegularExpression("^s2,efficiency_percent,")).first().split(',');
        // A group of one curve has that curve's value as its minimum, quartiles, median and
        // maximum alike.
        QCOMPARE(efficiency.mid(2), (QStringList{"1", "20", "20", "20", "20", "20"}));
        const QStringList jph = lines.filter(QRegularExpression("^s1,Jph_mA_cm2,")).first().split(',');
        QCOMPARE(jph[5], QString("35.01"));
        // Both groups list the same number of quantities, however many curves they hold.
        QCOMPARE(lines.filter(QRegularExpression("^s1,")).size(), lines.filter(QRegularExpression("^s2,")).size());
    }

    // The table a front end shows has a cell under every column.
    void cellsUnderColumns()
    {
        const CurveRow row = FittedRow("a.csv", 0.7, 10);
        const std::vector<std::string> columns = BatchColumns();
        const std::vector<std::string> cells = BatchCells(row);
        QCOMPARE(cells.size(), columns.size());
        QCOMPARE(columns.front(), std::string("file"));
        QCOMPARE(columns.back(), std::string("hysteresis_index"));
        // A name that is not among the columns would give an index one past the last cell, so look
        // up existing names only.
        const auto at = [&](const char* name) {
            return cells[static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin())];
        };
        QCOMPARE(at("Rsh_bound"), std::string("infinity"));
        QCOMPARE(at("Rs_bound"), std::string("held"));
        QCOMPARE(at("J0_A_cm2"), std::string("2.09e-12"));
    }

    // Numbers come before texts and texts before empty cells. The order is strict: cells that rank
    // equal are not less than each other, which std::sort requires of a comparison.
    void sortOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        // Compared as text, "10" would come before "9", so this row tells an order by value from
        // one by bytes.
        QTest::newRow("numbers by value") << "9" << "10" << true;
        QTest::newRow("exponents") << "2.09e-12" << "1e-11" << true;
        QTest::newRow("negative") << "-0.5" << "0.1" << true;
        QTest::newRow("texts by bytes") << "b.csv" << "a.csv" << false;
        QTest::newRow("number before text") << "5" << "ok" << true;
        QTest::newRow("empty last") << "" << "1" << false;
        QTest::newRow("before empty") << "1" << "" << true;
        QTest::newRow("both empty") << "" << "" << false;
        // Different texts of the same number rank as equal.
        QTest::newRow("equal") << "0.7" << "0.70" << false;
    }
    void sortOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QCOMPARE(BatchCellLess(a.toStdString(), b.toStdString()), less);
    }

    // Checks that the plots come in a fixed order, each with its groups in order of first
    // appearance, and that a curve lacking one figure is missing from that plot alone.
    void boxPlots()
    {
        std::vector<CurveRow> rows{FittedRow("s1_a.csv", 0.70, 10), FittedRow("s2_a.csv", 0.80, 20),
                                   FittedRow("s1_b.csv", 0.72, 12)};
        rows[2].Efficiency.reset(); // no power: no point in that plot
        CurveRow failed;
        failed.File = "s3_a.csv";
        failed.Error = "no";
        rows.push_back(failed);
        const std::vector<BoxPlot> plots = BatchBoxPlots(rows, batch::GroupPattern("(s\\d)_"));
        QCOMPARE(plots.size(), std::size_t(4));
        QCOMPARE(plots[0].Column, std::string("Voc_V"));
        QCOMPARE(plots[3].Column, std::string("efficiency_percent"));
        // The failed curve's group has no box.
        QCOMPARE(plots[0].Groups.size(), std::size_t(2));
        QCOMPARE(plots[0].Groups[0].Name, std::string("s1"));
        // Each point pairs a row's index with its value. The second point of s1 comes from row 2,
        // as row 1 belongs to s2.
        QCOMPARE(plots[0].Groups[0].Points.size(), std::size_t(2));
        QCOMPARE(plots[0].Groups[0].Points[1].first, std::size_t(2)); // the row it came from
        QVERIFY(SameBits(*plots[0].Groups[0].Summary.Median, 0.71));
        QCOMPARE(plots[3].Groups[0].Points.size(), std::size_t(1));
        // The second plot shows current density, so the current is scaled to mA and divided by the
        // area. Its second group, s2, has one curve, whose value is therefore the maximum.
        QVERIFY(SameBits(*plots[1].Groups[1].Summary.Maximum, -0.01747949111111111 * 1000 / 0.5));
    }

    // What a screen reader is told of the plots: every group with a value,
    // in order, its name as the plot shows it, numbers with the separator.
    void boxPlotsInWords()
    {
        const auto group = [](std::string name, std::size_t count, double min, double q1, double median, double q3,
                              double max) {
            BoxPlot::Group g;
            g.Name = std::move(name);
            g.Summary = {count, min, q1, median, q3, max};
            return g;
        };
        std::vector<BoxPlot> plots(2);
        plots[0].Column = "Voc_V";
        plots[0].Groups = {group("", 3, 0.6, 0.605, 0.6125, 0.62, 0.625), group("s2", 1, 0.7, 0.7, 0.7, 0.7, 0.7)};
        plots[1].Column = "efficiency_percent";
        // A group with a name but no summary values must not be read out; as the only one in its
        // plot, it makes the plot say it has no values.
        BoxPlot::Group empty;
        empty.Name = "s1";
        plots[1].Groups = {empty};

        // The same plots are described twice, with the flag, separator and language changed. The
        // unnamed group reads "(all)" with the flag off and "–" with it on, and English needs both
        // "3 curves" and "1 curve".
        QCOMPARE(BoxPlotsDescription(plots, false, '.', Language::English),
                 std::string("Voc [V]: (all): 3 curves, median 0.6125, quartiles 0.605 to 0.62, range 0.6 to 0.625; "
                             "s2: 1 curve, median 0.7, quartiles 0.7 to 0.7, range 0.7 to 0.7. "
                             "Efficiency [%]: no values."));
        QCOMPARE(BoxPlotsDescription(plots, true, ',', Language::Japanese),
                 std::string("Voc [V]: – 曲線 3 本 (中央値 0,6125、四分位 0,605〜0,62、範囲 0,6〜0,625)、"
                             "s2 曲線 1 本 (中央値 0,7、四分位 0,7〜0,7、範囲 0,7〜0,7)。効率 [%]: 値なし。"));
        QCOMPARE(BoxPlotsDescription({}, false, '.', Language::English), std::string());
    }
};

QTEST_APPLESS_MAIN(TestBatchTable)
#include "tst_batchtable.moc"
