/*
 * Tests the path from a reported error to the box a user sees: the text an exception is given, the
 * form that text takes on screen, and what happens when showing the box fails. Boxes are recorded
 * in a list by a presenter that takes the place of the real one. Tests that swap this presenter
 * must put it back, since later tests read the same list. Math errors are counted per run and open
 * one box per run.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>

#include <stdexcept>
#include <vector>

#include "boxrecorder.h"
#include "errorreport.h"
#include "errors.h"

// Records what the boxes would show instead of showing them.
class TestErrorReport : public QObject {
    Q_OBJECT

    BoxRecorder m_recorder;
    std::vector<BoxRecorder::Box>& m_boxes = m_recorder.boxes;

private slots:
    // Qt Test calls this before each test and each data row. The recorder lives as long as the
    // test object, so without the clear the counts below would include earlier boxes.
    void init()
    {
        m_boxes.clear();
        BeginMathErrorRun();
    }

    // A full stop is added after letters, digits, '?' and Japanese characters. A text ending in
    // '.', ')', '-' or a space stays as it is, and so does an empty one.
    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << "abc" << "abc.";
        QTest::newRow("digit") << "error 7" << "error 7.";
        QTest::newRow("question mark") << "why?" << "why?.";
        QTest::newRow("Japanese") << "不正な浮動小数点数演算命令" << "不正な浮動小数点数演算命令.";
        QTest::newRow("ideographic full stop") << "終わり。" << "終わり。.";
        QTest::newRow("full stop") << "done." << "done.";
        QTest::newRow("closing parenthesis") << "(x)" << "(x)";
        QTest::newRow("hyphen") << "x-" << "x-";
        QTest::newRow("space") << "x " << "x ";
        QTest::newRow("empty") << "" << "";
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        ReportError(cellsim::EConvertError(message.toStdString()));
        // The count comes first: a failed QCOMPARE returns from the test, so m_boxes[0] is not
        // read from an empty list.
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].kind, BoxKind::Error);
        QCOMPARE(m_boxes[0].caption, QCoreApplication::applicationName());
        QCOMPARE(m_boxes[0].text, text);
    }

    void errorsOfEveryClassShowTheirMessage()
    {
        ReportError(cellsim::EZeroDivide());
        ReportError(std::runtime_error("no room"));
        ReportUnknownError();
        QCOMPARE(m_boxes.size(), std::size_t(3));
        QCOMPARE(m_boxes[0].text, QStringLiteral("0 による浮動小数点数除算."));
        QCOMPARE(m_boxes[1].text, QStringLiteral("no room."));
        QCOMPARE(m_boxes[2].kind, BoxKind::Error);
        QVERIFY(!m_boxes[2].text.isEmpty());
    }

    void failingPresenterDoesNotEscape()
    {
        // The returned presenter is the one that fills m_boxes. It goes back before the second
        // report, and the single box counted at the end is that report's; the first left none.
        const ErrorPresenter recorder =
            InstallErrorPresenter([](BoxKind, const QString&, const QString&) { throw std::runtime_error("box"); });
        ReportError(cellsim::EOverflow()); // noexcept: a throw would end the test program
        InstallErrorPresenter(recorder);
        ReportError(cellsim::EOverflow());
        QCOMPARE(m_boxes.size(), std::size_t(1));
    }

    // Long texts are shown cut in the middle, invisible characters by name;
    // the left-to-right mark leads every shown text.
    void displayedBoxText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString lrm(QChar(0x200E));
        const QString zwsp(QChar(0x200B));
        // n characters c, with a space in every tenth place: nothing to wrap.
        const auto words = [](qsizetype n, char16_t c) {
            QString text(n, c);
            for (qsizetype k = 9; k < n; k += 10)
                text[k] = u' ';
            return text;
        };
        QTest::newRow("short") << "'abc' は浮動小数点数ではありません." << lrm + "'abc' は浮動小数点数ではありません.";
        QTest::newRow("at the limit") << words(DisplayedTextLimit, u'a') << lrm + words(DisplayedTextLimit, u'a');
        QTest::newRow("over the limit")
            << words(DisplayedHead, u'h') + words(DisplayedTextLimit, u'm') + words(DisplayedTail, u't')
            << lrm + words(DisplayedHead, u'h') + u'…' + words(DisplayedTail, u't');
        // U+1F600 is a surrogate pair; neither cut splits it.
        const QString smile = QStringLiteral("\U0001F600");
        // Counted in UTF-16 units, the head's limit falls between the two halves of the first
        // smile, and the tail's between those of the second. Both pairs are kept whole, so each
        // side is one unit longer than its limit.
        QTest::newRow("surrogate pairs at both cuts")
            << words(DisplayedHead - 1, u'h') + smile + words(DisplayedTextLimit, u'm') + smile +
                   words(DisplayedTail - 1, u't')
            << lrm + words(DisplayedHead - 1, u'h') + smile + u'…' + smile + words(DisplayedTail - 1, u't');
        // 39 + 40 + 21 = 100: a break is offered after every 40 places, and the leading mark takes
        // the first of them.
        QTest::newRow("run without spaces")
            << QString(100, u'9') << lrm + QString(39, u'9') + zwsp + QString(40, u'9') + zwsp + QString(21, u'9');
        // The NUL is added as a QChar because a C string would end there. The caret form is the
        // code with 0x40 flipped: 0x07 gives 0x47, 'G', and 0x7F gives 0x3F, '?'. A tab is kept.
        QTest::newRow("control characters") << QString(QChar(0)) + "\a\t\r\n\x1b\x1f\x7f"
                                            << lrm + "^@^G\t^M^J^[^_^?";
        QTest::newRow("C1 control, line and paragraph separators")
            << QStringLiteral("1\u0085 2\u2028 3\u2029") << lrm + "1<U+0085> 2<U+2028> 3<U+2029>";
        // An override must not turn the rest of the message around.
        QTest::newRow("bidirectional controls") << QStringLiteral("'\u202e01' \u2066x\u2069 \u202a\u202c")
                                                << lrm + "'<U+202E>01' <U+2066>x<U+2069> <U+202A><U+202C>";
        // The first letter is Hebrew, which would make the whole line run right to left; the mark
        // before it keeps the line left to right.
        QTest::newRow("right-to-left letters kept") << QStringLiteral("'אחד' x") << lrm + QStringLiteral("'אחד' x");
    }
    void displayedBoxText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(DisplayedBoxText(text), shown);
    }

    // The real error box with a pasted megabyte quoted: it shows the cut
    // form as plain text, and is no taller than the screen (the message box
    // itself keeps its width to about the screen's).
    void realBoxWithHugeMessage()
    {
        const QString pasted = QStringLiteral("<b>") + QString(1 << 20, u'9') + QStringLiteral("</b>");
        const QString message = QStringLiteral("'%1' は浮動小数点数ではありません").arg(pasted);
        QString shownText;
        Qt::TextFormat format = Qt::AutoText;
        QSize size;
        // The error box blocks ReportError in its own event loop, so the timer is set beforehand
        // and fires in there. Everything is read before OK is clicked, since the box need not
        // outlive the click.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shownText = box->text();
            format = box->textFormat();
            size = box->frameGeometry().size();
            box->button(QMessageBox::Ok)->click();
        });
        // An empty presenter brings up the real box.
        const ErrorPresenter recorder = InstallErrorPresenter({});
        ReportError(cellsim::EConvertError(message.toStdString()));
        InstallErrorPresenter(recorder);

        QCOMPARE(shownText, DisplayedBoxText(message + u'.'));
        QCOMPARE(format, Qt::PlainText);
        const QSize screen = QGuiApplication::primaryScreen()->availableSize();
        QVERIFY2(size.height() <= screen.height(), qPrintable(QStringLiteral("height %1").arg(size.height())));
    }

    void mathErrorShowsFirstReportOfRun()
    {
        ShowMathErrorReport("exp: OVERFLOW error");
        ShowMathErrorReport("exp: OVERFLOW error");
        ShowMathErrorReport("exp: OVERFLOW error");
        QCOMPARE(MathErrorReportsThisRun(), std::uint64_t(3));
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].kind, BoxKind::MathError);
        // The file name, extension and case as they are, and the text without a ".".
        QCOMPARE(m_boxes[0].caption, QStringLiteral("tst_errorreport"));
        QCOMPARE(m_boxes[0].text, QStringLiteral("exp: OVERFLOW error"));

        // The new run sets the count to 0 and lets one box through again; m_boxes keeps the first,
        // hence 2.
        BeginMathErrorRun();
        QCOMPARE(MathErrorReportsThisRun(), std::uint64_t(0));
        ShowMathErrorReport("exp: OVERFLOW error");
        QCOMPARE(m_boxes.size(), std::size_t(2));
        QCOMPARE(MathErrorReportsThisRun(), std::uint64_t(1));
    }
};

QTEST_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
