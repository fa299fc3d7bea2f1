#pragma once
// The batch table: several measured files opened at once, every curve of
// every file read and fitted as ivfit --batch does (frontend/batchrows.h),
// off the user-interface thread, a row per curve as it is done, with box
// plots of the figures per group. Not modal: the chart stays usable, and a
// row chosen in the table shows its curve and fit there.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batchrows.h"
#include "batchtable.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

// Object name "BoxPlots": the four quantities of BatchBoxPlots side by side,
// for each group a box from the lower to the upper quartile, the median as a
// line across it, whiskers to the minimum and maximum and the curves' values
// as points over the box; the groups' names below.
class BoxPlotView : public QWidget {
    Q_OBJECT

public:
    explicit BoxPlotView(QWidget* parent);
    void SetPlots(std::vector<cellsim::BoxPlot> plots);
    const std::vector<cellsim::BoxPlot>& Plots() const { return m_plots; }
    // Where the plot draws (widget coordinates): the box of a group, and
    // the centre of its point k.
    QRectF BoxRectangle(std::size_t plot, std::size_t group) const;
    QPointF PointCentre(std::size_t plot, std::size_t group, std::size_t point) const;
    // The name a group goes by below its box: the pattern's capture, or
    // BatchAllGroup for the one group of an empty pattern.
    void SetAllGroupName(const QString& name);

    static const QColor BoxColour;
    static const QColor PointColour;

    QSize sizeHint() const override { return {720, 260}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF PanelArea(std::size_t plot) const;
    // The values a plot's panel spans, lowest to highest, a margin beyond
    // its groups' extremes.
    std::pair<double, double> ValueRange(std::size_t plot) const;
    // The value's height in a plot's panel.
    double YOf(std::size_t plot, double value) const;
    double XOf(std::size_t plot, std::size_t group) const;

    std::vector<cellsim::BoxPlot> m_plots;
    QString m_allGroup;
};

// Object name "BatchTable". The table "BatchRows" (headers the CSV's
// column names), the group field "BatchGroup" with its error "BatchGroupError",
// the box plots, the progress line "BatchProgress" with "BatchCancelButton",
// "SaveTableButton" and "CloseBatchButton". Escape closes it; closing it
// cancels a batch still running (the rows done stay).
class BatchWindow : public QDialog {
    Q_OBJECT

public:
    // A curve as the table keeps it: its row, and what was read and fitted,
    // to show when the row is chosen.
    struct Curve {
        cellsim::batch::CurveRow Row;
        std::optional<cellsim::fit::MeasuredCurve> Measured;
        std::optional<cellsim::FitOutcome> Outcome;
        // The file's bytes and the options that read this curve, so that
        // the window can fit it again as it fits a file it opened.
        std::shared_ptr<const std::string> Bytes;
        cellsim::fit::ReadOptions Reading;
    };

    // paths are read; files are the names the table gives them (its file
    // column), in the same order. jobs threads fit the files.
    BatchWindow(QWidget* parent, QStringList paths, QStringList files, cellsim::CurveFitOptions options,
                unsigned jobs);
    ~BatchWindow() override;

    void ApplyLanguage();

    // Whether the fits are still going.
    bool Running() const { return m_running; }
    // Ends the run once the fits under way end; the rows done stay.
    void Cancel();
    bool Cancelled() const { return m_cancelled; }

    // Every curve done, in the files' and blocks' order.
    const std::vector<Curve>& Curves() const { return m_curves; }
    // ivfit's CSV of the rows done, in their order (not the table's).
    std::string TableCsv() const;
    // 「表を保存...」: asks where (the window's save dialog) and writes a
    // byte-order mark and TableCsv.
    void SaveTableChosen();
    // Escape, as the window's close: the run is cancelled, the rows stay.
    void reject() override;

    QTableWidget* Table = nullptr;
    QLineEdit* GroupField = nullptr;
    QLabel* GroupCaption = nullptr;
    QLabel* GroupError = nullptr;
    BoxPlotView* Plots = nullptr;
    QLabel* PlotsCaption = nullptr;
    QLabel* ProgressLabel = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* CloseButton = nullptr;

signals:
    // Rows were added to the table (on this thread).
    void RowsAdded(std::size_t count);
    // The run ended: all done, cancelled, or failed.
    void Finished();
    // A row was chosen: the curve's index in Curves().
    void CurveChosen(std::size_t index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The rows of one file as a worker made them.
    struct FileResult {
        std::vector<Curve> Curves;
    };
    FileResult FitFile(std::size_t index);
    // On this thread: takes the results the workers handed over.
    void TakeResults();
    void AddRow(std::size_t index);
    void RunEnded();
    void UpdateProgress();
    void UpdatePlots();
    void RowChosen();
    void Stop();

    // Read on the run's threads: plain strings, which reading does not change.
    std::vector<std::string> m_paths;
    std::vector<std::string> m_files;
    cellsim::CurveFitOptions m_options;
    unsigned m_jobs;

    std::vector<Curve> m_curves;
    std::size_t m_filesDone = 0;
    std::size_t m_failed = 0;
    bool m_running = true;
    bool m_cancelled = false;
    std::chrono::steady_clock::time_point m_started;

    // The plots follow the rows at most this often while the run goes on.
    QTimer* m_plotTimer = nullptr;

    // The hand-over from the run's thread: results wait here until this
    // thread takes them, and the run goes on only while fewer than jobs
    // wait: memory stays bounded, and with one job a Cancel seen with a
    // row stops the next file.
    std::mutex m_mutex;
    std::condition_variable m_taken;
    std::deque<FileResult> m_handed;
    std::size_t m_handedCount = 0; // results handed over so far
    std::size_t m_takenCount = 0;  // of them, taken and shown
    bool m_ended = false;
    std::atomic<bool> m_stop{false};
    // What ended the run other than a cancel (set on the run's thread
    // before it hands over its end).
    std::exception_ptr m_failure;
    std::thread m_thread;
};
