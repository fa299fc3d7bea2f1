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
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

#include "fastlineseries.h"
#include "runrecord.h"
#include "ui_unit1.h"

class QAction;
class QContextMenuEvent;
class QMenu;
class RunProgress;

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
    };
    using SaveFileChooser =
        std::function<SaveChoice(QWidget* parent, const QString& caption, const QStringList& filters)>;
    SaveFileChooser ChooseSaveFile;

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
    // The series each run is drawn with in compare mode, aligned with Runs().
    const std::vector<FastLineSeries*>& RunSeries() const { return m_runSeries; }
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

    bool m_shown = false;
    RunProgress* m_run = nullptr; // the run in progress, if any
    bool m_closeAfterRun = false;

    std::vector<cellsim::RunRecord> m_runs;
    std::vector<FastLineSeries*> m_runSeries;   // empty unless in compare mode
    std::vector<FastLineSeries*> m_powerSeries; // empty unless the power curves are shown
};

// The main window, while it exists.
extern TForm1* Form1;
