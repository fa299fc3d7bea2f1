#include <QtTest>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "cellparameters.h"
#include "errors.h"
#include "exact.h"
#include "exportnumber.h"
#include "numbertext.h"
#include "runrecord.h"
#include "sweep.h"

namespace {

// A run as the window records it: field texts (the initial ones with
// "field=text" overrides, fields 1…7), the parameters they give, and, when
// swept, its points and figures.
cellsim::RunRecord Run(const QStringList& overrides, bool sweep = false, char separator = '.')
{
    cellsim::RunRecord run;
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        run.EnteredTexts[k] = cellsim::DefaultEnteredText(k, separator);
    for (const QString& change : overrides) {
        const qsizetype equals = change.indexOf(u'=');
        run.EnteredTexts[change.left(equals).toInt() - 1] = change.mid(equals + 1).toStdString();
    }
    std::string texts[cellsim::ParameterCount];
    std::copy(run.EnteredTexts.begin(), run.EnteredTexts.end(), texts);
    run.Parameters = cellsim::CellParametersFromTexts(texts, separator);
    if (sweep) {
        try {
            const cellsim::TSweepResult result = cellsim::SweepCurve(
                run.Parameters, [&run](double v, double i) { run.AddPoint(v, i); }, {.DecimalSeparator = separator});
            run.Complete(result, separator);
        } catch (const cellsim::Exception& error) {
            // As the window records a run that an error ended.
            run.Fail(error.ClassName(), error.Message());
        }
    }
    return run;
}

// The fields of one CSV line as Python's csv.reader reads them in its
// default dialect: a field that starts with a quote runs to the next lone
// quote, "" inside it stands for one quote, and anything after the closing
// quote belongs to the same field; elsewhere a quote is an ordinary
// character.
std::vector<std::string> CsvFields(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false, fieldStart = true;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (quoted) {
            if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
                fields.back() += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == ',') {
            fields.emplace_back();
            fieldStart = true;
            continue;
        } else if (c == '"' && fieldStart) {
            quoted = true;
        } else {
            fields.back() += c;
        }
        fieldStart = false;
    }
    return fields;
}

// The text of a comment line as a CSV reader gives it: the field after a
// "#" field, or "(not a comment line: …)".
std::string CommentFieldText(const std::string& line)
{
    const std::vector<std::string> fields = CsvFields(line);
    if (fields.size() != 2 || fields[0] != "#")
        return "(not a comment line: " + line + ")";
    return fields[1];
}

double ReadDouble(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nan("");
    return value;
}

// sRGB relative luminance, for the contrast of a colour on white.
double Luminance(std::uint32_t rgb)
{
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
        const double c = ((rgb >> (16 - 8 * k)) & 0xFF) / 255.0;
        sum += weights[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

struct CsvBlock {
    std::vector<std::string> comments;
    std::string header;
    std::vector<std::string> rows;
};

std::vector<CsvBlock> CsvBlocks(const std::string& text)
{
    std::vector<CsvBlock> blocks;
    std::size_t at = text.starts_with(cellsim::Utf8ByteOrderMark) ? cellsim::Utf8ByteOrderMark.size() : 0;
    bool newBlock = true;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.empty()) {
            newBlock = true;
            continue;
        }
        if (newBlock)
            blocks.emplace_back();
        newBlock = false;
        CsvBlock& block = blocks.back();
        if (line.starts_with('#'))
            block.comments.push_back(CommentFieldText(line));
        else if (block.header.empty())
            block.header = line;
        else
            block.rows.push_back(line);
    }
    return blocks;
}

} // namespace

class TestRunRecord : public QObject {
    Q_OBJECT

private slots:
    // The rows of exportnumber.h's comment.
    void exactNumberExamples()
    {
        QCOMPARE(cellsim::ExactNumber(0.1), std::string("0.1"));
        QCOMPARE(cellsim::ExactNumber(-0.2), std::string("-0.2"));
        QCOMPARE(cellsim::ExactNumber(0.7230000000000008), std::string("0.7230000000000008"));
        QCOMPARE(cellsim::ExactNumber(1e-13), std::string("1e-13"));
        QCOMPARE(cellsim::ExactNumber(-0.0), std::string("-0.0"));
        QCOMPARE(cellsim::CsvPointRow(-0.2, -0.005), std::string("-0.2,-0.005\n"));
    }

