// The chart menu's measured curve and fit: opening a measured file, the
// fit off the user-interface thread, closing the curve and showing all.

#include "unit1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "applanguage.h"
#include "batchwindow.h"
#include "cellparameters.h"
#include "decimalseparator.h"
#include "errorreport.h"
#include "errors.h"
#include "fieldtext.h"
#include "fitwindows.h"
#include "measuredview.h"
#include "runprogress.h"
#include "usersettings.h"
#include "windowplacement.h"

namespace {

// The file's first lines for the reading dialog, as text.
QString FirstLines(const QByteArray& bytes, int count)
{
    QString text;
    qsizetype start = 0;
    for (int line = 0; line < count && start < bytes.size(); ++line) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        text += QString::fromUtf8(bytes.mid(start, end - start)).remove(QLatin1Char('\r')) + QLatin1Char('\n');
        start = end + 1;
    }
    return text;
}

const QString MeasuredFolderKey = QStringLiteral("measured/folder");
const QString MeasuredFilterKey = QStringLiteral("measured/filter");

} // namespace

FitResultWindow* TForm1::ResultWindow() const { return m_resultWindow; }

void TForm1::OpenMeasuredChosen()
{
    // Ctrl+O may come while a run or a fit holds the window.
    if (m_run)
        return;
    // The folder and the filter of the last file opened, kept between runs;
    // the filter by its place in the list, which is the same in both languages.
    const QStringList filters{Text(cellsim::measured::MeasuredFilesFilter), Text(cellsim::measured::AllFilesFilter)};
    QSettings settings = UserSettings();
    const QString folder = settings.value(MeasuredFolderKey).toString();
    const int filterIndex = std::clamp(settings.value(MeasuredFilterKey, 0).toInt(), 0, int(filters.size()) - 1);
    const SaveChoice choice = ChooseOpenFile(
        this, {Text(cellsim::measured::OpenMeasuredTitle), filters, folder, filters[filterIndex]});
    if (choice.FileName.isEmpty())
        return;
    settings.setValue(MeasuredFolderKey, QFileInfo(choice.FileName).absolutePath());
    settings.setValue(MeasuredFilterKey, std::max<qsizetype>(0, filters.indexOf(choice.Filter)));
    OpenMeasuredFiles(choice.FileNames.isEmpty() ? QStringList{choice.FileName} : choice.FileNames);
}

BatchWindow* TForm1::BatchTable() const { return m_batchWindow; }

cellsim::CurveFitOptions TForm1::BatchOptions() const
{
    // What ivfit --batch is given for the same files (its CSV is the table's):
    //   --area <area field> --temperature <temperature field>
    //   --hold P=<field> for each parameter the hold dialog holds
    //   --voltage-range FROM:TO when the hold dialog has a voltage window
    //   --intervals profile when the hold dialog chooses profile likelihood
    //   --lang <the window's language>
    // every number written with "." (the fields' separator replaced). The
    // area field is the area of every curve, as --area makes it (AreaGiven),
    // even where a file states one: the window cannot ask for each file as
    // it asks for one file opened alone, and a batch of one mask's cells has
    // one area; the row's area_cm2 says which was used.
    const char separator = DecimalSeparator();
    const QLineEdit* const inputs[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7};
    cellsim::FieldTexts fields;
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        fields[static_cast<std::size_t>(k)] = inputs[k]->text().toStdString();
    // A field that is not a number gets START's box, as before a fit.
    cellsim::FitInputsFromFields(fields, HeldParameters, separator);
    cellsim::FieldTexts texts;
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        texts[static_cast<std::size_t>(k)] = cellsim::DefaultEnteredText(k, cellsim::BatchSeparator);
    const auto given = [&](int field) {
        std::string text = fields[static_cast<std::size_t>(field)];
        std::replace(text.begin(), text.end(), separator, cellsim::BatchSeparator);
        texts[static_cast<std::size_t>(field)] = text;
    };
    given(1);
    given(6);
    for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
        if (HeldParameters[static_cast<std::size_t>(j)])
            given(cellsim::FieldOfFitParameter[j]);
    cellsim::CurveFitOptions options;
    options.Given = cellsim::FitInputsFromFields(texts, HeldParameters, cellsim::BatchSeparator);
    if (const int field = cellsim::ImpossibleInputField(options.Given); field >= 0)
        throw cellsim::Exception(Text(cellsim::measured::ImpossibleInputText[field]).toStdString());
    options.AreaGiven = true;
    const cellsim::VoltageRange range = cellsim::VoltageRangeFromTexts(
        VoltageRangeTexts.first.toStdString(), VoltageRangeTexts.second.toStdString(), separator, AppLanguage());
    options.Reading = cellsim::WithVoltageRange(cellsim::fit::ReadOptions{}, range);
    options.Reading.Area = options.Given.Options.Area;
    options.Intervals = FitIntervals;
    options.MessageLanguage = AppLanguage();
    return options;
}

