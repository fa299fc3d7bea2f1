/*
 * Shows a long run on the GUI thread in a box with a Cancel button, while the run keeps control of
 * the thread. The work calls Look repeatedly; Look makes the box once enough working time has
 * passed and then refreshes it at intervals, and Refresh is where waiting events are delivered.
 * Cancel, closing the box and Escape in either window end in the same flag, which Look turns into
 * an exception that unwinds the work. The input filter goes in together with the box and leaves
 * with the RunProgress object.
 */
#include "runprogress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWindow>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "applanguage.h"
#include "decimalseparator.h"
#include "errorreport.h"
#include "errors.h"
#include "numbertext.h"
#include "runprogresstext.h"

RunProgressBox::RunProgressBox(QWidget* window) : QDialog(window)
{
    setObjectName(QStringLiteral("RunProgressBox"));
    setWindowTitle(QCoreApplication::applicationName());
    // Not modal: the toolkit drops a window system's close request for a
    // window that a modal box blocks, and closing the window must end the
    // run. RunProgress keeps the input away from the window instead.
    setWindowModality(Qt::NonModal);
    if (window)
        setFont(window->font());

    auto* message = MessageLabel = new QLabel(Text(cellsim::ProgressMessage), this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    VoltageLabel = new QLabel(this);
    VoltageLabel->setObjectName(QStringLiteral("VoltageLabel"));
    PointsLabel = new QLabel(this);
    PointsLabel->setObjectName(QStringLiteral("PointsLabel"));
    StageLabel = new QLabel(this);
    StageLabel->setObjectName(QStringLiteral("StageLabel"));
    StageLabel->hide();
    TimeLabel = new QLabel(this);
    TimeLabel->setObjectName(QStringLiteral("TimeLabel"));
    TimeLabel->hide();
    // Wide enough for the longest texts, so the box keeps its size while they change.
    PointsLabel->setMinimumWidth(fontMetrics().horizontalAdvance(
        QString::fromStdString(cellsim::RunProgressPointsText(999999999, AppLanguage()))));
    CancelButton = new QPushButton(Text(cellsim::ProgressCancel), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // An auto-default button in a dialog is pressed by Enter, so a stray Enter would cancel the
    // run.
    CancelButton->setAutoDefault(false);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(VoltageLabel);
    layout->addWidget(PointsLabel);
    layout->addWidget(StageLabel);
    layout->addWidget(TimeLabel);
    layout->addLayout(buttons);
    // The box follows its layout's size hint, so it shrinks when labels are hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void RunProgressBox::Show(double voltage, std::uint64_t points)
{
    VoltageLabel->setText(QString::fromStdString(cellsim::RunProgressVoltageText(voltage, DecimalSeparator(), AppLanguage())));
    PointsLabel->setText(QString::fromStdString(cellsim::RunProgressPointsText(points, AppLanguage())));
    // Activation comes only with the first showing; repeated at each refresh, it would keep
    // pulling the keyboard back to the box.
    if (!isVisible()) {
        show();
        activateWindow();
    }
}

void RunProgressBox::ShowMessage(const QString& text)
{
    MessageLabel->setText(text);
    VoltageLabel->hide();
    PointsLabel->hide();
    StageLabel->hide();
    TimeLabel->hide();
    if (!isVisible()) {
        show();
        activateWindow();
    }
}

void RunProgressBox::ShowStage(const QString& text, const QString& stage, const QString& time)
{
    MessageLabel->setText(text);
    VoltageLabel->hide();
    PointsLabel->hide();
    StageLabel->setText(stage);
    TimeLabel->setText(time);
    StageLabel->show();
    TimeLabel->show();
    if (!isVisible()) {
        show();
        activateWindow();
    }
}

// Returning true swallows the event, false lets it through. Types not listed, such as paint,
// resize and close, pass for every object.
bool RunInputBlocker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    if (!InWindow(watched))
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_onEscape)
        m_onEscape();
    return true;
}

bool RunInputBlocker::InWindow(QObject* watched) const
{
    if (!m_window)
        return false;
    // isAncestorOf stops at window borders, so the box, though its parent is m_window, does not
    // count as inside and its button still gets clicks.
    if (auto* widget = qobject_cast<QWidget*>(watched))
        return widget == m_window || m_window->isAncestorOf(widget);
    // Qt hands mouse and key input to the native window before any widget, so it has to be stopped
    // here too.
    if (auto* window = qobject_cast<QWindow*>(watched))
        return window == m_window->windowHandle();
    return false;
}

RunProgress::RunProgress(QWidget* window) : m_window(window), m_boxTimeAtStart(TimeInBoxes())
{
    m_clock.start();
}

RunProgress::~RunProgress()
{
    // m_box is also null when the parent window has already deleted the box.
    if (!m_box)
        return;
    delete m_box.data();
    // The window that started the run takes the keyboard again, as after any
    // box.
    if (m_window)
        m_window->activateWindow();
}

std::chrono::milliseconds RunProgress::RunTime() const
{
    // Clock time less the time spent in boxes since the start: with 900 ms elapsed and TimeInBoxes
    // gone from 200 to 700 ms, the run has worked 400 ms.
    return std::chrono::milliseconds(m_clock.elapsed()) - (TimeInBoxes() - m_boxTimeAtStart);
}

void RunProgress::Look(double voltage)
{
    m_voltage = voltage;
    if (m_cancelRequested)
        throw cellsim::ERunCancelled();
    if (!m_box) {
        if (RunTime() < ShowAfter)
            return;
        m_box = new RunProgressBox(m_window);
        // The slot just sets the flag, because an exception must not pass through Qt's event
        // delivery; Look throws after processEvents has returned.
        QObject::connect(m_box, &QDialog::rejected, m_box, [this] { RequestCancel(); });
        m_blocker = std::make_unique<RunInputBlocker>(m_window, [this] { RequestCancel(); });
        qApp->installEventFilter(m_blocker.get());
    } else if (std::chrono::milliseconds(m_sinceRefresh.elapsed()) < RefreshInterval) {
        return;
    }
    Refresh();
    // The refresh may just have delivered a Cancel; testing again ends the run now, not one step
    // later.
    if (m_cancelRequested)
        throw cellsim::ERunCancelled();
}

void RunProgress::Refresh()
{
    // No message means a voltage sweep. With one, a stage of 0 or more adds stage and time, and -1
    // leaves the message alone, as FitMeasured sets before its final sweep.
    if (m_message.isEmpty())
        m_box->Show(m_voltage, m_points);
    else if (m_stage >= 0)
        m_box->ShowStage(m_message, QString::fromStdString(cellsim::measured::FitStageText(m_stage, AppLanguage())),
                         QString::fromStdString(cellsim::measured::FitElapsedText(
                             std::chrono::duration<double>(RunTime()).count(), AppLanguage())));
    else
        m_box->ShowMessage(m_message);
    // Paints the box and the chart with the points so far, and delivers the
    // box's Cancel. Input to every other window is blocked by the box.
    QCoreApplication::processEvents();
    // Restarted after the events, so a repaint that takes 30 ms is still followed by a full
    // interval of work.
    m_sinceRefresh.start();
}