    void fieldTitles()
    {
        QCOMPARE(cellsim::FieldTitle(cellsim::ParameterFieldNames[0]), std::string("光電流密度 (mA/cm2)"));
        QCOMPARE(cellsim::FieldTitle(cellsim::ParameterFieldNames[5]), std::string("ダイオード因子"));
        QCOMPARE(cellsim::FieldTitle(cellsim::FigureFieldNames[2]), std::string("Ｐｍａｘ (mW)"));
    }

    // Each entry is a list of runs, each run its field overrides joined by ";".
    void legendTexts_data()
    {
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<QStringList>("legend");
        QTest::newRow("one run") << QStringList{""} << QStringList{"1"};
        QTest::newRow("same parameters") << QStringList{"", ""} << QStringList{"1", "2"};
        QTest::newRow("series resistance") << QStringList{"", "5=100"} << QStringList{"1: Rs 10 Ω", "2: Rs 100 Ω"};
        QTest::newRow("same value, other text") << QStringList{"", "5=10.0;4=5e1"} << QStringList{"1", "2"};
        QTest::newRow("blanks trimmed") << QStringList{"", "5= 100 "} << QStringList{"1: Rs 10 Ω", "2: Rs 100 Ω"};
        // Every parameter in which any run differs from the first names every run.
        QTest::newRow("two parameters")
            << QStringList{"", "5=100", "6=2"}
            << QStringList{"1: Rs 10 Ω, n 1", "2: Rs 100 Ω, n 1", "3: Rs 10 Ω, n 2"};
        QTest::newRow("units") << QStringList{"", "1=20;2=1;3=1e-12;4=10;7=350"}
                               << QStringList{"1: Jph 10 mA/cm2, 面積 0.5 cm2, J0 1e-13 A/cm2, Rsh 50 kΩ, T 300 K",
                                              "2: Jph 20 mA/cm2, 面積 1 cm2, J0 1e-12 A/cm2, Rsh 10 kΩ, T 350 K"};
        QTest::newRow("long text cut") << QStringList{"", "3=1.000000000000000000001e-12"}
                                       << QStringList{"1: J0 1e-13 A/cm2", "2: J0 1.00000000000000… A/cm2"};
    }
    void legendTexts()
    {
        QFETCH(QStringList, runs);
        QFETCH(QStringList, legend);
        std::vector<cellsim::RunRecord> records;
        for (const QString& run : runs)
            records.push_back(Run(run.isEmpty() ? QStringList() : run.split(u';')));
        QStringList actual;
        for (const std::string& text : cellsim::RunLegendTexts(records))
            actual << QString::fromStdString(text);
        QCOMPARE(actual, legend);
    }

    // The power curve's largest value is the run's MaximumPower, bit for bit,
    // and the marker sits on the first point that reaches it.
    void powerMaximumIsMaximumPower_data()
    {
        QTest::addColumn<QStringList>("overrides");
        QTest::newRow("initial texts") << QStringList{};
        QTest::newRow("Rs 100") << QStringList{"5=100"};
        QTest::newRow("n 2") << QStringList{"6=2"};
        QTest::newRow("area 2, Rsh 0.05") << QStringList{"2=2", "4=0.05"};
        QTest::newRow("T 350, J0 1e-11") << QStringList{"7=350", "3=1e-11"};
        QTest::newRow("reversed photocurrent") << QStringList{"1=-10"};
    }
    void powerMaximumIsMaximumPower()
    {
        QFETCH(QStringList, overrides);
        const cellsim::RunRecord run = Run(overrides, true);
        QVERIFY(run.Result);
        const std::vector<double> curve = cellsim::PowerCurve(run);
        QCOMPARE(curve.size(), run.Voltages.size());
        double largest = -INFINITY;
        std::size_t first = 0;
        for (std::size_t k = 0; k < curve.size(); ++k) {
            if (curve[k] > largest) {
                largest = curve[k];
                first = k;
            }
        }
        QCOMPARE_EXACT(largest, run.Result->MaximumPower);
        const auto best = cellsim::MaximumPowerPoint(run);
        QVERIFY(best);
        QCOMPARE(best->Index, first);
        QCOMPARE_EXACT(best->Power, run.Result->MaximumPower);
        QCOMPARE_EXACT(best->Voltage, run.Voltages[first]);
        // The same text as the result field shows, and the marker's.
        QCOMPARE(cellsim::FigureText(best->Power, '.'), run.FigureTexts[2]);
        QCOMPARE(QString::fromStdString(cellsim::MaximumPowerText(*best, '.')),
                 QString::fromStdString(run.FigureTexts[2] + " mW"));
    }