bool TForm1::OpenMeasuredFiles(const QStringList& fileNames)
{
    if (m_run || fileNames.isEmpty())
        return false;
    if (fileNames.size() == 1)
        return OpenMeasuredFile(fileNames.constFirst());
    try {
        const cellsim::CurveFitOptions options = BatchOptions();
        // The files in the order of their names' bytes, as ivfit lists a
        // folder; each named in the table as a path from the first one's
        // folder (the name alone for the files of one folder).
        QStringList paths = fileNames;
        std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
            return QFileInfo(a).fileName().toUtf8() < QFileInfo(b).fileName().toUtf8() ||
                   (QFileInfo(a).fileName() == QFileInfo(b).fileName() && a.toUtf8() < b.toUtf8());
        });
        const QDir folder = QFileInfo(paths.constFirst()).absoluteDir();
        QStringList names;
        for (const QString& path : paths)
            names << folder.relativeFilePath(QFileInfo(path).absoluteFilePath());
        delete m_batchWindow;
        const unsigned jobs = BatchJobs ? BatchJobs : static_cast<unsigned>(std::max(1, QThread::idealThreadCount()));
        m_batchWindow = new BatchWindow(this, paths, names, options, jobs);
        m_batchWindow->setFont(font());
        m_batchWindow->addAction(OpenMeasuredAction);
        connect(m_batchWindow, &BatchWindow::CurveChosen, this, &TForm1::ShowBatchCurve);
        // Beside the window, as the result window; the result window then
        // finds its own place clear of both where the screen has room.
        if (const QScreen* shownOn = screen()) {
            const QRect chart(Chart1->mapToGlobal(QPoint(0, 0)), Chart1->size());
            m_batchWindow->move(BesidePlacement(frameGeometry(), chart, m_batchWindow->frameGeometry().size(),
                                                shownOn->availableGeometry()));
        }
        m_batchWindow->show();
        // The keyboard goes on in the table, as in a dialog just opened.
        m_batchWindow->raise();
        m_batchWindow->activateWindow();
        m_batchWindow->Table->setFocus(Qt::TabFocusReason);
        return true;
    } catch (const std::exception& error) {
        ReportError(error);
    }
    return false;
}

