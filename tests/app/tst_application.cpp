/*
 * Checks the program's application object and its helpers: the window title and file name taken
 * from a program path, the drawn icon, the toolkit's Japanese texts, and event dispatch that goes
 * on after a handler throws. main builds the application before the test object, so the box
 * recorder inside the test is installed once the application exists and is taken out again before
 * it goes. What would have been shown as a box lands in the recorder's list, which the tests read.
 */
#include <QtTest>

#include <QEvent>
#include <QFile>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>
#include <vector>

#include "appicon.h"
#include "application.h"
#include "boxrecorder.h"
#include "errorreport.h"
#include "errors.h"
#include "programname.h"

namespace {

// Throws from its event handler, as a faulty handler would.
class ThrowingObject : public QObject {
public:
    enum What { OwnError, OtherObject };
    explicit ThrowingObject(What what) : m_what(what) {}

protected:
    // Only a User event throws; other events take the normal path, so the object can still be
    // created and destroyed in the usual way.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (m_what == OwnError)
            throw cellsim::EConvertError("'x' は浮動小数点数ではありません");
        // An int is no exception class, so only a catch-all handler stops it.
        throw 42;
    }

private:
    What m_what;
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

    BoxRecorder m_recorder;
    // Declared after m_recorder, since members are initialised in the order they are declared.
    std::vector<BoxRecorder::Box>& m_boxes = m_recorder.boxes;

private slots:
    // Qt Test runs this before each test function and each data row, so box counts start from
    // zero.
    void init() { m_boxes.clear(); }

    // The program's application object gives the toolkit's dialogs (the save
    // dialog's overwrite question) the window's language.
    void toolkitSpeaksJapanese()
    {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm")))
            QSKIP("no translation files of the toolkit (qt6-translations-l10n)");
        // Translations are looked up by context and exact source text, so this must match the
        // toolkit's string to the letter.
        const char* question = "%1 already exists.\nDo you want to replace it?";
        const QString translated = QCoreApplication::translate("QFileDialog", question);
        QVERIFY(translated != QString::fromLatin1(question));
        QVERIFY(translated.startsWith(QStringLiteral("%1 ")));
    }

    void title_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // The name is cut at its first dot, its first letter is kept and the rest is lower-cased:
        // SOLVER.EXE becomes SOLVER, then Solver.
        QTest::newRow("SOLVER.EXE") << "SOLVER.EXE" << "Solver";
        QTest::newRow("cell.sim.exe") << "cell.sim.exe" << "cell";
        QTest::newRow("lower-case first") << "solarcell" << "solarcell";
        QTest::newRow("Linux path") << "/usr/local/bin/solarcell" << "solarcell";
        // The folders must go before the dot is looked for, or the cut would fall inside a.b.
        QTest::newRow("dot in a folder") << "/home/a.b/SOLVER.EXE" << "Solver";
        QTest::newRow("mixed case") << "/opt/SolarCell" << "Solarcell";
        QTest::newRow("non-ASCII") << "/opt/ÄRGER.bin" << "Ärger";
        // "/" is the only separator here; a backslash is part of the name.
        QTest::newRow("backslash") << "/x/C:\\SOLVER.EXE" << "C:\\solver";
        QTest::newRow("leading dot") << "/opt/.hidden" << "";
    }
    void title()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(TitleFromProgramPath(path), title);
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("bare") << "SOLVER.EXE" << "SOLVER.EXE";
        QTest::newRow("Linux path") << "/usr/bin/cell.sim.exe" << "cell.sim.exe";
        // Nothing follows the last slash, so the name is empty.
        QTest::newRow("trailing slash") << "/usr/bin/" << "";
    }
    void fileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QCOMPARE(ProgramFileNameFromPath(path), fileName);
    }

    void applicationTakesTitleAndIcon()
    {
        // These names come from the test's own executable; renaming it breaks them and the caption
        // expected in notifyCatchesEscapedErrors.
        QVERIFY(ProgramPath().endsWith(QStringLiteral("/tst_application")));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("tst_application"));
        QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(IconSize, IconSize)));
    }

    void iconIsDrawn()
    {
        const QImage image = DrawSolarCellImage();
        QCOMPARE(image.size(), QSize(IconSize, IconSize));
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) == 255;
        QVERIFY(opaque > IconSize * IconSize / 2);
    }

    // An error that escapes an event handler is shown, and dispatch goes on.
    void notifyCatchesEscapedErrors()
    {
        ThrowingObject own(ThrowingObject::OwnError);
        QEvent sent(QEvent::User);
        // sendEvent calls the handler at once and gives false when it threw; the event may live on
        // the stack.
        QVERIFY(!QCoreApplication::sendEvent(&own, &sent));

        ThrowingObject other(ThrowingObject::OtherObject);
        // The queue takes ownership of a posted event, so it must be on the heap; it is delivered
        // in processEvents.
        QCoreApplication::postEvent(&other, new QEvent(QEvent::User));
        QCoreApplication::processEvents();

        QCOMPARE(m_boxes.size(), std::size_t(2));
        QCOMPARE(m_boxes[0].kind, BoxKind::Error);
        QCOMPARE(m_boxes[0].caption, QStringLiteral("tst_application"));
        // The box ends the thrown message with a full stop.
        QCOMPARE(m_boxes[0].text, QStringLiteral("'x' は浮動小数点数ではありません."));
        QCOMPARE(m_boxes[1].kind, BoxKind::Error);
        QVERIFY(!m_boxes[1].text.isEmpty());
    }
};

// The application object under test is the program's own, not QTEST_MAIN's.
int main(int argc, char** argv)
{
    // Settings of the test's own, where no language was chosen: the user's
    // choice does not reach the test.
    QStandardPaths::setTestModeEnabled(true);
    QSettings(QStringLiteral("solarcell"), QStringLiteral("solarcell")).remove(QStringLiteral("language"));
    SolarCellApplication application(argc, argv);
    TestApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