    // The power axis's top is the 1-2-5 step at or above 1.1 × the largest
    // power of any run, its zero level with the current's: scale = top /
    // the current axis's top (5 mA here).
    void powerAxisScale_data()
    {
        QTest::addColumn<QList<double>>("powers"); // [mW], one single-point run each
        QTest::addColumn<double>("currentTop");    // [A]
        QTest::addColumn<double>("scale");         // mW per A
        QTest::newRow("no run") << QList<double>{} << 0.005 << 1000.0;
        QTest::newRow("no power") << QList<double>{0.0, -3.0} << 0.005 << 1000.0;
        QTest::newRow("10 mW: top 20 mW") << QList<double>{10.0} << 0.005 << 4000.0;
        QTest::newRow("largest of the runs counts") << QList<double>{1.0, 10.0, 3.0} << 0.005 << 4000.0;
        QTest::newRow("4.5 mW: 4.95 below 5") << QList<double>{4.5} << 0.005 << 1000.0;
        QTest::newRow("5 mW: 5.5 above 5") << QList<double>{5.0} << 0.005 << 2000.0;
        QTest::newRow("120 mW: top 200 mW") << QList<double>{120.0} << 0.005 << 40000.0;
        QTest::newRow("current axis without a positive top") << QList<double>{10.0} << 0.0 << 1000.0;
    }
    void powerAxisScale()
    {
        QFETCH(QList<double>, powers);
        QFETCH(double, currentTop);
        QFETCH(double, scale);
        std::vector<cellsim::RunRecord> runs;
        for (const double power : powers) {
            // P = −V·I at V = 1 V: the current is −P, in amperes.
            cellsim::RunRecord& run = runs.emplace_back();
            run.AddPoint(1.0, -power / 1000);
        }
        QCOMPARE_EXACT(cellsim::PowerAxisScale(runs, currentTop), scale);
    }

    void maximumPowerTextWithSeparator()
    {
        cellsim::RunRecord run;
        run.AddPoint(0.5, -0.02); // 10 mW
        const auto best = cellsim::MaximumPowerPoint(run);
        QVERIFY(best);
        QCOMPARE(cellsim::MaximumPowerText(*best, '.'), std::string("10.0000 mW"));
        QCOMPARE(cellsim::MaximumPowerText(*best, ','), std::string("10,0000 mW"));
    }

    // Without light no point delivers power: there is no maximum power point.
    void noPowerNoMarker()
    {
        const cellsim::RunRecord run = Run({"1=0"}, true);
        QVERIFY(run.Result);
        QCOMPARE_EXACT(run.Result->MaximumPower, 0.0);
        QVERIFY(!cellsim::MaximumPowerPoint(run));
    }

