/*
 * Brings exceptions and math-error reports to the user as modal boxes. Both kinds go through
 * Present, which calls the current presenter and adds the time that took to a running total. The
 * presenter, the math-error tally and the time total are shared state that outlives each call. A
 * failure while a box is prepared or shown ends here and does not reach the caller.
 */
#include "errorreport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QWidget>

#include "applanguage.h"
#include "errors.h"
#include "messages.h"
#include "programname.h"

namespace {

void ShowBox(BoxKind kind, const QString& caption, const QString& text)
{
    const QString shown = DisplayedBoxText(text);
    if (kind == BoxKind::Error) {
        // Parented to the active window only so that it opens over it; the
        // modality blocks every window of the program all the same.
        QMessageBox box(QMessageBox::Critical, caption, QString(), QMessageBox::Ok, QApplication::activeWindow());
        // A field's text such as "<b>1</b>" is quoted, not rendered.
        box.setTextFormat(Qt::PlainText);
        // The constructor got an empty text, so the real one is first set when the format is
        // already plain.
        box.setText(shown);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    } else {
        QMessageBox box(QMessageBox::Critical, caption, QString(), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.setText(shown);
        // Qt ignores a change of modality on a visible window, so this must come before show().
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        box.raise();
        box.activateWindow();
        box.exec();
    }
}

ErrorPresenter& Presenter()
{
    static ErrorPresenter presenter = ShowBox;
    return presenter;
}

cellsim::MathErrorTally g_mathErrorRun;

std::chrono::milliseconds g_timeInBoxes{0};

void Present(BoxKind kind, const QString& caption, const QString& text) noexcept
{
    try {
        // A mouse operation in progress ends before the box takes over.
        if (QWidget* grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
        QElapsedTimer shown;
        shown.start();
        // The destructor adds the time even when the presenter throws. It reads the timer by
        // reference, so the timer is declared first and outlives it.
        struct AddTime {
            QElapsedTimer& shown;
            ~AddTime() { g_timeInBoxes += std::chrono::milliseconds(shown.elapsed()); }
        } addTime{shown};
        Presenter()(kind, caption, text);
    } catch (...) {
        // Nothing is left to report a failing box to; the program goes on.
    }
}

void ReportMessage(const std::string& message) noexcept
{
    // Composing the text can throw before Present's own handler is entered, and an exception
    // leaving a noexcept function ends the program.
    try {
        Present(BoxKind::Error, QCoreApplication::applicationName(),
                QString::fromStdString(cellsim::ErrorBoxText(message)));
    } catch (...) {
    }
}

} // namespace

ErrorPresenter InstallErrorPresenter(ErrorPresenter presenter)
{
    // The move leaves the stored function in an unspecified state, so the next line has to assign
    // it in either case.
    ErrorPresenter previous = std::move(Presenter());
    Presenter() = presenter ? std::move(presenter) : ErrorPresenter(ShowBox);
    return previous;
}

std::chrono::milliseconds TimeInBoxes() { return g_timeInBoxes; }

QString DisplayedBoxText(const QString& text)
{
    return QString::fromStdU16String(cellsim::DisplayedBoxText(text.toStdU16String()));
}

void ReportError(const std::exception& error) noexcept
{
    try {
        ReportMessage(cellsim::ErrorText(error, AppLanguage()));
    } catch (...) {
    }
}

void ReportUnknownError() noexcept { ReportMessage(cellsim::UnknownError.In(AppLanguage())); }

void ShowMathErrorReport(const char* text, std::uint64_t count)
{
    if (!g_mathErrorRun.Report(count))
        return;
    Present(BoxKind::MathError, ProgramFileNameFromPath(ProgramPath()), QString::fromUtf8(text));
}

// A fresh tally clears the count along with the record that a box was shown.
void BeginMathErrorRun() { g_mathErrorRun = {}; }

std::uint64_t MathErrorReportsThisRun() { return g_mathErrorRun.Reports(); }
