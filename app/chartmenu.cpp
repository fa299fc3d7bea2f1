// The chart's context menu of the main window: clearing, compare mode,
// power curves, copying and saving the chart and the runs' data.

#include "unit1.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "applanguage.h"
#include "decimalseparator.h"
#include "errorreport.h"
#include "errors.h"
#include "fitwindows.h"
#include "measuredview.h"
#include "numbertext.h"

namespace {

// The chart menu's highlighted item, behind white text.
const QColor MenuHighlightColour(0x26, 0x70, 0x9e);

QColor RunColour(std::size_t run) { return QColor(QRgb(cellsim::RunColourRgb(run))); }

// The measured points: a dark grey none of the run colours comes near.
const QColor MeasuredPointColour(0x59, 0x59, 0x59);

// The suffix a name filter asks for: "png" from "PNG 画像 (*.png)".
QString FilterSuffix(const QString& filter)
{
    const qsizetype star = filter.lastIndexOf(QStringLiteral("*."));
    if (star < 0)
        return {};
    return filter.mid(star + 2).chopped(filter.endsWith(u')') ? 1 : 0);
}

TForm1::SaveChoice DialogSaveChoice(QWidget* parent, const QString& caption, const QStringList& filters)
{
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // The suffix goes on before the dialog checks for an existing file, so
    // the overwrite question is asked about the file really written.
    dialog.setDefaultSuffix(FilterSuffix(filters.value(0)));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterSuffix(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return {dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}

// Writes a file through a temporary one in its folder, renamed into place
// only when all is written. write returns false (with a reason, or the
// file's error) when it could not write.
bool WriteWholeFile(const QString& fileName, const std::function<bool(QSaveFile&, QString&)>& write)
{
    QSaveFile file(fileName);
    QString reason;
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
    } else if (!write(file, reason)) {
        if (reason.isEmpty())
            reason = file.errorString();
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
    } else {
        return true;
    }
    const std::string message =
        cellsim::SaveFailedText(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()).toStdString(),
                                reason.toStdString(), AppLanguage());
    ReportError(cellsim::Exception(message));
    return false;
}

} // namespace

void TForm1::ConfigureChartMenu()
{
    ChartMenu = new QMenu(this);
    ChartMenu->setObjectName(QStringLiteral("ChartMenu"));
    // The highlighted item: white on a blue that gives it 5.4:1. The style's
    // own highlight (#308cc6, which the fields' selected text keeps) gives
    // only 3.7:1.
    QPalette menuPalette = ChartMenu->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        menuPalette.setColor(group, QPalette::Highlight, MenuHighlightColour);
        menuPalette.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
    }
    ChartMenu->setPalette(menuPalette);
    auto addAction = [this](const char* name, const QString& text, auto handler) {
        QAction* action = ChartMenu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    ClearChartAction = addAction("ClearChartAction", Text(cellsim::ClearChartItem), [this] { ClearChart(); });
    CompareRunsAction =
        addAction("CompareRunsAction", Text(cellsim::CompareRunsItem), [this] { RebuildRunSeries(); });
    CompareRunsAction->setCheckable(true);
    ShowPowerAction = addAction("ShowPowerAction", Text(cellsim::ShowPowerItem), [this] { UpdateRunDecorations(); });
    ShowPowerAction->setCheckable(true);
    CopyImageAction = addAction("CopyImageAction", Text(cellsim::CopyImageItem), [this] { CopyImage(); });
    SaveImageAction = addAction("SaveImageAction", Text(cellsim::SaveImageItem), [this] { SaveImageChosen(); });
    SaveDataAction = addAction("SaveDataAction", Text(cellsim::SaveDataItem), [this] { SaveDataChosen(); });
    ChooseSaveFile = &DialogSaveChoice;

    ChartMenu->addSeparator();
    OpenMeasuredAction = addAction("OpenMeasuredAction", Text(cellsim::measured::OpenMeasuredCaption),
                                   [this] { OpenMeasuredChosen(); });
    FitAction = addAction("FitAction", Text(cellsim::measured::FitCaption), [this] { FitMeasured(); });
    CloseMeasuredAction = addAction("CloseMeasuredAction", Text(cellsim::measured::CloseMeasuredCaption),
                                    [this] { CloseMeasured(); });
    ShowAllAction = addAction("ShowAllAction", Text(cellsim::measured::ShowAllCaption), [this] { ShowAll(); });
    ChartMenu->addSeparator();
    LanguageAction = addAction("LanguageAction", Text(cellsim::LanguageItem), [this] {
        ChooseLanguage(AppLanguage() == cellsim::Language::English ? cellsim::Language::Japanese
                                                                   : cellsim::Language::English);
    });
    ChooseOpenFile = [](QWidget* parent, const OpenRequest& request) {
        QString filter = request.SelectedFilter;
        const QStringList fileNames = QFileDialog::getOpenFileNames(parent, request.Caption, request.Folder,
                                                                    request.Filters.join(QStringLiteral(";;")), &filter);
        return SaveChoice{fileNames.value(0), filter, fileNames};
    };

    // Ctrl+O opens measured data from anywhere in the window (and in the
    // result window, which adds the item too); the menu shows the keys.
    OpenMeasuredAction->setShortcut(QKeySequence::Open);
    OpenMeasuredAction->setShortcutContext(Qt::WindowShortcut);
    QWidget::addAction(OpenMeasuredAction);

    // The chart is reached by Tab after START, and its menu from there.
    setTabOrder(Button1, Chart1);
    setTabOrder(Chart1, Edit8);
    connect(Chart1, &CharacteristicChart::ContextMenuRequested, this, &TForm1::ShowChartMenu);
    // The menu key in a control opens the chart's menu while the pointer is over the chart.
    for (QWidget* control : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Button1,
                                                            Edit8, Edit9, Edit10, Edit11, Edit12})
        control->installEventFilter(this);
}

