/*
 * Checks the path from entered field texts to a fitted solar cell and back to text: texts become
 * fit inputs, a measured curve and those inputs become an outcome, and the outcome becomes result
 * lines, notes and saved CSV. The curves are read from an example file, computed from a known cell
 * so that the right answer is known beforehand, or written out as short text. Most slots come in
 * pairs, a table of rows and a body that Qt runs once per row. The sweep's figures exist only
 * after SweepFittedCell has run on an outcome, so tests that look at them call it between the fit
 * and the result text. Texts are checked in English and Japanese, and saved numbers are compared
 * as exact doubles.
 */
#include <QtTest>

#include <QFile>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>

#include "errors.h"
#include "exact.h"
#include "exportnumber.h"
#include "fieldtext.h"
#include "fitsession.h"
#include "numbertext.h"
#include "onediode.h"

using cellsim::FieldTexts;
using cellsim::HeldParameters;
using cellsim::Language;

namespace {

// The texts are made with '.' as the decimal separator, so a test that starts from them has to
// pass '.' to the functions that read them.
FieldTexts DefaultTexts()
{
    FieldTexts texts;
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        texts[static_cast<std::size_t>(k)] = cellsim::DefaultEnteredText(k, '.');
    return texts;
}

// Returns an empty curve when the file cannot be opened, because QVERIFY cannot be used in a
// function that returns a value. A caller therefore has to check the number of points itself
// before it relies on the data.
cellsim::fit::MeasuredCurve ExampleCurve()
{
    QFile file(QStringLiteral(EXAMPLE_PATH));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    cellsim::fit::ReadOptions options;
    // The tests that fit this curve enter "1" in field 1, so that the area given to the reader and
    // the area given to the fit are the same.
    options.Area = 1;
    return cellsim::fit::ReadMeasuredCurve(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                           "example-iv.csv", options);
}

// A curve of a cell whose open-circuit voltage lies past the sweep's 1 V
// (about 1.10 V, a perovskite's), 0 … 1.2 V in 20 mV steps, 0.5 cm².
cellsim::fit::MeasuredCurve HighVoltageCurve()
{
    cellsim::TCellParameters p = cellsim::DefaultCellParameters();
    p.PhotocurrentDensity = 0.022;
    // This sets the open-circuit voltage: n·kT/q·ln(Jph/J0) at 300 K is 1.2 × 0.02585 V × ln(0.022
    // / 1e-17) = 0.0310 × 35.3, about 1.10 V. A larger value here could bring it back under the 1
    // V end of the sweep, and the note would no longer appear.
    p.SaturationCurrentDensity = 1e-17;
    p.DiodeFactor = 1.2;
    p.SeriesResistance = 2;
    p.ShuntResistance = 20000;
    // The currents come from the same diode model that is fitted later, so the points carry no
    // noise and the fit can come back to this cell.
    const cellsim::fit::DiodeCell cell = cellsim::fit::DiodeCellFromParameters(p);
    cellsim::fit::MeasuredCurve curve;
    curve.Name = "perovskite.csv";
    for (int k = 0; k <= 60; ++k) {
        // The voltage is computed from k and not summed step by step, so rounding errors do not
        // build up; k = 60 gives the last of 61 points at 1.2 V.
        const double v = 0.02 * k;
        curve.Voltages.push_back(v);
        curve.Currents.push_back(cellsim::fit::ModelCurrent(cell, v));
    }
    return curve;
}

} // namespace

// Qt finds the tests through the private slots: a slot named X_data fills the table for slot X,
// and both names have to change together. The class has no data members, so no test depends on
// another having run first.
class TestFitSession : public QObject {
    Q_OBJECT

private slots:
    // Two significant digits of the interval's smaller side set the place of
    // the value and of both bounds; without an interval four digits.
    void roundedToUncertainty_data()
    {
        // The names and types here have to match the QFETCH lines of the test, and each row
        // streams its values in this column order. Rows without an interval still need a low and a
        // high, given as 0 and not read.
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("hasInterval");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("expected");
        // Both sides are about 0.0446. Two significant digits of that end at 10^-3, so the value
        // and both bounds are given to three decimals.
        QTest::newRow("symmetric") << 0.9067294311202739 << true << 0.86211 << 0.951349 << "." << "0.907 (0.862 … 0.951)";
        // The same numbers as the row above: the separator must change in the value and in both
        // bounds, and nothing else may.
        QTest::newRow("comma") << 0.9067294311202739 << true << 0.86211 << 0.951349 << "," << "0,907 (0,862 … 0,951)";
        // 31.9945 is 31.99449999… as a double: rounded as it reads, half up.
        QTest::newRow("tie as it reads") << 31.9945 << true << 31.953 << 32.0361 << "." << "31.995 (31.953 … 32.036)";
        // Sides 7.7e-11 and 1.3e-10: the lower one sets 10^-12.
        QTest::newRow("asymmetric, exponent") << 1.9108904655734276e-10 << true << 1.13691e-10 << 3.21177e-10 << "."
                                              << "1.91e-10 (1.14e-10 … 3.21e-10)";
        // Sides 0.1 and 1.4: zeros down to 10^-2 stay.
        QTest::newRow("asymmetric, zeros kept") << 2.5 << true << 2.4 << 3.9 << "." << "2.50 (2.40 … 3.90)";
        // Side 1.96 → 2.0: the place is 10^-1, and 9.96 rounds up a decade.
        QTest::newRow("value up a decade") << 9.96 << true << 8.0 << 12.0 << "." << "10.0 (8.0 … 12.0)";
        // Side 0.0996 → 0.10: the place is 10^-2, not 10^-3.
        QTest::newRow("side up a decade") << 5.0 << true << 4.9004 << 5.2 << "." << "5.00 (4.90 … 5.20)";
        // Sides 0.00265 and 0.00235.
        QTest::newRow("negative") << -0.0123456 << true << -0.015 << -0.01 << "." << "-0.0123 (-0.0150 … -0.0100)";
        // Sides 3456 and 6544: two digits of the smaller end at 10^2, so 123456 becomes 123500.
        // The digits below the place are filled with zeros and no exponent is used.
        QTest::newRow("place above units") << 123456.0 << true << 120000.0 << 130000.0 << "."
                                           << "123500 (120000 … 130000)";
        QTest::newRow("undetermined") << 1.446435222145649 << false << 0.0 << 0.0 << "." << "1.446";
        // Four digits of 9.99962 would end at 10^-3, but rounding there carries into a new decade.
        // One decimal is dropped so that four digits remain: 10.00, not 10.000.
        QTest::newRow("undetermined, up a decade") << 9.99962 << false << 0.0 << 0.0 << "." << "10.00";
        QTest::newRow("undetermined, negative") << -31.99452570631447 << false << 0.0 << 0.0 << "." << "-31.99";
        QTest::newRow("undetermined, large") << 1234567.0 << false << 0.0 << 0.0 << "." << "1.235e6";
        QTest::newRow("undetermined, small") << 1.9108904655734276e-10 << false << 0.0 << 0.0 << "," << "1,911e-10";
        // The value 5 does not lie between 6 and 7, so the interval is not used to set the place
        // and is not shown; the four-digit rule applies as if none had been given.
        QTest::newRow("outside its interval") << 5.0 << true << 6.0 << 7.0 << "." << "5.000";
        // Zero has no leading digit from which four could be counted, so it is expected as a plain
        // "0".
        QTest::newRow("zero") << 0.0 << false << 0.0 << 0.0 << "." << "0";
    }
    // Compares the finished text and not the single parts, so the place, the zeros kept, the
    // separator and the brackets are all checked at once.
    void roundedToUncertainty()
    {
        QFETCH(double, value);
        QFETCH(bool, hasInterval);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(QString, separator);
        QFETCH(QString, expected);
        std::optional<std::pair<double, double>> interval;
        if (hasInterval)
            interval = std::make_pair(low, high);
        const auto rounded = cellsim::RoundedToUncertainty(value, interval, separator.toLatin1().at(0));
        QCOMPARE(QString::fromStdString(cellsim::RoundedValueText(rounded)), expected);
        // The "…" in the expected text also tells whether an interval should be left in the
        // result. For the row whose value lies outside its interval this shows that the interval
        // given was dropped.
        QCOMPARE(rounded.Interval.has_value(), expected.contains("…"));
    }

