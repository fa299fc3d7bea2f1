#include <QtTest>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

#include "applanguage.h"
#include "batchtable.h"
#include "batchwindow.h"
#include "boxrecorder.h"
#include "decimalseparator.h"
#include "exact.h"
#include "fitwindows.h"
#include "unit1.h"
#include "usersettings.h"

namespace {

QString Fixture(const QString& name) { return QStringLiteral(BATCH_DIR "/") + name; }

// The batch fixtures: a forward and a reverse sweep in one file, a file
// written by this program, a file with a text in a current cell (its curve
// fails), and one that is not there.
const QStringList BatchNames{QStringLiteral("fwd-rev.csv"), QStringLiteral("missing.csv"),
                             QStringLiteral("saved.csv"), QStringLiteral("text-cell.csv")};

QStringList Paths(const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names)
        paths << Fixture(name);
    return paths;
}

// ivfit's batch CSV of the fixtures, run in their folder with their names.
QByteArray IvfitCsv(const QStringList& names, const QStringList& options)
{
    QProcess ivfit;
    ivfit.setWorkingDirectory(QStringLiteral(BATCH_DIR));
    ivfit.start(QStringLiteral(IVFIT_PATH), QStringList{QStringLiteral("--batch")} + options + names);
    if (!ivfit.waitForFinished(120000))
        return {};
    return ivfit.readAllStandardOutput();
}

int ColumnOf(const char* name)
{
    const std::vector<std::string> columns = cellsim::BatchColumns();
    return static_cast<int>(std::find(columns.begin(), columns.end(), name) - columns.begin());
}

QImage Grab(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image);
    return image;
}

} // namespace

class TestBatchWindow : public QObject {
    Q_OBJECT

    BoxRecorder m_recorder;
    std::unique_ptr<TForm1> m_form;

    // Opens the files as the open dialog gives them and waits for the fits.
    BatchWindow* RunBatch(const QStringList& names)
    {
        m_form->ChooseOpenFile = [names](QWidget*, const TForm1::OpenRequest&) {
            const QStringList paths = Paths(names);
            return TForm1::SaveChoice{paths.value(0), QString(), paths};
        };
        m_form->OpenMeasuredAction->trigger();
        BatchWindow* batch = m_form->BatchTable();
        if (!batch)
            return nullptr;
        if (!QTest::qWaitFor([batch] { return !batch->Running(); }, 120000))
            return nullptr;
        return batch;
    }