    // Read back, the CSV gives the exact doubles of each run, whose sweep is
    // repeated here on its own, and the texts of its fields.
    void csvReadsBackExactly()
    {
        std::vector<cellsim::RunRecord> runs = {Run({}, true), Run({"5=100"}, true)};
        // A run that ended early: points and no figures.
        cellsim::RunRecord stopped = Run({"6=2"});
        stopped.AddPoint(-0.2, -0.004990000000000001);
        stopped.AddPoint(-0.199, -0.0049899);
        runs.push_back(stopped);

        const std::string text = cellsim::RunsCsvText(runs);
        // Once, at the start of the file.
        QVERIFY(text.starts_with(cellsim::Utf8ByteOrderMark));
        QCOMPARE(text.find(cellsim::Utf8ByteOrderMark, 1), std::string::npos);
        const std::vector<CsvBlock> blocks = CsvBlocks(text);
        QCOMPARE(blocks.size(), runs.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const CsvBlock& block = blocks[r];
            QCOMPARE(block.comments.front(), "run: " + std::to_string(r + 1));
            QCOMPARE(block.header, std::string("voltage_V,current_A"));
            for (int k = 0; k < cellsim::ParameterCount; ++k)
                QCOMPARE(block.comments[1 + k],
                         cellsim::CsvFieldKey(cellsim::ParameterFieldNames[k]) + ": " + runs[r].EnteredTexts[k]);
            std::vector<double> voltages, currents;
            if (r < 2) {
                const cellsim::TSweepResult result = cellsim::SweepCurve(runs[r].Parameters, [&](double v, double i) {
                    voltages.push_back(v);
                    currents.push_back(i);
                });
                QCOMPARE(block.comments.size(), std::size_t(1 + 7 + 5));
                const std::string figures[] = {
                    cellsim::FigureText(result.OpenCircuitVoltage, '.'), cellsim::FigureText(result.ShortCircuitCurrent, '.'),
                    cellsim::FigureText(result.MaximumPower, '.'), cellsim::FigureText(result.FillFactor, '.'),
                    cellsim::FigureText(result.Efficiency, '.')};
                for (int k = 0; k < cellsim::FigureCount; ++k)
                    QCOMPARE(block.comments[8 + k], cellsim::CsvFieldKey(cellsim::FigureFieldNames[k]) + ": " + figures[k]);
            } else {
                voltages = stopped.Voltages;
                currents = stopped.Currents;
                QCOMPARE(block.comments.size(), std::size_t(1 + 7 + 1));
            }
            QCOMPARE(block.rows.size(), voltages.size());
            for (std::size_t k = 0; k < voltages.size(); ++k) {
                const std::string& row = block.rows[k];
                const std::size_t comma = row.find(',');
                QVERIFY(comma != std::string::npos);
                QCOMPARE_EXACT(ReadDouble(row.substr(0, comma)), voltages[k]);
                QCOMPARE_EXACT(ReadDouble(row.substr(comma + 1)), currents[k]);
            }
        }
        QCOMPARE(blocks[0].rows.size(), std::size_t(924));
        QCOMPARE(blocks[0].rows.back(), std::string("0.7230000000000008,0.0050099999999999294"));
    }