void TForm1::ShowBatchCurve(std::size_t index)
{
    if (m_run || !m_batchWindow || index >= m_batchWindow->Curves().size())
        return;
    const BatchWindow::Curve& chosen = m_batchWindow->Curves()[index];
    // A row whose curve could not be read or fitted shows nothing else.
    if (!chosen.Measured || !chosen.Outcome)
        return;
    m_measured = *chosen.Measured;
    m_measuredBytes = *chosen.Bytes;
    m_measuredOptions = chosen.Reading;
    ForgetFit();
    m_lastFit = *chosen.Outcome;
    m_fitCurve = *chosen.Measured;
    const cellsim::ChartPoints points = cellsim::FittedCurvePoints(m_lastFit->Cell, *m_measured);
    for (std::size_t k = 0; k < points.X.size(); ++k)
        FittedSeries->AddSeriesPoint(points.X[k], points.Y[k], QString(), DefaultPointColour);
    Chart1->AddSeries(FittedSeries);
    RebuildRunSeries();
    const cellsim::ChartRanges fixed{Chart1->UnzoomedBottomRange(), Chart1->UnzoomedLeftRange()};
    if (cellsim::PointsOutside(cellsim::MeasuredChartPoints(*m_measured), fixed))
        ShowAll();
    ShowFitResult();
}

bool TForm1::OpenMeasuredFile(const QString& fileName)
{
    if (m_run)
        return false;
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw cellsim::Exception(
                QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), file.errorString()).toStdString());
        // One byte more than the reader takes, so it refuses a larger file.
        const QByteArray bytes = file.read(static_cast<qint64>(cellsim::fit::MaximumBytes) + 1);
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        const std::string name = QFileInfo(fileName).fileName().toStdString();
        // Currents given as densities need the area: the field's, or the
        // reader's own default while the field holds no number.
        cellsim::fit::ReadOptions options;
        try {
            options.Area = cellsim::fit::FieldTextValue(1, Edit2->text().toStdString(), DecimalSeparator());
        } catch (const cellsim::Exception&) {
        }
        // The reader's errors reach the box in the window's language (ErrorText).
        cellsim::fit::MeasuredCurve curve = cellsim::fit::ReadMeasuredCurve(view, name, options);
        // The dialog also comes up for a file that states an area other
        // than the field's, to offer it.
        const bool otherArea = curve.Reading.StatedArea && *curve.Reading.StatedArea != options.Area;
        if (!curve.Reading.Assumed.empty() || otherArea) {
            ReadingDialog dialog(this, curve, FirstLines(bytes, 12));
            if (dialog.exec() != QDialog::Accepted)
                return false;
            double area = options.Area;
            const std::optional<QString> areaText = dialog.ChosenAreaText();
            if (areaText)
                area = *curve.Reading.StatedArea;
            options = dialog.Options(area);
            curve = cellsim::fit::ReadMeasuredCurve(view, name, options);
            if (areaText)
                Edit2->setText(*areaText);
        }
        // A dark curve has no photocurrent: Jph starts held (at 0) for it,
        // and free again for a lit curve after a dark one.
        if (curve.Reading.Dark)
            HeldParameters[cellsim::fit::FitJph] = true;
        else if (m_measured && m_measured->Reading.Dark)
            HeldParameters[cellsim::fit::FitJph] = false;
        m_measured = std::move(curve);
        m_measuredBytes.assign(view);
        m_measuredOptions = options;
        ForgetFit();
        // The runs so far each get their own series (RunsApart).
        RebuildRunSeries();
        // A curve the fixed axes cannot hold (a large cell) is shown whole.
        const cellsim::ChartRanges fixed{Chart1->UnzoomedBottomRange(), Chart1->UnzoomedLeftRange()};
        if (cellsim::PointsOutside(cellsim::MeasuredChartPoints(*m_measured), fixed))
            ShowAll();
        return true;
    } catch (const std::exception& error) {
        ReportError(error);
    }
    return false;
}

void TForm1::CloseMeasured()
{
    if (m_run)
        return;
    m_measured.reset();
    ForgetFit();
    RebuildRunSeries();
}

void TForm1::ForgetFit()
{
    m_lastFit.reset();
    m_fitCurve.reset();
    FittedSeries->Clear();
    Chart1->RemoveSeries(FittedSeries);
    if (m_resultWindow)
        m_resultWindow->hide();
}

