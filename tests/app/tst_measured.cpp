/*
 * Drives the real main window through opening measured current-voltage files, fitting them, and
 * drawing, saving and closing the results, and compares the fits with what the separate ivfit
 * program prints for the same file and inputs. Each test works on a fresh window made by init()
 * and destroyed by cleanup(), while message boxes are gathered in a recorder that the tests
 * inspect. A dialog is answered by a handler given to OnDialog before the call that opens it,
 * because that call does not return until the dialog is closed. The numbers the two programs share
 * are compared as texts, so a difference in the last digit counts. Other checks read pixels from
 * rendered images, or walk focus and keys as a user would.
 */
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextOption>

#include <functional>

#include "boxrecorder.h"
#include "decimalseparator.h"
#include "exact.h"
#include "exportnumber.h"
#include "fitwindows.h"
#include "longcurve.h"
#include "measuredcurve.h"
#include "measuredview.h"
#include "numbertext.h"
#include "ondialog.h"
#include "runprogress.h"
#include "unit1.h"
#include "usersettings.h"

namespace {

// Takes only the names of files that ship with the tests: a full path would be put behind the
// directory. Tests that write their own file therefore hand its path straight to OpenMeasuredFile.
QString Fixture(const QString& name)
{
    if (name == QLatin1String("example-iv.csv"))
        return QStringLiteral(EXAMPLE_PATH);
    return QStringLiteral(MEASURED_DIR "/") + name;
}

// In the order of the fit parameters, as ivfit's --hold option spells them. The row of the fit
// test with held 4 and text 1.5 becomes the argument "n=1.5".
const char* const HoldKeys[cellsim::fit::FitParameterCount] = {"jph", "j0", "rsh", "rs", "n"};
// In the order of the window's fields, so index k here and Field(k) speak of the same quantity: 1
// is the area, 6 the temperature. The two arrays are not parallel, since the area sits between the
// first two fitted quantities.
const char* const JsonKeys[cellsim::ParameterCount] = {
    "PhotocurrentDensity", "Area", "SaturationCurrentDensity", "ShuntResistance",
    "SeriesResistance",    "DiodeFactor", "Temperature",
};

// ivfit's JSON text of a key's value: the raw number or string, unparsed,
// so that doubles are compared as the exact texts both sides write.
QString JsonField(const QString& json, const QString& object, const QString& key)
{
    // With no object given the search starts at the beginning and the first such key in the whole
    // text wins, which suits keys like "rmse". With an object it starts at that object's opening
    // but does not end at its closing brace, so the key must be present in the object.
    qsizetype from = 0;
    if (!object.isEmpty())
        from = json.indexOf(QLatin1Char('"') + object + QStringLiteral("\": {"));
    // Two forms of value: a quoted string, captured with its quotes, or everything up to the next
    // comma, closing brace or line end. From "rmse": 1.5e-05, the capture is 1.5e-05, exactly the
    // digits ivfit wrote.
    const QRegularExpression pattern(QLatin1Char('"') + key + QStringLiteral("\": (\"[^\"]*\"|[^,}\\n]+)"));
    const QRegularExpressionMatch match = pattern.match(json, from);
    QString value = match.captured(1);
    if (value.startsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    // Without a match the captured text is empty, and so is the result.
    return value;
}

// The image has the widget's size and a pixel ratio of 1, so a position in widget coordinates is
// also the pixel to look at. The format has no transparency, which lets two grabs be compared
// directly.
QImage Grab(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image);
    return image;
}

// The measured points' dark grey, smoothed edges included.
bool NearGrey(QColor c)
{
    // 0x59 is 89, so each channel may run from 50 to 128. That takes in ring pixels blended with a
    // light background, but neither the background itself nor a strongly coloured curve.
    return std::abs(c.red() - 0x59) < 40 && std::abs(c.green() - 0x59) < 40 && std::abs(c.blue() - 0x59) < 40;
}

// The example's data rows, without its comments and header.
QByteArray ExampleRows()
{
    // Gives the bare numbers, each row ended by a newline, so that a test can put another header
    // or comment line in front and have the same data read in a different way.
    QFile example(Fixture(QStringLiteral("example-iv.csv")));
    if (!example.open(QIODevice::ReadOnly))
        return {};
    // The split leaves an empty piece after the last newline; it is dropped with the blank lines,
    // so that no empty row ends up in the middle of a file built from these rows.
    QByteArray rows;
    for (const QByteArray& line : example.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith('#') && !line.startsWith("Voltage"))
            rows += line + "\n";
    return rows;
}

} // namespace

// Qt Test runs the private slots below in the order they are declared, with init() and cleanup()
// around every data row. A function ending in _data fills the table for the test of the same name,
// and its columns are fetched there by name and type.
class TestMeasured : public QObject {
    Q_OBJECT

    BoxRecorder m_recorder;
    // Owns the window. Every pointer a test takes from it, to a field, chart or result window, is
    // good only until cleanup().
    std::unique_ptr<TForm1> m_form;

    // Takes an index from 0 to 6 in field order and does no range check. A fit parameter's index
    // must first go through FieldOfFitParameter: parameter 3 is rs, while the series resistance is
    // field 4.
    QLineEdit* Field(int k) const
    {
        QLineEdit* const fields[] = {m_form->Edit1, m_form->Edit2, m_form->Edit3, m_form->Edit4,
                                     m_form->Edit5, m_form->Edit6, m_form->Edit7};
        return fields[k];
    }

    // The reading dialog comes up for the file without units, and only for it.
    bool m_readingDialogSeen = false;
    // Registers a handler only for the file that is expected to ask, then passes on whether the
    // file was opened. The flag is cleared first, so it speaks of this call alone.
    bool Open(const QString& file)
    {
        m_readingDialogSeen = false;
        if (file.endsWith(QLatin1String(".tsv")))
            OnDialog(QStringLiteral("ReadingDialog"), [this](QDialog* d) {
                // Set before the check that follows, because a failed QVERIFY leaves the handler
                // at that point.
                m_readingDialogSeen = true;
                // The preview has to be the file's own text, with its tabs and decimal comma, and
                // not numbers already read and written again.
                QVERIFY(d->findChild<QPlainTextEdit*>(QStringLiteral("FirstLines"))->toPlainText().startsWith(
                    QStringLiteral("U\tI\n-0,100\t")));
                Click(d, "MeasuredOK");
            });
        return m_form->OpenMeasuredFile(Fixture(file));
    }

    // Opens the example with area 1 and fits it with nothing held.
    void OpenAndFitExample()
    {
        // A failed check returns from this helper only, not from the test that called it, though
        // the test is then already marked as failed.
        QVERIFY(Open(QStringLiteral("example-iv.csv")));
        Field(1)->setText(QStringLiteral("1"));
        // Accepts the dialog as it comes up, so the holds are those the window has at that moment,
        // none in a fresh window.
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) { Click(d, "FitOK"); });
        m_form->FitMeasured();
        QVERIFY(m_form->LastFit());
    }

    // The output texts that START fills in. A fit that changes the input fields empties them,
    // which the tests further down rely on to tell old figures from new ones.
    QStringList Figures() const
    {
        return {m_form->Edit8->text(), m_form->Edit9->text(), m_form->Edit10->text(), m_form->Edit11->text(),
                m_form->Edit12->text()};
    }