    // A CSV reader gives each comment's text back whole, whatever it holds:
    // commas, quotes, line breaks (which become spaces, so that no text can
    // start a data row of its own).
    void csvCommentLine_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("comma") << "Voc (Ｖｏｃ, V)" << "0,6543" << "Voc (Ｖｏｃ, V): 0,6543";
        QTest::newRow("quotes") << "run" << "say \"hi\", \"" << "run: say \"hi\", \"";
        QTest::newRow("line breaks") << "Jph" << "10\n1,2\r\n# x" << "Jph: 10 1,2  # x";
        QTest::newRow("comment and quote first") << "#" << "\"," << "#: \",";
        QTest::newRow("empty") << "n" << "" << "n: ";
    }
    void csvCommentLine()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        const std::string line = cellsim::CsvCommentLine(key.toStdString(), text.toStdString());
        QVERIFY(line.ends_with('\n'));
        QCOMPARE(std::count(line.begin(), line.end(), '\n'), 1);
        QVERIFY(line.starts_with('#'));
        QCOMPARE(CommentFieldText(line.substr(0, line.size() - 1)), readBack.toStdString());
    }

    // A one-run file saved where the decimal separator is a comma: every
    // comment gives back its text with the commas, under an ASCII key that
    // a script finds, and the points read back below the one header.
    void csvWithCommaSeparator()
    {
        cellsim::RunRecord run = Run({"1=20"}, true, ',');
        QVERIFY(run.Result);
        QCOMPARE(run.EnteredTexts[1], std::string("0,5"));
        const std::vector<CsvBlock> blocks = CsvBlocks(cellsim::RunsCsvText({run}));
        QCOMPARE(blocks.size(), std::size_t(1));
        const std::vector<std::string>& comments = blocks[0].comments;
        const char* const keys[] = {"Jph", "Area", "J0", "Rsh", "Rs", "n", "T", "Voc", "Isc", "Pmax", "FF", "Eff"};
        QCOMPARE(comments.size(), std::size(keys) + 1);
        for (std::size_t k = 0; k < std::size(keys); ++k) {
            const std::string& value = k < 7 ? run.EnteredTexts[k] : run.FigureTexts[k - 7];
            QVERIFY2(comments[1 + k].starts_with(std::string(keys[k]) + " ("), comments[1 + k].c_str());
            QVERIFY2(comments[1 + k].ends_with("): " + value), comments[1 + k].c_str());
        }
        QVERIFY(run.FigureTexts[0].find(',') != std::string::npos);
        QCOMPARE(comments[2], std::string("Area (太陽電池表面積, cm2): 0,5"));
        QCOMPARE(blocks[0].header, std::string("voltage_V,current_A"));
        QCOMPARE(blocks[0].rows.size(), run.Voltages.size());
    }

    // How a run without figures ended: cancelled, an error before its last
    // point, or an error after it (area 0: every point, then a figure that
    // cannot be computed), in one language at a time.
    void csvNamesHowTheRunEnded_data()
    {
        QTest::addColumn<QStringList>("overrides");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("errorClass");
        QTest::addColumn<bool>("english");
        for (const bool english : {false, true}) {
            const char* language = english ? "en: " : "ja: ";
            QTest::addRow("%scancelled", language) << QStringList{} << 1 << "" << english;
            QTest::addRow("%sarea 0: after the last point", language)
                << QStringList{"2=0"} << 1201 << "EInvalidOp" << english;
            QTest::addRow("%sscan never ends", language)
                << QStringList{"5=-10", "4=-1"} << -1 << "EScanNeverEnds" << english;
        }
    }
    void csvNamesHowTheRunEnded()
    {
        QFETCH(QStringList, overrides);
        QFETCH(int, points);
        QFETCH(QString, errorClass);
        QFETCH(bool, english);
        cellsim::RunRecord run = Run(overrides, !errorClass.isEmpty());
        if (errorClass.isEmpty())
            run.AddPoint(-0.2, -0.005);
        QVERIFY(!run.Result);
        if (points >= 0)
            QCOMPARE(run.Voltages.size(), std::size_t(points));
        QCOMPARE(run.Error.has_value(), !errorClass.isEmpty());
        const cellsim::Language language = english ? cellsim::Language::English : cellsim::Language::Japanese;
        const std::string csv = cellsim::RunsCsvText({run}, language);
        const std::vector<CsvBlock> blocks = CsvBlocks(csv);
        QCOMPARE(blocks.size(), std::size_t(1));
        QCOMPARE(blocks[0].comments.size(), std::size_t(1 + 7 + 1));
        const std::string& end = blocks[0].comments.back();
        // One language only: the English file holds no Japanese character,
        // the Japanese end line no English sentence.
        const QString text = QString::fromStdString(english ? csv : end);
        const bool japaneseSeen = std::any_of(text.begin(), text.end(), [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
        });
        QCOMPARE(japaneseSeen, !english);
        if (english) {
            QVERIFY2(end.starts_with("end: "), end.c_str());
            QVERIFY2(end.find(run.Error ? "ended with an error" : "cancelled") != std::string::npos, end.c_str());
        } else {
            QVERIFY2(end.starts_with("end (終了): "), end.c_str());
            QVERIFY2(end.find(run.Error ? "エラーで終了しました" : "中止しました") != std::string::npos, end.c_str());
            QVERIFY2(end.find("run") == std::string::npos && end.find("error") == std::string::npos, end.c_str());
        }
        if (run.Error) {
            QCOMPARE(run.Error->ClassName, errorClass.toStdString());
            if (english)
                QVERIFY2(end.find("(" + run.Error->ClassName + ")") != std::string::npos, end.c_str());
            else
                QVERIFY2(end.find("エラーで終了しました (" + run.Error->ClassName + "): " + run.Error->Message) !=
                             std::string::npos,
                         end.c_str());
        }
    }

    void runColours()
    {
        QCOMPARE(cellsim::RunColourRgb(0), 0xFF0000u);
        std::set<std::uint32_t> distinct;
        for (std::size_t r = 0; r < std::size(cellsim::RunColours); ++r) {
            const std::uint32_t colour = cellsim::RunColourRgb(r);
            distinct.insert(colour);
            // Readable on the white of a saved image: contrast 3:1 at least.
            QVERIFY2((1.05 / (Luminance(colour) + 0.05)) >= 3.0, qPrintable(QString::number(colour, 16)));
        }
        QCOMPARE(distinct.size(), std::size(cellsim::RunColours));
        QCOMPARE(cellsim::RunColourRgb(std::size(cellsim::RunColours)), 0xFF0000u);
    }
};

QTEST_APPLESS_MAIN(TestRunRecord)
#include "tst_runrecord.moc"
