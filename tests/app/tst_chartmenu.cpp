#include <QtTest>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>
#include <vector>

#include "boxrecorder.h"
#include "decimalseparator.h"
#include "exact.h"
#include "exponential.h"
#include "numbertext.h"
#include "runrecord.h"
#include "unit1.h"
#include "windowplacement.h"

namespace {

// Pixels close to a colour (the SVG renderer smooths line edges).
int PixelsNear(const QImage& image, const QRect& area, QColor colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 60 && std::abs(pixel.green() - colour.green()) < 60 &&
                std::abs(pixel.blue() - colour.blue()) < 60)
                ++count;
        }
    }
    return count;
}

// Pixels where red stands out, smoothed line edges included.
int ReddishPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() > 128 && pixel.red() - pixel.green() > 60 && pixel.red() - pixel.blue() > 60)
                ++count;
        }
    }
    return count;
}

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WriteAll(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The contrast ratio of two colours as the web's accessibility guidelines
// define it, from their relative luminances (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class TestChartMenu : public QObject {
    Q_OBJECT

    BoxRecorder m_recorder;
    std::vector<BoxRecorder::Box>& m_boxes = m_recorder.boxes;
    std::unique_ptr<TForm1> m_form;

    // START with the initial texts but for {field number (1…7), text}.
    void Start(TForm1& form, std::initializer_list<std::pair<int, QString>> changes = {})
    {
        QLineEdit* const inputs[] = {form.Edit1, form.Edit2, form.Edit3, form.Edit4,
                                     form.Edit5, form.Edit6, form.Edit7};
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            inputs[k]->setText(QString::fromStdString(cellsim::DefaultEnteredText(k, '.')));
        for (const auto& [field, text] : changes)
            inputs[field - 1]->setText(text);
        form.Button1Click();
    }
    void ShowAndActivate()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    QPoint PlotCentre() const { return m_form->Chart1->Layout().PlotRect.center(); }
    qsizetype PointCount() const { return m_form->Series1->Points().Count(); }

private slots:
    void initTestCase()
    {
        QApplication::setStyle(QStringLiteral("Fusion"));
        cellsim::InstallMathErrorHandler(&ShowMathErrorReport);
    }
    void cleanupTestCase() { cellsim::InstallMathErrorHandler(nullptr); }
    void init()
    {
        SetDecimalSeparator('.');
        m_boxes.clear();
        m_form = std::make_unique<TForm1>();
    }
    void cleanup() { m_form.reset(); }

    void menuItems()
    {
        QStringList texts;
        for (const QAction* action : m_form->ChartMenu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, QStringList({"グラフを消去", "実行ごとに別の曲線", "出力電力を表示", "画像をコピー",
                                     "画像を保存...", "データを保存...", "-", "測定データを開く...", "フィット",
                                     "測定データを閉じる", "全体を表示", "-", "English で表示"}));
        QVERIFY(m_form->CompareRunsAction->isCheckable() && !m_form->CompareRunsAction->isChecked());
        QVERIFY(m_form->ShowPowerAction->isCheckable() && !m_form->ShowPowerAction->isChecked());
        // Data to save only once there is a run.
        QVERIFY(!m_form->SaveDataAction->isEnabled());
        Start(*m_form);
        QVERIFY(m_form->SaveDataAction->isEnabled());
        m_form->ClearChartAction->trigger();
        QVERIFY(!m_form->SaveDataAction->isEnabled());
    }

    // The highlighted item's text reads at 4.5:1 or more on its background,
    // in the window that has the keyboard and in one that has not; the
    // fields' selected text keeps the style's blue.
    void highlightedItemContrast()
    {
        const QPalette menu = m_form->ChartMenu->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const double ratio =
                ContrastRatio(menu.color(group, QPalette::HighlightedText), menu.color(group, QPalette::Highlight));
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1:1").arg(ratio)));
        }
        QCOMPARE(m_form->Edit1->palette().color(QPalette::Active, QPalette::Highlight), QColor(0x30, 0x8c, 0xc6));
    }

    // A right click opens the menu, on the plot or elsewhere on the chart; a
    // right drag pans and opens nothing.
    void rightClickOpensMenu()
    {
        ShowAndActivate();
        CharacteristicChart* chart = m_form->Chart1;
        QTest::mouseClick(chart, Qt::RightButton, {}, PlotCentre());
        QTRY_VERIFY(m_form->ChartMenu->isVisible());
        QVERIFY(!chart->IsZoomed());
        m_form->ChartMenu->hide();

        QTest::mouseClick(chart, Qt::RightButton, {}, chart->Layout().TitleRect.center());
        QTRY_VERIFY(m_form->ChartMenu->isVisible());
        m_form->ChartMenu->hide();

        const QPoint from = PlotCentre();
        QTest::mousePress(chart, Qt::RightButton, {}, from);
        QTest::mouseMove(chart, from + QPoint(20, 10));
        QTest::mouseRelease(chart, Qt::RightButton, {}, from + QPoint(20, 10));
        QVERIFY(chart->IsZoomed());
        // Moved away and back: still a drag.
        QTest::mousePress(chart, Qt::RightButton, {}, from);
        QTest::mouseMove(chart, from + QPoint(5, 0));
        QTest::mouseMove(chart, from);
        QTest::mouseRelease(chart, Qt::RightButton, {}, from);
        QCoreApplication::processEvents();
        QVERIFY(!m_form->ChartMenu->isVisible());
    }

    // The menu key opens the chart's menu while the pointer is over the
    // chart, and the items are reached with the arrow keys and Return.
    void menuKeyAndKeyboard()
    {
        ShowAndActivate();
        Start(*m_form);
        QCOMPARE(PointCount(), qsizetype(924));
        QCursor::setPos(m_form->Chart1->mapToGlobal(PlotCentre()));
        QCOMPARE(QApplication::focusWidget(), m_form->Edit1);
        // What the X11 platform makes of the menu key, sent to the focused field.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, m_form->Edit1->rect().center(),
                                  m_form->Edit1->mapToGlobal(m_form->Edit1->rect().center()));
        QApplication::sendEvent(m_form->Edit1, &menuKey);
        QTRY_VERIFY(m_form->ChartMenu->isVisible());
        QTest::keyClick(m_form->ChartMenu, Qt::Key_Down);
        QCOMPARE(m_form->ChartMenu->activeAction(), m_form->ClearChartAction);
        QTest::keyClick(m_form->ChartMenu, Qt::Key_Return);
        QTRY_VERIFY(!m_form->ChartMenu->isVisible());
        QCOMPARE(PointCount(), qsizetype(0));

        // Likewise when the key reaches START, or the window itself (no
        // control has the keyboard).
        for (QWidget* receiver : {static_cast<QWidget*>(m_form.get()), static_cast<QWidget*>(m_form->Button1)}) {
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
            QApplication::sendEvent(receiver, &key);
            QTRY_VERIFY(m_form->ChartMenu->isVisible());
            m_form->ChartMenu->hide();
        }
    }

    // Clearing empties the chart of every point, curve and marker; the next
    // START draws as on a new window.
    void clearEmptiesChart()
    {
        TForm1 fresh;
        Start(fresh);
        const QImage oneRun = fresh.ChartImage();

        Start(*m_form);
        Start(*m_form, {{5, "100"}});
        QCOMPARE(PointCount(), qsizetype(924 + 1201));
        m_form->ClearChartAction->trigger();
        QCOMPARE(PointCount(), qsizetype(0));
        QVERIFY(m_form->Runs().empty());
        QCOMPARE(m_form->Chart1->SeriesCount(), 1);
        Start(*m_form);
        QCOMPARE(PointCount(), qsizetype(924));
        QVERIFY(m_form->ChartImage() == oneRun);

        // With each run its own curve and the power shown.
        m_form->CompareRunsAction->trigger();
        m_form->ShowPowerAction->trigger();
        Start(*m_form, {{5, "100"}});
        QCOMPARE(m_form->RunSeries().size(), std::size_t(2));
        QCOMPARE(m_form->PowerSeries().size(), std::size_t(2));
        QCOMPARE(m_form->Chart1->Markers().size(), std::size_t(2));
        m_form->ClearChartAction->trigger();
        QVERIFY(m_form->Runs().empty());
        QVERIFY(m_form->RunSeries().empty());
        QVERIFY(m_form->PowerSeries().empty());
        QVERIFY(m_form->Chart1->Markers().empty());
        QCOMPARE(m_form->Chart1->SeriesCount(), 1);
        QCOMPARE(PointCount(), qsizetype(0));
        const QImage cleared = m_form->ChartImage();
        const int ratio = cleared.width() / m_form->Chart1->width();
        const QRect inner = m_form->Chart1->Layout().PlotRect.adjusted(1, 1, -1, -1);
        const QRect plot(inner.topLeft() * ratio, inner.size() * ratio);
        QCOMPARE(PixelsNear(cleared, plot, Qt::red), 0);
        QCOMPARE(PixelsNear(cleared, plot, QColor(QRgb(cellsim::RunColourRgb(1)))), 0);
    }

    // Two runs in compare mode: two series in their own colours and a legend
    // naming what differs. Switched off, the chart is what it would have been
    // without compare mode.
    void compareMode()
    {
        m_form->CompareRunsAction->trigger();
        QVERIFY(m_form->CompareRunsAction->isChecked());
        Start(*m_form);
        Start(*m_form, {{5, "100"}});
        const std::vector<FastLineSeries*>& series = m_form->RunSeries();
        QCOMPARE(series.size(), std::size_t(2));
        QCOMPARE(series[0], m_form->Series1);
        QCOMPARE(series[0]->SeriesColor(), QColor(Qt::red));
        QCOMPARE(series[1]->SeriesColor(), QColor(QRgb(cellsim::RunColourRgb(1))));
        QVERIFY(series[1]->SeriesColor() != series[0]->SeriesColor());
        QCOMPARE(series[0]->Title(), QStringLiteral("1: Rs 10 Ω"));
        QCOMPARE(series[1]->Title(), QStringLiteral("2: Rs 100 Ω"));
        QVERIFY(m_form->Chart1->LegendVisible());
        // Each series holds its own run's points, in sweep order.
        for (std::size_t r = 0; r < 2; ++r) {
            QCOMPARE(series[r]->Points().XValues(), m_form->Runs()[r].Voltages);
            QCOMPARE(series[r]->Points().YValues(), m_form->Runs()[r].Currents);
        }
        const QImage image = m_form->ChartImage();
        const int ratio = image.width() / m_form->Chart1->width();
        const QRect plot(m_form->Chart1->Layout().PlotRect.topLeft() * ratio,
                         m_form->Chart1->Layout().PlotRect.size() * ratio);
        QVERIFY(PixelsNear(image, plot, Qt::red) > plot.width() / 2);
        QVERIFY(PixelsNear(image, plot, series[1]->SeriesColor()) > plot.width() / 2);

        // A run that fails before its first point adds no curve and no legend entry.
        Start(*m_form, {{4, "0"}});
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_form->Runs().size(), std::size_t(2));
        QCOMPARE(m_form->RunSeries().size(), std::size_t(2));
        QCOMPARE(m_form->Chart1->SeriesCount(), 2);
        // One that fails after its points keeps them, without figures.
        Start(*m_form, {{1, "0.02"}, {5, "1000"}});
        QCOMPARE(m_boxes.size(), std::size_t(2));
        QCOMPARE(m_form->Runs().size(), std::size_t(3));
        QCOMPARE(m_form->RunSeries()[2]->Points().Count(), qsizetype(1201));
        QVERIFY(!m_form->Runs()[2].Result);
        // The record names the error that ended it, for the saved data.
        QVERIFY(m_form->Runs()[2].Error);
        QCOMPARE(m_form->Runs()[2].Error->ClassName, std::string("EInvalidOp"));
        QCOMPARE(m_form->Runs()[2].Error->Message + ".", m_boxes[1].text.toStdString());
        QVERIFY(!m_form->Runs()[0].Error);
        QCOMPARE(m_form->RunSeries()[2]->Title(), QStringLiteral("3: Jph 0.02 mA/cm2, Rs 1000 Ω"));
        QCOMPARE(series[0]->Title(), QStringLiteral("1: Jph 10 mA/cm2, Rs 10 Ω"));

        // Off: one red series with every point merged as single runs merge them.
        m_form->CompareRunsAction->trigger();
        TForm1 single;
        Start(single);
        Start(single, {{5, "100"}});
        Start(single, {{4, "0"}});
        Start(single, {{1, "0.02"}, {5, "1000"}});
        QCOMPARE(m_form->Chart1->SeriesCount(), 1);
        QVERIFY(m_form->RunSeries().empty());
        QVERIFY(!m_form->Chart1->LegendVisible());
        QCOMPARE(m_form->Series1->Points().XValues(), single.Series1->Points().XValues());
        QCOMPARE(m_form->Series1->Points().YValues(), single.Series1->Points().YValues());
        QVERIFY(m_form->ChartImage() == single.ChartImage());
    }

    // The power curve on the right axis: its maximum is the run's maximum
    // power, bit for bit, marked with the text of the Pmax field.
    void powerCurve()
    {
        Start(*m_form);
        const QImage without = m_form->ChartImage();
        m_form->ShowPowerAction->trigger();
        QVERIFY(m_form->Chart1->RightAxisVisible());
        Start(*m_form, {{5, "100"}});
        QCOMPARE(m_form->PowerSeries().size(), std::size_t(2));
        const std::vector<ChartMarker>& markers = m_form->Chart1->Markers();
        QCOMPARE(markers.size(), std::size_t(2));
        for (std::size_t r = 0; r < 2; ++r) {
            const cellsim::RunRecord& run = m_form->Runs()[r];
            const std::vector<double>& power = m_form->PowerSeries()[r]->Points().YValues();
            QCOMPARE(power.size(), run.Voltages.size());
            const double largest = *std::max_element(power.begin(), power.end());
            QCOMPARE_EXACT(largest, run.Result->MaximumPower);
            QCOMPARE_EXACT(markers[r].Y, run.Result->MaximumPower);
            QVERIFY(markers[r].OnRightAxis);
            QCOMPARE(markers[r].Text, QString::fromStdString(run.FigureTexts[2]) + QStringLiteral(" mW"));
            QVERIFY(m_form->PowerSeries()[r]->OnRightAxis());
        }
        QCOMPARE(markers[1].Text, m_form->Edit10->text() + QStringLiteral(" mW"));
        // The maximum lies inside the right axis, below its top.
        const ChartLayout layout = m_form->Chart1->Layout();
        QVERIFY(!layout.RightLabels.empty());
        QVERIFY(layout.RightRange.Maximum > markers[0].Y && layout.RightRange.Minimum < 0);

        // Off again: back to the picture without it.
        m_form->ClearChartAction->trigger();
        m_form->ShowPowerAction->trigger();
        Start(*m_form);
        QVERIFY(!m_form->Chart1->RightAxisVisible());
        QVERIFY(m_form->PowerSeries().empty());
        QVERIFY(m_form->ChartImage() == without);
    }

    // Six runs with one maximum power: six texts beside one marker, none
    // over another or over the marker, each in its run's colour.
    void powerLabelsApart()
    {
        m_form->CompareRunsAction->trigger();
        m_form->ShowPowerAction->trigger();
        for (int k = 0; k < 6; ++k)
            Start(*m_form);
        const ChartLayout layout = m_form->Chart1->Layout();
        const auto placed = m_form->Chart1->PlacedMarkers(layout);
        QCOMPARE(placed.size(), std::size_t(6));
        const QImage image = m_form->ChartImage();
        const int ratio = image.width() / m_form->Chart1->width();
        for (std::size_t a = 0; a < placed.size(); ++a) {
            const QRect box = placed[a].TextBox;
            QCOMPARE(placed[a].Centre, placed[0].Centre);
            QVERIFY(!box.isEmpty());
            QVERIFY(layout.PlotRect.contains(box));
            QVERIFY(!box.intersects(QRect(placed[a].Centre - QPoint(3, 3), QSize(7, 7))));
            for (std::size_t b = 0; b < a; ++b)
                QVERIFY2(!box.intersects(placed[b].TextBox), qPrintable(QString("%1 and %2").arg(a).arg(b)));
            const QColor colour = QColor(QRgb(cellsim::RunColourRgb(a))).darker(130);
            QVERIFY2(PixelsNear(image, QRect(box.topLeft() * ratio, box.size() * ratio), colour) > 10,
                     qPrintable(QString::number(a)));
        }
    }

    // The saved CSV holds each run's points as ivsweep writes them, and the
    // texts of the fields and figures.
    void saveDataMatchesIvsweep()
    {
        QTemporaryDir folder;
        Start(*m_form);
        Start(*m_form, {{5, "100"}});
        const QString fileName = folder.filePath(QStringLiteral("runs.csv"));
        QVERIFY(m_form->SaveRunData(fileName));
        QVERIFY(m_boxes.empty());
        const QByteArray saved = ReadAll(fileName);
        QCOMPARE(saved.toStdString(), cellsim::RunsCsvText(m_form->Runs()));

        // The byte-order mark, which QString::fromUtf8 takes off.
        QVERIFY(saved.startsWith("\xEF\xBB\xBF#"));
        const QStringList lines = QString::fromUtf8(saved).split(u'\n');
        QCOMPARE(lines[0], QStringLiteral("#,\"run: 1\""));
        QCOMPARE(lines[1], QStringLiteral("#,\"Jph (光電流密度, mA/cm2): 10\""));
        QCOMPARE(lines[10], QStringLiteral("#,\"Pmax (Ｐｍａｘ, mW): 2.5116\""));
        QCOMPARE(lines[13], QStringLiteral("voltage_V,current_A"));

        for (const auto& [arguments, first] :
             {std::pair{QStringList{}, 14}, std::pair{QStringList{"--rs", "100"}, 14 + 924 + 1 + 14}}) {
            QProcess ivsweep;
            ivsweep.start(IVSWEEP_PATH, arguments + QStringList{"--decimal-separator", ".", "--format", "csv"});
            QVERIFY(ivsweep.waitForFinished(60000));
            QStringList rows = QString::fromUtf8(ivsweep.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            rows.removeFirst(); // its header
            QVERIFY(rows.size() > 100);
            QCOMPARE(lines.mid(first, rows.size()), rows);
        }
    }

    // Saving never loses the earlier file: a failure shows the reason and the
    // file name, and the old file and the chart's points stay.
    void saveFailureKeepsOldFile_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("folder without write permission") << "read-only folder";
        QTest::newRow("folder where no file can be made") << "proc";
        QTest::newRow("file size limit") << "size limit";
    }
    void saveFailureKeepsOldFile()
    {
        QFETCH(QString, way);
        QTemporaryDir folder;
        QString fileName = folder.filePath(QStringLiteral("runs.csv"));
        const QByteArray old = "old data\n";
        QVERIFY(WriteAll(fileName, old));
        Start(*m_form);

        struct Restore {
            std::function<void()> undo;
            ~Restore()
            {
                if (undo)
                    undo();
            }
        } restore;
        if (way == QLatin1String("read-only folder")) {
            QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            restore.undo = [&folder] {
                QFile::setPermissions(folder.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            };
            if (::access(folder.path().toLocal8Bit().constData(), W_OK) == 0)
                QSKIP("this user may write into any folder (root)");
        } else if (way == QLatin1String("proc")) {
            // Not even root can make a file in the process table.
            fileName = QStringLiteral("/proc/self/comm");
        } else {
            rlimit limit{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
            const rlimit previous = limit;
            limit.rlim_cur = 4096;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
            const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            restore.undo = [previous, previousHandler] {
                setrlimit(RLIMIT_FSIZE, &previous);
                std::signal(SIGXFSZ, previousHandler);
            };
        }
        const QByteArray before = ReadAll(fileName);
        QVERIFY(!before.isEmpty());
        const QStringList entries = QDir(folder.path()).entryList(QDir::Files);

        QVERIFY(!m_form->SaveRunData(fileName));
        if (restore.undo) {
            restore.undo();
            restore.undo = nullptr;
        }
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].kind, BoxKind::Error);
        const QString prefix = QStringLiteral("ファイル「%1」を保存できませんでした: ").arg(fileName);
        QVERIFY2(m_boxes[0].text.startsWith(prefix), qPrintable(m_boxes[0].text));
        QVERIFY(m_boxes[0].text.size() > prefix.size() + 2); // a reason follows
        QCOMPARE(ReadAll(fileName), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), entries);
        QCOMPARE(PointCount(), qsizetype(924));
    }

    // Saved images read back at the chart's size and show the red curve.
    void imageFiles_data()
    {
        QTest::addColumn<bool>("svg");
        QTest::newRow("PNG") << false;
        QTest::newRow("SVG") << true;
    }
    void imageFiles()
    {
        QFETCH(bool, svg);
        QTemporaryDir folder;
        Start(*m_form);
        // Through the menu item, with the file dialog's answer given.
        const QString fileName = folder.filePath(svg ? QStringLiteral("chart.svg") : QStringLiteral("chart.png"));
        QStringList offered;
        m_form->ChooseSaveFile = [&](QWidget*, const QString&, const QStringList& filters) {
            offered = filters;
            return TForm1::SaveChoice{fileName, filters[svg ? 1 : 0]};
        };
        m_form->SaveImageAction->trigger();
        QCOMPARE(offered.size(), 2);
        QVERIFY(m_boxes.empty());

        const QSize size = m_form->Chart1->size();
        const QRect plot = m_form->Chart1->Layout().PlotRect.adjusted(1, 1, -1, -1);
        QImage image;
        if (svg) {
            QSvgRenderer renderer(fileName);
            QVERIFY(renderer.isValid());
            QCOMPARE(renderer.viewBox(), QRect(QPoint(0, 0), size));
            image = QImage(size, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            renderer.render(&painter);
        } else {
            QImageReader reader(fileName);
            QCOMPARE(reader.format(), QByteArray("png"));
            QVERIFY(reader.read(&image));
            QCOMPARE(image.size(), size * m_form->Chart1->devicePixelRatioF());
            QVERIFY(image == m_form->ChartImage().convertToFormat(image.format()));
        }
        // The plot in the image's pixels (the screen's scale factor for PNG).
        const int ratio = image.width() / size.width();
        const QRect scaledPlot(plot.topLeft() * ratio, plot.size() * ratio);
        QVERIFY(ReddishPixels(image, scaledPlot) > scaledPlot.width() / 2);
        // Nothing red left of the plot: it is the clipped curve.
        QCOMPARE(ReddishPixels(image, QRect(0, 0, scaledPlot.left() - 2 * ratio, image.height())), 0);
    }

    // The filter decides the format of a name without a suffix; a typed
    // suffix wins.
    void imageFormatChoice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("svg");
        QTest::newRow("no suffix, SVG filter") << "chart" << 1 << true;
        QTest::newRow("no suffix, PNG filter") << "chart" << 0 << false;
        QTest::newRow(".svg typed, PNG filter") << "chart.svg" << 0 << true;
    }
    void imageFormatChoice()
    {
        QFETCH(QString, name);
        QFETCH(int, filter);
        QFETCH(bool, svg);
        QTemporaryDir folder;
        const QString fileName = folder.filePath(name);
        m_form->ChooseSaveFile = [&](QWidget*, const QString&, const QStringList& filters) {
            return TForm1::SaveChoice{fileName, filters[filter]};
        };
        m_form->SaveImageAction->trigger();
        const QByteArray bytes = ReadAll(fileName);
        QCOMPARE(bytes.contains("<svg"), svg);
        QCOMPARE(bytes.startsWith("\x89PNG"), !svg);
    }

    // A cancelled dialog writes nothing.
    void cancelledDialogWritesNothing()
    {
        int asked = 0;
        m_form->ChooseSaveFile = [&](QWidget*, const QString&, const QStringList&) {
            ++asked;
            return TForm1::SaveChoice{};
        };
        Start(*m_form);
        m_form->SaveDataAction->trigger();
        m_form->SaveImageAction->trigger();
        QCOMPARE(asked, 2);
        QVERIFY(m_boxes.empty());
    }

    void copyImage()
    {
        Start(*m_form);
        QGuiApplication::clipboard()->clear();
        m_form->CopyImageAction->trigger();
        const QImage copied = QGuiApplication::clipboard()->image();
        const QImage image = m_form->ChartImage();
        QCOMPARE(copied.size(), image.size());
        QVERIFY(copied.convertToFormat(QImage::Format_RGB32) == image.convertToFormat(QImage::Format_RGB32));
    }

    void accessibleNames()
    {
        const QStringList names = {"光電流密度 (mA/cm2)", "太陽電池表面積 (cm2)", "逆飽和電流密度 (A/cm2)",
                                   "Rsh (kΩ)",            "Ｒｓ (Ω)",            "ダイオード因子",
                                   "絶対温度 (K)",        "Ｖｏｃ (V)",          "Ｉｓｃ (mA)",
                                   "Ｐｍａｘ (mW)",       "Ｆ．Ｆ．",            "変換効率 (%)"};
        for (int k = 1; k <= 12; ++k)
            QCOMPARE(m_form->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(k))->accessibleName(), names[k - 1]);
        QCOMPARE(m_form->Chart1->accessibleName(), QStringLiteral("太陽電池のＩ-Ｖ特性"));
        const QString before = m_form->Chart1->accessibleDescription();
        QVERIFY(before.contains(QStringLiteral("実行 0 回")));
        Start(*m_form);
        QVERIFY(m_form->Chart1->accessibleDescription().contains(QStringLiteral("実行 1 回、点の数 924")));
    }

    void windowPlacement_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("placed");
        const QRect designed(54, 152, 886, 520);
        QTest::newRow("fits") << designed << QRect(0, 0, 1920, 1040) << designed;
        QTest::newRow("fits exactly") << designed << QRect(54, 152, 886, 520) << designed;
        // 1280 × 800 at scale 2: 640 × 400 logical pixels, less a panel.
        QTest::newRow("1280x800 at scale 2") << designed << QRect(0, 0, 640, 376) << QRect(0, 0, 640, 376);
        QTest::newRow("too low") << designed << QRect(0, 0, 1024, 600) << QRect(54, 80, 886, 520);
        QTest::newRow("too narrow") << designed << QRect(0, 0, 800, 768) << QRect(0, 152, 800, 520);
        QTest::newRow("panel on the left") << QRect(0, 0, 886, 520) << QRect(48, 0, 1232, 800)
                                           << QRect(48, 0, 886, 520);
        QTest::newRow("second screen") << designed << QRect(1920, 0, 1280, 1024) << QRect(1920, 152, 886, 520);
    }
    void windowPlacement()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        QCOMPARE(WindowPlacement(frame, available), placed);
    }

    // The result window: beside the main window where the screen holds it
    // (right, else left), else below or above, else the first place clear
    // of the chart, else the screen's bottom-right corner.
    void besidePlacement_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("placed");
        const QRect main(54, 152, 886, 520);
        QTest::newRow("right") << main << QRect(0, 0, 1920, 1040) << QPoint(948, 152);
        QTest::newRow("right, moved up to fit") << QRect(54, 500, 886, 520) << QRect(0, 0, 1920, 1040)
                                                << QPoint(948, 440);
        QTest::newRow("left") << QRect(1000, 152, 886, 520) << QRect(0, 0, 1920, 1040) << QPoint(292, 152);
        QTest::newRow("below") << QRect(0, 0, 886, 520) << QRect(0, 0, 1280, 1200) << QPoint(0, 528);
        QTest::newRow("above") << QRect(0, 640, 886, 520) << QRect(0, 0, 1280, 1200) << QPoint(0, 32);
        // 1440 × 800: no side of the window holds it; the right of the chart does.
        QTest::newRow("beside the chart") << QRect(0, 0, 886, 520) << QRect(0, 0, 1440, 800) << QPoint(721, 8);
        QTest::newRow("nowhere clear") << QRect(0, 0, 886, 520) << QRect(0, 0, 800, 600) << QPoint(100, 0);
    }
    void besidePlacement()
    {
        QFETCH(QRect, main);
        QFETCH(QRect, available);
        QFETCH(QPoint, placed);
        // The chart at its place in the window's client area.
        const QRect chart(main.topLeft() + QPoint(152, 8), QSize(561, 425));
        const QSize size(700, 600);
        const QPoint at = BesidePlacement(main, chart, size, available);
        QCOMPARE(at, placed);
        const QRect window(at, size);
        QVERIFY(available.contains(window));
        if (QTest::currentDataTag() != QByteArray("nowhere clear"))
            QVERIFY(!window.intersects(chart));
    }

    // On a screen it fits, the window opens where the layout puts it.
    void opensAtDesignedPlace()
    {
        if (!QGuiApplication::primaryScreen()->availableGeometry().contains(QRect(54, 152, 870, 481)))
            QSKIP("the screen is too small for the designed place");
        ShowAndActivate();
        QCOMPARE(m_form->pos(), QPoint(54, 152));
        QCOMPARE(m_form->size(), QSize(870, 481));
    }
};

QTEST_MAIN(TestChartMenu)
#include "tst_chartmenu.moc"
