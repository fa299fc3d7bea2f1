#pragma once
// The main window: seven parameter fields, the START button, the
// characteristic chart and five result fields, laid out by unit1.ui at fixed
// pixel positions inside a scrolling client area.
//
// The chart's context menu adds what the fixed layout leaves out: clearing
// the chart, a curve of its own for each run, the power curves, and copying
// or saving the chart and the runs' data. Until it is used the window works
// as it always has.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "fastlineseries.h"
#include "batchrows.h"
#include "fitsession.h"
#include "measuredcurve.h"
#include "runrecord.h"
#include "ui_unit1.h"

class QAction;
class QContextMenuEvent;
class QMenu;
class RunProgress;
class FitResultWindow;
class BatchWindow;

class TForm1 : public QWidget, public Ui_TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // The chart's one series (number 0), owned by the window.
    FastLineSeries* Series1 = nullptr;

    // The chart's context menu and its items, in menu order.
    QMenu* ChartMenu = nullptr;
    QAction* ClearChartAction = nullptr;  // 「グラフを消去」
    QAction* CompareRunsAction = nullptr; // 「実行ごとに別の曲線」, checkable
    QAction* ShowPowerAction = nullptr;   // 「出力電力を表示」, checkable
    QAction* CopyImageAction = nullptr;   // 「画像をコピー」
    QAction* SaveImageAction = nullptr;   // 「画像を保存...」
    QAction* SaveDataAction = nullptr;    // 「データを保存...」
    // After a separator: the measured curve and the fit.
    QAction* OpenMeasuredAction = nullptr;  // 「測定データを開く...」
    QAction* FitAction = nullptr;           // 「フィット」, enabled with a measured curve
    QAction* CloseMeasuredAction = nullptr; // 「測定データを閉じる」
    QAction* ShowAllAction = nullptr;       // 「全体を表示」

    // The fitted cell's curve over the measured voltages (no points until a fit).
    FastLineSeries* FittedSeries = nullptr;

    QAction* LanguageAction = nullptr;    // 「English で表示」, after a separator: the other language

    // Writes every text of the window in the window's language (AppLanguage):
    // captions, units, tooltips and accessible names, the chart's title, axes,
    // legend and description, and the menu.
    void ApplyLanguage();
    // Makes language the window's language, remembered in the user's settings.
    void ChooseLanguage(cellsim::Language language);

    // Asks where to save: the file name (empty when the user cancelled) and
    // the name filter chosen. The default is the toolkit's save dialog,
    // which asks before it overwrites a file; tests put their own here.
    struct SaveChoice {
        QString FileName;
        QString Filter;
        // Every file chosen where several may be (the open dialog), the
        // first of them in FileName; empty means FileName alone.
        QStringList FileNames = {};
    };
    using SaveFileChooser =
        std::function<SaveChoice(QWidget* parent, const QString& caption, const QStringList& filters)>;
    SaveFileChooser ChooseSaveFile;
    // Asks which files to open, starting in folder with the filter selected:
    // the files' names (empty when the user cancelled) and the filter chosen.
    // The default is the toolkit's open dialog; tests put their own here.
    struct OpenRequest {
        QString Caption;
        QStringList Filters;
        QString Folder;
        QString SelectedFilter;
    };
    using OpenFileChooser = std::function<SaveChoice(QWidget* parent, const OpenRequest& request)>;
    OpenFileChooser ChooseOpenFile;

    enum class ImageFormat { Png, Svg };

    // Writes the initial texts of the twelve fields. Runs once, as the last
    // step of construction.
    void FormCreate();

    // START: reads Edit1 … Edit7, runs one sweep whose points go to series
    // number 0 of Chart1 (or to the run's own series in compare mode), and
    // writes the five figures into Edit8 … Edit12. Any error ends it where it
    // arises and is shown in the error box. A long run shows a progress box;
    // its Cancel ends the run quietly, keeping the points so far.
    void Button1Click();

    // Every run since the chart was last cleared, oldest first.
    const std::vector<cellsim::RunRecord>& Runs() const { return m_runs; }
    // The series each run is drawn with while runs are drawn apart, aligned with Runs().
    const std::vector<FastLineSeries*>& RunSeries() const { return m_runSeries; }
    // Each run on a series of its own: in compare mode, and while a measured
    // curve is open (a START after a fit would otherwise join its curve to
    // the earlier run's in the one red line).
    bool RunsApart() const;
    // The power curves shown, one per run, aligned with Runs().
    const std::vector<FastLineSeries*>& PowerSeries() const { return m_powerSeries; }

    // The chart as an image at its size times the screen's scale factor.
    QImage ChartImage() const;
    // Save the chart image or the runs' CSV into fileName, through a
    // temporary file in the same folder that replaces it only when complete.
    // A failure is shown in the error box with the reason and the file name,
    // leaves any earlier file as it was, and returns false.
    bool SaveChartImage(const QString& fileName, ImageFormat format);
    bool SaveRunData(const QString& fileName);

    // Reads a measured curve from the file and shows it, replacing the one
    // shown. When the reader had to assume something, the reading dialog
    // ("ReadingDialog", confirm "MeasuredOK") shows the first lines and its
    // choices first. A file that cannot be read, or a dialog cancelled,
    // changes nothing (the error box tells the reader's message). Returns
    // true when the curve was opened.
    bool OpenMeasuredFile(const QString& fileName);
    const std::optional<cellsim::fit::MeasuredCurve>& Measured() const { return m_measured; }
    // Several files at once (one file is OpenMeasuredFile): the batch table
    // ("BatchTable") opens beside the window and fills as the curves are
    // fitted; a row chosen there shows its curve and fit here and in the
    // result window. It replaces an earlier batch table. The fields that do
    // not read, or a voltage window that does not, give the error box and
    // no table. Returns true when the table opened.
    bool OpenMeasuredFiles(const QStringList& fileNames);
    BatchWindow* BatchTable() const;
    // The threads a batch fits with; 0: QThread::idealThreadCount().
    unsigned BatchJobs = 0;
    // The options every curve of a batch is read and fitted with.
    cellsim::CurveFitOptions BatchOptions() const;
    // Writes text into fileName as the chart's data is saved (through a
    // temporary file; a failure in the error box). Returns false on failure.
    bool WriteTextFile(const QString& fileName, const std::string& text);
    // The last fit to the measured curve shown, if any.
    const std::optional<cellsim::FitOutcome>& LastFit() const { return m_lastFit; }
    // 「フィット」: the hold dialog ("HoldDialog", "FitOK"), then the fit off
    // this thread with the progress box of long runs; on success the five
    // fields get the fitted texts, the fitted curve is drawn and the result
    // window ("FitResult") comes up. An error leaves the fields as they were.
    void FitMeasured();
    void CloseMeasured();
    // 「全体を表示」: axes that show every run, the measured points and the
    // fitted curve; undone like a zoom.
    void ShowAll();
    // The parameters the hold dialog holds, remembered while the program runs.
    cellsim::HeldParameters HeldParameters{};
    // The hold dialog's voltage window (from, to), remembered likewise.
    std::pair<QString, QString> VoltageRangeTexts;
    // The hold dialog's 95 % intervals, remembered likewise.
    cellsim::fit::FitIntervals FitIntervals = cellsim::fit::FitIntervals::Linear;
    FitResultWindow* ResultWindow() const;

    // Opens the chart's context menu at globalPosition.
    void ShowChartMenu(const QPoint& globalPosition);