void TForm1::ConfigureAccessibility()
{
    // The fields' and the chart's names come with the language's texts
    // (ApplyLanguage); the chart's description follows the runs.
    UpdateRunDecorations();
}

void TForm1::ShowChartMenu(const QPoint& globalPosition)
{
    // During a run the progress box holds every window; this only guards
    // against a call that does not come through the window system.
    if (m_run)
        return;
    ChartMenu->popup(globalPosition);
}

bool TForm1::ChartMenuFromKeyboard(const QContextMenuEvent& event)
{
    if (event.reason() != QContextMenuEvent::Keyboard)
        return false;
    const QPoint pointer = QCursor::pos();
    if (!Chart1->isVisible() || !Chart1->rect().contains(Chart1->mapFromGlobal(pointer)))
        return false;
    ShowChartMenu(pointer);
    return true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu && ChartMenuFromKeyboard(*static_cast<QContextMenuEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key while no control has the keyboard.
    if (!ChartMenuFromKeyboard(*event))
        QWidget::contextMenuEvent(event);
}

FastLineSeries* TForm1::NewRunSeries(std::size_t run)
{
    auto* series = new FastLineSeries(this);
    series->setObjectName(QStringLiteral("RunSeries%1").arg(run + 1));
    series->SetSeriesColor(RunColour(run));
    Chart1->AddSeries(series);
    // The fitted curve stays above the runs' curves.
    if (FittedSeries->Points().Count() > 0) {
        Chart1->RemoveSeries(FittedSeries);
        Chart1->AddSeries(FittedSeries);
    }
    return series;
}

bool TForm1::RunsApart() const { return CompareRunsAction->isChecked() || m_measured.has_value(); }

void TForm1::RebuildRunSeries()
{
    Series1->Clear();
    for (FastLineSeries* series : m_runSeries) {
        if (series == Series1)
            continue;
        Chart1->RemoveSeries(series);
        delete series;
    }
    m_runSeries.clear();
    const bool compare = RunsApart();
    for (std::size_t r = 0; r < m_runs.size(); ++r) {
        FastLineSeries* series = Series1;
        if (compare) {
            if (r > 0)
                series = NewRunSeries(r);
            m_runSeries.push_back(series);
        }
        const cellsim::RunRecord& run = m_runs[r];
        for (std::size_t k = 0; k < run.Voltages.size(); ++k)
            series->AddSeriesPoint(run.Voltages[k], run.Currents[k], QString(), DefaultPointColour);
    }
    UpdateRunDecorations();
}

void TForm1::UpdateRunDecorations()
{
    const bool compare = RunsApart();
    const std::vector<std::string> legend = cellsim::RunLegendTexts(m_runs, AppLanguage());
    Series1->SetTitle(QString());
    for (std::size_t r = 0; r < m_runSeries.size() && r < legend.size(); ++r)
        m_runSeries[r]->SetTitle(QString::fromStdString(legend[r]));
    const bool fitted = FittedSeries->Points().Count() > 0;
    FittedSeries->SetTitle(fitted ? Text(cellsim::measured::FittedLegend) : QString());
    // The legend names the measured and the fitted curve whenever they are on.
    Chart1->SetLegendVisible(compare || m_measured || fitted);

    for (FastLineSeries* series : m_powerSeries) {
        Chart1->RemoveSeries(series);
        delete series;
    }
    m_powerSeries.clear();
    std::vector<ChartMarker> markers;
    const bool power = ShowPowerAction->isChecked();
    if (power) {
        for (std::size_t r = 0; r < m_runs.size(); ++r) {
            const cellsim::RunRecord& run = m_runs[r];
            const QColor colour = compare ? RunColour(r) : QColor(Qt::red);
            auto* series = new FastLineSeries(this);
            series->setObjectName(QStringLiteral("PowerSeries%1").arg(r + 1));
            series->SetSeriesColor(colour);
            series->SetLineStyle(Qt::DashLine);
            series->SetOnRightAxis(true);
            const std::vector<double> curve = cellsim::PowerCurve(run);
            for (std::size_t k = 0; k < curve.size(); ++k)
                series->AddSeriesPoint(run.Voltages[k], curve[k], QString(), DefaultPointColour);
            Chart1->AddSeries(series);
            m_powerSeries.push_back(series);
            if (const auto best = cellsim::MaximumPowerPoint(run)) {
                const QString text = QString::fromStdString(cellsim::MaximumPowerText(*best, DecimalSeparator()));
                markers.push_back({best->Voltage, best->Power, true, colour, text});
            }
        }
    }
    // The right axis shows the largest power at least a tenth below its top,
    // on a 1-2-5 scale, with its zero level with the current's zero.
    Chart1->SetRightAxisScale(cellsim::PowerAxisScale(m_runs, Chart1->UnzoomedLeftRange().Maximum));
    Chart1->SetRightAxisVisible(power);
    Chart1->SetMarkers(std::move(markers));

    std::vector<ChartPointSet> pointSets;
    if (m_measured) {
        const cellsim::ChartPoints points = cellsim::MeasuredChartPoints(*m_measured);
        const QString title = QString::fromStdString(cellsim::MeasuredLegendText(m_measured->Name, AppLanguage()));
        pointSets.push_back({points.X, points.Y, false, MeasuredPointColour, title});
        if (power)
            pointSets.push_back({points.X, cellsim::MeasuredPowerCurve(*m_measured), true, MeasuredPointColour,
                                 Text(cellsim::measured::MeasuredPowerLegend), PointShape::FilledSquare});
    }
    // With a measured curve the axes say their units, as the residual plot's do.
    Chart1->BottomAxis().Title = Text(m_measured ? cellsim::measured::VoltageAxisTitle : cellsim::VoltageAxisTitle);
    Chart1->LeftAxis().Title = Text(m_measured ? cellsim::measured::CurrentAxisTitle : cellsim::CurrentAxisTitle);
    Chart1->SetPointSets(std::move(pointSets));
    FitAction->setEnabled(m_measured.has_value());
    CloseMeasuredAction->setEnabled(m_measured.has_value());

    // Without a run or a measured curve there is no data to save.
    SaveDataAction->setEnabled(!m_runs.empty() || m_measured);

    std::size_t points = 0;
    for (const cellsim::RunRecord& run : m_runs)
        points += run.Voltages.size();
    Chart1->setAccessibleDescription(QString::fromStdString(cellsim::ChartDescription(
        m_runs.size(), points, compare, power, AppLanguage(), m_measured ? m_measured->Voltages.size() : 0,
        m_measured ? m_measured->Name : std::string(), fitted)));
}

void TForm1::FinishRun()
{
    // A run that failed before its first point (a fault at the first
    // voltage) left nothing in the chart: it gets no legend entry and no
    // block in the data.
    if (!m_runs.empty() && m_runs.back().Voltages.empty() && !m_runs.back().Result) {
        m_runs.pop_back();
        if (m_runSeries.size() > m_runs.size()) {
            FastLineSeries* series = m_runSeries.back();
            m_runSeries.pop_back();
            if (series != Series1) {
                Chart1->RemoveSeries(series);
                delete series;
            }
        }
    }
    UpdateRunDecorations();
}

void TForm1::ClearChart()
{
    if (m_run)
        return;
    m_runs.clear();
    m_measured.reset();
    ForgetFit();
    RebuildRunSeries();
}

namespace {

// The chart drawn without its keyboard frame, as long as it lives.
struct WithoutFocusFrame {
    CharacteristicChart* chart;
    explicit WithoutFocusFrame(CharacteristicChart* c) : chart(c) { chart->SetFocusFrameHidden(true); }
    ~WithoutFocusFrame() { chart->SetFocusFrameHidden(false); }
    WithoutFocusFrame(const WithoutFocusFrame&) = delete;
    WithoutFocusFrame& operator=(const WithoutFocusFrame&) = delete;
};

} // namespace

QImage TForm1::ChartImage() const
{
    const qreal ratio = Chart1->devicePixelRatioF();
    QImage image(Chart1->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Chart1->palette().color(QPalette::Window));
    const WithoutFocusFrame plain(Chart1);
    Chart1->render(&image);
    return image;
}

void TForm1::CopyImage() { QGuiApplication::clipboard()->setImage(ChartImage()); }

bool TForm1::SaveChartImage(const QString& fileName, ImageFormat format)
{
    return WriteWholeFile(fileName, [this, format](QSaveFile& file, QString& reason) {
        if (format == ImageFormat::Png) {
            QImageWriter writer(&file, "png");
            if (writer.write(ChartImage()))
                return true;
            reason = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
            return false;
        }
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(Chart1->size());
        generator.setViewBox(QRect(QPoint(0, 0), Chart1->size()));
        // The file gives its size in millimetres; at 96 per inch, the CSS
        // pixel, a browser shows it at the chart's size.
        generator.setResolution(96);
        generator.setTitle(Chart1->TitleText());
        QPainter painter;
        if (!painter.begin(&generator))
            return false;
        const WithoutFocusFrame plain(Chart1);
        Chart1->render(&painter);
        painter.end();
        return file.error() == QFileDevice::NoError;
    });
}

bool TForm1::SaveRunData(const QString& fileName)
{
    // Every measured point; with a fit, the fitted currents and residuals
    // of the points it was of (inside its voltage window).
    const std::string text =
        cellsim::SavedDataCsvText(m_runs, m_measured ? &*m_measured : nullptr, m_lastFit ? &*m_lastFit : nullptr,
                                  AppLanguage(), m_lastFit && m_fitCurve ? &*m_fitCurve : nullptr);
    return WriteWholeFile(fileName, [&text](QSaveFile& file, QString&) {
        return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    });
}

bool TForm1::WriteTextFile(const QString& fileName, const std::string& text)
{
    return WriteWholeFile(fileName, [&text](QSaveFile& file, QString&) {
        return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    });
}

void TForm1::SaveImageChosen()
{
    const QString svgFilter = Text(cellsim::SvgFilter);
    const SaveChoice choice = ChooseSaveFile(this, Text(cellsim::SaveImageCaption), {Text(cellsim::PngFilter), svgFilter});
    if (choice.FileName.isEmpty())
        return;
    // A name typed with the other type's suffix is taken at its word.
    const QString suffix = QFileInfo(choice.FileName).suffix().toLower();
    ImageFormat format = choice.Filter == svgFilter ? ImageFormat::Svg : ImageFormat::Png;
    if (suffix == QLatin1String("svg"))
        format = ImageFormat::Svg;
    else if (suffix == QLatin1String("png"))
        format = ImageFormat::Png;
    SaveChartImage(choice.FileName, format);
}

void TForm1::SaveDataChosen()
{
    const SaveChoice choice = ChooseSaveFile(this, Text(cellsim::SaveDataCaption), {Text(cellsim::CsvFilter)});
    if (!choice.FileName.isEmpty())
        SaveRunData(choice.FileName);
}