    // The area and the temperature are read as START reads them; a held
    // parameter takes its field's value in model units; the rest is unread.
    void inputsFromFields_data()
    {
        // The field is an index into the entered texts, and "good" says whether reading must
        // succeed. The same bad text "x" appears once free and once held, because only the hold
        // makes the field count.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("good");
        QTest::newRow("area 2") << 1 << "2" << false << true;
        QTest::newRow("area not a number") << 1 << "2 cm" << false << false;
        QTest::newRow("temperature empty") << 6 << "" << false << false;
        QTest::newRow("free Rs not a number is not read") << 4 << "x" << false << true;
        QTest::newRow("held Rs not a number") << 4 << "x" << true << false;
        QTest::newRow("held Jph in mA/cm2") << 0 << "25" << true << true;
        // The comma is what makes this text unreadable: the test passes '.' as the separator,
        // while "25" in the next row reads.
        QTest::newRow("held Rsh in kOhm") << 3 << "2,5e1" << true << false;
        QTest::newRow("held Rsh 25 kOhm") << 3 << "25" << true << true;
    }
    // Each row replaces one text among the defaults, so a failure can only come from that field.
    // The inputs are built first; then the check that front ends make before a fit is asked about
    // the same texts and must reach the same verdict.
    void inputsFromFields()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, held);
        QFETCH(bool, good);
        FieldTexts texts = DefaultTexts();
        texts[static_cast<std::size_t>(field)] = text.toStdString();
        HeldParameters holds{};
        // Fields and fit parameters are numbered differently, and holds are indexed by fit
        // parameter. The rows for area and temperature, fields 1 and 6, leave held false, so j is
        // not used as an index for them.
        const int j = cellsim::FitParameterOfField[field];
        if (held)
            holds[static_cast<std::size_t>(j)] = true;
        try {
            const cellsim::FitInputs inputs = cellsim::FitInputsFromFields(texts, holds, '.');
            // Reaching this line means that nothing was thrown, so a row marked as bad fails here;
            // the catch below does the same for a good row that throws.
            QVERIFY(good);
            // An exact comparison is right here, because both sides must come from the same
            // conversion of the same text; a second way of parsing or scaling could differ in the
            // last bit.
            QCOMPARE_EXACT(inputs.Options.Area, cellsim::fit::FieldTextValue(1, texts[1], '.'));
            QCOMPARE_EXACT(inputs.Options.Temperature, cellsim::fit::FieldTextValue(6, texts[6], '.'));
            // Goes through every fit parameter, so that a hold that ends up on the wrong
            // parameter, or on more than one, is noticed too.
            for (int p = 0; p < cellsim::fit::FitParameterCount; ++p)
                QCOMPARE(inputs.Options.Held[static_cast<std::size_t>(p)].has_value(), held && p == j);
            if (held)
                QCOMPARE_EXACT(*inputs.Options.Held[static_cast<std::size_t>(j)],
                               cellsim::fit::FieldTextValue(field, text.toStdString(), '.'));
        } catch (const cellsim::EConvertError&) {
            QVERIFY(!good);
        }
        // The check before the fit agrees, and its box names the field and
        // quotes the text, in each language.
        for (const Language language : {Language::Japanese, Language::English}) {
            const auto problem = cellsim::FitFieldProblem(texts, holds, '.', language);
            // FitFieldProblem must report a problem exactly where FitInputsFromFields throws. If
            // the two drifted apart, a front end could start a fit that throws, or refuse one that
            // would run.
            QCOMPARE(problem.has_value(), !good);
            if (!problem)
                continue;
            QCOMPARE(problem->Field, field);
            const std::string name = cellsim::ParameterFieldMessages[field].Name.In(language);
            QVERIFY2(problem->Text.find(name) != std::string::npos, problem->Text.c_str());
            // The quotes are part of the search: for the empty temperature text this looks for ''
            // and so proves that the box shows even an empty entry.
            QVERIFY2(problem->Text.find("'" + text.toStdString() + "'") != std::string::npos, problem->Text.c_str());
            // 0xE3 is the first UTF-8 byte of the characters from U+3000 to U+3FFF, which include
            // both kana, so one byte is enough to tell the Japanese text from the English one.
            const bool japanese = problem->Text.find("\xe3") != std::string::npos; // hiragana, katakana
            QCOMPARE(japanese, language == Language::Japanese);
        }
    }

    // Of several fields that do not read, the box names the first in field
    // order; a free parameter's field is not read at all.
    void fieldProblemOrder()
    {
        // Three fields are made unreadable at once, 6, 4 and 1, and then mended or released one
        // after the other, so that each call has to name the next one in field order.
        FieldTexts texts = DefaultTexts();
        texts[6] = "abc";
        texts[4] = std::string(1, 'x');
        texts[1].clear();
        HeldParameters holds{};
        holds[static_cast<std::size_t>(cellsim::FitParameterOfField[4])] = true;
        QCOMPARE(cellsim::FitFieldProblem(texts, holds, '.', Language::English)->Field, 1);
        texts[1] = "1";
        QCOMPARE(cellsim::FitFieldProblem(texts, holds, '.', Language::English)->Field, 4);
        // Without any hold the "x" in field 4 is no longer read, so the report moves on to the
        // temperature in field 6.
        QCOMPARE(cellsim::FitFieldProblem(texts, {}, '.', Language::English)->Field, 6);
        texts[6] = "300";
        // Field 4 still contains "x" here, yet no problem is reported, because it is free and the
        // other fields now read.
        QVERIFY(!cellsim::FitFieldProblem(texts, {}, '.', Language::English));
    }

    // The fitted texts give the fitted values back; a held field keeps its
    // text; area and temperature are untouched; the result is the cell of
    // the texts.
    void fitGivesFieldTexts_data()
    {
        // The value -1 stands for no held field; the test checks for it before it uses the number
        // as an index.
        QTest::addColumn<int>("heldField");
        QTest::newRow("all free") << -1;
        QTest::newRow("n held") << 5;
        QTest::newRow("Rs held") << 4;
    }
    // Takes one outcome through the whole chain: the fitted values as texts, the texts read back
    // as values, the report recomputed from those values, and at last the result text and its
    // table in both languages.
    void fitGivesFieldTexts()
    {
        QFETCH(int, heldField);
        const auto curve = ExampleCurve();
        // Stops here when the example file could not be opened, since ExampleCurve then returns no
        // points.
        QVERIFY(!curve.Voltages.empty());
        FieldTexts texts = DefaultTexts();
        texts[1] = "1";
        HeldParameters holds{};
        if (heldField >= 0) {
            // The held text differs from what a free fit would be expected to enter only by being
            // fixed beforehand; it has to come out of the fit letter for letter, while the other
            // parameters adapt to it.
            texts[static_cast<std::size_t>(heldField)] = heldField == 5 ? "1.5" : "0.8";
            holds[static_cast<std::size_t>(cellsim::FitParameterOfField[heldField])] = true;
        }
        const auto inputs = cellsim::FitInputsFromFields(texts, holds, '.');
        auto outcome = cellsim::FitMeasuredCurveFromFields(curve, inputs, '.');
        QCOMPARE(outcome.Texts[1], std::string("1"));
        QCOMPARE(outcome.Texts[6], texts[6]);
        // Collects the values of the outcome's texts in the order of the fit parameters, held ones
        // included, as EvaluateFit takes them further down.
        cellsim::fit::FitValues used{};
        for (int j = 0; j < cellsim::fit::FitParameterCount; ++j) {
            const int field = cellsim::FieldOfFitParameter[j];
            const std::string& text = outcome.Texts[static_cast<std::size_t>(field)];
            if (field == heldField) {
                QCOMPARE(text, texts[static_cast<std::size_t>(field)]);
                QVERIFY(outcome.Result.Held[static_cast<std::size_t>(j)]);
            } else {
                // Rounded, not exact: a readable text near the fitted value.
                QVERIFY(cellsim::fit::SignificantDigits(text) < 17);
                // Reading the text goes through the field's unit, so the result can be compared
                // directly with the fitted value. A relative difference of one in a thousand is
                // allowed for the rounding.
                const double value = cellsim::fit::FieldTextValue(field, text, '.');
                const double fitted = outcome.Result.Values[static_cast<std::size_t>(j)];
                QVERIFY(std::abs(value - fitted) <= 1e-3 * std::abs(fitted));
            }
            used[static_cast<std::size_t>(j)] =
                cellsim::fit::FieldTextValue(field, outcome.Texts[static_cast<std::size_t>(field)], '.');
        }
        // The report is of the texts' values, and they keep the fit's RMSE.
        const auto evaluation = cellsim::fit::EvaluateFit(curve.Voltages, curve.Currents, used, inputs.Options.Area,
                                                           inputs.Options.Temperature);
        // Exact equality holds only if the outcome was evaluated with the values of its texts. Had
        // it been evaluated with the unrounded fit, the RMSE would differ in its last digits.
        QCOMPARE_EXACT(outcome.Rmse, evaluation.Rmse);
        QCOMPARE(outcome.Residuals, evaluation.Residuals);
        // Rounding the texts may raise the RMSE by at most one part in a million over that of the
        // fit itself, which limits how coarsely the texts may be rounded.
        QVERIFY(outcome.Rmse <= outcome.Result.Rmse * (1 + 1e-6));
        QCOMPARE(outcome.Residuals.size(), curve.Voltages.size());
        QVERIFY(outcome.Rmse > 0 && outcome.Rmse < 1e-3);
        // CellParametersFromTexts is given a plain array here, so the texts are copied over one by
        // one. The cell built from them must have the same series resistance as the outcome's
        // cell.
        std::string cellTexts[cellsim::ParameterCount];
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            cellTexts[k] = outcome.Texts[static_cast<std::size_t>(k)];
        QCOMPARE_EXACT(outcome.Cell.SeriesResistance,
                       cellsim::CellParametersFromTexts(cellTexts, '.').SeriesResistance);

        // The result text names every state it has, in either language.
        cellsim::SweepFittedCell(outcome, '.');
        // The figures of the sweep are optional and are dereferenced further down, so the test
        // stops here if the sweep gave none.
        QVERIFY(outcome.Figures);
        for (const Language language : {Language::Japanese, Language::English}) {
            const QString text = QString::fromStdString(cellsim::FitResultText(curve, outcome, '.', language));
            QVERIFY(text.contains(QString::fromUtf8(cellsim::measured::Interval95Caption.In(language))));
            QVERIFY(text.contains(QString::fromUtf8(cellsim::measured::GivenText.In(language))));
            QCOMPARE(text.contains(QString::fromUtf8(cellsim::measured::HeldText.In(language))), heldField >= 0);
            // 26 is the number of points in the example curve; exchanging the example file means
            // changing this number as well.
            QVERIFY(text.contains(QString::fromStdString(cellsim::PointCountText(26, language))));
            QVERIFY(text.contains(QString::fromStdString(outcome.Texts[0])));
            // Each free determined parameter as its value rounded to its
            // interval, which holds it; the field's text beside it.
            for (int k : {0, 2, 3, 4, 5}) {
                // Fields 1 and 6 are left out of the loop because area and temperature are given
                // and not fitted. For a held field the function must return the entered text
                // unrounded, with no interval to check.
                const auto rounded = cellsim::RoundedFieldValue(outcome, k, '.');
                if (k == heldField) {
                    QCOMPARE(rounded.Value, texts[static_cast<std::size_t>(k)]);
                    continue;
                }
                QVERIFY(rounded.Interval);
                const double value = std::strtod(rounded.Value.c_str(), nullptr);
                // Both comparisons are strict and use the rounded texts, so they also show that
                // rounding has not pushed the value onto one of its bounds.
                QVERIFY(std::strtod(rounded.Interval->first.c_str(), nullptr) < value);
                QVERIFY(value < std::strtod(rounded.Interval->second.c_str(), nullptr));
                // The spaces on both sides keep a short number from matching the start of a longer
                // one, as " = 1.5" would match within " = 1.52".
                QVERIFY(text.contains(QString::fromStdString(" = " + rounded.Value + " ")));
                QVERIFY(text.contains(QString::fromStdString(rounded.Interval->first + " … " + rounded.Interval->second)));
                // The field's own text is looked for only where it differs from the rounded value.
                // The closing bracket in the search makes sure that the text ends there and is not
                // cut from a longer one.
                if (rounded.Value != outcome.Texts[static_cast<std::size_t>(k)])
                    QVERIFY(text.contains(QString::fromStdString(
                        std::string(cellsim::measured::FieldTextCaption.In(language)) + " " +
                        outcome.Texts[static_cast<std::size_t>(k)] + ")")));
            }
            // The ranges cover CJK punctuation and kana, the common kanji and the full-width
            // forms, so a single caption left untranslated makes the English text fail. The text
            // is printed on failure so that the caption can be found.
            if (language == Language::English)
                QVERIFY2(!text.contains(QRegularExpression(
                             QStringLiteral("[\\x{3000}-\\x{30FF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"))),
                         qPrintable(text));
            QVERIFY(text.contains(QString::fromStdString(cellsim::FigureText(outcome.Figures->FillFactor, '.'))));
            QVERIFY(text.contains(QString::fromStdString(cellsim::FigureText(outcome.Measured.FillFactor, '.'))));

            // The same text as cells: the figures' table is a header and
            // five rows of a name and the measured, the sweep's and the
            // continuous figures, and the copied text is the lines with
            // tabs between the cells.
            const std::vector<cellsim::ResultLine> lines = cellsim::FitResultLines(curve, outcome, '.', language);
            std::vector<cellsim::ResultLine> table;
            std::string joined;
            for (const cellsim::ResultLine& line : lines) {
                // A line has either one cell, plain text, or four, a row of the figures' table.
                // The width is the only mark of a table row, so a line of any other width would
                // break the sorting below.
                QVERIFY(line.size() == 1 || line.size() == 4);
                if (line.size() == 4)
                    table.push_back(line);
                for (std::size_t k = 0; k < line.size(); ++k)
                    joined += (k > 0 ? "\t" : "") + line[k];
                joined += "\n";
            }
            // Each line, the last one included, ends with a newline, and no tab follows the last
            // cell. The text to copy and the cells to display therefore cannot drift apart.
            QCOMPARE(joined, cellsim::FitResultText(curve, outcome, '.', language));
            // The header and five rows; the indices used below depend on this order, with the fill
            // factor in row 4 and the efficiency in row 5.
            QCOMPARE(table.size(), std::size_t{6});
            QCOMPARE(table[0][0], std::string());
            QCOMPARE(table[0][1], std::string(cellsim::measured::MeasuredColumn.In(language)));
            QCOMPARE(table[0][3], std::string(cellsim::measured::ContinuousColumn.In(language)));
            QCOMPARE(table[4][1], cellsim::FigureText(outcome.Measured.FillFactor, '.'));
            QCOMPARE(table[4][2], cellsim::FigureText(outcome.Figures->FillFactor, '.'));
            QCOMPARE(table[4][3], cellsim::FigureText(outcome.Continuous.FillFactor, '.'));
            // The efficiency row: the measured curve's under 100 mW/cm² from
            // the area (not "----"), the sweep's, the continuous one's.
            QCOMPARE(table[5][0], std::string(cellsim::measured::EfficiencyName.In(language)) + " (%)");
            QVERIFY(outcome.MeasuredEfficiency);
            QCOMPARE(table[5][1], cellsim::FigureText(outcome.MeasuredEfficiency, '.'));
            QCOMPARE(table[5][2], cellsim::FigureText(outcome.Figures->Efficiency, '.'));
            QCOMPARE(table[5][3], cellsim::FigureText(outcome.Continuous.Efficiency, '.'));
        }
    }

    // The notes a front end shows after the figures: the sweep's Voc at its
    // 1 V end where the cell's lies beyond (the continuous Voc past 1 V
    // beside it), and an efficiency above 35 % (here from a light of
    // 10 mW/cm², which the text names); neither for an ordinary curve.
    // The hold dialog's voltage window read as ivfit reads --voltage-range:
    // blank sides open, the separator in force, finite numbers, lowest not
    // above highest; the error names the field in the language asked.
    void voltageRangeFromTexts_data()
    {
        // Rows that expect an error are recognised by the last column alone. The word "error" in
        // the minimum or maximum column only marks the side for the reader of the table and is not
        // evaluated.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<char>("separator");
        QTest::addColumn<QString>("minimum"); // empty: open; "error": throws
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<QString>("error");   // English text of the error
        // A text of blanks counts as empty, so both sides stay open and no limit is set.
        QTest::newRow("both open") << "" << "  " << '.' << "" << "" << "";
        QTest::newRow("both") << "-0.1" << "0.6" << '.' << "-0.1" << "0.6" << "";
        QTest::newRow("blanks around") << " 0.2 " << "" << '.' << "0.2" << "" << "";
        QTest::newRow("decimal comma") << "0,25" << "0,5" << ',' << "0.25" << "0.5" << "";
        // Equal limits are accepted: only a lowest voltage strictly above the highest is an error.
        QTest::newRow("equal sides") << "0.3" << "0.3" << '.' << "0.3" << "0.3" << "";
        QTest::newRow("point under a comma separator") << "0.25" << "" << ',' << "error" << ""
                                                       << "Lowest voltage: '0.25' is not a voltage [V]";
        QTest::newRow("unit typed") << "" << "0.6 V" << '.' << "" << "error"
                                    << "Highest voltage: '0.6 V' is not a voltage [V]";
        // Usual number parsers accept "inf" and "nan", so these two rows make sure that a text
        // that parses but is not finite is still refused.
        QTest::newRow("infinite") << "-inf" << "" << '.' << "error" << "" << "Lowest voltage: '-inf' is not a voltage [V]";
        QTest::newRow("nan") << "" << "nan" << '.' << "" << "error" << "Highest voltage: 'nan' is not a voltage [V]";
        QTest::newRow("lowest above highest") << "0.6" << "0.1" << '.' << "error" << "error"
                                              << "Lowest voltage: the lowest voltage is above the highest";
    }
    // A row without an error compares the two limits; a row with one calls the function in both
    // languages and looks at the message of the exception.
    void voltageRangeFromTexts()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(char, separator);
        QFETCH(QString, minimum);
        QFETCH(QString, maximum);
        QFETCH(QString, error);
        // Turns a limit into text, with "open" for none, so that a missing limit and a number can
        // be compared by one QCOMPARE, which then shows both on failure.
        const auto side = [](const std::optional<double>& v) {
            return v ? exact::Text(*v) : QStringLiteral("open");
        };
        const auto expected = [](const QString& text) {
            return text.isEmpty() ? QStringLiteral("open") : exact::Text(text.toDouble());
        };
        if (error.isEmpty()) {
            const cellsim::VoltageRange range = cellsim::VoltageRangeFromTexts(
                from.toStdString(), to.toStdString(), separator, cellsim::Language::English);
            QCOMPARE(side(range.Minimum), expected(minimum));
            QCOMPARE(side(range.Maximum), expected(maximum));
            return;
        }
        for (const auto language : {cellsim::Language::English, cellsim::Language::Japanese}) {
            try {
                // The returned range is not needed; the call is made for its exception, and the
                // next line is reached only if none came.
                cellsim::VoltageRangeFromTexts(from.toStdString(), to.toStdString(), separator, language);
                QFAIL("no error");
            } catch (const cellsim::Exception& e) {
                const QString text = QString::fromStdString(e.Message());
                // The English message is compared in full, the Japanese one only by its beginning,
                // which must name the right field: the lower limit where the English text starts
                // with "Lowest", otherwise the upper one.
                if (language == cellsim::Language::English)
                    QCOMPARE(text, error);
                else
                    QVERIFY2(text.startsWith(QString::fromUtf8(error.startsWith(QLatin1String("Lowest")) ? "電圧の下限: "
                                                                                                          : "電圧の上限: ")),
                             qPrintable(text));
            }
        }
    }

    // A dark curve: fitted on the logarithm unless an objective is asked
    // for (then without the note), with Jph's text 0 only while it is held.
    void darkCurveObjectiveAndPhotocurrent()
    {
        cellsim::fit::Reading dark;
        dark.Dark = true;
        const cellsim::fit::Reading lit;
        cellsim::FitInputs inputs;
        // Without a third argument the reading decides: a dark curve gets the logarithm, and
        // DarkObjective records that this was chosen for the user, which is what calls for the
        // note.
        cellsim::ChooseObjective(inputs, dark);
        QVERIFY(inputs.Options.Objective == cellsim::fit::FitObjective::Log && inputs.DarkObjective);
        // The same inputs go through all four calls, so this one also shows that an objective
        // asked for clears the flag set by the call before.
        cellsim::ChooseObjective(inputs, dark, cellsim::fit::FitObjective::Current);
        QVERIFY(inputs.Options.Objective == cellsim::fit::FitObjective::Current && !inputs.DarkObjective);
        cellsim::ChooseObjective(inputs, lit);
        QVERIFY(inputs.Options.Objective == cellsim::fit::FitObjective::Current && !inputs.DarkObjective);
        cellsim::ChooseObjective(inputs, lit, cellsim::fit::FitObjective::Relative);
        QVERIFY(inputs.Options.Objective == cellsim::fit::FitObjective::Relative && !inputs.DarkObjective);

        const cellsim::FieldTexts texts{"12.5", "1", "1e-12", "1e6", "2", "1.5", "300"};
        const cellsim::HeldParameters jphHeld{true, false, false, false, false};
        // The text becomes "0" only when both conditions hold, a dark curve and a held Jph. The
        // next two lines take away one condition each, and "12.5" has to stay.
        QCOMPARE(cellsim::FitFieldTexts(texts, jphHeld, dark)[0], std::string("0"));
        QCOMPARE(cellsim::FitFieldTexts(texts, {}, dark)[0], std::string("12.5"));
        QCOMPARE(cellsim::FitFieldTexts(texts, jphHeld, lit)[0], std::string("12.5"));
        // The case that does change Jph is used again, to show that the other six texts pass
        // through untouched.
        const cellsim::FieldTexts others = cellsim::FitFieldTexts(texts, jphHeld, dark);
        for (std::size_t k = 1; k < texts.size(); ++k)
            QCOMPARE(others[k], texts[k]);
    }

    void notesOnTheFittedCell_data()
    {
        QTest::addColumn<bool>("highVoltage");
        QTest::addColumn<double>("irradiance"); // [W/cm²]
        QTest::addColumn<QStringList>("keys");
        // 0.1 W/cm² is 100 mW/cm², the ordinary light, under which the example curve must bring no
        // note at all.
        QTest::newRow("ordinary") << false << 0.1 << QStringList{};
        QTest::newRow("Voc past 1 V") << true << 0.1 << QStringList{"open-circuit-beyond-sweep"};
        // Efficiency is power divided by light, so a tenth of the light gives ten times the
        // efficiency: any cell above 3.5 % under 100 mW/cm² passes the limit of 35 % here.
        QTest::newRow("10 mW/cm2") << false << 0.01 << QStringList{"implausible-efficiency"};
    }
    void notesOnTheFittedCell()
    {
        QFETCH(bool, highVoltage);
        QFETCH(double, irradiance);
        QFETCH(QStringList, keys);
        const auto curve = highVoltage ? HighVoltageCurve() : ExampleCurve();
        FieldTexts texts = DefaultTexts();
        // The area entered has to be the one the curve belongs to, 0.5 cm² for the computed curve
        // and 1 cm² for the example, since the currents are fitted as totals for that area.
        texts[1] = highVoltage ? "0.5" : "1";
        auto inputs = cellsim::FitInputsFromFields(texts, {}, '.');
        // The irradiance does not come from the field texts, so it is set on the inputs
        // afterwards, and before the fit that uses them.
        inputs.Irradiance = irradiance;
        auto outcome = cellsim::FitMeasuredCurveFromFields(curve, inputs, '.');
        cellsim::SweepFittedCell(outcome, '.');
        QVERIFY(outcome.Figures && outcome.Continuous.OpenCircuitVoltage);
        QStringList found;
        for (const std::string& key : cellsim::FitNoteKeys(outcome))
            found << QString::fromStdString(key);
        // The whole list is compared, so a note too many fails just as a missing one does.
        QCOMPARE(found, keys);
        if (highVoltage) {
            // The sweep stops at its 1 V end; the continuous Voc is the
            // cell's, within the measured points' 20 mV of the measured one.
            QCOMPARE(cellsim::FigureText(outcome.Figures->OpenCircuitVoltage, '.'), std::string("1.0000"));
            // A limit of 1.05 V keeps well clear of the sweep's end at 1 V and below the cell's
            // 1.10 V, so a value merely cut off at 1 V cannot pass.
            QVERIFY(*outcome.Continuous.OpenCircuitVoltage > 1.05);
            QVERIFY(std::fabs(*outcome.Continuous.OpenCircuitVoltage - *outcome.Measured.OpenCircuitVoltage) < 0.02);
        }
        for (const Language language : {Language::Japanese, Language::English}) {
            const std::string text = cellsim::FitResultText(curve, outcome, '.', language);
            for (const char* key : {"open-circuit-beyond-sweep", "implausible-efficiency"}) {
                const std::string note =
                    std::string(cellsim::measured::NotePrefix.In(language)) + cellsim::FitNoteText(key, language);
                // The newline after the note means that it has to end its line. Both notes are
                // looked for in each row, so the one that does not belong is shown to be absent.
                QCOMPARE(text.find(note + "\n") != std::string::npos, keys.contains(key));
            }
            // The text names the light only in the row with 10 mW/cm²; under the ordinary 100
            // mW/cm² this line must not appear.
            QCOMPARE(text.find(cellsim::measured::IrradianceText("10", language)) != std::string::npos,
                     irradiance == 0.01);
        }
        QVERIFY(cellsim::FitNoteText("implausible-efficiency", Language::English).find("35 %") != std::string::npos);
        QVERIFY(cellsim::FitNoteText("implausible-efficiency", Language::Japanese).find("35 %") != std::string::npos);
    }

    // A cell without shunt or series resistance: its fit sits at Rsh = ∞ and
    // Rs = 0, and the result text (the window's) says in either language
    // that the intervals are conditional on both, by their symbols; with
    // profile intervals also that they are open towards those ends.
    void intervalsConditionalNote_data()
    {
        QTest::addColumn<bool>("profile");
        QTest::newRow("linear") << false;
        QTest::newRow("profile") << true;
    }
    void intervalsConditionalNote()
    {
        QFETCH(bool, profile);
        cellsim::TCellParameters p = cellsim::DefaultCellParameters();
        // With no series resistance and an infinite shunt resistance the best fit lies at the edge
        // of what these two parameters can be, and no ordinary interval can be given around such a
        // point.
        p.SeriesResistance = 0;
        p.ShuntResistance = std::numeric_limits<double>::infinity();
        const cellsim::fit::DiodeCell cell = cellsim::fit::DiodeCellFromParameters(p);
        cellsim::fit::MeasuredCurve curve;
        curve.Name = "ideal.csv";
        for (int k = 0; k <= 30; ++k) {
            // The 31 points run from -0.1 V to 0.65 V, where k = 30 gives -0.1 + 0.75; k = 4 lies
            // at 0 V, so short circuit is within the curve.
            const double v = -0.1 + 0.025 * k;
            curve.Voltages.push_back(v);
            curve.Currents.push_back(cellsim::fit::ModelCurrent(cell, v));
        }
        // The default texts suit this curve because it was computed from the default cell with
        // only the two resistances changed.
        auto inputs = cellsim::FitInputsFromFields(DefaultTexts(), {}, '.');
        if (profile)
            inputs.Options.Intervals = cellsim::fit::FitIntervals::Profile;
        const auto outcome = cellsim::FitMeasuredCurveFromFields(curve, inputs, '.');
        QStringList keys;
        for (const std::string& key : cellsim::FitNoteKeys(outcome))
            keys << QString::fromStdString(key);
        // The note on conditional intervals is expected with either kind of interval and comes
        // first; the one on open intervals is added only for profile intervals.
        QStringList expected{"intervals-conditional"};
        if (profile)
            expected << "intervals-open";
        QCOMPARE(keys, expected);
        const std::string english = cellsim::FitResultText(curve, outcome, '.', Language::English);
        const std::string japanese = cellsim::FitResultText(curve, outcome, '.', Language::Japanese);
        QVERIFY2(english.find("Note: the intervals are conditional on these parameters at their bound or at "
                              "infinity: Rsh, Rs\n") != std::string::npos,
                 english.c_str());
        QVERIFY2(japanese.find("注: 区間は次のパラメータが境界または無限大にあるという条件付きです: Rsh、Rs\n") !=
                     std::string::npos,
                 japanese.c_str());
        // Comparing the search result with the flag checks both ways: the note must be there with
        // profile intervals and must be missing with linear ones.
        QCOMPARE(english.find("Note: a profile interval stays open up to the end of the search range: Rsh, Rs\n") !=
                     std::string::npos,
                 profile);
        QCOMPARE(japanese.find("注: プロファイル区間の片側が探索範囲の端まで開いています: Rsh、Rs\n") != std::string::npos,
                 profile);
        // The result and the saved data say which intervals they hold.
        QCOMPARE(english.find("95 % intervals: profile likelihood\n") != std::string::npos, profile);
        QCOMPARE(japanese.find("95 % 区間: プロファイル尤度\n") != std::string::npos, profile);
        QCOMPARE(cellsim::MeasuredCsvBlock(curve, &outcome, Language::English).find("fit intervals: profile") !=
                     std::string::npos,
                 profile);
    }

    // A measured curve that stops short of open circuit says so where its
    // Voc and FF would be; one that crosses I = 0 gives them as numbers. The
    // area is named once ("cell area", not "cell area Area").
    // What the reader found, as the front ends show it before a fit: the
    // area the file states as a field text, the rows left out, and the
    // note on a temperature that looks like degrees Celsius.
    void readerFindingsTexts()
    {
        std::string file = "Area: 2.5 cm2\nV,I\n";
        for (int k = 0; k < 10; ++k)
            file += "0." + std::to_string(k) + "," + (k == 3 ? "nan" : k == 6 ? "-9.9E37" : std::to_string(k - 9)) + "\n";
        const cellsim::fit::MeasuredCurve curve = cellsim::fit::ReadMeasuredCurve(file, "found.csv");
        using cellsim::Language;
        // The file writes 2.5 with a point, but the result is a text for the entry field and so
        // has to use the separator in force there.
        QCOMPARE(cellsim::StatedAreaFieldText(curve.Reading, ','), std::optional<std::string>("2,5"));
        QCOMPARE(cellsim::StatedAreaFieldText(curve.Reading, '.'), std::optional<std::string>("2.5"));
        QCOMPARE(QString::fromStdString(cellsim::LeftOutText(curve.Reading, Language::English)),
                 QStringLiteral("Rows left out as not measurements (NaN, Inf, overflow): lines 6 and 9"));
        QCOMPARE(QString::fromStdString(cellsim::LeftOutText(curve.Reading, Language::Japanese)),
                 QStringLiteral("測定値でない行 (NaN、Inf、オーバーフロー) を除きました: 行 6、9"));

        const cellsim::fit::MeasuredCurve plain = cellsim::fit::ReadMeasuredCurve("V,I\n0,-1\n0.1,-1\n0.2,-1\n0.3,-0.9\n0.4,-0.5\n0.5,0.5\n", "plain.csv");
        // No area in the file gives no value at all, which a front end can tell from an area of
        // zero or an empty text.
        QCOMPARE(cellsim::StatedAreaFieldText(plain.Reading, '.'), std::nullopt);
        // With no rows left out the text is empty and not a heading without line numbers, so it
        // can be tested by whether it is empty.
        QCOMPARE(cellsim::LeftOutText(plain.Reading, Language::English), std::string());

        QCOMPARE(QString::fromStdString(cellsim::LowTemperatureText(25, Language::English)),
                 QStringLiteral("Note: the temperature is below 150 K (typed in °C?)"));
        QCOMPARE(QString::fromStdString(cellsim::LowTemperatureText(149.99, Language::Japanese)),
                 QStringLiteral("注: 温度が 150 K 未満です（°C で入力しましたか？）"));
        // The limit itself does not count as low: 149.99 K brings the note, 150 K does not.
        for (const double taken : {150.0, 300.0})
            QCOMPARE(cellsim::LowTemperatureText(taken, Language::English), std::string());
    }

    void endsBeforeOpenCircuit_data()
    {
        // The test drops the points above this voltage, so 1.0 serves as the limit for the curve
        // that must still reach open circuit.
        QTest::addColumn<double>("lastVoltage"); // [V] the last point kept
        QTest::addColumn<bool>("stopsShort");
        QTest::newRow("whole curve") << 1.0 << false;
        QTest::newRow("cut at 0.5 V") << 0.5 << true;
    }
    void endsBeforeOpenCircuit()
    {
        QFETCH(double, lastVoltage);
        QFETCH(bool, stopsShort);
        auto curve = ExampleCurve();
        // Removes points from the end, which relies on the voltages rising along the curve.
        // Voltage and current are removed together, because the two lists belong together by
        // index.
        while (!curve.Voltages.empty() && curve.Voltages.back() > lastVoltage) {
            curve.Voltages.pop_back();
            curve.Currents.pop_back();
        }
        // Catches an example file that could not be opened and also a cut that left too few points
        // for a sensible fit.
        QVERIFY(curve.Voltages.size() > 10);
        FieldTexts texts = DefaultTexts();
        texts[1] = "1";
        auto outcome = cellsim::FitMeasuredCurveFromFields(curve, cellsim::FitInputsFromFields(texts, {}, '.'), '.');
        cellsim::SweepFittedCell(outcome, '.');
        // A curve that does not cross zero current has no measured open-circuit voltage; the value
        // must be missing and not guessed from beyond the last point.
        QCOMPARE(outcome.Measured.OpenCircuitVoltage.has_value(), !stopsShort);
        QCOMPARE(cellsim::MeasuredEndsBeforeOpenCircuit(curve, outcome.Measured), stopsShort);
        for (const Language language : {Language::Japanese, Language::English}) {
            const std::string note = cellsim::measured::EndsBeforeOpenCircuit.In(language);
            // Table rows are found by the text of their first cell and not by position, so the
            // test does not depend on their order. The header has an empty first cell and lands
            // under the empty key.
            std::map<std::string, cellsim::ResultLine> rows;
            std::string areaLine;
            for (const cellsim::ResultLine& line : cellsim::FitResultLines(curve, outcome, '.', language)) {
                if (line.size() == 4)
                    rows[line[0]] = line;
                if (line[0].starts_with(cellsim::measured::ParameterNames[1].In(language)))
                    areaLine = line[0];
            }
            // Builds the row's label as the table writes it, such as a name followed by " (V)", or
            // the bare name when the unit is empty. A label that is not in the table makes at()
            // throw, so a renamed row cannot go unnoticed.
            const auto row = [&](const cellsim::Message& name, const char* unit) {
                return rows.at(std::string(name.In(language)) + (*unit ? std::string(" (") + unit + ")" : ""));
            };
            for (const auto& [name, unit] : {std::pair{&cellsim::measured::OpenCircuitVoltageName, "V"},
                                             std::pair{&cellsim::measured::FillFactorName, ""}}) {
                const cellsim::ResultLine line = row(*name, unit);
                QCOMPARE(line[1] == note, stopsShort);
                // The measured column must give either the note or a number, not the general text
                // for an undefined figure, which would not tell the user why the value is missing.
                QVERIFY(line[1] != cellsim::UndefinedFigureText);
                // The sweep runs on the fitted cell and not on the measured points, so its column
                // must not take over the note.
                QVERIFY(line[2] != note);
            }
            // Isc and Pmax are the curve's own either way.
            QCOMPARE(row(cellsim::measured::ShortCircuitCurrentName, "mA")[1],
                     cellsim::FigureText(*outcome.Measured.ShortCircuitCurrent * 1000, '.'));
            // The whole line is compared, which fixes the name, the unit and the remark that the
            // area was given, each of them once.
            QCOMPARE(areaLine, std::string(cellsim::measured::ParameterNames[1].In(language)) + " = 1 cm2  (" +
                                   cellsim::measured::GivenText.In(language) + ")");
        }
    }

    // A fit of the points inside a voltage window: the saved block keeps
    // every measured point (nothing is lost with the window), the points the
    // fit left out with empty fit cells, and says the window.
    void savedDataKeepsPointsOutsideTheWindow()
    {
        // Reads the file here and not through ExampleCurve, because the same bytes are read twice,
        // once whole and once with the window. The bytes have to stay alive as long as the view on
        // them is used.
        QFile file(QStringLiteral(EXAMPLE_PATH));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        cellsim::fit::ReadOptions options;
        options.Area = 1;
        const auto whole = cellsim::fit::ReadMeasuredCurve(text, "example-iv.csv", options);
        cellsim::VoltageRange range;
        range.Minimum = 0;
        range.Maximum = 0.6;
        const auto inside =
            cellsim::fit::ReadMeasuredCurve(text, "example-iv.csv", cellsim::WithVoltageRange(options, range));
        // At least five points must lie outside the window; otherwise the checks on empty fit
        // cells below would have little or nothing to look at.
        QVERIFY(inside.Voltages.size() + 4 < whole.Voltages.size());
        FieldTexts texts = DefaultTexts();
        texts[1] = "1";
        const auto fit = cellsim::FitMeasuredCurveFromFields(inside, cellsim::FitInputsFromFields(texts, {}, '.'), '.');
        // The block takes the whole curve for its rows, the fit for the extra columns and the
        // fitted curve to tell which rows those columns belong to.
        const std::string saved = cellsim::MeasuredCsvBlock(whole, &fit, Language::English, &inside);
        QVERIFY(saved.find("fit voltage range (V): 0:0.6") != std::string::npos);
        QVERIFY(saved.find("fit points: " + std::to_string(inside.Voltages.size())) != std::string::npos);
        // Empty parts are skipped, so the newline at the end adds no entry, and the rows are
        // simply the lines that follow the header.
        const QStringList lines = QString::fromStdString(saved).split('\n', Qt::SkipEmptyParts);
        const qsizetype at = lines.indexOf("voltage_V,current_A,fitted_current_A,residual_A");
        QVERIFY(at > 0);
        QCOMPARE(lines.size() - at - 1, qsizetype(whole.Voltages.size()));
        // The fit's lists hold only the points inside the window, so they need an index of their
        // own: k counts the rows, j the fitted ones among them.
        std::size_t j = 0;
        for (std::size_t k = 0; k < whole.Voltages.size(); ++k) {
            const QStringList cells = lines[at + 1 + qsizetype(k)].split(',');
            QCOMPARE(cells.size(), 4);
            QCOMPARE_EXACT(cells[0].toDouble(), whole.Voltages[k]);
            QCOMPARE_EXACT(cells[1].toDouble(), whole.Currents[k]);
            // Both ends of the window belong to it, so a point exactly at 0 V or 0.6 V must carry
            // its fit values.
            const bool fitted = whole.Voltages[k] >= 0 && whole.Voltages[k] <= 0.6;
            // A point left out keeps its two commas with nothing between or after them, so each
            // row still has four cells and an absent fit cannot be taken for a current of zero.
            QCOMPARE(cells[2].isEmpty(), !fitted);
            QCOMPARE(cells[3].isEmpty(), !fitted);
            if (fitted) {
                QCOMPARE_EXACT(cells[2].toDouble(), fit.FittedCurrents[j]);
                QCOMPARE_EXACT(cells[3].toDouble(), fit.Residuals[j]);
                ++j;
            }
        }
        // All fitted points have been met in the rows, in the order of the fit, with none left
        // over.
        QCOMPARE(j, inside.Voltages.size());
        // The program reads its saved block back whole.
        const auto back = cellsim::fit::ReadMeasuredCurve(saved, "saved.csv");
        // The rows with empty fit cells must be read as well, or saving and opening again would
        // narrow the curve to the window.
        QCOMPARE(back.Voltages.size(), whole.Voltages.size());
    }

    // The saved data read back: the reader takes the measured block, with
    // the same doubles, in the load convention, after the runs' blocks and
    // without asking which columns; with a fit each row goes on with the
    // fitted current and the residual, measured − fitted, the outcome's
    // doubles. The captions are in the language chosen, the keys ASCII.
    void savedDataReadsBack_data()
    {
        QTest::addColumn<bool>("withRun");
        QTest::addColumn<bool>("withFit");
        QTest::addColumn<Language>("language");
        QTest::newRow("measured only") << false << false << Language::Japanese;
        QTest::newRow("run, measured, fit") << true << true << Language::Japanese;
        QTest::newRow("run, measured, fit, English") << true << true << Language::English;
        QTest::newRow("measured only, English") << false << false << Language::English;
    }
    void savedDataReadsBack()
    {
        QFETCH(bool, withRun);
        QFETCH(bool, withFit);
        QFETCH(Language, language);
        const auto curve = ExampleCurve();
        std::vector<cellsim::RunRecord> runs;
        if (withRun) {
            // The reference points into the vector and stays valid only while nothing more is
            // added to it; the run is filled before that could happen.
            cellsim::RunRecord& run = runs.emplace_back();
            run.EnteredTexts = DefaultTexts();
            // Two points are enough to put a second block of numbers ahead of the measured one,
            // which the reader then has to pass over.
            run.AddPoint(-0.2, -0.02);
            run.AddPoint(0.5, 0.001);
        }
        std::optional<cellsim::FitOutcome> fit;
        if (withFit) {
            FieldTexts texts = DefaultTexts();
            texts[1] = "1";
            fit = cellsim::FitMeasuredCurveFromFields(curve, cellsim::FitInputsFromFields(texts, {}, '.'), '.');
        }
        // The fit is handed over as a pointer, null for none, and so is the curve. Both live until
        // the end of the test, well past the call.
        const std::string saved = cellsim::SavedDataCsvText(runs, &curve, fit ? &*fit : nullptr, language);
        const auto back = cellsim::fit::ReadMeasuredCurve(saved, "saved.csv");
        QCOMPARE(back.Reading.Block, std::string("measured"));
        // Nothing may be listed as assumed: the block's own headings must tell the reader which
        // column is which.
        QVERIFY(back.Reading.Assumed.empty());
        QCOMPARE(back.Voltages.size(), curve.Voltages.size());
        for (std::size_t k = 0; k < curve.Voltages.size(); ++k) {
            // Equality to the last bit means that saving and opening a curve loses nothing,
            // however often it is repeated.
            QCOMPARE_EXACT(back.Voltages[k], curve.Voltages[k]);
            QCOMPARE_EXACT(back.Currents[k], curve.Currents[k]);
        }

        // The measured block's rows as a script splits them.
        const QString text = QString::fromStdString(saved);
        const QStringList lines = text.split(QLatin1Char('\n'));
        const QString header = withFit ? QStringLiteral("voltage_V,current_A,fitted_current_A,residual_A")
                                       : QStringLiteral("voltage_V,current_A");
        // The measured block comes last in the text, so the last match is taken and an equal
        // header further up would do no harm.
        const qsizetype at = lines.lastIndexOf(header);
        QVERIFY(at > 0);
        QCOMPARE(lines.size() - at - 2, qsizetype(curve.Voltages.size())); // the header and the last newline
        for (std::size_t k = 0; k < curve.Voltages.size(); ++k) {
            const QStringList cells = lines[at + 1 + qsizetype(k)].split(QLatin1Char(','));
            QCOMPARE(cells.size(), withFit ? 4 : 2);
            std::vector<double> numbers;
            for (const QString& cell : cells) {
                // Each the shortest text of its double.
                const double x = std::strtod(cell.toLatin1().constData(), nullptr);
                // Writing the number again must give the same characters, which shows that the
                // cell holds the exporter's own form and not a rounded or padded one.
                QCOMPARE(QString::fromStdString(cellsim::ExactNumber(x)), cell);
                numbers.push_back(x);
            }
            QCOMPARE_EXACT(numbers[0], curve.Voltages[k]);
            QCOMPARE_EXACT(numbers[1], curve.Currents[k]);
            if (withFit) {
                QCOMPARE_EXACT(numbers[2], fit->FittedCurrents[k]);
                QCOMPARE_EXACT(numbers[3], fit->Residuals[k]);
                // The residual must equal the difference of the two numbers in the same row bit
                // for bit, so that a script that computes it again gets the very same value.
                QCOMPARE_EXACT(numbers[3], numbers[1] - numbers[2]);
            }
        }

        QCOMPARE(text.contains(QStringLiteral("fit RMSE (A): ")), withFit);
        // The expected start of the line is built by the program's own functions and then
        // shortened by two characters, so that the line's ending is not compared and the numbers
        // of the interval may follow.
        if (fit)
            QVERIFY(text.contains(QString::fromStdString(cellsim::CsvCommentLine(
                "fit " + cellsim::CsvFieldKey(cellsim::ParameterFieldNames[5], cellsim::ParameterFieldMessages[5],
                                              language),
                fit->Texts[5] + " (" + cellsim::measured::Interval95Caption.In(language) + " "))
                                      .chopped(2)));
        QVERIFY(text.contains(QStringLiteral("#,\"%1: example-iv.csv\"")
                                  .arg(QString::fromUtf8(cellsim::measured::MeasuredBlockKey.In(language)))));
        // An English file holds no Japanese (kana, kanji, full-width forms).
        if (language == Language::English)
            for (const QChar c : text)
                QVERIFY2(!(c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) &&
                             !(c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF),
                         qPrintable(QString(c)));
        // A text that includes a run starts with the byte order mark followed at once by the run's
        // first comment line; without a run it must start differently.
        QCOMPARE(saved.starts_with(std::string(cellsim::Utf8ByteOrderMark) + "#,\"run: 1\""), withRun);
    }
};

// Makes a main function without an application object, which is enough because no test here needs
// an event loop. The moc include has to follow the class, since a Q_OBJECT class defined in a
// source file gets its generated code from there.
QTEST_APPLESS_MAIN(TestFitSession)
#include "tst_fitsession.moc"