    QByteArray SavedTable(BatchWindow* batch)
    {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("table.csv"));
        QString caption;
        m_form->ChooseSaveFile = [&](QWidget*, const QString& asked, const QStringList&) {
            caption = asked;
            return TForm1::SaveChoice{name, QString()};
        };
        batch->SaveButton->click();
        if (caption != Text(cellsim::SaveTableTitle))
            return {};
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(UserSettings().fileName().contains(QStringLiteral("qttest")));
    }

    void init()
    {
        SetDecimalSeparator('.');
        SetAppLanguage(cellsim::Language::Japanese, false);
        m_recorder.boxes.clear();
        m_form = std::make_unique<TForm1>();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup()
    {
        m_form.reset();
        SetAppLanguage(cellsim::Language::Japanese, false);
    }

    // The saved table is a byte-order mark and then ivfit's CSV of the same
    // files with the window's options, byte for byte, in the files' order
    // whatever the table's; the options ivfit is given are those the
    // window's fields and hold dialog say.
    void savedTableEqualsIvfit_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("heldText");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("english");
        QTest::addColumn<char>("separator");
        QTest::addColumn<bool>("profile"); // the hold dialog's profile likelihood intervals
        QTest::newRow("initial fields") << "0.5" << "300" << -1 << "" << "" << "" << false << '.' << false;
        QTest::newRow("area, temperature, n held") << "0.1" << "298.15" << 4 << "1.5" << "" << "" << false << '.' << false;
        QTest::newRow("voltage window, English") << "0.1" << "300" << -1 << "" << "-0.05" << "0.5" << true << '.' << false;
        QTest::newRow("decimal comma, Rs held") << "0,1" << "300" << 3 << "2,5" << "" << "" << false << ',' << false;
        QTest::newRow("profile intervals") << "0.1" << "300" << -1 << "" << "" << "" << false << '.' << true;
    }
    void savedTableEqualsIvfit()
    {
        QFETCH(QString, area);
        QFETCH(QString, temperature);
        QFETCH(int, held);
        QFETCH(QString, heldText);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, english);
        QFETCH(char, separator);
        QFETCH(bool, profile);
        SetDecimalSeparator(separator);
        if (english)
            m_form->ChooseLanguage(cellsim::Language::English);
        const auto dotted = [](QString text) { return text.replace(QLatin1Char(','), QLatin1Char('.')); };
        m_form->Edit2->setText(area);
        m_form->Edit7->setText(temperature);
        QStringList options{QStringLiteral("--area"), dotted(area), QStringLiteral("--temperature"),
                            dotted(temperature), QStringLiteral("--lang"),
                            english ? QStringLiteral("en") : QStringLiteral("ja")};
        const char* const holdKeys[] = {"jph", "j0", "rsh", "rs", "n"};
        if (held >= 0) {
            QLineEdit* const fields[] = {m_form->Edit1, m_form->Edit3, m_form->Edit4, m_form->Edit5, m_form->Edit6};
            fields[held]->setText(heldText);
            m_form->HeldParameters[static_cast<std::size_t>(held)] = true;
            options << QStringLiteral("--hold") << QString::fromLatin1(holdKeys[held]) + QLatin1Char('=') + dotted(heldText);
        }
        m_form->VoltageRangeTexts = {from, to};
        if (!from.isEmpty() || !to.isEmpty())
            options << QStringLiteral("--voltage-range") << from + QLatin1Char(':') + to;
        const QStringList linearOptions = options;
        if (profile) {
            m_form->FitIntervals = cellsim::fit::FitIntervals::Profile;
            options << QStringLiteral("--intervals") << QStringLiteral("profile");
        }

        BatchWindow* batch = RunBatch(BatchNames);
        QVERIFY(batch);
        QVERIFY(m_recorder.boxes.empty());
        // fwd-rev gives two curves; the others one row each.
        QCOMPARE(batch->Table->rowCount(), 5);
        // Sorted by a column, the table still saves the files' order.
        batch->Table->sortByColumn(ColumnOf("Voc_V"), Qt::DescendingOrder);
        const QByteArray saved = SavedTable(batch);
        QVERIFY(saved.startsWith("\xEF\xBB\xBF"));
        const QByteArray expected = IvfitCsv(BatchNames, options);
        QVERIFY(expected.startsWith("file,block,"));
        QCOMPARE(saved.mid(3), expected);
        // Profile intervals are not the linear ones on these files.
        if (profile)
            QVERIFY(expected != IvfitCsv(BatchNames, linearOptions));
        // The failing and missing files are error rows, with their messages.
        QVERIFY(expected.contains("missing.csv,,,error,"));
        QVERIFY(expected.contains("text-cell.csv,"));
    }

    // The area field is every curve's area, as ivfit's --area makes it,
    // also for a file that states another (which ivfit without --area
    // would take).
    void areaFieldOverStatedArea()
    {
        QTemporaryDir folder;
        QFile source(Fixture(QStringLiteral("fwd-rev.csv")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QFile stated(folder.filePath(QStringLiteral("stated.csv")));
        QVERIFY(stated.open(QIODevice::WriteOnly));
        stated.write("Area: 0.25\n" + source.readAll());
        stated.close();
        QVERIFY(QFile::copy(Fixture(QStringLiteral("saved.csv")), folder.filePath(QStringLiteral("saved.csv"))));
        const QStringList names{QStringLiteral("saved.csv"), QStringLiteral("stated.csv")};
        const auto ivfit = [&](const QStringList& options) {
            QProcess process;
            process.setWorkingDirectory(folder.path());
            process.start(QStringLiteral(IVFIT_PATH), QStringList{QStringLiteral("--batch")} + options + names);
            process.waitForFinished(120000);
            return process.readAllStandardOutput();
        };
        // The file does state its area.
        QVERIFY(ivfit({}).contains("stated.csv,1,up,ok,,,26,0.25,"));

        m_form->Edit2->setText(QStringLiteral("0.1"));
        m_form->ChooseOpenFile = [&](QWidget*, const TForm1::OpenRequest&) {
            const QStringList paths{folder.filePath(names[0]), folder.filePath(names[1])};
            return TForm1::SaveChoice{paths[0], QString(), paths};
        };
        m_form->OpenMeasuredAction->trigger();
        BatchWindow* batch = m_form->BatchTable();
        QVERIFY(batch);
        QVERIFY(QTest::qWaitFor([batch] { return !batch->Running(); }, 120000));
        QCOMPARE(batch->Curves().size(), std::size_t(3));
        for (const BatchWindow::Curve& curve : batch->Curves())
            QCOMPARE_EXACT(*curve.Row.Area, 0.1);
        QCOMPARE(SavedTable(batch).mid(3), ivfit({QStringLiteral("--area"), QStringLiteral("0.1")}));
    }

    // Sorting by a numeric column orders its cells by value, the empty
    // cells of the error rows last in either order; the status cells are in the window's
    // language but sort as the CSV's texts.
    void sortByNumericColumn()
    {
        m_form->Edit2->setText(QStringLiteral("0.1"));
        BatchWindow* batch = RunBatch(BatchNames);
        QVERIFY(batch);
        QTableWidget* table = batch->Table;
        for (const char* column : {"efficiency_percent", "Voc_V", "points"}) {
            const int c = ColumnOf(column);
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                table->sortByColumn(c, order);
                QList<double> values;
                int empty = 0;
                for (int row = 0; row < table->rowCount(); ++row) {
                    const QString cell = table->item(row, c)->text();
                    if (cell.isEmpty()) {
                        ++empty;
                        continue;
                    }
                    // No number after an empty cell.
                    QCOMPARE(empty, 0);
                    bool number = false;
                    values << cell.toDouble(&number);
                    QVERIFY(number);
                }
                QVERIFY2(values.size() >= 3, column);
                for (qsizetype k = 1; k < values.size(); ++k)
                    QVERIFY2(order == Qt::AscendingOrder ? values[k - 1] <= values[k] : values[k - 1] >= values[k],
                             qPrintable(QStringLiteral("%1: %2 then %3").arg(QLatin1String(column)).arg(values[k - 1]).arg(values[k])));
            }
        }
        const int status = ColumnOf("status");
        table->sortByColumn(status, Qt::AscendingOrder);
        QCOMPARE(table->item(0, status)->text(), QStringLiteral("エラー"));
        QCOMPARE(table->item(table->rowCount() - 1, status)->text(), QStringLiteral("ok"));
    }

    // Choosing a row (by the mouse or the arrow keys) puts that curve and
    // its fit on the chart and in the result window, as a single fit shows
    // them; an error row changes nothing.
    void selectingRowShowsCurve()
    {
        m_form->Edit2->setText(QStringLiteral("0.1"));
        BatchWindow* batch = RunBatch(BatchNames);
        QVERIFY(batch);
        QTableWidget* table = batch->Table;
        table->sortByColumn(ColumnOf("file"), Qt::DescendingOrder);
        const int fileColumn = ColumnOf("file"), blockColumn = ColumnOf("block");
        const auto rowOf = [&](const QString& file, const QString& block) {
            for (int row = 0; row < table->rowCount(); ++row)
                if (table->item(row, fileColumn)->text() == file && table->item(row, blockColumn)->text() == block)
                    return row;
            return -1;
        };
        const auto curveOf = [&](const QString& file, const QString& block) -> const BatchWindow::Curve& {
            for (const BatchWindow::Curve& curve : batch->Curves())
                if (QString::fromStdString(curve.Row.File) == file && QString::number(curve.Row.Block) == block)
                    return curve;
            return batch->Curves().front();
        };
        // The fitted curve drawn for each choice.
        QList<std::vector<double>> fitted;
        const auto checkShown = [&](const QString& file, const QString& block) {
            const BatchWindow::Curve& curve = curveOf(file, block);
            QVERIFY(m_form->Measured());
            QCOMPARE(QString::fromStdString(curve.Row.File), file);
            const auto& shown = m_form->Measured()->Voltages;
            const auto& expected = curve.Measured->Voltages;
            QCOMPARE(shown.size(), expected.size());
            QVERIFY(std::memcmp(shown.data(), expected.data(), shown.size() * sizeof(double)) == 0);
            QVERIFY(std::memcmp(m_form->Measured()->Currents.data(), curve.Measured->Currents.data(),
                                shown.size() * sizeof(double)) == 0);
            QVERIFY(m_form->LastFit());
            for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
                QCOMPARE(m_form->LastFit()->Texts[static_cast<std::size_t>(cellsim::FieldOfFitParameter[j])],
                         curve.Row.Parameters[static_cast<std::size_t>(j)].Text);
            QVERIFY(!m_form->FittedSeries->Points().XValues().empty());
            QVERIFY(m_form->ResultWindow() && m_form->ResultWindow()->isVisible());
            QVERIFY(m_form->ResultWindow()->Text().contains(QString::fromStdString(curve.Row.Parameters[0].Text)));
            fitted << m_form->FittedSeries->Points().YValues();
        };

        table->selectRow(rowOf(QStringLiteral("saved.csv"), QStringLiteral("1")));
        checkShown(QStringLiteral("saved.csv"), QStringLiteral("1"));
        // The reverse sweep of fwd-rev, then its forward one by the arrow key.
        table->setFocus();
        table->selectRow(rowOf(QStringLiteral("fwd-rev.csv"), QStringLiteral("2")));
        checkShown(QStringLiteral("fwd-rev.csv"), QStringLiteral("2"));
        const int forward = rowOf(QStringLiteral("fwd-rev.csv"), QStringLiteral("1"));
        const int reverse = rowOf(QStringLiteral("fwd-rev.csv"), QStringLiteral("2"));
        QTest::keyClick(table, forward < reverse ? Qt::Key_Up : Qt::Key_Down);
        checkShown(QStringLiteral("fwd-rev.csv"), QStringLiteral("1"));
        // An error row: the curve shown stays.
        table->selectRow(rowOf(QStringLiteral("missing.csv"), QString()));
        checkShown(QStringLiteral("fwd-rev.csv"), QStringLiteral("1"));
        QCOMPARE(fitted.size(), 4);
        QVERIFY(fitted[1] != fitted[2]);
        QVERIFY(fitted[2] == fitted[3]);
    }

    // The box plots: a box, its median and the points over it, in the
    // places the plot gives them, per group of the pattern; a pattern that is
    // not one says so and keeps the plots.
    void boxPlotDrawn()
    {
        m_form->Edit2->setText(QStringLiteral("0.1"));
        BatchWindow* batch = RunBatch(BatchNames);
        QVERIFY(batch);
        BoxPlotView* plots = batch->Plots;
        QCOMPARE(plots->Plots().size(), std::size_t(4));
        QCOMPARE(plots->Plots()[0].Groups.size(), std::size_t(1));
        QCOMPARE(plots->Plots()[0].Groups[0].Points.size(), std::size_t(3));

        batch->GroupField->setText(QStringLiteral("(fwd|saved)"));
        QVERIFY(batch->GroupError->isHidden());
        QCOMPARE(plots->Plots()[0].Groups.size(), std::size_t(2));
        QCOMPARE(plots->Plots()[0].Groups[0].Name, std::string("fwd"));
        QCOMPARE(plots->Plots()[0].Groups[1].Name, std::string("saved"));
        // The plots in words for a screen reader follow the groups.
        QCOMPARE(plots->accessibleDescription(),
                 QString::fromStdString(cellsim::BoxPlotsDescription(plots->Plots(), true, '.', cellsim::Language::Japanese)));
        QVERIFY(plots->accessibleDescription().startsWith(QStringLiteral("Voc [V]: fwd 曲線 ")));

        batch->GroupField->setText(QStringLiteral("(fwd"));
        QVERIFY(!batch->GroupError->isHidden());
        QCOMPARE(batch->GroupError->text(), QStringLiteral("グループの正規表現が正しくありません"));
        QCOMPARE(plots->Plots()[0].Groups.size(), std::size_t(2));

        batch->GroupField->clear();
        QVERIFY(batch->GroupError->isHidden());
        QCOMPARE(plots->Plots()[0].Groups.size(), std::size_t(1));
        const QImage image = Grab(plots);
        for (std::size_t p = 0; p < 4; ++p) {
            const QRectF box = plots->BoxRectangle(p, 0);
            QVERIFY2(box.height() > 6 && box.width() > 12, qPrintable(QString::number(p)));
            // Inside the box, beside the points and off the median.
            const QPoint inside(qRound(box.left() + 3), qRound(box.top() + 3));
            QCOMPARE(QColor(image.pixel(inside)), BoxPlotView::BoxColour);
            // Left of the box, at its height: the background.
            QCOMPARE(QColor(image.pixel(qRound(box.left() - 4), qRound(box.center().y()))), QColor(Qt::white));
            for (std::size_t k = 0; k < 3; ++k) {
                const QPointF centre = plots->PointCentre(p, 0, k);
                QCOMPARE(QColor(image.pixel(centre.toPoint())), BoxPlotView::PointColour);
            }
        }
    }

    // Cancel, Escape or closing the table ends the run after the file
    // under way; the rows done stay, in the table and in the saved table.
    void cancelKeepsRowsDone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Close") << "close";
    }
    void cancelKeepsRowsDone()
    {
        QFETCH(QString, how);
        m_form->BatchJobs = 1;
        QStringList names;
        for (int k = 0; k < 8; ++k)
            names << QStringLiteral("fwd-rev.csv");
        m_form->ChooseOpenFile = [&names](QWidget*, const TForm1::OpenRequest&) {
            const QStringList paths = Paths(names);
            return TForm1::SaveChoice{paths.value(0), QString(), paths};
        };
        m_form->OpenMeasuredAction->trigger();
        BatchWindow* batch = m_form->BatchTable();
        QVERIFY(batch);
        QVERIFY(batch->Running());
        QVERIFY(batch->CancelButton->isEnabled());
        connect(batch, &BatchWindow::RowsAdded, batch, [batch, how] {
            if (how == QLatin1String("cancel"))
                batch->CancelButton->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(batch->Table, Qt::Key_Escape);
            else
                batch->CloseButton->click();
        });
        QVERIFY(QTest::qWaitFor([batch] { return !batch->Running(); }, 120000));
        QVERIFY(batch->Cancelled());
        QVERIFY(!batch->CancelButton->isEnabled());
        QCOMPARE(batch->isVisible(), how == QLatin1String("cancel"));
        // The first file's two curves, fitted.
        QCOMPARE(batch->Curves().size(), std::size_t(2));
        QCOMPARE(batch->Table->rowCount(), 2);
        for (const BatchWindow::Curve& curve : batch->Curves())
            QVERIFY(curve.Row.Error.empty());
        const QByteArray expected = IvfitCsv({QStringLiteral("fwd-rev.csv")}, {QStringLiteral("--area"), QStringLiteral("0.5")});
        QCOMPARE(SavedTable(batch).mid(3), expected);
        QCOMPARE(batch->ProgressLabel->text(), QStringLiteral("2 本の曲線"));
    }

    // One file chosen is today's open; several give the table, which a
    // field that does not read refuses with the error box.
    void oneFileOrSeveral()
    {
        m_form->ChooseOpenFile = [](QWidget*, const TForm1::OpenRequest&) {
            return TForm1::SaveChoice{Fixture(QStringLiteral("saved.csv")), QString(),
                                      {Fixture(QStringLiteral("saved.csv"))}};
        };
        m_form->OpenMeasuredAction->trigger();
        QVERIFY(!m_form->BatchTable());
        QVERIFY(m_form->Measured());

        m_form->Edit7->setText(QStringLiteral("abc"));
        QVERIFY(!m_form->OpenMeasuredFiles(Paths(BatchNames)));
        QVERIFY(!m_form->BatchTable());
        QCOMPARE(m_recorder.boxes.size(), std::size_t(1));
    }

    // English captions when the window is in English, and the table
    // follows a change of language while it is open.
    void englishCaptions()
    {
        m_form->ChooseLanguage(cellsim::Language::English);
        BatchWindow* batch = RunBatch(BatchNames);
        QVERIFY(batch);
        QCOMPARE(batch->windowTitle(), QStringLiteral("Fits of many curves"));
        QCOMPARE(batch->SaveButton->text(), QStringLiteral("Save table..."));
        QCOMPARE(batch->CloseButton->text(), QStringLiteral("Close"));
        QCOMPARE(batch->CancelButton->text(), QStringLiteral("Cancel"));
        QCOMPARE(batch->Table->accessibleName(), QStringLiteral("Curves"));
        QCOMPARE(batch->Plots->accessibleName(), QStringLiteral("Box plots"));
        QVERIFY(batch->Plots->accessibleDescription().startsWith(QStringLiteral("Voc [V]: (all): 3 curves, median ")));
        QCOMPARE(batch->GroupField->accessibleName(), QStringLiteral("Group (regular expression on the file name):"));
        QCOMPARE(batch->ProgressLabel->text(), QStringLiteral("5 curves, 2 not fitted"));
        const int status = ColumnOf("status");
        QStringList statuses;
        for (int row = 0; row < batch->Table->rowCount(); ++row)
            statuses << batch->Table->item(row, status)->text();
        QCOMPARE(statuses, (QStringList{"ok", "ok", "error", "ok", "error"}));
        QCOMPARE(batch->Table->horizontalHeaderItem(status)->text(), QStringLiteral("status"));

        m_form->ChooseLanguage(cellsim::Language::Japanese);
        QCOMPARE(batch->windowTitle(), QStringLiteral("複数の曲線のフィット"));
        QCOMPARE(batch->SaveButton->text(), QStringLiteral("表を保存..."));
        QCOMPARE(batch->Table->item(2, status)->text(), QStringLiteral("エラー"));
        QCOMPARE(batch->ProgressLabel->text(), QStringLiteral("5 本の曲線、2 本はフィットできませんでした"));
    }

    // The keyboard: the table has the focus, Tab goes to the group field
    // and the buttons (Cancel only while it runs), Space saves, Escape
    // closes; the table opens beside the main window, not over its chart.
    void keyboardAndPlacement()
    {
        BatchWindow* batch = RunBatch(BatchNames);
        QVERIFY(batch);
        QVERIFY(QTest::qWaitForWindowActive(batch));
        QCOMPARE(QApplication::focusWidget(), batch->Table);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), batch->GroupField);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), batch->SaveButton);
        int asked = 0;
        m_form->ChooseSaveFile = [&asked](QWidget*, const QString&, const QStringList&) {
            ++asked;
            return TForm1::SaveChoice{};
        };
        QTest::keyClick(batch->SaveButton, Qt::Key_Space);
        QCOMPARE(asked, 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), batch->CloseButton);
        // Return in the group field does not press a button.
        batch->GroupField->setFocus();
        QTest::keyClick(batch->GroupField, Qt::Key_Return);
        QVERIFY(batch->isVisible());
        QCOMPARE(asked, 1);

        const QRect chart(m_form->Chart1->mapToGlobal(QPoint(0, 0)), m_form->Chart1->size());
        QVERIFY(!batch->frameGeometry().intersects(chart));

        QTest::keyClick(batch, Qt::Key_Escape);
        QVERIFY(!batch->isVisible());
    }
};

QTEST_MAIN(TestBatchWindow)
#include "tst_batchwindow.moc"
