#include "errorreport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

#include "errors.h"
#include "programname.h"

namespace {

void ShowBox(BoxKind kind, const QString& caption, const QString& text)
{
    if (kind == BoxKind::Error) {
        // Parented to the active window only so that it opens over it; the
        // modality blocks every window of the program all the same.
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    } else {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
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

struct MathErrorRun {
    bool boxShown = false;
    std::uint64_t reports = 0;
};

MathErrorRun g_mathErrorRun;

// Text for an error object that carries no message of its own.
constexpr const char* UnknownErrorText = "不明なエラー";

void Present(BoxKind kind, const QString& caption, const QString& text) noexcept
{
    try {
        // A mouse operation in progress ends before the box takes over.
        if (QWidget* grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
        Presenter()(kind, caption, text);
    } catch (...) {
        // Nothing is left to report a failing box to; the program goes on.
    }
}

void ReportMessage(const std::string& message) noexcept
{
    try {
        Present(BoxKind::Error, QCoreApplication::applicationName(),
                QString::fromStdString(cellsim::ErrorBoxText(message)));
    } catch (...) {
    }
}

} // namespace

ErrorPresenter InstallErrorPresenter(ErrorPresenter presenter)
{
    ErrorPresenter previous = std::move(Presenter());
    Presenter() = presenter ? std::move(presenter) : ErrorPresenter(ShowBox);
    return previous;
}

void ReportError(const std::exception& error) noexcept
{
    if (const auto* own = dynamic_cast<const cellsim::Exception*>(&error))
        ReportMessage(own->Message());
    else
        ReportMessage(error.what());
}

void ReportUnknownError() noexcept { ReportMessage(UnknownErrorText); }

void ShowMathErrorReport(const char* text)
{
    ++g_mathErrorRun.reports;
    if (g_mathErrorRun.boxShown)
        return;
    g_mathErrorRun.boxShown = true;
    Present(BoxKind::MathError, ProgramFileNameFromPath(ProgramPath()), QString::fromUtf8(text));
}

void BeginMathErrorRun() { g_mathErrorRun = {}; }

std::uint64_t MathErrorReportsThisRun() { return g_mathErrorRun.reports; }
