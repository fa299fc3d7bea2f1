#include <QtTest>

#include <stdexcept>
#include <vector>

#include "errorreport.h"
#include "errors.h"

// Records what the boxes would show instead of showing them.
class TestErrorReport : public QObject {
    Q_OBJECT

    struct Box {
        BoxKind kind;
        QString caption;
        QString text;
    };
    std::vector<Box> m_boxes;
    ErrorPresenter m_previous;

private slots:
    void initTestCase()
    {
        m_previous = InstallErrorPresenter([this](BoxKind kind, const QString& caption, const QString& text) {
            m_boxes.push_back({kind, caption, text});
        });
    }
    void cleanupTestCase() { InstallErrorPresenter(m_previous); }
    void init()
    {
        m_boxes.clear();
        BeginMathErrorRun();
    }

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
        const ErrorPresenter recorder =
            InstallErrorPresenter([](BoxKind, const QString&, const QString&) { throw std::runtime_error("box"); });
        ReportError(cellsim::EOverflow()); // noexcept: a throw would end the test program
        InstallErrorPresenter(recorder);
        ReportError(cellsim::EOverflow());
        QCOMPARE(m_boxes.size(), std::size_t(1));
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

        BeginMathErrorRun();
        QCOMPARE(MathErrorReportsThisRun(), std::uint64_t(0));
        ShowMathErrorReport("exp: OVERFLOW error");
        QCOMPARE(m_boxes.size(), std::size_t(2));
        QCOMPARE(MathErrorReportsThisRun(), std::uint64_t(1));
    }
};

QTEST_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