protected:
    void showEvent(QShowEvent* event) override;
    // Closing the window during a run cancels the run; the window closes
    // once the run has ended.
    void closeEvent(QCloseEvent* event) override;
    // The menu key over the chart opens the chart's menu, wherever the
    // keyboard focus is.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ConfigureChart();
    void ConfigureChartMenu();
    void ConfigureAccessibility();
    // What a screen reader says of the result fields after a run that gave
    // no figures: the same sentence for all five.
    void DescribeResultFields(const std::string& sentence);
    // Empties the five result fields, which then describe nothing.
    void ClearFigures();
    // Opens the chart's menu for the menu key when the pointer is over the chart.
    bool ChartMenuFromKeyboard(const QContextMenuEvent& event);

    void ClearChart();
    void CopyImage();
    void SaveImageChosen();
    void SaveDataChosen();
    // Puts the runs' points into the series again after the compare mode changed.
    void RebuildRunSeries();
    // After a run, whatever ended it: drops a run without points, then decorates.
    void FinishRun();
    // Legend, power curves, markers and the chart's description, from the runs.
    void UpdateRunDecorations();
    FastLineSeries* NewRunSeries(std::size_t run);
    void OpenMeasuredChosen();
    // Forgets the fit: the fitted curve leaves the chart, the result window closes.
    void ForgetFit();
    void ShowFitResult();
    // The batch table's curve at index, as a fit of a file opened alone shows it.
    void ShowBatchCurve(std::size_t index);

    bool m_shown = false;
    RunProgress* m_run = nullptr; // the run in progress, if any
    bool m_closeAfterRun = false;

    std::vector<cellsim::RunRecord> m_runs;
    std::vector<FastLineSeries*> m_runSeries;   // empty unless RunsApart()
    std::vector<FastLineSeries*> m_powerSeries; // empty unless the power curves are shown

    std::optional<cellsim::fit::MeasuredCurve> m_measured;
    // The measured file's bytes and the options that read it: a fit reads
    // them again when a density needs another area than the one it was read with.
    std::string m_measuredBytes;
    cellsim::fit::ReadOptions m_measuredOptions;
    std::optional<cellsim::FitOutcome> m_lastFit;
    // The curve the last fit was of: the measured curve, or its points
    // inside the voltage window.
    std::optional<cellsim::fit::MeasuredCurve> m_fitCurve;
    QPointer<FitResultWindow> m_resultWindow;
    QPointer<BatchWindow> m_batchWindow;
};

// The main window, while it exists.
extern TForm1* Form1;
