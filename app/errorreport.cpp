#include "errorreport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QWidget>

#include "errors.h"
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
        box.setText(shown);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    } else {
        QMessageBox box(QMessageBox::Critical, caption, QString(), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.setText(shown);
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

std::chrono::milliseconds g_timeInBoxes{0};

// Text for an error object that carries no message of its own.
constexpr const char* UnknownErrorText = "不明なエラー";

void Present(BoxKind kind, const QString& caption, const QString& text) noexcept
{
    try {
        // A mouse operation in progress ends before the box takes over.
        if (QWidget* grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
        QElapsedTimer shown;
        shown.start();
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

std::chrono::milliseconds TimeInBoxes() { return g_timeInBoxes; }

QString DisplayedBoxText(const QString& text)
{
    QString kept;
    if (text.size() > DisplayedTextLimit) {
        qsizetype headEnd = DisplayedHead;
        if (text.at(headEnd).isLowSurrogate() && text.at(headEnd - 1).isHighSurrogate())
            ++headEnd;
        qsizetype tailStart = text.size() - DisplayedTail;
        if (text.at(tailStart).isLowSurrogate() && text.at(tailStart - 1).isHighSurrogate())
            --tailStart;
        kept = text.first(headEnd) + QChar(0x2026) + text.sliced(tailStart);
    } else {
        kept = text;
    }

    // The left-to-right mark makes the line's direction that of the message,
    // whatever script the quoted text starts with.
    QString shown(QChar(0x200E));
    shown.reserve(kept.size() + 1);
    for (const QChar c : kept) {
        const char16_t code = c.unicode();
        const bool breaksLine = code == 0x85 || code == 0x2028 || code == 0x2029;
        // Embeddings, overrides and isolates would reorder the rest of the line.
        const bool reorders = (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        if ((code < 0x20 && code != u'\t') || code == 0x7F)
            shown += QLatin1Char('^') + QChar(char16_t(code ^ 0x40)); // ^@ … ^_, ^?
        else if ((code >= 0x80 && code < 0xA0) || breaksLine || reorders)
            shown += QStringLiteral("<U+%1>").arg(int(code), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }

    // The box wraps lines only where a line may break and clips a longer run
    // (a pasted row of digits): a zero-width space after every
    // DisplayedUnbrokenRun characters without a space gives it the chance.
    QString wrapped;
    wrapped.reserve(shown.size() + shown.size() / DisplayedUnbrokenRun);
    int run = 0;
    for (qsizetype k = 0; k < shown.size(); ++k) {
        const QChar c = shown.at(k);
        wrapped += c;
        run = c.isSpace() ? 0 : run + 1;
        if (run >= DisplayedUnbrokenRun && !c.isHighSurrogate() && k + 1 < shown.size() &&
            !shown.at(k + 1).isSpace()) {
            wrapped += QChar(0x200B);
            run = 0;
        }
    }
    return wrapped;
}

void ReportError(const std::exception& error) noexcept
{
    if (const auto* own = dynamic_cast<const cellsim::Exception*>(&error))
        ReportMessage(own->Message());
    else
        ReportMessage(error.what());
}

void ReportUnknownError() noexcept { ReportMessage(UnknownErrorText); }

void ShowMathErrorReport(const char* text, std::uint64_t count)
{
    g_mathErrorRun.reports += count;
    if (g_mathErrorRun.boxShown)
        return;
    g_mathErrorRun.boxShown = true;
    Present(BoxKind::MathError, ProgramFileNameFromPath(ProgramPath()), QString::fromUtf8(text));
}

void BeginMathErrorRun() { g_mathErrorRun = {}; }

std::uint64_t MathErrorReportsThisRun() { return g_mathErrorRun.reports; }
