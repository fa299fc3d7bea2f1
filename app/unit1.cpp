#include "unit1.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "applanguage.h"
#include "batchwindow.h"
#include "cellparameters.h"
#include "decimalseparator.h"
#include "errorreport.h"
#include "errors.h"
#include "fitwindows.h"
#include "numbertext.h"
#include "runannouncement.h"
#include "runprogress.h"
#include "sweep.h"
#include "windowplacement.h"

TForm1* Form1 = nullptr;

namespace {

// The window's font: a proportional Japanese Gothic face, 12-pixel characters.
QFont WindowFont()
{
    QFont font(QStringLiteral("IPAPGothic"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    return font;
}

// The chart's face: a proportional Japanese Mincho face.
QFont ChartFont(int pixelSize)
{
    QFont font(QStringLiteral("IPAPMincho"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    setFont(WindowFont());
    // Labels size themselves to their captions in the window font.
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label7, Label8, Label9, Label10, Label11})
        label->resize(label->sizeHint());
    // The fields take any length: Qt's default limit of 32767 characters
    // would cut a pasted text silently, and the error box would then quote
    // something other than what was entered.
    for (QLineEdit* field : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12})
        field->setMaxLength(std::numeric_limits<int>::max());
    ClientArea->setAutoFillBackground(true);
    // Qt's window-system plugins put the application name into an empty
    // title; one space keeps the title bar blank.
    setWindowTitle(QStringLiteral(" "));
    move(54, 152);

    ConfigureChart();
    ConfigureChartMenu();
    ConfigureAccessibility();
    ApplyLanguage();
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    try {
        FormCreate();
    } catch (const std::exception& error) {
        ReportError(error);
    }
}

void TForm1::ConfigureChart()
{
    Chart1->SetTitle(Text(cellsim::ChartTitle), ChartFont(16), Qt::blue);

    ChartAxis& bottom = Chart1->BottomAxis();
    bottom.Range = {-0.2, 1.0}; // [V]
    bottom.Increment = 0.1;
    bottom.MinorTickCount = 1;
    bottom.MinorTickLength = 3;
    bottom.TickLength = 4;
    bottom.Width = 2;
    bottom.Title = Text(cellsim::VoltageAxisTitle);
    bottom.TitleSize = 11;
    bottom.LabelsFont = ChartFont(12);
    bottom.TitleFont = ChartFont(12);

    ChartAxis& left = Chart1->LeftAxis();
    left.Range = {-0.015, 0.005}; // [A]
    left.Increment = 0;
    left.MinorTickCount = 0;
    left.MinorTickLength = 2;
    left.TickLength = 3;
    left.Width = 1;
    left.Title = Text(cellsim::CurrentAxisTitle);
    left.TitleSize = 15;
    left.LabelsFont = ChartFont(12);
    left.TitleFont = ChartFont(12);

    Series1 = new FastLineSeries(this);
    Series1->setObjectName(QStringLiteral("Series1"));
    Series1->SetSeriesColor(Qt::red);
    Chart1->AddSeries(Series1);

    // The fitted cell's curve: solid and dark, in the chart while it has points.
    FittedSeries = new FastLineSeries(this);
    FittedSeries->setObjectName(QStringLiteral("FittedSeries"));
    FittedSeries->SetSeriesColor(QColor(0x1B, 0x2A, 0x4A));
    Chart1->KeepLegendClearOf(FittedSeries);

    // The power curves' axis, shown with them.
    ChartAxis& right = Chart1->RightAxis();
    right.Range = {-15, 5}; // [mW], followed from the left axis when shown
    right.TickLength = 3;
    right.Width = 1;
    right.Title = Text(cellsim::PowerAxisTitle);
    right.LabelsFont = ChartFont(12);
    right.TitleFont = ChartFont(12);
}

void TForm1::ApplyLanguage()
{
    using cellsim::FieldMessages;
    const bool english = AppLanguage() == cellsim::Language::English;
    // Each caption with its unit label (none for the dimensionless fields)
    // and the field it names.
    const struct {
        QLabel* Caption;
        QLabel* Unit;
        QLineEdit* Field;
        const FieldMessages& Messages;
    } fields[] = {
        {Panel1, Label1, Edit1, cellsim::ParameterFieldMessages[0]},
        {Panel2, Label7, Edit2, cellsim::ParameterFieldMessages[1]},
        {Panel3, Label8, Edit3, cellsim::ParameterFieldMessages[2]},
        {Panel4, Label9, Edit4, cellsim::ParameterFieldMessages[3]},
        {Panel5, Label10, Edit5, cellsim::ParameterFieldMessages[4]},
        {Panel6, nullptr, Edit6, cellsim::ParameterFieldMessages[5]},
        {Panel7, Label11, Edit7, cellsim::ParameterFieldMessages[6]},
        {Panel8, Label2, Edit8, cellsim::FigureFieldMessages[0]},
        {Panel11, Label3, Edit9, cellsim::FigureFieldMessages[1]},
        {Panel12, Label4, Edit10, cellsim::FigureFieldMessages[2]},
        {Panel13, nullptr, Edit11, cellsim::FigureFieldMessages[3]},
        {Panel14, Label5, Edit12, cellsim::FigureFieldMessages[4]},
    };
    for (const auto& field : fields) {
        const QString fullName = Text(field.Messages.FullName);
        field.Caption->setText(Text(field.Messages.Caption));
        // The English captions are short forms: the full name is a tooltip
        // away. The Japanese captions are the full names.
        field.Caption->setToolTip(english ? fullName : QString());
        field.Caption->setAccessibleName(english ? fullName : QString());
        field.Field->setToolTip(english ? fullName : QString());
        field.Field->setAccessibleName(fullName);
        if (field.Unit) {
            field.Unit->setText(Text(field.Messages.UnitLabel));
            field.Unit->resize(field.Unit->sizeHint());
        }
    }

    Chart1->SetTitle(Text(cellsim::ChartTitle), ChartFont(16), Qt::blue);
    Chart1->RightAxis().Title = Text(cellsim::PowerAxisTitle);
    Chart1->setAccessibleName(Chart1->TitleText());
    Chart1->update();

    ChartMenu->setTitle(Text(cellsim::ChartMenuName));
    ClearChartAction->setText(Text(cellsim::ClearChartItem));
    CompareRunsAction->setText(Text(cellsim::CompareRunsItem));
    ShowPowerAction->setText(Text(cellsim::ShowPowerItem));
    CopyImageAction->setText(Text(cellsim::CopyImageItem));
    SaveImageAction->setText(Text(cellsim::SaveImageItem));
    SaveDataAction->setText(Text(cellsim::SaveDataItem));
    OpenMeasuredAction->setText(Text(cellsim::measured::OpenMeasuredCaption));
    FitAction->setText(Text(cellsim::measured::FitCaption));
    CloseMeasuredAction->setText(Text(cellsim::measured::CloseMeasuredCaption));
    ShowAllAction->setText(Text(cellsim::measured::ShowAllCaption));
    LanguageAction->setText(Text(cellsim::LanguageItem));
    UpdateRunDecorations();
    // An open result window follows at once: its captions and its text.
    if (m_resultWindow) {
        m_resultWindow->ApplyLanguage();
        if (m_resultWindow->isVisible())
            ShowFitResult();
    }
    if (m_batchWindow)
        m_batchWindow->ApplyLanguage();
}

void TForm1::ChooseLanguage(cellsim::Language language)
{
    SetAppLanguage(language, true);
    ApplyLanguage();
}

void TForm1::FormCreate()
{
    QLineEdit* const inputs[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7};
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        inputs[k]->setText(QString::fromStdString(cellsim::DefaultEnteredText(k, DecimalSeparator())));
    for (QLineEdit* result : {Edit8, Edit9, Edit10, Edit11, Edit12})
        result->setText(QString());
}

void TForm1::Button1Click()
{
    // The progress box blocks input while it runs the event loop; this only
    // guards against a call that does not come through the window system.
    if (m_run)
        return;
    try {
        // Lives inside the try block, so its box is gone before an error box
        // comes up.
        RunProgress progress(this);
        m_run = &progress;
        struct ForgetRun {
            RunProgress*& run;
            ~ForgetRun() { run = nullptr; }
        } forgetRun{m_run};

        BeginMathErrorRun();

        // Each field is converted completely before the next one is read, so
        // the first bad field is the one reported.
        const std::string texts[cellsim::ParameterCount] = {
            Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString(),
            Edit4->text().toStdString(), Edit5->text().toStdString(), Edit6->text().toStdString(),
            Edit7->text().toStdString(),
        };
        const char separator = DecimalSeparator();
        const cellsim::TCellParameters parameters = cellsim::CellParametersFromTexts(texts, separator);

        // From here on the run has points to keep, whatever ends it.
        cellsim::RunRecord& run = m_runs.emplace_back();
        std::copy(std::begin(texts), std::end(texts), run.EnteredTexts.begin());
        run.Parameters = parameters;
        struct Finish {
            TForm1* form;
            ~Finish()
            {
                // Runs during unwinding too, where nothing may escape.
                try {
                    form->FinishRun();
                } catch (const std::exception& error) {
                    ReportError(error);
                }
            }
        } finish{this};
        FastLineSeries* series = Chart1->Series(0);
        if (RunsApart()) {
            if (m_runs.size() > 1)
                series = NewRunSeries(m_runs.size() - 1);
            m_runSeries.push_back(series);
        }

        const cellsim::TSweepResult result = [&] {
            try {
                return cellsim::SweepCurve(
                    parameters,
                    [series, &run, &progress](double v, double i) {
                        series->AddSeriesPoint(v, i, QString(), DefaultPointColour);
                        run.AddPoint(v, i);
                        progress.PointAdded();
                    },
                    {.Monitor = [&progress](double v) { progress.Look(v); }, .DecimalSeparator = separator});
            } catch (const cellsim::ERunCancelled&) {
                throw;
            } catch (const cellsim::Exception& error) {
                // The saved data names the error that ended the run.
                run.Fail(error.ClassName(), error.Message());
                throw;
            } catch (const std::exception& error) {
                run.Fail({}, error.what());
                throw;
            }
        }();
        // All five figures are written, or none: the texts are made first.
        run.Complete(result, separator);
        QLineEdit* const results[] = {Edit8, Edit9, Edit10, Edit11, Edit12};
        for (int k = 0; k < cellsim::FigureCount; ++k) {
            results[k]->setText(QString::fromStdString(run.FigureTexts[k]));
            // Qt has no announcement call: a screen reader reads the run's
            // figure, with its name and unit, as the field's description.
            results[k]->setAccessibleDescription(QString::fromStdString(
                cellsim::FigureAnnouncement(k, run.FigureTexts[k], AppLanguage())));
        }
    } catch (const cellsim::ERunCancelled&) {
        // The user asked for it (Cancel, or closing the window): the points
        // so far stay and no box tells the user what they just did.
        DescribeResultFields(Text(cellsim::RunCancelledText).toStdString());
    } catch (const cellsim::Exception& error) {
        DescribeResultFields(cellsim::RunFailedAnnouncement(cellsim::ErrorText(error, AppLanguage()), AppLanguage()));
        ReportError(error);
    } catch (const std::exception& error) {
        DescribeResultFields(cellsim::RunFailedAnnouncement(cellsim::ErrorText(error, AppLanguage()), AppLanguage()));
        ReportError(error);
    }
    if (m_closeAfterRun)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::DescribeResultFields(const std::string& sentence)
{
    for (QLineEdit* result : {Edit8, Edit9, Edit10, Edit11, Edit12})
        result->setAccessibleDescription(QString::fromStdString(sentence));
}

void TForm1::ClearFigures()
{
    for (QLineEdit* result : {Edit8, Edit9, Edit10, Edit11, Edit12}) {
        result->clear();
        result->setAccessibleDescription(QString());
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_run) {
        m_closeAfterRun = true;
        m_run->RequestCancel();
        event->ignore();
        return;
    }
    m_closeAfterRun = false;
    QWidget::closeEvent(event);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // On a screen too small for the designed place, the window moves (and
    // if need be shrinks) into the screen's available area.
    if (const QScreen* shownOn = screen()) {
        const QRect frame = frameGeometry();
        const QRect placed = WindowPlacement(frame, shownOn->availableGeometry());
        if (placed != frame) {
            resize(size() - (frame.size() - placed.size()));
            move(placed.topLeft());
        }
    }
    // The first tab stop takes the focus with its text selected, as Tab would leave it.
    Edit1->setFocus(Qt::TabFocusReason);
    Edit1->selectAll();
}
