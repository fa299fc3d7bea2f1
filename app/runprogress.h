#pragma once
// Watches one START run through the sweep's monitor. A run that is still
// going after ShowAfter gets a small box with the voltage reached, the
// points so far and a Cancel button; from then on the monitor lets the event
// loop run now and then, so the box repaints and Cancel is seen, and the
// window takes no input but a close request, which cancels the run. A
// shorter run shows nothing and dispatches no event.
//
// Everything here runs on the GUI thread, inside the run.

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "runprogresstext.h"

class QLabel;
class QPushButton;

// The box: object name "RunProgressBox", its button "CancelButton". Closing
// it or pressing Escape counts as Cancel.
class RunProgressBox : public QDialog {
    Q_OBJECT

public:
    explicit RunProgressBox(QWidget* window);

    void Show(double voltage, std::uint64_t points);
    // For work without voltages and points (a fit): the one text instead.
    void ShowMessage(const QString& text);
    // A fit: the text, the stage it is in and the time so far.
    void ShowStage(const QString& text, const QString& stage, const QString& time);

    QLabel* MessageLabel = nullptr;
    QLabel* StageLabel = nullptr; // "StageLabel"
    QLabel* TimeLabel = nullptr;  // "TimeLabel"
    QLabel* VoltageLabel = nullptr;
    QLabel* PointsLabel = nullptr;
    QPushButton* CancelButton = nullptr;
};

// Keeps the user's input (mouse, keys, touch, drops) away from a window and
// everything in it while it is installed on the application; paint, resize
// and close events still reach it. Escape pressed there calls onEscape, as
// it would in the box.
class RunInputBlocker : public QObject {
public:
    RunInputBlocker(QWidget* window, std::function<void()> onEscape)
        : m_window(window), m_onEscape(std::move(onEscape))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool InWindow(QObject* watched) const;

    QPointer<QWidget> m_window;
    std::function<void()> m_onEscape;
};

class RunProgress {
public:
    // A run this long [ms] gets the box; the box's sight of it is kept fresh
    // every RefreshInterval [ms]. Time spent in a math-error box does not
    // count: the run itself was not working then.
    static constexpr std::chrono::milliseconds ShowAfter = cellsim::RunProgressShowAfter;
    static constexpr std::chrono::milliseconds RefreshInterval{50};

    // Starts the clock. window owns the box while it is up.
    explicit RunProgress(QWidget* window);
    // Closes the box, if one came up.
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // The sweep's monitor: throws cellsim::ERunCancelled once Cancel was asked for.
    void Look(double voltage);
    // Called by the point sink for every point of the run.
    void PointAdded() { ++m_points; }

    // The box says this instead of the voltage and the points (a fit).
    void SetMessage(const QString& text) { m_message = text; }
    // With a message: the stage the work is in (cellsim::fit::FitStage as a
    // number; −1 for none), shown with the time so far.
    void SetStage(int stage) { m_stage = stage; }

    // Makes the next Look end the run.
    void RequestCancel() { m_cancelRequested = true; }
    bool CancelRequested() const { return m_cancelRequested; }

    RunProgressBox* Box() const { return m_box; }

private:
    std::chrono::milliseconds RunTime() const;
    void Refresh();

    QPointer<QWidget> m_window;
    QPointer<RunProgressBox> m_box;
    std::unique_ptr<RunInputBlocker> m_blocker; // while the box is up
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceRefresh;
    std::chrono::milliseconds m_boxTimeAtStart;
    double m_voltage = 0;
    std::uint64_t m_points = 0;
    bool m_cancelRequested = false;
    QString m_message;
    int m_stage = -1;
};