void TForm1::ShowAll()
{
    std::optional<double> power;
    if (ShowPowerAction->isChecked())
        power = Chart1->RightAxisScale();
    cellsim::ChartPoints fitted;
    fitted.X = FittedSeries->Points().XValues();
    fitted.Y = FittedSeries->Points().YValues();
    const auto ranges = cellsim::ShowAllRanges(m_runs, m_measured ? &*m_measured : nullptr, &fitted, power);
    if (ranges)
        Chart1->ShowRanges(ranges->Bottom, ranges->Left);
}

void TForm1::FitMeasured()
{
    if (m_run || !m_measured)
        return;
    bool fitted = false;
    try {
        const char separator = DecimalSeparator();
        QLineEdit* const inputs[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7};
        cellsim::FieldTexts texts;
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            texts[static_cast<std::size_t>(k)] = inputs[k]->text().toStdString();
        // The area and the temperature first: a field that is not a number
        // gets START's box before any dialog.
        cellsim::FitInputsFromFields(texts, {}, separator);
        HoldDialog holds(this, HeldParameters, cellsim::FitFieldTexts(texts, HeldParameters, m_measured->Reading),
                         VoltageRangeTexts, FitIntervals);
        if (holds.exec() != QDialog::Accepted)
            return;
        HeldParameters = holds.Held();
        VoltageRangeTexts = holds.RangeTexts();
        FitIntervals = holds.Intervals();
        const cellsim::VoltageRange range = cellsim::VoltageRangeFromTexts(
            VoltageRangeTexts.first.toStdString(), VoltageRangeTexts.second.toStdString(), separator, AppLanguage());
        const bool windowed = range.Minimum || range.Maximum;
        texts = cellsim::FitFieldTexts(texts, HeldParameters, m_measured->Reading);
        cellsim::FitInputs fitInputs = cellsim::FitInputsFromFields(texts, HeldParameters, separator);
        fitInputs.Options.Intervals = FitIntervals;
        // An input the fit cannot take: a box, and nothing changes.
        if (const int field = cellsim::ImpossibleInputField(fitInputs); field >= 0)
            throw cellsim::Exception(Text(cellsim::measured::ImpossibleInputText[field]).toStdString());
        // Densities are currents with the area in force now: the fit's
        // first stage reads the file again with it.
        std::optional<cellsim::fit::ReadOptions> reread;
        if (m_measured->Reading.DensityArea != 0 && m_measured->Reading.DensityArea != fitInputs.Options.Area) {
            reread = m_measuredOptions;
            reread->Area = fitInputs.Options.Area;
        }

        RunProgress progress(this);
        progress.SetMessage(Text(cellsim::measured::FitRunningText));
        m_run = &progress;
        struct ForgetRun {
            RunProgress*& run;
            ~ForgetRun() { run = nullptr; }
        } forgetRun{m_run};

        // The fit runs on its own thread; this one keeps the progress box
        // and its Cancel going, and waits for the fit to end either way.
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        std::atomic<int> stage{static_cast<int>(reread || windowed ? cellsim::fit::FitStage::Reading
                                                                   : cellsim::fit::FitStage::Search)};
        std::optional<cellsim::FitOutcome> outcome;
        std::optional<cellsim::fit::MeasuredCurve> rereadCurve;
        // The points inside the voltage window, when there is one.
        std::optional<cellsim::fit::MeasuredCurve> windowCurve;
        std::exception_ptr failure;
        // Nothing changes the curve or its bytes while m_run is set.
        std::thread worker([&] {
            try {
                if (reread)
                    rereadCurve = cellsim::fit::ReadMeasuredCurve(m_measuredBytes, m_measured->Name, *reread);
                const cellsim::fit::MeasuredCurve& whole = rereadCurve ? *rereadCurve : *m_measured;
                if (windowed)
                    windowCurve = cellsim::fit::ReadMeasuredCurve(
                        m_measuredBytes, m_measured->Name,
                        cellsim::WithVoltageRange(reread ? *reread : m_measuredOptions, range));
                const cellsim::fit::MeasuredCurve& fitted = windowCurve ? *windowCurve : whole;
                // The objective as ivfit chooses it for the points fitted.
                cellsim::FitInputs inputs = fitInputs;
                cellsim::ChooseObjective(inputs, fitted.Reading);
                outcome = cellsim::FitMeasuredCurveFromFields(
                    fitted, inputs, separator,
                    [&cancel] {
                        if (cancel.load())
                            throw cellsim::ERunCancelled();
                    },
                    [&stage](cellsim::fit::FitStage s) { stage.store(static_cast<int>(s)); });
                if (windowCurve)
                    cellsim::AddOutsideResiduals(*outcome, whole, *windowCurve, separator);
            } catch (...) {
                failure = std::current_exception();
            }
            done.store(true);
        });
        while (!done.load()) {
            progress.SetStage(stage.load());
            try {
                progress.Look(0);
            } catch (const cellsim::ERunCancelled&) {
                cancel.store(true);
            }
            QThread::msleep(5);
        }
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
        if (rereadCurve) {
            m_measured = std::move(*rereadCurve);
            m_measuredOptions = *reread;
            ForgetFit();
            UpdateRunDecorations();
        }
        const cellsim::fit::MeasuredCurve& curve = *m_measured;
        // The fitted cell's sweep has no stage of the fit's.
        progress.SetStage(-1);

        BeginMathErrorRun();
        cellsim::SweepFittedCell(*outcome, separator, [&progress](double v) { progress.Look(v); });
        bool changed = false;
        for (int j = 0; j < cellsim::fit::FitParameterCount; ++j) {
            const int field = cellsim::FieldOfFitParameter[j];
            const QString text = QString::fromStdString(outcome->Texts[static_cast<std::size_t>(field)]);
            changed = changed || inputs[field]->text() != text;
            inputs[field]->setText(text);
        }
        // The figures were those of the fields before the fit; the next
        // START writes the fitted cell's.
        if (changed)
            ClearFigures();
        ForgetFit();
        m_lastFit = std::move(outcome);
        m_fitCurve = windowCurve ? std::move(*windowCurve) : *m_measured;
        const cellsim::ChartPoints points = cellsim::FittedCurvePoints(m_lastFit->Cell, curve);
        for (std::size_t k = 0; k < points.X.size(); ++k)
            FittedSeries->AddSeriesPoint(points.X[k], points.Y[k], QString(), DefaultPointColour);
        // Above the runs' curves, below the measured points.
        Chart1->AddSeries(FittedSeries);
        UpdateRunDecorations();
        fitted = true;
    } catch (const cellsim::ERunCancelled&) {
        // Cancel changes nothing: the fields keep their texts.
    } catch (const std::exception& error) {
        ReportError(error);
    }
    if (fitted)
        ShowFitResult();
    if (m_closeAfterRun)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::ShowFitResult()
{
    if (!m_lastFit || !m_measured)
        return;
    if (!m_resultWindow) {
        m_resultWindow = new FitResultWindow(this);
        m_resultWindow->setFont(font());
        m_resultWindow->adjustSize();
        m_resultWindow->addAction(OpenMeasuredAction);
    }
    // Each time it comes up (not while it stays up): beside the window where
    // the screen has room, else below it, and never over the chart where the
    // screen has any other place.
    if (const QScreen* shownOn = screen(); shownOn && !m_resultWindow->isVisible()) {
        const QRect chart(Chart1->mapToGlobal(QPoint(0, 0)), Chart1->size());
        m_resultWindow->move(BesidePlacement(frameGeometry(), chart, m_resultWindow->frameGeometry().size(),
                                             shownOn->availableGeometry()));
    }
    m_resultWindow->Show(m_fitCurve ? *m_fitCurve : *m_measured, *m_lastFit, Chart1->BottomAxis().Range);
}