private slots:
    void initTestCase()
    {
        // The remembered folder and filter go to a settings file of the tests' own.
        QStandardPaths::setTestModeEnabled(true);
        // Proves that the settings really go to the test location before a later test deletes a
        // group from them; otherwise that deletion would hit the user's own settings.
        QVERIFY(UserSettings().fileName().contains(QStringLiteral("qttest")));
    }

    // Runs before every data row, so no row sees the curve, holds or runs that the row before it
    // left in the window.
    void init()
    {
        // Fixed here because the tests type numbers such as "0.4" and pass a point to ivfit as its
        // separator; under a decimal comma these texts would be refused.
        SetDecimalSeparator('.');
        // The recorder outlives the windows, and tests count its boxes exactly, so boxes from an
        // earlier row must go.
        m_recorder.boxes.clear();
        m_form = std::make_unique<TForm1>();
        m_form->show();
        // Layout, focus and pixel checks need a window that is really on screen, which show()
        // alone does not wait for.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    // Qt Test calls this after a failed test as well, so the next one does not meet a leftover
    // window.
    void cleanup() { m_form.reset(); }

    // The four items follow the first six after a separator, in order.
    void menuItems()
    {
        const QList<QAction*> actions = m_form->ChartMenu->actions();
        // Guards the fixed indexes below: six items, a separator at 6 and four more at 7 to 10
        // make eleven. More items may follow without breaking the test.
        QVERIFY(actions.size() >= 11);
        QVERIFY(actions[6]->isSeparator());
        QCOMPARE(actions[7]->objectName(), QStringLiteral("OpenMeasuredAction"));
        QCOMPARE(actions[8]->objectName(), QStringLiteral("FitAction"));
        QCOMPARE(actions[9]->objectName(), QStringLiteral("CloseMeasuredAction"));
        QCOMPARE(actions[10]->objectName(), QStringLiteral("ShowAllAction"));
        // No file is open yet, so there is nothing to fit or save; openEachFamily checks that both
        // items come alive with a curve.
        QVERIFY(!m_form->FitAction->isEnabled());
        QVERIFY(!m_form->SaveDataAction->isEnabled());
    }

    // One file per family: CSV with names and units, TSV with a decimal
    // comma and no units (the reading dialog), blanks with comment lines (a
    // large cell). The markers lie where the data puts them; the axes show
    // all by themselves when the points leave the fixed ones.
    void openEachFamily_data()
    {
        QTest::addColumn<QString>("file");
        // True where some points lie beyond the chart's fixed axes, in which case the chart is
        // expected to have zoomed out by itself.
        QTest::addColumn<bool>("outsideFixedAxes");
        QTest::newRow("csv") << "example-iv.csv" << true;
        QTest::newRow("tsv, decimal comma, no units") << "lab-run.tsv" << false;
        QTest::newRow("blanks, a large cell") << "large-cell.txt" << true;
    }
    void openEachFamily()
    {
        QFETCH(QString, file);
        QFETCH(bool, outsideFixedAxes);
        QVERIFY(Open(file));
        QVERIFY(m_form->Measured());
        // No handler was registered for the other two files, so the flag can only have been set by
        // the dialog for the tab-separated one.
        QCOMPARE(m_readingDialogSeen, file.endsWith(QLatin1String(".tsv")));
        QVERIFY(m_recorder.boxes.empty());
        QCOMPARE(m_form->Chart1->IsZoomed(), outsideFixedAxes);
        QVERIFY(m_form->FitAction->isEnabled());
        QVERIFY(m_form->SaveDataAction->isEnabled());
        QVERIFY(m_form->Chart1->LegendVisible());

        // A reference into the window's open curve, good as long as no other file is opened and
        // the curve is not closed.
        const cellsim::fit::MeasuredCurve& curve = *m_form->Measured();
        const ChartLayout layout = m_form->Chart1->Layout();
        const QRect plot = layout.PlotRect;
        // Read after the file was opened, because opening may have changed the ranges and the
        // markers are placed by the ranges now in force.
        const AxisRange x = m_form->Chart1->BottomAxis().Range;
        const AxisRange y = m_form->Chart1->LeftAxis().Range;
        const QImage image = Grab(m_form->Chart1);
        int checked = 0;
        // Every fifth point is enough to show that the markers follow the data.
        for (std::size_t k = 0; k < curve.Voltages.size(); k += 5) {
            const double px = MapToPixel(curve.Voltages[k], x.Minimum, x.Maximum, plot.left(), plot.right());
            // The bottom pixel goes with the minimum here, because pixel rows count downwards
            // while currents grow upwards.
            const double py = MapToPixel(curve.Currents[k], y.Minimum, y.Maximum, plot.bottom(), plot.top());
            const int cx = static_cast<int>(std::lround(px));
            const int cy = static_cast<int>(std::lround(py));
            // A marker reaches 3 pixels from its centre, so one within 4 pixels of the plot's edge
            // may be cut off or run into the axis line. Skipping it also keeps the pixel reads
            // inside the image.
            if (!plot.adjusted(4, 4, -4, -4).contains(cx, cy))
                continue;
            // An open circle of radius 3 around the point: grey on its ring.
            int ring = 0;
            for (const QPoint d : {QPoint(3, 0), QPoint(-3, 0), QPoint(0, 3), QPoint(0, -3)})
                ring += NearGrey(image.pixelColor(cx + d.x(), cy + d.y())) ? 1 : 0;
            // Three of the four positions are enough, which leaves room for one that rounding or
            // something drawn over the ring has changed.
            QVERIFY2(ring >= 3, qPrintable(QStringLiteral("no circle at point %1").arg(k)));
            ++checked;
        }
        // If all points had been skipped the loop would have checked nothing, so a minimum number
        // of inspected markers is required.
        QVERIFY(checked >= 3);
    }

    // Opens a good file first, so that "nothing changed" means that its curve and axes are still
    // there after the bad one.
    void badFileChangesNothing()
    {
        QVERIFY(Open(QStringLiteral("lab-run.tsv")));
        // A copy on purpose: a reference would follow the window's curve and could not show a
        // change.
        const auto before = m_form->Measured()->Voltages;
        QVERIFY(!m_form->OpenMeasuredFile(Fixture(QStringLiteral("bad-cell.csv"))));
        QCOMPARE(m_recorder.boxes.size(), std::size_t(1));
        const QString text = m_recorder.boxes[0].text;
        QVERIFY2(text.contains(QStringLiteral("bad-cell.csv")) && text.contains(QStringLiteral("8 行 2 列目")),
                 qPrintable(text));
        QVERIFY(m_form->Measured()->Voltages == before);
        // The first file lies within the fixed axes, so a zoom at this point could only come from
        // the refused file.
        QVERIFY(!m_form->Chart1->IsZoomed());
    }

    // The five fitted field texts, the RMSE and the 95 % intervals are
    // ivfit's on the same file with the same area, temperature, holds and
    // intervals (the dialog's linear ones unless profile is chosen).
    void fitEqualsIvfit_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("temperature");
        // An index into the fit parameters, not the fields: 3 is rs and 4 is n. The test
        // translates it with FieldOfFitParameter before it types the held value.
        QTest::addColumn<int>("held"); // fit parameter, −1 for none
        QTest::addColumn<QString>("heldText");
        QTest::addColumn<bool>("profile"); // profile likelihood chosen in the dialog
        QTest::newRow("csv") << "example-iv.csv" << "1" << "300" << -1 << "" << false;
        QTest::newRow("csv, n held") << "example-iv.csv" << "1" << "300" << 4 << "1.5" << false;
        QTest::newRow("tsv at 0.4 cm2, 298 K") << "lab-run.tsv" << "0.4" << "298" << -1 << "" << false;
        QTest::newRow("large cell, Rs held") << "large-cell.txt" << "10" << "300" << 3 << "0.05" << false;
        QTest::newRow("csv, profile intervals") << "example-iv.csv" << "1" << "300" << -1 << "" << true;
        QTest::newRow("tsv, n held, profile intervals") << "lab-run.tsv" << "0.4" << "298" << 4 << "1.4" << true;
    }
    void fitEqualsIvfit()
    {
        QFETCH(QString, file);
        QFETCH(QString, area);
        QFETCH(QString, temperature);
        QFETCH(int, held);
        QFETCH(QString, heldText);
        QFETCH(bool, profile);
        QVERIFY(Open(file));
        Field(1)->setText(area);
        Field(6)->setText(temperature);
        // ivfit gets the same texts that are typed into the fields, so both sides start from the
        // same strings and not from numbers that were formatted in between.
        QStringList arguments{Fixture(file), QStringLiteral("--area"), area, QStringLiteral("--temperature"),
                              temperature, QStringLiteral("--decimal-separator"), QStringLiteral("."),
                              QStringLiteral("--format"), QStringLiteral("json")};
        // A hold has two halves: the value is typed into the parameter's field, and the box is
        // checked in the dialog further down. ivfit takes both in one argument.
        if (held >= 0) {
            Field(cellsim::FieldOfFitParameter[held])->setText(heldText);
            arguments << QStringLiteral("--hold") << QString::fromLatin1(HoldKeys[held]) + QLatin1Char('=') + heldText;
        }
        // Kept before the profile option is added, so that ivfit can be run again with linear
        // intervals for comparison.
        const QStringList linearArguments = arguments;
        if (profile)
            arguments << QStringLiteral("--intervals") << QStringLiteral("profile");
        int intervalsShown = -1;
        OnDialog(QStringLiteral("HoldDialog"), [held, profile, &intervalsShown](QDialog* d) {
            auto* dialog = static_cast<HoldDialog*>(d);
            // Sets every box and not only the wanted one. With held at −1 the comparison is false
            // for each box, and all are cleared.
            for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
                dialog->Boxes[j]->setChecked(j == held);
            // Read before it is changed, since the point is what the dialog offered: 0 is linear,
            // 1 is profile.
            intervalsShown = dialog->IntervalsChoice->currentIndex();
            if (profile)
                dialog->IntervalsChoice->setCurrentIndex(1);
            Click(d, "FitOK");
        });
        // Goes through the menu action, so the wiring from the menu to the fit is tested too. It
        // returns only when the dialog is answered and the fit is done.
        m_form->FitAction->trigger();
        QVERIFY(m_recorder.boxes.empty());
        QVERIFY(m_form->LastFit());
        // A first fit starts from linear intervals.
        QCOMPARE(intervalsShown, 0);

        QProcess ivfit;
        ivfit.start(QStringLiteral(IVFIT_PATH), arguments);
        // False if the program does not start or is still running after 60 seconds, so a hanging
        // ivfit fails the row and does not block the run.
        QVERIFY(ivfit.waitForFinished(60000));
        QCOMPARE(ivfit.exitCode(), 0);
        const QString json = QString::fromUtf8(ivfit.readAllStandardOutput());
        // All seven fields are compared, the area and the temperature included, which also shows
        // that both programs worked from the same inputs.
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            QCOMPARE(Field(k)->text(), JsonField(json, QString::fromLatin1(JsonKeys[k]), QStringLiteral("text")));
        // Compared as the text that stands for the double exactly, because a comparison of rounded
        // values would hide small differences between the two programs.
        QCOMPARE(QString::fromStdString(cellsim::ExactNumber(m_form->LastFit()->Rmse)),
                 JsonField(json, QString(), QStringLiteral("rmse")));
        // The intervals, ivfit's to the bit, and the result window's
        // interval texts from them.
        QCOMPARE(JsonField(json, QString(), QStringLiteral("intervals")),
                 profile ? QStringLiteral("profile") : QStringLiteral("linear"));
        // Both lists carry two entries for a parameter with an interval and a single "none" for
        // one without, so a missing interval also shows up as lists of different length.
        const QStringList ends = IntervalEnds(json);
        QCOMPARE(WindowIntervalEnds(*m_form->LastFit()), ends);
        // If the profile choice were ignored on both sides, the lists would agree and still be
        // wrong. The ends must therefore differ from a linear run with otherwise equal arguments.
        if (profile)
            QVERIFY(ends != IntervalEnds(IvfitJson(QString(), linearArguments)));
        for (int k = 0; k < cellsim::ParameterCount; ++k) {
            const cellsim::RoundedValue rounded =
                cellsim::RoundedFieldValue(*m_form->LastFit(), k, DecimalSeparator());
            // Quantities without an interval, such as a held parameter, have no text to look for.
            if (rounded.Interval)
                QVERIFY2(m_form->ResultWindow()->Text().contains(
                             QString::fromStdString(rounded.Interval->first + " … " + rounded.Interval->second)),
                         qPrintable(m_form->ResultWindow()->Text()));
        }
        // The hold and the intervals are remembered for the next fit.
        for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
            QCOMPARE(m_form->HeldParameters[static_cast<std::size_t>(j)], j == held);
        // Opens the dialog once more only to read its remembered choice. Cancel starts no fit, so
        // the curve and result checked below are still those of the fit above.
        OnDialog(QStringLiteral("HoldDialog"), [&intervalsShown](QDialog* d) {
            intervalsShown = static_cast<HoldDialog*>(d)->IntervalsChoice->currentIndex();
            Click(d, "CancelButton");
        });
        m_form->FitMeasured();
        QCOMPARE(intervalsShown, profile ? 1 : 0);

        // The fitted curve spans the measured voltages, with its legend entry;
        // the result window shows the text and the residuals, and copies.
        QVERIFY(m_form->FittedSeries->Points().Count() > 100);
        QVERIFY(!m_form->FittedSeries->Title().isEmpty());
        FitResultWindow* result = m_form->ResultWindow();
        QVERIFY(result && result->isVisible());
        QCOMPARE(result->objectName(), QStringLiteral("FitResult"));
        QVERIFY(result->Text().contains(JsonField(json, QStringLiteral("PhotocurrentDensity"), QStringLiteral("text"))));
        // No voltage window was set, so the one set of residuals has an entry for every measured
        // point.
        QCOMPARE(result->ResidualChart->PointSets().at(0).Y.size(), m_form->Measured()->Voltages.size());
        result->CopyButton->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), result->Text());
    }

    // Each fitted parameter's 95 % interval ends in ivfit's JSON, field
    // order, as exact texts ("null" for an open side, "none" for no interval).
    static QStringList IntervalEnds(const QString& json)
    {
        // Stands among the private slots but is not run as a test: Qt Test calls only slots that
        // take no arguments and return nothing.
        QStringList ends;
        // Text that is not valid JSON, or lacks the object, gives empty objects here rather than
        // an error, and then every parameter is reported as "none".
        const QJsonObject parameters = QJsonDocument::fromJson(json.toUtf8()).object()[QStringLiteral("parameters")].toObject();
        for (int k = 0; k < cellsim::ParameterCount; ++k) {
            // The area and the temperature are inputs and have no fit parameter, so they add no
            // entry.
            if (cellsim::FitParameterOfField[k] < 0)
                continue;
            const QJsonValue interval = parameters[QString::fromLatin1(JsonKeys[k])].toObject()[QStringLiteral("interval95")];
            // Covers both a key that is absent and one whose value is null.
            if (!interval.isArray()) {
                ends << QStringLiteral("none");
                continue;
            }
            // An interval may be open on one side. That side is kept as "null", so the list still
            // has two entries for the parameter and the later ones stay in step.
            for (const QJsonValue end : interval.toArray())
                ends << (end.isNull() ? QStringLiteral("null") : exact::Text(end.toDouble()));
        }
        return ends;
    }
    // The same of the window's fit, in the fields' units: the profile's ends
    // where it found one, else the interval.
    static QStringList WindowIntervalEnds(const cellsim::FitOutcome& outcome)
    {
        // Builds its list with the same rules as IntervalEnds, in field order and with the same
        // words for missing ends, so that the two can be compared entry by entry.
        QStringList ends;
        const cellsim::fit::FitResult& r = outcome.Result;
        for (int k = 0; k < cellsim::ParameterCount; ++k) {
            const int j = cellsim::FitParameterOfField[k];
            if (j < 0)
                continue;
            const auto u = static_cast<std::size_t>(j);
            // The fit keeps its ends in model units while ivfit's JSON gives them in the units of
            // the fields. The scaling must come before the text is made, as the texts are compared
            // to the last digit.
            const double scale = cellsim::FieldUnitsPerModelUnit(k);
            const auto text = [&](const std::optional<double>& end) {
                return end ? exact::Text(*end * scale) : QStringLiteral("null");
            };
            // One profile end found is enough to use the profile: a low end without a high one
            // gives its text and then "null". Only when both are missing does the ordinary
            // interval take over.
            if (r.Intervals == cellsim::fit::FitIntervals::Profile && (r.ProfileEnd[u][0] || r.ProfileEnd[u][1]))
                ends << text(r.ProfileEnd[u][0]) << text(r.ProfileEnd[u][1]);
            else if (r.Interval95[u])
                ends << text(r.Interval95[u]->first) << text(r.Interval95[u]->second);
            else
                ends << QStringLiteral("none");
        }
        return ends;
    }

    // The hold dialog opens with the holds of the last fit; Cancel there
    // leaves everything.
    void holdDialogRemembers()
    {
        QVERIFY(Open(QStringLiteral("example-iv.csv")));
        Field(1)->setText(QStringLiteral("1"));
        // Set directly, as though an earlier fit had held only rs, the fourth parameter. The
        // dialog has to start from this array.
        m_form->HeldParameters = {false, false, false, true, false};
        Field(6)->setText(QStringLiteral("298.5"));
        bool rsChecked = false;
        QString area, temperature;
        OnDialog(QStringLiteral("HoldDialog"), [&](QDialog* d) {
            rsChecked = d->findChild<QCheckBox*>(QStringLiteral("HoldRs"))->isChecked();
            // The area and the temperature shown as inputs, with their values.
            area = d->findChild<QLabel*>(QStringLiteral("HoldArea"))->text();
            temperature = d->findChild<QLabel*>(QStringLiteral("HoldTemperature"))->text();
            Click(d, "CancelButton");
        });
        // Taken before the dialog opens, so that Cancel can be shown to leave the fitted fields
        // alone.
        const QString before = Field(0)->text();
        m_form->FitMeasured();
        QVERIFY(rsChecked);
        // Only the end of the label is compared, so the wording in front of the value is free
        // while the value must be as typed.
        QVERIFY2(area.endsWith(QStringLiteral(" = 1")), qPrintable(area));
        QVERIFY2(temperature.endsWith(QStringLiteral(" = 298.5")), qPrintable(temperature));
        QVERIFY(!m_form->LastFit());
        QCOMPARE(Field(0)->text(), before);
    }

    // ivfit's JSON for the file with the window's area and temperature
    // (no file: more holds every argument).
    static QString IvfitJson(const QString& file, QStringList more)
    {
        // Runs ivfit once and gives its whole output. A timeout or a non-zero exit code gives an
        // empty string, which callers check before they look for keys in it.
        QProcess ivfit;
        ivfit.start(QStringLiteral(IVFIT_PATH),
                    file.isEmpty() ? more
                                   : QStringList{Fixture(file), QStringLiteral("--decimal-separator"),
                                                 QStringLiteral("."), QStringLiteral("--format"),
                                                 QStringLiteral("json")} +
                                         more);
        if (!ivfit.waitForFinished(60000) || ivfit.exitCode() != 0)
            return {};
        return QString::fromUtf8(ivfit.readAllStandardOutput());
    }

    // A dark curve: Jph starts held at 0, the fit takes the logarithm of
    // the current as ivfit does (its field texts), the result says so and
    // leaves the figures empty. Freed once, Jph stays free for the curve.
    void darkCurveHoldsJphAtZero()
    {
        QVERIFY(Open(QStringLiteral("dark-diode.csv")));
        // The reader marks the curve as dark while opening it, and the defaults of the hold dialog
        // follow from that mark.
        QVERIFY(m_form->Measured()->Reading.Dark);
        // Deliberately not 0: the hold has to win over whatever the field says, so both the
        // dialog's caption and the field after the fit must read 0.
        Field(0)->setText(QStringLiteral("12.5"));
        Field(1)->setText(QStringLiteral("1"));
        bool jphHeld = false;
        QString jphCaption;
        OnDialog(QStringLiteral("HoldDialog"), [&](QDialog* d) {
            auto* box = d->findChild<QCheckBox*>(QStringLiteral("HoldJph"));
            jphHeld = box->isChecked();
            jphCaption = box->text();
            // Pictures are written only when the variable is set, and no check depends on them.
            if (qEnvironmentVariableIsSet("SOLARCELL_SCREENSHOT_DIR"))
                Grab(d).save(qEnvironmentVariable("SOLARCELL_SCREENSHOT_DIR") + QStringLiteral("/window-hold-dark.png"));
            Click(d, "FitOK");
        });
        m_form->FitMeasured();
        QVERIFY(jphHeld);
        QVERIFY2(jphCaption.endsWith(QStringLiteral(" = 0")), qPrintable(jphCaption));
        QVERIFY(m_recorder.boxes.empty());
        QVERIFY(m_form->LastFit());
        // The objective is checked in the result itself as well as in ivfit's JSON below, so the
        // window and the program have to agree on minimising logarithms.
        QVERIFY(m_form->LastFit()->Result.Objective == cellsim::fit::FitObjective::Log);
        QVERIFY(m_form->LastFit()->Result.Held[cellsim::fit::FitJph]);
        QCOMPARE(Field(0)->text(), QStringLiteral("0"));
        // The window held Jph without being asked, but ivfit is told to. No temperature is passed,
        // so its default has to match the window's initial text; the loop over all fields below
        // covers that too.
        const QString json = IvfitJson(QStringLiteral("dark-diode.csv"),
                                       {QStringLiteral("--area"), QStringLiteral("1"), QStringLiteral("--hold"),
                                        QStringLiteral("jph=0")});
        QVERIFY(!json.isEmpty());
        QCOMPARE(JsonField(json, QString(), QStringLiteral("objective")), QStringLiteral("log"));
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            QCOMPARE(Field(k)->text(), JsonField(json, QString::fromLatin1(JsonKeys[k]), QStringLiteral("text")));

        // The result window stays open while the language changes, so its text has to be rebuilt
        // each time and not only when a fit ends.
        for (const bool english : {false, true}) {
            m_form->ChooseLanguage(english ? cellsim::Language::English : cellsim::Language::Japanese);
            const QStringList lines = m_form->ResultWindow()->Text().split(QLatin1Char('\n'));
            if (qEnvironmentVariableIsSet("SOLARCELL_SCREENSHOT_DIR"))
                Grab(m_form->ResultWindow())
                    .save(qEnvironmentVariable("SOLARCELL_SCREENSHOT_DIR") + QStringLiteral("/window-dark-") +
                          QLatin1String(english ? "en" : "ja") + QStringLiteral(".png"));
            // The text is split into lines first, so the note must be a line of its own, word for
            // word.
            QVERIFY(lines.contains(
                QString::fromUtf8(english ? "Note: a dark curve: the fit minimised the differences of the current's "
                                            "logarithm"
                                          : "注: 暗電流の曲線なので、電流の対数の差を最小にしました")));
            // Five figures, each with three empty cells.
            int figures = 0;
            for (const QString& line : lines) {
                const QStringList cells = line.split(QLatin1Char('\t'));
                // Lines of one cell, and the table's header (first cell empty).
                if (cells.size() != 4 || cells[0].isEmpty())
                    continue;
                ++figures;
                // A dark curve delivers no power, so the name of each figure is followed by three
                // empty cells and by no zeros or left-over values.
                QCOMPARE(cells.mid(1), QStringList({QString(), QString(), QString()}));
            }
            // Without this count the loop would also pass on a text that has no table at all.
            QCOMPARE(figures, 5);
        }
        // Put back before going on, because other tests compare Japanese texts without choosing a
        // language.
        m_form->ChooseLanguage(cellsim::Language::Japanese);

        // Freed, Jph is fitted and stays free for the next fit of the curve.
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) {
            d->findChild<QCheckBox*>(QStringLiteral("HoldJph"))->setChecked(false);
            Click(d, "FitOK");
        });
        m_form->FitMeasured();
        QVERIFY(m_form->LastFit());
        // Checked in the fit's result and in the remembered holds: the first shows that Jph was
        // really fitted, the second what the next dialog will start from.
        QVERIFY(!m_form->LastFit()->Result.Held[cellsim::fit::FitJph]);
        QVERIFY(!m_form->HeldParameters[cellsim::fit::FitJph]);
        // A lit curve after the dark one: Jph free; the dark one again: held.
        QVERIFY(Open(QStringLiteral("dark-diode.csv")));
        // The same file opened anew starts held again, so a freed Jph lasts only as long as the
        // curve stays open.
        QVERIFY(m_form->HeldParameters[cellsim::fit::FitJph]);
        QVERIFY(Open(QStringLiteral("example-iv.csv")));
        QVERIFY(!m_form->HeldParameters[cellsim::fit::FitJph]);
    }

    // The hold dialog's voltage window: the fit is ivfit's with
    // --voltage-range on the same file (field texts, RMSE), the result text
    // names the window, and the residual plot greys the points left out.
    // The window is remembered for the next fit.
    void voltageRangeLeavesPointsOut_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // The %1 stands for the number of points left out, which is filled in once ivfit has said
        // how many it used.
        QTest::addColumn<QString>("rangeLine");
        QTest::newRow("lit, both sides") << "example-iv.csv" << "0" << "0.55"
                                         << QString::fromUtf8("電圧の範囲: 0 … 0.55 V (範囲外の %1 点はフィットに使いません)");
        // The spaces around the limit are part of the test: the fit has to ignore them, while the
        // dialog must later show the text just as it was typed.
        QTest::newRow("lit, below only") << "example-iv.csv" << "" << " 0.5 "
                                         << QString::fromUtf8("電圧の範囲: −∞ … 0.5 V (範囲外の %1 点はフィットに使いません)");
        QTest::newRow("dark, past the leakage") << "dark-diode.csv" << "-0.15" << ""
                                                << QString::fromUtf8("電圧の範囲: -0.15 … ∞ V (範囲外の %1 点はフィットに使いません)");
    }
    void voltageRangeLeavesPointsOut()
    {
        QFETCH(QString, file);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, rangeLine);
        QVERIFY(Open(file));
        Field(1)->setText(QStringLiteral("1"));
        // The number of points before the window is applied; the points inside and outside it must
        // add up to this.
        const std::size_t all = m_form->Measured()->Voltages.size();
        OnDialog(QStringLiteral("HoldDialog"), [&](QDialog* d) {
            auto* dialog = static_cast<HoldDialog*>(d);
            dialog->VoltageFrom->setText(from);
            dialog->VoltageTo->setText(to);
            Click(d, "FitOK");
        });
        m_form->FitMeasured();
        // The message looks at the first box only if there is one, since indexing an empty list is
        // not allowed.
        QVERIFY2(m_recorder.boxes.empty(), m_recorder.boxes.empty() ? "" : m_recorder.boxes[0].text.toUtf8().constData());
        QVERIFY(m_form->LastFit());
        // ivfit takes both limits in one argument, "0:0.55" for the first row. A side that is left
        // open keeps its place beside the colon but has no number.
        QStringList arguments{QStringLiteral("--area"), QStringLiteral("1"), QStringLiteral("--voltage-range"),
                              from.trimmed() + QLatin1Char(':') + to.trimmed()};
        // The window holds Jph at 0 by itself for a dark curve; ivfit has to be given the same
        // hold for the fits to be comparable.
        if (m_form->Measured()->Reading.Dark)
            arguments << QStringLiteral("--hold") << QStringLiteral("jph=0");
        const QString json = IvfitJson(file, arguments);
        QVERIFY(!json.isEmpty());
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            QCOMPARE(Field(k)->text(), JsonField(json, QString::fromLatin1(JsonKeys[k]), QStringLiteral("text")));
        QCOMPARE(QString::fromStdString(cellsim::ExactNumber(m_form->LastFit()->Rmse)),
                 JsonField(json, QString(), QStringLiteral("rmse")));
        // The number of points ivfit fitted. It must be smaller than the whole, or the window
        // would have left nothing out, and above 6 so that a real fit remains.
        const int inside = JsonField(json, QString(), QStringLiteral("pointCount")).toInt();
        QVERIFY(inside > 6 && std::size_t(inside) < all);

        // The measured curve on the chart stays whole.
        QCOMPARE(m_form->Measured()->Voltages.size(), all);
        FitResultWindow* result = m_form->ResultWindow();
        QVERIFY(result && result->isVisible());
        // The count in the line is worked out from ivfit's: with 26 points and 20 inside, the line
        // has to say 6.
        QVERIFY2(result->Text().split(QLatin1Char('\n')).contains(rangeLine.arg(all - std::size_t(inside))),
                 qPrintable(result->Text()));
        // Set 0 holds the fitted points and set 1 those left out, which are drawn in their own
        // colour.
        const std::vector<ChartPointSet>& sets = result->ResidualChart->PointSets();
        QCOMPARE(sets.size(), std::size_t(2));
        QCOMPARE(sets[0].X.size(), std::size_t(inside));
        QCOMPARE(sets[1].X.size(), all - std::size_t(inside));
        QCOMPARE(sets[1].Colour, OutsideWindowColour);
        // The greyed points lie outside the window, and some of them inside the plot.
        const std::optional<double> low = from.trimmed().isEmpty() ? std::nullopt : std::optional(from.toDouble());
        const std::optional<double> high = to.trimmed().isEmpty() ? std::nullopt : std::optional(to.toDouble());
        for (const double v : sets[1].X)
            QVERIFY((low && v < *low) || (high && v > *high));
        // Their residuals are those of the fitted texts, as ivfit gives them
        // with every parameter held at its text on the whole file (mA).
        QStringList holdAll{QStringLiteral("--area"), QStringLiteral("1")};
        // With all five parameters held at the fitted texts, ivfit has nothing to search for and
        // simply reports the residuals of that cell. No voltage window is passed, so it does this
        // for the points outside it as well.
        for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
            holdAll << QStringLiteral("--hold")
                    << QString::fromLatin1(HoldKeys[j]) + QLatin1Char('=') + Field(cellsim::FieldOfFitParameter[j])->text();
        const QJsonDocument whole = QJsonDocument::fromJson(IvfitJson(file, holdAll).toUtf8());
        const QJsonArray wholeResiduals = whole.object()[QStringLiteral("residuals")].toArray();
        // One residual for every measured point, in the order of the file, is what lets index k
        // stand for the same point on both sides.
        QCOMPARE(std::size_t(wholeResiduals.size()), all);
        std::size_t matched = 0;
        // The two sets are joined by exactly equal voltages, which works because the plotted
        // voltages are the measured doubles, unchanged.
        for (std::size_t k = 0; k < all; ++k)
            for (std::size_t g = 0; g < sets[1].X.size(); ++g)
                if (sets[1].X[g] == m_form->Measured()->Voltages[k]) {
                    // ivfit gives amperes and the plot shows milliamperes, so a residual of 2e-5 A
                    // is plotted with a size of 0.02. The texts have to agree in every digit.
                    QCOMPARE(exact::Text(sets[1].Y[g]),
                             exact::Text(cellsim::ChartCurrent(wholeResiduals[int(k)].toDouble()) * 1000));
                    ++matched;
                }
        // Every greyed point must have found its partner. Without this count, points whose voltage
        // matched nothing would go unnoticed.
        QCOMPARE(matched, sets[1].X.size());
        // Gives the event loop time to lay out and paint the result window before its picture is
        // taken.
        QTest::qWait(50);
        const QImage image = Grab(result->ResidualChart);
        bool grey = false;
        // Looks for the exact colour, which needs at least one pixel not blended with the
        // background, and stops at the first one found.
        for (int y = 0; y < image.height() && !grey; ++y)
            for (int x = 0; x < image.width() && !grey; ++x)
                grey = QColor(image.pixel(x, y)) == OutsideWindowColour;
        QVERIFY(grey);
        // The picture's name comes from the row's tag: "lit, both sides" becomes "lit_both_sides".
        if (qEnvironmentVariableIsSet("SOLARCELL_SCREENSHOT_DIR"))
            Grab(result).save(qEnvironmentVariable("SOLARCELL_SCREENSHOT_DIR") + QStringLiteral("/window-range-") +
                              QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(',')) +
                              QStringLiteral(".png"));

        // Remembered: the next dialog starts with the same texts.
        QString fromAgain, toAgain;
        // Reads the texts from the next dialog and cancels, so no second fit is made.
        OnDialog(QStringLiteral("HoldDialog"), [&](QDialog* d) {
            fromAgain = static_cast<HoldDialog*>(d)->VoltageFrom->text();
            toAgain = static_cast<HoldDialog*>(d)->VoltageTo->text();
            Click(d, "CancelButton");
        });
        m_form->FitMeasured();
        QCOMPARE(fromAgain, from);
        // Compared with the text as typed, spaces included, and not with the trimmed one that
        // ivfit was given.
        QCOMPARE(toAgain, to);
    }

    // A voltage window that does not read: a box naming its field, in the
    // window's language, and nothing changes.
    void badVoltageRange_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("message");
        // Each message starts with the name of the field at fault, so a box that blames the wrong
        // limit fails the row.
        QTest::newRow("from not a number") << "0.1V" << "" << false
                                           << QString::fromUtf8("電圧の下限: '0.1V' は電圧 [V] の数値ではありません");
        QTest::newRow("to not a number, English") << "" << "abc" << true
                                                  << QStringLiteral("Highest voltage: 'abc' is not a voltage [V]");
        // "inf" is a word that number parsers commonly accept, yet an infinite limit must be
        // refused; an open side is asked for by leaving it blank.
        QTest::newRow("to infinite") << "" << "inf" << false
                                     << QString::fromUtf8("電圧の上限: 'inf' は電圧 [V] の数値ではありません");
        // Both limits read well here and only their order is wrong; the box names the lower one.
        QTest::newRow("from above to, English") << "0.6" << "0.1" << true
                                                << QStringLiteral("Lowest voltage: the lowest voltage is above the highest");
        // init() has set the point as decimal separator, so the comma must make the text
        // unreadable and must not be taken as 0.1.
        QTest::newRow("comma under the point separator") << "0,1" << "" << false
                                                         << QString::fromUtf8("電圧の下限: '0,1'");
    }
    void badVoltageRange()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, english);
        QFETCH(QString, message);
        // Chosen before the fit, because the box is written in the language in force when it comes
        // up.
        if (english)
            m_form->ChooseLanguage(cellsim::Language::English);
        QVERIFY(Open(QStringLiteral("example-iv.csv")));
        Field(1)->setText(QStringLiteral("1"));
        // Taken after the area was typed, so the comparison at the end sees only what the refused
        // fit might have changed.
        QStringList before;
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            before << Field(k)->text();
        OnDialog(QStringLiteral("HoldDialog"), [&](QDialog* d) {
            static_cast<HoldDialog*>(d)->VoltageFrom->setText(from);
            static_cast<HoldDialog*>(d)->VoltageTo->setText(to);
            Click(d, "FitOK");
        });
        m_form->FitMeasured();
        // Put back ahead of the checks, because a check that fails leaves the test at once.
        m_form->ChooseLanguage(cellsim::Language::Japanese);
        QCOMPARE(m_recorder.boxes.size(), std::size_t(1));
        QVERIFY2(m_recorder.boxes[0].text.contains(message), qPrintable(m_recorder.boxes[0].text));
        QVERIFY(!m_form->LastFit());
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            QCOMPARE(Field(k)->text(), before[k]);
    }

    // A fit long enough for the progress box: its Cancel changes nothing.
    void cancelChangesNothing()
    {
        // Removes itself and the file in it when the test ends, whether or not the checks pass.
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("long.csv"));
        {
            // The file object lives in a block of its own, so it is closed and its content written
            // out before the window reads it.
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray text = LongNoisyCurve();
            file.write(text);
        }
        QVERIFY(m_form->OpenMeasuredFile(name));
        // The five fitted quantities. The area and the temperature, fields 1 and 6, are left out,
        // as a fit only reads them.
        const QString before[] = {Field(0)->text(), Field(2)->text(), Field(3)->text(), Field(4)->text(),
                                  Field(5)->text()};
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) { Click(d, "FitOK"); });
        bool boxSeen = false;
        // FitMeasured does not return while the fit runs, so the click on Cancel has to come from
        // a timer that fires in the events handled meanwhile.
        auto* poll = new QTimer(this);
        poll->setInterval(20);
        connect(poll, &QTimer::timeout, this, [&boxSeen, poll] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<RunProgressBox*>(w); box && box->isVisible()) {
                    boxSeen = true;
                    // Stopped before the click, so that a later tick cannot press Cancel a second
                    // time.
                    poll->stop();
                    box->CancelButton->click();
                }
        });
        poll->start();
        m_form->FitMeasured();
        // Needed in case the box never came up. The timer belongs to the test object, so it would
        // go on firing after this function had ended, with a reference to a local variable that is
        // gone.
        poll->stop();
        // False means that the fit ended before a tick saw the box, and then Cancel was not tested
        // at all.
        QVERIFY(boxSeen);
        QVERIFY(m_recorder.boxes.empty());
        QVERIFY(!m_form->LastFit());
        QCOMPARE(m_form->FittedSeries->Points().Count(), qsizetype(0));
        const QString after[] = {Field(0)->text(), Field(2)->text(), Field(3)->text(), Field(4)->text(),
                                 Field(5)->text()};
        for (int k = 0; k < 5; ++k)
            QCOMPARE(after[k], before[k]);
    }

    // A long fit's progress box names the stage the fit is in and the time
    // so far, the stages in the fit's order (search before refinement), in
    // the window's language; Cancel still changes nothing.
    void longFitShowsItsStage()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("long.csv"));
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(LongNoisyCurve());
        }
        QVERIFY(m_form->OpenMeasuredFile(name));
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) { Click(d, "FitOK"); });
        // A text is added only when it differs from the last one, so the list gives the order of
        // the stages and not how long each lasted.
        QStringList stages; // each stage text as it first appears
        QStringList times;
        auto* poll = new QTimer(this);
        poll->setInterval(20);
        // Made by the same function as the expected texts, so the test does not depend on the
        // wording of the stages.
        const QString refinement =
            QString::fromStdString(cellsim::measured::FitStageText(2, cellsim::Language::Japanese));
        connect(poll, &QTimer::timeout, this, [&, poll] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<RunProgressBox*>(w); box && box->isVisible()) {
                    // In a lambda a failed check leaves only the lambda: this tick ends, the timer
                    // goes on, and the test is marked as failed.
                    QVERIFY(box->StageLabel->isVisible() && box->TimeLabel->isVisible());
                    const QString stage = box->StageLabel->text();
                    if (stages.isEmpty() || stages.back() != stage)
                        stages << stage;
                    times << box->TimeLabel->text();
                    // Cancelling only at the second stage lets the search finish first, so that
                    // both stages can be seen in turn.
                    if (stage == refinement) {
                        poll->stop();
                        box->CancelButton->click();
                    }
                }
        });
        poll->start();
        m_form->FitMeasured();
        poll->stop();
        QStringList expected;
        for (int stage : {1, 2})
            expected << QString::fromStdString(cellsim::measured::FitStageText(stage, cellsim::Language::Japanese));
        // The box may come up after the search began, never out of order.
        QVERIFY2(!stages.isEmpty(), "no progress box");
        // Either both stages were seen, or the first tick came after the search had ended and only
        // the refinement is listed. The reverse order or a repeated stage fits neither.
        QVERIFY2(stages == expected || stages == expected.mid(1), qPrintable(stages.join(" | ")));
        // The list of times cannot be empty here, because each tick that adds a stage also adds a
        // time and the stages were just found not empty.
        QVERIFY2(times.front().startsWith(QString::fromUtf8("経過時間: ")), qPrintable(times.front()));
        QVERIFY(!m_form->LastFit());
    }

    // A field that is not a number gets START's box before any dialog; a
    // fit that cannot be made gets the fit's box. Either way the fields keep
    // their texts and nothing is drawn.
    void fitErrorChangesNothing_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("holdN");
        QTest::addColumn<QString>("message");
        // Refused while the fields are being read, so no dialog may appear; the false stands for
        // that.
        QTest::newRow("area not a number") << 1 << "1 cm2" << false << "1 cm2";
        QTest::newRow("n held below zero") << 5 << "-1" << true << "";
        // Inputs the fit cannot take: the window's box, in its language.
        QTest::newRow("n held beyond the search range") << 5 << "11" << true << "0.3";
        // Here and in the next row holdN mainly says that the dialog is expected: the number reads
        // well, and only the fit itself can refuse it.
        QTest::newRow("area 0") << 1 << "0" << true << QString::fromUtf8("表面積");
        QTest::newRow("temperature 0") << 6 << "0" << true << QString::fromUtf8("温度");
    }
    void fitErrorChangesNothing()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, holdN);
        QFETCH(QString, message);
        QVERIFY(Open(QStringLiteral("example-iv.csv")));
        Field(1)->setText(QStringLiteral("1"));
        // Typed after the area, so the rows that test field 1 replace the valid area just entered.
        Field(field)->setText(text);
        bool dialogSeen = false;
        if (holdN)
            OnDialog(QStringLiteral("HoldDialog"), [&dialogSeen](QDialog* d) {
                dialogSeen = true;
                // Makes the fit take n from its field as it stands; a free n would be searched
                // for.
                d->findChild<QCheckBox*>(QStringLiteral("HoldN"))->setChecked(true);
                Click(d, "FitOK");
            });
        QStringList before;
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            before << Field(k)->text();
        m_form->FitMeasured();
        // Tells the two kinds of error apart: an unreadable field stops before the dialog, an
        // impossible fit only after it.
        QCOMPARE(dialogSeen, holdN);
        QCOMPARE(m_recorder.boxes.size(), std::size_t(1));
        QVERIFY2(m_recorder.boxes[0].text.contains(message), qPrintable(m_recorder.boxes[0].text));
        QVERIFY(!m_form->LastFit());
        // A failed fit must not leave a curve on the chart, even an empty-looking one with a few
        // points.
        QCOMPARE(m_form->FittedSeries->Points().Count(), qsizetype(0));
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            QCOMPARE(Field(k)->text(), before[k]);
    }

    // A file of current densities opened at one area and fitted at another:
    // the points are the densities times the area in force when fitting, so
    // the fit is ivfit's at that area.
    void densityTakesTheAreaInForce()
    {
        QFile example(Fixture(QStringLiteral("example-iv.csv")));
        QVERIFY(example.open(QIODevice::ReadOnly));
        // The example's own numbers under a header that calls them current densities, so the
        // currents now depend on the area.
        QByteArray text = "Voltage (V),J (mA/cm2)\n";
        for (const QByteArray& line : example.readAll().split('\n'))
            if (!line.isEmpty() && !line.startsWith('#') && !line.startsWith("Voltage"))
                text += line + "\n";
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("density.csv"));
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        Field(1)->setText(QStringLiteral("0.5"));
        QVERIFY(m_form->OpenMeasuredFile(name));
        // At opening the densities are multiplied by the field's area: 30 mA/cm² at 0.5 cm² is a
        // current of 15 mA.
        QCOMPARE(m_form->Measured()->Reading.DensityArea, 0.5);
        // Changed after opening. The fit has to return to the densities and apply 0.1, which makes
        // 3 mA of the same 30 mA/cm², rather than keep the 15 mA.
        Field(1)->setText(QStringLiteral("0.1"));
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) {
            auto* dialog = static_cast<HoldDialog*>(d);
            // Clears every hold, because the run of ivfit below has none.
            for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
                dialog->Boxes[j]->setChecked(false);
            Click(d, "FitOK");
        });
        m_form->FitAction->trigger();
        QVERIFY(m_recorder.boxes.empty());
        QVERIFY(m_form->LastFit());
        QCOMPARE(m_form->Measured()->Reading.DensityArea, 0.1);

        QProcess ivfit;
        // Started directly, since IvfitJson would look for the file among the shipped ones and
        // this one lies in a temporary directory.
        ivfit.start(QStringLiteral(IVFIT_PATH), {name, QStringLiteral("--area"), QStringLiteral("0.1"),
                                                 QStringLiteral("--decimal-separator"), QStringLiteral("."),
                                                 QStringLiteral("--format"), QStringLiteral("json")});
        QVERIFY(ivfit.waitForFinished(60000));
        QCOMPARE(ivfit.exitCode(), 0);
        const QString json = QString::fromUtf8(ivfit.readAllStandardOutput());
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            QCOMPARE(Field(k)->text(), JsonField(json, QString::fromLatin1(JsonKeys[k]), QStringLiteral("text")));
    }

    // A file that states its area: the reading dialog offers it, and taking
    // it puts it in the area field and reads the densities with it; leaving
    // it keeps the field's. The result text says which one the fit used.
    void statedAreaOffered_data()
    {
        QTest::addColumn<bool>("take");
        QTest::addColumn<QString>("area");
        QTest::addColumn<double>("densityArea");
        QTest::addColumn<QString>("resultLine");
        // The file says 4.0 while the field and the result line show 4, so the area is written
        // anew as a number and not copied as text.
        QTest::newRow("taken") << true << "4" << 4.0 << QStringLiteral("面積: ファイルに記載の 4 cm² を使いました");
        QTest::newRow("left") << false << "0.5" << 0.5
                              << QStringLiteral("面積: 入力欄の 0.5 cm² を使いました (ファイルに記載の面積は 4 cm²)");
    }
    void statedAreaOffered()
    {
        QFETCH(bool, take);
        QFETCH(QString, area);
        QFETCH(double, densityArea);
        QFETCH(QString, resultLine);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("area.csv"));
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The two escaped bytes are the superscript two in UTF-8. The bracket right behind
            // them also ends the escape; a hexadecimal digit there would be read as part of it.
            file.write("# Area: 4.0 [cm\xc2\xb2]\nVoltage (V),J (mA/cm2)\n" + ExampleRows());
        }
        // Differs from the file's 4, which is why the dialog has something to offer.
        Field(1)->setText(QStringLiteral("0.5"));
        QString offer;
        OnDialog(QStringLiteral("ReadingDialog"), [&](QDialog* d) {
            auto* box = d->findChild<QCheckBox*>(QStringLiteral("UseStatedArea"));
            QVERIFY(box);
            offer = box->text();
            // The file's area is the default, so the row that leaves it has to clear the box
            // itself.
            QVERIFY(box->isChecked());
            box->setChecked(take);
            Click(d, "MeasuredOK");
        });
        QVERIFY(m_form->OpenMeasuredFile(name));
        QCOMPARE(offer, QStringLiteral("ファイルに記載の面積 4 cm² を使う"));
        QCOMPARE(Field(1)->text(), area);
        // The densities are read with the area finally chosen, so the decision in the dialog must
        // take effect before the currents are computed.
        QCOMPARE(m_form->Measured()->Reading.DensityArea, densityArea);
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) { Click(d, "FitOK"); });
        m_form->FitMeasured();
        QVERIFY(m_form->LastFit());
        QVERIFY(m_form->ResultWindow());
        QVERIFY(m_form->ResultWindow()->Text().split(QLatin1Char('\n')).contains(resultLine));
    }

    // A file whose area is the field's needs no dialog to say so.
    void statedAreaOfTheFieldAsksNothing()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("area.csv"));
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Area: 0.5 cm2\nVoltage (V),J (mA/cm2)\n" + ExampleRows());
        }
        // The same area as in the file. With equal areas there is no choice to offer, and the
        // named units leave nothing else to ask.
        Field(1)->setText(QStringLiteral("0.5"));
        // Any dialog that came up would be cancelled, and the file not opened.
        bool asked = false;
        // A local timer, so it stops and goes away with the test, along with the variable it
        // refers to.
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&asked] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                // Closes an unexpected dialog, since OpenMeasuredFile would otherwise wait for an
                // answer that nobody gives.
                d->reject();
            }
        });
        watch.start();
        QVERIFY(m_form->OpenMeasuredFile(name));
        QVERIFY(!asked);
        QCOMPARE(m_form->Measured()->Reading.DensityArea, 0.5);
    }

    // Rows that are not measurements: the reading dialog lists their lines,
    // the first ten and how many more, before anything is fitted.
    void leftOutLinesListed()
    {
        QList<QByteArray> rows = ExampleRows().split('\n');
        // Line k + 2 holds row k; every other row from line 3 to 25, twelve.
        for (int k = 1; k <= 23; k += 2) {
            const QByteArray voltage = rows[k].split(',')[0];
            // Keeps the voltage and spoils only the current. Rows 1, 5, 9 and so on get NaN, and
            // rows 3, 7, 11 and so on the huge value, six of each.
            rows[k] = voltage + (k % 4 == 1 ? ",NaN" : ",9.91E+37");
        }
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("overflow.csv"));
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Voltage (V),Current (mA)\n" + rows.join('\n'));
        }
        QString listed;
        bool hasAreaOffer = true;
        OnDialog(QStringLiteral("ReadingDialog"), [&](QDialog* d) {
            auto* label = d->findChild<QLabel*>(QStringLiteral("LeftOutRows"));
            QVERIFY(label);
            listed = label->text();
            // The file states no area, so the dialog came up for the left-out rows alone and must
            // not show the offer as well.
            hasAreaOffer = d->findChild<QCheckBox*>(QStringLiteral("UseStatedArea")) != nullptr;
            Click(d, "MeasuredOK");
        });
        QVERIFY(m_form->OpenMeasuredFile(name));
        QCOMPARE(listed, QStringLiteral("測定値でない行 (NaN、Inf、オーバーフロー) を除きました: "
                                        "行 3、5、7、9、11、13、15、17、19、21 ほか 2 行"));
        QVERIFY(!hasAreaOffer);
        // The example's 26 rows less the twelve that hold no measurement leave 14.
        QCOMPARE(m_form->Measured()->Voltages.size(), std::size_t(26 - 12));
    }

    // The hold dialog takes any temperature above 0 K, with a word under
    // the inputs when it looks like degrees Celsius typed as kelvin.
    void lowTemperatureNote_data()
    {
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<bool>("noted");
        QTest::newRow("25 (°C?)") << "25" << true;
        // This row and the next fix the boundary: just below 150 K has the note, exactly 150 K
        // does not.
        QTest::newRow("149.9") << "149.9" << true;
        QTest::newRow("150") << "150" << false;
        QTest::newRow("300") << "300" << false;
        QTest::newRow("not a number: no note") << "abc" << false;
    }
    void lowTemperatureNote()
    {
        QFETCH(QString, temperature);
        QFETCH(bool, noted);
        // In field order with the temperature last, as the dialog takes the texts of all seven
        // fields.
        cellsim::FieldTexts texts{"10", "0.5", "1e-13", "50", "10", "1", temperature.toStdString()};
        // Built directly and not opened by a fit. It is not shown either, since the note is
        // decided when the dialog is made.
        HoldDialog dialog(m_form.get(), {}, texts);
        auto* note = dialog.findChild<QLabel*>(QStringLiteral("HoldTemperatureNote"));
        // Without a note the label does not exist at all, so its mere presence is the answer.
        QCOMPARE(note != nullptr, noted);
        if (note)
            QCOMPARE(note->text(), QStringLiteral("注: 温度が 150 K 未満です（°C で入力しましたか？）"));
    }

    // The fit at such a temperature goes ahead; the result text carries the note.
    void lowTemperatureFitNoted()
    {
        QVERIFY(Open(QStringLiteral("example-iv.csv")));
        Field(6)->setText(QStringLiteral("100"));
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) {
            // Checks the note at the moment the user would decide; accepting the dialog
            // nevertheless has to lead to a fit.
            QVERIFY(d->findChild<QLabel*>(QStringLiteral("HoldTemperatureNote")));
            Click(d, "FitOK");
        });
        m_form->FitMeasured();
        QVERIFY(m_form->LastFit());
        // The note is a remark and not an error, so no box may appear.
        QVERIFY(m_recorder.boxes.empty());
        QVERIFY(m_form->ResultWindow()->Text().split(QLatin1Char('\n')).contains(
            QStringLiteral("注: 温度が 150 K 未満です（°C で入力しましたか？）")));
    }

    // The result window's figures stand in four columns that line up: each
    // tab stop lies past the widest cell before it, in either language.
    void resultColumnsLineUp()
    {
        OpenAndFitExample();
        for (const bool english : {false, true}) {
            // The open result window follows the language at once.
            if (english)
                m_form->ChooseLanguage(cellsim::Language::English);
            QVERIFY(m_form->ResultWindow()->isVisible());
            QPlainTextEdit* text = m_form->ResultWindow()->ResultText;
            const QList<QTextOption::Tab> tabs = text->document()->defaultTextOption().tabs();
            // Three tabs separate four columns, so there are three stops to check.
            QCOMPARE(tabs.size(), 3);
            const QFontMetrics metrics = text->fontMetrics();
            int rows = 0;
            for (const QString& line : m_form->ResultWindow()->Text().split(QLatin1Char('\n'))) {
                const QStringList cells = line.split(QLatin1Char('\t'));
                // Notes and headings are single cells without a tab and may be as wide as they
                // like.
                if (cells.size() == 1)
                    continue;
                QCOMPARE(cells.size(), 4);
                ++rows;
                qreal start = 0;
                for (int k = 0; k < 3; ++k) {
                    // Each cell starts at the stop before it and must end short of its own. If it
                    // ran past, the tab would jump to the next stop: a cell 120 wide with stops at
                    // 100 and 200 would push its neighbour from 100 to 200.
                    QVERIFY2(start + metrics.horizontalAdvance(cells[k]) < tabs[k].position, qPrintable(cells[k]));
                    start = tabs[k].position;
                }
            }
            // The table's header and the five figures; a smaller number would mean that lines had
            // been skipped unchecked.
            QCOMPARE(rows, 6);
        }
        m_form->ChooseLanguage(cellsim::Language::Japanese);
    }

    // A cell whose Voc lies past the sweep's 1 V (about 1.10 V): the result
    // window shows the continuous figures beside the sweep's, the measured
    // efficiency, and the note ivfit prints.
    void openCircuitBeyondSweepNoted()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("perovskite.csv"));
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray text = "V (V),I (A)\n";
            // Diode factor 1.2 times kT/q at 300 K, about 0.0310 V. The current is zero where
            // exp(V/a) is about 0.011/5e-18 = 2.2e15, that is at 35.3 × 0.0310 V, about 1.10 V.
            const double a = 1.2 * (1.381e-23 * 300 / 1.602e-19);
            // 61 points from 0 to 1.2 V, so the measured curve crosses zero inside its range.
            // Seventeen significant digits are enough to give the same doubles back when read.
            for (int k = 0; k <= 60; ++k)
                text += QByteArray::number(0.02 * k, 'g', 17) + ',' +
                        QByteArray::number(5e-18 * std::expm1(0.02 * k / a) - 0.011, 'g', 17) + '\n';
            file.write(text);
        }
        QVERIFY(m_form->OpenMeasuredFile(name));
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) { Click(d, "FitOK"); });
        m_form->FitMeasured();
        QVERIFY(m_form->LastFit());
        const QStringList lines = m_form->ResultWindow()->Text().split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QString::fromUtf8(
                     "注: フィットしたセルの開放電圧は掃引の 1 V を超えるため、Voc は 1 V までの値です")),
                 qPrintable(lines.join('\n')));
        // Gives the cells of the first line that starts with the name, or an empty list. The
        // callers compare the size with 4 before they index, so a missing line fails there.
        const auto row = [&](const char* name) {
            for (const QString& line : lines)
                if (line.startsWith(QString::fromUtf8(name)))
                    return line.split(QLatin1Char('\t'));
            return QStringList();
        };
        const QStringList voc = row("開放電圧 Voc");
        QCOMPARE(voc.size(), 4);
        // The sweep ends at 1 V, so its column can only show that end, while the last column gives
        // the zero crossing beyond it.
        QCOMPARE(voc[2], QStringLiteral("1.0000"));
        QVERIFY2(voc[3].startsWith(QStringLiteral("1.")) && voc[3] != QStringLiteral("1.0000"), qPrintable(voc[3]));
        const QStringList efficiency = row("変換効率 Eff");
        QCOMPARE(efficiency.size(), 4);
        // The measured column must hold a number here, since the points themselves reach past the
        // open circuit.
        QVERIFY(efficiency[1] != QString::fromLatin1(cellsim::UndefinedFigureText));
    }

    // A file of two blocks: the reading dialog lists them, and the one
    // picked there is read.
    void blockPickedInTheReadingDialog()
    {
        QFile example(Fixture(QStringLiteral("example-iv.csv")));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QByteArray rows;
        for (const QByteArray& line : example.readAll().split('\n'))
            if (!line.isEmpty() && !line.startsWith('#') && !line.startsWith("Voltage"))
                rows += line + "\n";
        // Ten rows, fewer than the 26 of the first block, so the number of points tells which
        // block was read.
        const QByteArray first = rows.split('\n').mid(0, 10).join('\n') + "\n";
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("blocks.csv"));
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The rows end in a newline, so the one that follows makes a blank line, and after it
            // the second header begins a new block.
            file.write("Voltage (V),Current (mA)\n" + rows + "\nVoltage (V),Current (mA)\n" + first);
        }
        int listed = 0;
        OnDialog(QStringLiteral("ReadingDialog"), [&listed](QDialog* d) {
            auto* block = d->findChild<QComboBox*>(QStringLiteral("Block"));
            QVERIFY(block);
            listed = block->count();
            QCOMPARE(block->currentIndex(), 0);
            // The list counts from 0 and the reading's BlockIndex from 1, so entry 1 here is block
            // 2 in the check below.
            block->setCurrentIndex(1);
            Click(d, "MeasuredOK");
        });
        QVERIFY(m_form->OpenMeasuredFile(name));
        QCOMPARE(listed, 2);
        QCOMPARE(m_form->Measured()->Voltages.size(), std::size_t(10));
        QCOMPARE(m_form->Measured()->Reading.BlockIndex, std::size_t(2));
    }

    // 「全体を表示」 holds every run and measured point; undo returns to the
    // fixed axes.
    void showAllAndUndo()
    {
        // Kept before anything is drawn, so that undo can be compared with the axes the window
        // started with.
        const AxisRange fixedX = m_form->Chart1->BottomAxis().Range;
        const AxisRange fixedY = m_form->Chart1->LeftAxis().Range;
        m_form->Button1Click();
        QVERIFY(Open(QStringLiteral("lab-run.tsv")));
        // This file fits the fixed axes, so the zoom seen after the next step comes from the menu
        // item and not from opening the file.
        QVERIFY(!m_form->Chart1->IsZoomed());
        m_form->ShowAllAction->trigger();
        QVERIFY(m_form->Chart1->IsZoomed());
        const AxisRange x = m_form->Chart1->BottomAxis().Range;
        const AxisRange y = m_form->Chart1->LeftAxis().Range;
        // Strictly inside, so the outermost points do not lie on the frame, where their markers
        // would be cut.
        for (const auto* run : {&m_form->Runs()[0].Voltages, &m_form->Measured()->Voltages})
            for (const double v : *run)
                QVERIFY(v > x.Minimum && v < x.Maximum);
        for (const auto* run : {&m_form->Runs()[0].Currents, &m_form->Measured()->Currents})
            for (const double i : *run)
                QVERIFY(i > y.Minimum && i < y.Maximum);
        m_form->Chart1->UndoZoom();
        // Exact equality of both ends: undo has to bring back the stored range and not one
        // computed again.
        QVERIFY(m_form->Chart1->BottomAxis().Range == fixedX);
        QVERIFY(m_form->Chart1->LeftAxis().Range == fixedY);
    }

    // After 「全体を表示」 the legend covers no measured point and no point
    // of the fitted curve, a marker's radius counted; on the fixed axes with
    // runs only it keeps its corner at the bottom right.
    void legendClearOfPoints_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fit");
        QTest::newRow("csv, fitted") << "example-iv.csv" << true;
        QTest::newRow("csv, not fitted") << "example-iv.csv" << false;
        QTest::newRow("tsv, fitted") << "lab-run.tsv" << true;
        QTest::newRow("large cell, fitted") << "large-cell.txt" << true;
    }
    void legendClearOfPoints()
    {
        QFETCH(QString, file);
        QFETCH(bool, fit);
        m_form->CompareRunsAction->trigger();
        m_form->Button1Click();
        const ChartLayout fixed = m_form->Chart1->Layout();
        // Measured while only runs are drawn, because the legend may move once points are on the
        // chart. Its home is 7 pixels in from the right and the bottom of the plot.
        const QRect runsOnly = m_form->Chart1->LegendRect(fixed);
        QCOMPARE(runsOnly.right(), fixed.PlotRect.right() - 7);
        QCOMPARE(runsOnly.bottom(), fixed.PlotRect.bottom() - 7);

        QVERIFY(Open(file));
        if (fit) {
            // The large cell is fitted with an area of 10, the others with 1.
            Field(1)->setText(file == QLatin1String("large-cell.txt") ? QStringLiteral("10") : QStringLiteral("1"));
            OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) { Click(d, "FitOK"); });
            m_form->FitMeasured();
            QVERIFY(m_form->LastFit());
        }
        m_form->ShowAllAction->trigger();
        const CharacteristicChart& chart = *m_form->Chart1;
        const ChartLayout layout = chart.Layout();
        const QRect legend = chart.LegendRect(layout);
        QVERIFY(!legend.isNull());
        // The legend's rectangle grown by a marker's radius on each side: a marker whose centre
        // lies outside this larger one cannot reach under the legend, and so comparing centres is
        // enough.
        const QRect reach = legend.adjusted(-CharacteristicChart::PointRadius, -CharacteristicChart::PointRadius,
                                            CharacteristicChart::PointRadius, CharacteristicChart::PointRadius);
        std::vector<QPoint> points = chart.PointSetPixels(chart.PointSets().at(0), layout);
        // Makes sure there are markers to compare, since an empty list would pass.
        QVERIFY(points.size() > 10);
        const QRect plot = layout.PlotRect;
        const AxisRange x = chart.BottomAxis().Range;
        const AxisRange y = chart.LeftAxis().Range;
        const SeriesPointStore& fitted = m_form->FittedSeries->Points();
        // The curve's points are turned into pixels in the same way as the chart's own, with
        // bottom and top exchanged for the currents. In the row without a fit the series adds
        // nothing.
        for (qsizetype k = 0; k < fitted.Count(); ++k)
            points.emplace_back(
                static_cast<int>(std::lround(MapToPixel(fitted.XValues()[k], x.Minimum, x.Maximum, plot.left(), plot.right()))),
                static_cast<int>(std::lround(MapToPixel(fitted.YValues()[k], y.Minimum, y.Maximum, plot.bottom(), plot.top()))));
        for (const QPoint& p : points)
            QVERIFY2(!reach.contains(p), qPrintable(QStringLiteral("(%1, %2) under the legend").arg(p.x()).arg(p.y())));
    }

    // Each dialog by keyboard: Tab walks its controls in reading order and
    // back to the first; Return takes OK wherever the focus is but on
    // Cancel, Escape cancels. The focus starts on the first control.
    void dialogKeys_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("focus");
        // An int column, so the rows must cast their keys: the type of a value put into a row has
        // to be that of the column.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        // In a text box Return would normally be a line break; here it has to accept the dialog.
        QTest::newRow("reading: Return in the first lines") << "ReadingDialog" << "FirstLines" << int(Qt::Key_Return) << true;
        QTest::newRow("reading: Return in a column") << "ReadingDialog" << "VoltageColumn" << int(Qt::Key_Return) << true;
        QTest::newRow("reading: Enter in a unit") << "ReadingDialog" << "CurrentUnit" << int(Qt::Key_Enter) << true;
        QTest::newRow("reading: Escape in the sign") << "ReadingDialog" << "Convention" << int(Qt::Key_Escape) << false;
        // Return on Cancel belongs to that button, so the rule that Return means OK stops there.
        QTest::newRow("reading: Return on Cancel") << "ReadingDialog" << "CancelButton" << int(Qt::Key_Return) << false;
        QTest::newRow("hold: Return on a box") << "HoldDialog" << "HoldRs" << int(Qt::Key_Return) << true;
        QTest::newRow("hold: Escape on a box") << "HoldDialog" << "HoldJph" << int(Qt::Key_Escape) << false;
        QTest::newRow("hold: Return on Cancel") << "HoldDialog" << "CancelButton" << int(Qt::Key_Return) << false;
        QTest::newRow("hold: Return in the voltage window") << "HoldDialog" << "VoltageTo" << int(Qt::Key_Return) << true;
        QTest::newRow("hold: Escape in the voltage window") << "HoldDialog" << "VoltageFrom" << int(Qt::Key_Escape) << false;
        QTest::newRow("hold: Return on the intervals") << "HoldDialog" << "FitIntervals" << int(Qt::Key_Return) << true;
        QTest::newRow("hold: Escape on the intervals") << "HoldDialog" << "FitIntervals" << int(Qt::Key_Escape) << false;
    }
    void dialogKeys()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, accepted);
        const bool reading = dialog == QLatin1String("ReadingDialog");
        // The expected Tab order of each dialog. A control added to a dialog has to be added here
        // too, at its place.
        const QStringList order =
            reading ? QStringList{"FirstLines", "VoltageColumn", "CurrentColumn", "VoltageUnit", "CurrentUnit",
                                  "Convention", "MeasuredOK", "CancelButton"}
                    : QStringList{"HoldJph", "HoldJ0", "HoldRsh", "HoldRs", "HoldN", "VoltageFrom", "VoltageTo",
                                  "FitIntervals", "FitOK", "CancelButton"};
        // Only the hold dialog needs a curve first. For the reading dialog nothing is opened
        // beforehand, so that the presence of a curve tells whether the dialog was accepted.
        if (!reading) {
            QVERIFY(Open(QStringLiteral("example-iv.csv")));
            Field(1)->setText(QStringLiteral("1"));
        }
        QStringList visited;
        bool stuck = false;
        int result = -1;
        // The file is opened below without the Open() helper, because that would register a
        // handler of its own for the same dialog.
        OnDialog(dialog, [&](QDialog* d) {
            // The result code comes from the signal, as the dialog may be gone by the time the
            // test checks it.
            connect(d, &QDialog::finished, d, [&result](int r) { result = r; });
            QVERIFY(QTest::qWaitForWindowActive(d));
            // Focus can arrive a little after the window becomes active, and the first name
            // recorded has to be the dialog's own starting control.
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == d);
            visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
            // One Tab for each control, so the list gets one name more than there are controls:
            // eight in the reading dialog make nine names, the last being the first again.
            for (int k = 0; k < order.size(); ++k) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
            }
            auto* target = d->findChild<QWidget*>(focus);
            QVERIFY(target);
            // The walk ended on the first control, so the focus is moved to the one whose key is
            // being tested.
            target->setFocus(Qt::TabFocusReason);
            QTest::keyClick(target, Qt::Key(key));
            // A key that closed nothing must not leave the test waiting.
            QTimer::singleShot(50, d, [d, &stuck] {
                // The dialog is also the timer's context, so if it has been destroyed by then this
                // does not run at all.
                if (d->isVisible()) {
                    stuck = true;
                    d->reject();
                }
            });
        });
        if (reading) {
            QCOMPARE(m_form->OpenMeasuredFile(Fixture(QStringLiteral("lab-run.tsv"))), accepted);
            QCOMPARE(m_form->Measured().has_value(), accepted);
        } else {
            m_form->FitMeasured();
            QCOMPARE(m_form->LastFit().has_value(), accepted);
        }
        QVERIFY(!stuck);
        // Separates a dialog closed by the tested key with the right result from one that was
        // closed the other way.
        QCOMPARE(result, accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(visited, order + QStringList{order.first()});
    }

    // Space checks the focused hold; the result window walks its text and
    // buttons by Tab, and Return or Escape close it.
    void holdAndResultByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void holdAndResultByKeyboard()
    {
        QFETCH(int, key);
        QVERIFY(Open(QStringLiteral("example-iv.csv")));
        Field(1)->setText(QStringLiteral("1"));
        // Answered by keys alone: Space must check the box without closing the dialog, and Return
        // must then accept it without toggling the box again.
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) {
            auto* rs = d->findChild<QCheckBox*>(QStringLiteral("HoldRs"));
            rs->setFocus(Qt::TabFocusReason);
            QTest::keyClick(rs, Qt::Key_Space);
            QTest::keyClick(rs, Qt::Key_Return);
        });
        m_form->FitMeasured();
        QVERIFY(m_form->LastFit());
        // Only the fourth flag, rs, may be set, which shows that Space reached the focused box and
        // Return changed nothing.
        QCOMPARE(m_form->HeldParameters, (cellsim::HeldParameters{false, false, false, true, false}));
        FitResultWindow* result = m_form->ResultWindow();
        QVERIFY(result && result->isVisible());
        // Keys go to the active window, and after the fit that may still be the main one.
        result->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(result));
        result->ResultText->setFocus(Qt::TabFocusReason);
        QStringList visited;
        // Three steps go to the copy button, the close button and back to the text, so Tab has to
        // leave the text box and not write into it.
        for (int k = 0; k < 3; ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"CopyFitResultButton", "CloseFitResultButton", "FitResultText"}));
        // Sent to the text, where Return and Escape would otherwise do nothing to the window.
        QTest::keyClick(result->ResultText, Qt::Key(key));
        QVERIFY(!result->isVisible());
    }

    // The power item adds the measured power as markers; clearing the chart
    // and closing the curve remove the points.
    void powerClearAndClose()
    {
        QVERIFY(Open(QStringLiteral("lab-run.tsv")));
        m_form->ShowPowerAction->trigger();
        // Set 0 is the measured current and set 1 its power, which has the right axis because its
        // unit is different.
        QCOMPARE(m_form->Chart1->PointSets().size(), std::size_t(2));
        QVERIFY(m_form->Chart1->PointSets()[1].OnRightAxis);
        m_form->ClearChartAction->trigger();
        // Clearing the chart closes the measured curve too; it does not merely take its markers
        // away.
        QVERIFY(!m_form->Measured());
        QVERIFY(m_form->Chart1->PointSets().empty());
        QVERIFY(!m_form->SaveDataAction->isEnabled());
        // Opened again so that closing by the menu item is tested separately from clearing.
        QVERIFY(Open(QStringLiteral("lab-run.tsv")));
        m_form->CloseMeasuredAction->trigger();
        QVERIFY(!m_form->Measured());
        QVERIFY(!m_form->FitAction->isEnabled());
    }

    // A START after a fit draws the fitted cell's run as a curve of its own:
    // nothing joins it to the earlier run, so the plot between the two
    // curves keeps no pixel of either colour. The fit emptied the figures,
    // which START writes again. Without a measured curve runs share the one
    // red series as before.
    void startAfterFitDrawsApart_data()
    {
        QTest::addColumn<bool>("measured");
        QTest::newRow("after a fit") << true;
        QTest::newRow("no measured curve") << false;
    }
    void startAfterFitDrawsApart()
    {
        QFETCH(bool, measured);
        m_form->Button1Click();
        const QStringList firstFigures = Figures();
        // Shows that START had filled the figures, so finding them empty after the fit means
        // something.
        QVERIFY(!firstFigures[0].isEmpty());
        if (measured) {
            OpenAndFitExample();
            QCOMPARE(Figures(), QStringList(5, QString()));
        } else {
            // Changes the series resistance, so that the second run also differs from the first
            // when no fit has changed the fields.
            Field(4)->setText(QStringLiteral("1"));
        }
        m_form->Button1Click();
        QVERIFY(!Figures()[0].isEmpty());
        QCOMPARE(m_form->Runs().size(), std::size_t(2));
        const qsizetype firstPoints = qsizetype(m_form->Runs()[0].Voltages.size());
        if (!measured) {
            // No list of separate series means that every run lies in Series1, whose count is then
            // the sum of both runs.
            QVERIFY(m_form->RunSeries().empty());
            QCOMPARE(m_form->Series1->Points().Count(), firstPoints + qsizetype(m_form->Runs()[1].Voltages.size()));
            return;
        }
        QCOMPARE(m_form->RunSeries().size(), std::size_t(2));
        // The first run keeps the original series and only later ones get a new one, so code that
        // refers to Series1 still finds the first run.
        QCOMPARE(m_form->RunSeries()[0], m_form->Series1);
        QVERIFY(m_form->RunSeries()[1] != m_form->Series1);
        QCOMPARE(m_form->Series1->Points().Count(), firstPoints);
        QCOMPARE(m_form->RunSeries()[1]->Points().Count(), qsizetype(m_form->Runs()[1].Voltages.size()));

        // Between the curves, at several voltages: no pixel of a run's colour.
        const CharacteristicChart& chart = *m_form->Chart1;
        const ChartLayout layout = chart.Layout();
        const QRect plot = layout.PlotRect;
        const QRect legend = chart.LegendRect(layout);
        const AxisRange x = chart.BottomAxis().Range;
        const AxisRange y = chart.LeftAxis().Range;
        // The chart's own picture, without the focus frame, in a format whose pixels can be
        // compared with plain colours.
        const QImage image = m_form->ChartImage().convertToFormat(QImage::Format_RGB32);
        const QColor colours[] = {QColor(QRgb(cellsim::RunColourRgb(0))), QColor(QRgb(cellsim::RunColourRgb(1)))};
        const auto pixelY = [&](const cellsim::RunRecord& run, std::size_t k) {
            return static_cast<int>(std::lround(MapToPixel(run.Currents[k], y.Minimum, y.Maximum, plot.bottom(), plot.top())));
        };
        int columns = 0;
        // Several voltages are tried, as a joining line may cross the gap at any one of them.
        for (const double v : {0.0, 0.1, 0.2, 0.3, 0.4}) {
            // The sweeps share their voltages: the same index in both runs.
            const auto& first = m_form->Runs()[0];
            const auto& second = m_form->Runs()[1];
            std::size_t k = 0;
            // Ends at the first point whose voltage is not below the wanted one, or past the end,
            // which the next check skips.
            while (k < first.Voltages.size() && first.Voltages[k] < v)
                ++k;
            if (k >= first.Voltages.size() || k >= second.Voltages.size())
                continue;
            const int px = static_cast<int>(std::lround(MapToPixel(first.Voltages[k], x.Minimum, x.Maximum, plot.left(), plot.right())));
            // Four pixels are left free below the upper curve and above the lower one, so that
            // their line width and smoothed edges do not count as a join.
            const int top = std::min(pixelY(first, k), pixelY(second, k)) + 4;
            const int bottom = std::max(pixelY(first, k), pixelY(second, k)) - 4;
            // If the curves lay close together hardly any pixels would be examined, so a gap of
            // more than 20 is demanded.
            QVERIFY(bottom - top > 20);
            for (int py = top; py <= bottom; ++py) {
                // The legend shows samples in the colours of the runs, which are no join between
                // the curves.
                if (legend.contains(px, py))
                    continue;
                const QColor c = image.pixelColor(px, py);
                // The differences of the three channels are added up, and a sum above 60 counts as
                // another colour. This also catches a joining line that is slightly blended.
                for (const QColor& run : colours)
                    QVERIFY2(std::abs(c.red() - run.red()) + std::abs(c.green() - run.green()) + std::abs(c.blue() - run.blue()) > 60,
                             qPrintable(QStringLiteral("run colour at (%1, %2)").arg(px).arg(py)));
            }
            ++columns;
        }
        // At least four of the five voltages must have been examined, so skipped columns cannot
        // make the test pass.
        QVERIFY(columns >= 4);

        // Closing the curve joins the runs in the one series again.
        m_form->CloseMeasuredAction->trigger();
        QVERIFY(m_form->RunSeries().empty());
        QCOMPARE(m_form->Series1->Points().Count(), firstPoints + qsizetype(m_form->Runs()[1].Voltages.size()));
    }

    // A fit that leaves every field as it was keeps the figures.
    void figuresKeptWhenFitChangesNothing()
    {
        OpenAndFitExample();
        // The first fit changed the fields and emptied the figures; START fills them for the
        // fitted cell.
        m_form->Button1Click();
        const QStringList figures = Figures();
        QVERIFY(!figures[0].isEmpty());
        // The same curve fitted again gives the same texts, so the figures still belong to what
        // the fields show and must stay.
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) { Click(d, "FitOK"); });
        m_form->FitMeasured();
        QVERIFY(m_form->LastFit());
        QCOMPARE(Figures(), figures);
    }

    // The open dialog lists the measured files first, then every file, and
    // starts where the last file was opened with the filter then chosen,
    // also in a window opened later.
    void openDialogFiltersRemembered()
    {
        {
            // Removes the whole group, so the first request below really starts with nothing
            // remembered. The block ends the life of the settings object, which writes the change
            // out before the window asks.
            QSettings settings = UserSettings();
            settings.remove(QStringLiteral("measured"));
        }
        QList<TForm1::OpenRequest> requests;
        QString answerFilter;
        // Takes the place of the system's file dialog: it notes what it was asked and answers with
        // a path and a filter. It holds the answer by reference, so the text assigned below is the
        // one returned.
        const auto chooser = [&](QWidget*, const TForm1::OpenRequest& request) {
            requests << request;
            return TForm1::SaveChoice{Fixture(QStringLiteral("example-iv.csv")), answerFilter};
        };
        m_form->ChooseOpenFile = chooser;
        answerFilter = QStringLiteral("すべてのファイル (*)");
        m_form->OpenMeasuredAction->trigger();
        QVERIFY(m_form->Measured());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].Filters, (QStringList{QStringLiteral("測定データ (*.csv *.txt *.dat *.tsv *.prn *.lgt *.iv)"),
                                                   QStringLiteral("すべてのファイル (*)")}));
        QCOMPARE(requests[0].SelectedFilter, requests[0].Filters[0]);
        // With nothing remembered the request names no folder, and the choice is left to the
        // dialog.
        QVERIFY(requests[0].Folder.isEmpty());

        // A second window besides the first: what it knows about the last file can only have come
        // from outside the first window's own members.
        TForm1 later;
        later.ChooseOpenFile = chooser;
        later.OpenMeasuredAction->trigger();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1].Folder, QFileInfo(Fixture(QStringLiteral("example-iv.csv"))).absolutePath());
        // The second filter, every file, was chosen in the first window and must be preselected
        // here, though the order of the list stays the same.
        QCOMPARE(requests[1].SelectedFilter, requests[1].Filters[1]);
    }

    // Ctrl+O opens the dialog from a field, from the chart and from the
    // result window; the chart, reached by Tab, opens its menu by Shift+F10
    // and by the menu key, where the arrows move and Escape closes. A frame
    // shows the chart's focus on screen but not in its image.
    void keyboardPaths()
    {
        // Key events and shortcuts are checked through the focus, which only an active window has.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        int asked = 0;
        // Counts the requests and returns an empty choice, so the test can go on without a file.
        m_form->ChooseOpenFile = [&asked](QWidget*, const TForm1::OpenRequest&) {
            ++asked;
            return TForm1::SaveChoice{};
        };
        QTest::keyClick(m_form->Edit3, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(asked, 1);

        CharacteristicChart* chart = m_form->Chart1;
        // Taken before the chart has the focus, as the picture to compare the focused one and the
        // exported one with.
        const QImage unfocused = Grab(chart);
        m_form->Button1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_form->Button1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), chart);
        const QImage focused = Grab(chart);
        QVERIFY(focused != unfocused);
        // Column 1 at half height lies on the left edge, where only the focus frame is drawn.
        QCOMPARE(focused.pixelColor(1, chart->height() / 2), QColor(0x26, 0x70, 0x9e));
        // Pixel for pixel the unfocused chart, although the chart has the focus now: the frame
        // must not get into copied or saved pictures.
        QVERIFY(m_form->ChartImage().convertToFormat(QImage::Format_RGB32) == unfocused);

        QTest::keyClick(chart, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(asked, 2);

        QTest::keyClick(chart, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(m_form->ChartMenu->isVisible());
        // A menu opened by keyboard has no pointer position to go by, so it has to come up over
        // the chart.
        QVERIFY(chart->rect().contains(chart->mapFromGlobal(m_form->ChartMenu->pos())));
        QTest::keyClick(m_form->ChartMenu, Qt::Key_Down);
        // The menu opens with nothing chosen, so the first Down lands on the first item and the
        // next Down on the second.
        QCOMPARE(m_form->ChartMenu->activeAction(), m_form->ClearChartAction);
        QTest::keyClick(m_form->ChartMenu, Qt::Key_Down);
        QCOMPARE(m_form->ChartMenu->activeAction(), m_form->CompareRunsAction);
        QTest::keyClick(m_form->ChartMenu, Qt::Key_Escape);
        QTRY_VERIFY(!m_form->ChartMenu->isVisible());
        // Escape was pressed with this item highlighted, and closing must not have triggered it.
        QVERIFY(!m_form->CompareRunsAction->isChecked());

        // The menu key as the platform delivers it to the focused chart.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        // Sent as an event, because which key opens a menu is decided by the platform before the
        // widget hears of it.
        QApplication::sendEvent(chart, &menuKey);
        QTRY_VERIFY(m_form->ChartMenu->isVisible());
        QTest::keyClick(m_form->ChartMenu, Qt::Key_Escape);
        QTRY_VERIFY(!m_form->ChartMenu->isVisible());

        OpenAndFitExample();
        FitResultWindow* result = m_form->ResultWindow();
        result->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(result));
        QTest::keyClick(result->ResultText, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(asked, 3);
    }

    // With the power shown, the measured power is a set of filled grey
    // squares on the power axis with its own legend entry; with a measured
    // curve the axes carry their units, and lose them when it closes.
    void measuredPowerAndAxisUnits()
    {
        // Without a measured curve the currents of the simulation carry no unit in the title.
        QCOMPARE(m_form->Chart1->LeftAxis().Title, QStringLiteral("電流"));
        QVERIFY(Open(QStringLiteral("lab-run.tsv")));
        QCOMPARE(m_form->Chart1->BottomAxis().Title, QStringLiteral("電圧 (V)"));
        QCOMPARE(m_form->Chart1->LeftAxis().Title, QStringLiteral("電流 (A)"));
        const ChartLayout before = m_form->Chart1->Layout();
        // Taken before the power is shown, so that the extra legend entry can be measured as a
        // difference.
        const int legendHeight = m_form->Chart1->LegendRect(before).height();
        m_form->ShowPowerAction->trigger();
        const CharacteristicChart& chart = *m_form->Chart1;
        QCOMPARE(chart.PointSets().size(), std::size_t(2));
        // A reference into the chart's list of sets, used only before the curve is closed below.
        const ChartPointSet& power = chart.PointSets()[1];
        QVERIFY(power.OnRightAxis);
        QCOMPARE(power.Title, QStringLiteral("測定の出力"));
        QCOMPARE(power.Shape, PointShape::FilledSquare);
        QCOMPARE(chart.PointSets()[0].Shape, PointShape::OpenCircle);
        const ChartLayout layout = chart.Layout();
        // One more entry makes the legend taller by exactly one line of the axis font.
        QCOMPARE(chart.LegendRect(layout).height(), legendHeight + QFontMetrics(chart.BottomAxis().LabelsFont).height());

        // A square is grey at its centre and its corners; a circle is not at its centre.
        const QImage image = Grab(m_form->Chart1);
        const QRect inner = layout.PlotRect.adjusted(4, 4, -4, -4);
        int squares = 0;
        for (const QPoint& p : chart.PointSetPixels(power, layout)) {
            if (!inner.contains(p))
                continue;
            // The centre and two opposite corners. The corner at (3, 3) is about 4.2 pixels from
            // the centre, beyond a circle of radius 3, so this tells the two shapes apart.
            for (const QPoint d : {QPoint(0, 0), QPoint(-3, -3), QPoint(3, 3)})
                QVERIFY2(NearGrey(image.pixelColor(p + d)), qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
            ++squares;
        }
        QVERIFY(squares >= 3);
        int hollow = 0;
        // Counts circles whose centre shows the background. Squares or neighbours may cover some
        // of them, so three are enough.
        for (const QPoint& p : chart.PointSetPixels(chart.PointSets()[0], layout))
            hollow += inner.contains(p) && !NearGrey(image.pixelColor(p)) ? 1 : 0;
        QVERIFY(hollow >= 3);

        m_form->CloseMeasuredAction->trigger();
        QCOMPARE(m_form->Chart1->BottomAxis().Title, QStringLiteral("電圧"));
        QCOMPARE(m_form->Chart1->LeftAxis().Title, QStringLiteral("電流"));
    }

    // The result window comes up beside the main window, clear of the chart.
    void resultWindowClearOfChart()
    {
        OpenAndFitExample();
        FitResultWindow* result = m_form->ResultWindow();
        QVERIFY(result && result->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(result));
        // The chart's place on the screen, because the result window is a window of its own and
        // the two can be compared only in global coordinates.
        const QRect chart(m_form->Chart1->mapToGlobal(QPoint(0, 0)), m_form->Chart1->size());
        QVERIFY2(!result->frameGeometry().intersects(chart), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                             .arg(result->frameGeometry().x())
                                                                             .arg(result->frameGeometry().y())
                                                                             .arg(result->width())
                                                                             .arg(result->height())));
        // Frames included: the result window must not touch the main window at all, which is more
        // than being clear of the chart.
        QVERIFY(!result->frameGeometry().intersects(m_form->frameGeometry()));

        // Closed, and the main window moved to the right: the next fit's
        // window comes up on the left, still clear of the chart.
        result->CloseButton->click();
        QVERIFY(!result->isVisible());
        m_form->move(1000, 152);
        // The window system may carry out a move later, and the side for the result window is
        // chosen from the real position.
        QTRY_COMPARE(m_form->pos(), QPoint(1000, 152));
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) { Click(d, "FitOK"); });
        m_form->FitMeasured();
        // The same pointer as before: the closed result window is kept and shown again for the
        // next fit.
        QVERIFY(result->isVisible());
        const QRect moved(m_form->Chart1->mapToGlobal(QPoint(0, 0)), m_form->Chart1->size());
        QVERIFY(!result->frameGeometry().intersects(moved));
        // Moved to the right, the main window leaves the room on its left, so the result has to
        // end before it begins.
        QVERIFY(result->frameGeometry().right() < m_form->frameGeometry().left());
    }

    // The saved data holds the measured block and the fit; the reader takes
    // the block back with the same doubles.
    void saveAndReadBack()
    {
        m_form->Button1Click();
        QVERIFY(Open(QStringLiteral("example-iv.csv")));
        Field(1)->setText(QStringLiteral("1"));
        OnDialog(QStringLiteral("HoldDialog"), [](QDialog* d) { Click(d, "FitOK"); });
        m_form->FitMeasured();
        QVERIFY(m_form->LastFit());
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("saved.csv"));
        // Answers the save dialog with the temporary name and the first filter offered. The name
        // is copied into the lambda, which the window keeps.
        m_form->ChooseSaveFile = [name](QWidget*, const QString&, const QStringList& filters) {
            return TForm1::SaveChoice{name, filters.value(0)};
        };
        m_form->SaveDataAction->trigger();
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("#,\"run: 1\""));
        QVERIFY(bytes.contains(QByteArray("#,\"fit RMSE (A): ") +
                               QByteArray::fromStdString(cellsim::ExactNumber(m_form->LastFit()->Rmse))));
        // The header line between two newlines, so the columns must be these four in this order
        // and nothing else.
        QVERIFY(bytes.contains("\nvoltage_V,current_A,fitted_current_A,residual_A\n"));
        // A view that does not own its data, so bytes has to stay alive while the reader uses it.
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        const auto back = cellsim::fit::ReadMeasuredCurve(view, "saved.csv");
        // The file also holds the simulated run, yet the reader must pick the measured block
        // without being told.
        QCOMPARE(back.Reading.Block, std::string("measured"));
        // The saved header names quantities and units, so nothing about them may be left for the
        // reader to assume.
        QVERIFY(back.Reading.Assumed.empty());
        const auto& curve = *m_form->Measured();
        QCOMPARE(back.Currents.size(), curve.Currents.size());
        for (std::size_t k = 0; k < curve.Currents.size(); ++k) {
            // Plain QCOMPARE accepts doubles that differ by a tiny relative amount; the exact form
            // demands the same value, which is the promise of the saved file.
            QCOMPARE_EXACT(back.Voltages[k], curve.Voltages[k]);
            QCOMPARE_EXACT(back.Currents[k], curve.Currents[k]);
        }
    }
};

// Creates the application and runs the class. The include after it brings in the generated
// meta-object code, which a class with Q_OBJECT needs when it is defined in a source file rather
// than a header.
QTEST_MAIN(TestMeasured)
#include "tst_measured.moc"
