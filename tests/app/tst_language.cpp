/*
 * Puts the application's window into many states in English and checks that no text a user or a
 * screen reader meets holds Japanese, that English texts fit their controls, and that a switch of
 * language reaches open windows and is remembered. WidgetTexts and TextsCut walk a widget tree and
 * return strings for the tests to judge. Modal dialogs are gone once the call that opened them
 * returns, so handlers set beforehand record them in m_dialogTexts and m_dialogCut while they are
 * up. Each test and data row gets a new window, built after the language is set.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "applanguage.h"
#include "boxrecorder.h"
#include "decimalseparator.h"
#include "errorreport.h"
#include "exponential.h"
#include "fitwindows.h"
#include "longcurve.h"
#include "numbertext.h"
#include "ondialog.h"
#include "runprogress.h"
#include "unit1.h"

namespace {

// Hiragana, Katakana, the CJK ideographs and punctuation, the full-width
// forms: what no English text may hold.
bool HasJapanese(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // '光' (U+5149) falls among the ideographs, '。' (U+3002) in the first range and 'Ａ'
        // (U+FF21) among the full-width forms, while '…' (U+2026) passes as English.
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
            (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x31F0 && u <= 0x31FF))
            return true;
    }
    return false;
}

// Every text a widget and its children show or give a screen reader.
QStringList WidgetTexts(QWidget& root)
{
    QStringList texts;
    // findChildren goes through all levels but leaves out the root itself. It also returns hidden
    // widgets, so texts not on screen at the moment are checked too.
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets << &root;
    for (QWidget* widget : widgets) {
        texts << widget->windowTitle() << widget->toolTip() << widget->accessibleName()
              << widget->accessibleDescription();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            texts << field->text() << field->placeholderText();
        if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
            texts << text->toPlainText();
        if (auto* box = qobject_cast<QComboBox*>(widget))
            for (int k = 0; k < box->count(); ++k)
                texts << box->itemText(k);
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            texts << menu->title();
            for (const QAction* action : menu->actions())
                texts << action->text() << action->toolTip();
        }
        if (auto* chart = qobject_cast<CharacteristicChart*>(widget)) {
            texts << chart->TitleText() << chart->BottomAxis().Title << chart->LeftAxis().Title
                  << chart->RightAxis().Title;
            for (const ChartPointSet& set : chart->PointSets())
                texts << set.Title;
        }
    }
    // The loop above has no case for the series, so their titles are collected here.
    for (FastLineSeries* series : root.findChildren<FastLineSeries*>())
        texts << series->Title();
    return texts;
}

// Every text the window and its boxes show or give a screen reader.
QStringList ShownTexts(TForm1& form, const std::vector<BoxRecorder::Box>& boxes)
{
    QStringList texts = WidgetTexts(form);
    for (const BoxRecorder::Box& box : boxes)
        texts << box.caption << box.text;
    return texts;
}

// The texts of a widget and its children that do not fit their controls.
QStringList TextsCut(QWidget& root)
{
    QStringList cut;
    // Width and room are widths in pixels, except for wrapped labels, where both are heights. A
    // text exactly as wide as its room fits.
    const auto check = [&cut](const QWidget* widget, const QString& text, int width, int room) {
        if (width > room)
            cut << QStringLiteral("%1 \"%2\": %3 > %4").arg(widget->objectName(), text).arg(width).arg(room);
    };
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if the root were shown, so the root
        // itself need not be on screen.
        if (!widget->isVisibleTo(&root))
            continue;
        const QFontMetrics metrics = widget->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            // Wrapping turns missing width into extra lines, so the height needed at the label's
            // present width is what can be too large.
            if (label->wordWrap())
                check(label, label->text(), label->heightForWidth(label->contentsRect().width()),
                      label->contentsRect().height());
            else
                check(label, label->text(), metrics.horizontalAdvance(label->text()), label->contentsRect().width());
        }
        // A button's or check box's size hint is its text with the style's frame and indicator.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            check(button, button->text(), button->sizeHint().width(), button->width());
        if (auto* box = qobject_cast<QComboBox*>(widget)) {
            // The style tells how much of the box is left for text once the frame and the arrow
            // are taken off; the whole width would let a text through that runs under the arrow.
            QStyleOptionComboBox option;
            option.initFrom(box);
            const QRect field =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            for (int k = 0; k < box->count(); ++k)
                check(box, box->itemText(k), metrics.horizontalAdvance(box->itemText(k)), field.width());
        }
        if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
            for (const QString& line : text->toPlainText().split(QLatin1Char('\n')))
                check(text, line, text->fontMetrics().horizontalAdvance(line) + 2 * text->document()->documentMargin(),
                      text->viewport()->width());
        if (auto* chart = qobject_cast<CharacteristicChart*>(widget))
            check(chart, chart->TitleText(), QFontMetrics(chart->font()).horizontalAdvance(chart->TitleText()),
                  chart->width());
    }
    return cut;
}

QString Fixture(const QString& name)
{
    if (name == QLatin1String("example-iv.csv"))
        return QStringLiteral(EXAMPLE_PATH);
    return QStringLiteral(MEASURED_DIR "/") + name;
}

} // namespace

class TestLanguage : public QObject {
    Q_OBJECT

    BoxRecorder m_recorder;
    std::vector<BoxRecorder::Box>& m_boxes = m_recorder.boxes;
    std::unique_ptr<TForm1> m_form;

    // Runs the calculation with default inputs, apart from the fields named in changes. Fields are
    // numbered from 1 as in the Edit names: {2, "0.6"} goes to inputs[1], Edit2. Since the inputs
    // are set to their defaults first, a change does not carry over to the next Start.
    void Start(std::initializer_list<std::pair<int, QString>> changes = {})
    {
        QLineEdit* const inputs[] = {m_form->Edit1, m_form->Edit2, m_form->Edit3, m_form->Edit4,
                                     m_form->Edit5, m_form->Edit6, m_form->Edit7};
        // The seven entries of inputs must cover ParameterCount. The texts are written with '.',
        // the separator init sets.
        for (int k = 0; k < cellsim::ParameterCount; ++k)
            inputs[k]->setText(QString::fromStdString(cellsim::DefaultEnteredText(k, '.')));
        for (const auto& [field, text] : changes)
            inputs[field - 1]->setText(text);
        m_form->Button1Click();
    }

    // Texts seen in the modal dialogs while they were up, and those cut there.
    QStringList m_dialogTexts;
    QStringList m_dialogCut;
    // Must run before the dialog is confirmed; afterwards its widgets may be gone. The lists grow
    // over a test, so several dialogs can end up in them.
    void Record(QDialog* dialog)
    {
        m_dialogTexts << WidgetTexts(*dialog);
        m_dialogCut << TextsCut(*dialog);
    }

    // Opens a fixture; the reading dialog, when it comes, is recorded and confirmed.
    bool Open(const QString& file)
    {
        // The handler is set first because OpenMeasuredFile does not return until the dialog is
        // closed.
        OnDialog(QStringLiteral("ReadingDialog"), [this](QDialog* d) {
            Record(d);
            Click(d, "MeasuredOK");
        });
        return m_form->OpenMeasuredFile(Fixture(file));
    }
    // Fits the open curve, holding n at its field's text when holdN; the hold
    // dialog is recorded.
    void Fit(bool holdN = false)
    {
        m_form->Edit2->setText(QStringLiteral("1"));
        OnDialog(QStringLiteral("HoldDialog"), [this, holdN](QDialog* d) {
            // The box is set before recording, so the dialog is recorded in the state in which it
            // is confirmed. It is written for a false holdN too, so the dialog's own default does
            // not matter.
            static_cast<HoldDialog*>(d)->Boxes[4]->setChecked(holdN);
            Record(d);
            Click(d, "FitOK");
        });
        m_form->FitMeasured();
    }

private slots:
    void initTestCase()
    {
        // The choice is remembered in settings of the test's own.
        QStandardPaths::setTestModeEnabled(true);
        // One style on every platform, so that the sizes the fit checks compare do not vary with
        // the desktop's own style.
        QApplication::setStyle(QStringLiteral("Fusion"));
        cellsim::InstallMathErrorHandler(&ShowMathErrorReport);
    }
    void cleanupTestCase()
    {
        cellsim::InstallMathErrorHandler(nullptr);
        SetAppLanguage(cellsim::Language::Japanese, true);
    }
    // Separator and language are set before the form is built, so it is English from the start.
    // The wait for exposure lets the window get its real geometry before texts are measured
    // against it.
    void init()
    {
        SetDecimalSeparator('.');
        SetAppLanguage(cellsim::Language::English, false);
        m_boxes.clear();
        m_dialogTexts.clear();
        m_dialogCut.clear();
        m_form = std::make_unique<TForm1>();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    // The window goes first, so the switch back to Japanese finds none to update. Qt Test runs
    // this after a failed test as well.
    void cleanup()
    {
        m_form.reset();
        SetAppLanguage(cellsim::Language::Japanese, false);
    }

    // In English no Japanese character is left in any text of the window,
    // its menu, its chart or its boxes, whatever state the window is in.
    void noJapaneseInEnglish_data()
    {
        // The rows are made before init runs, when the row's window does not exist yet. So a state
        // is a function that gets the test object and is called later by noJapaneseInEnglish.
        QTest::addColumn<std::function<void(TestLanguage&)>>("state");
        // The exact number of boxes, or -1 where at least one is enough.
        QTest::addColumn<int>("boxes");
        using State = std::function<void(TestLanguage&)>;
        QTest::newRow("initial") << State([](TestLanguage&) {}) << 0;
        QTest::newRow("after a run") << State([](TestLanguage& t) { t.Start(); }) << 0;
        QTest::newRow("runs compared, with power") << State([](TestLanguage& t) {
            t.m_form->CompareRunsAction->trigger();
            t.m_form->ShowPowerAction->trigger();
            t.Start();
            t.Start({{2, "0.6"}});
        }) << 0;
        QTest::newRow("not a number") << State([](TestLanguage& t) { t.Start({{1, "abc"}}); }) << 1;
        QTest::newRow("zero division") << State([](TestLanguage& t) { t.Start({{4, "0"}}); }) << 1;
        QTest::newRow("overflow") << State([](TestLanguage& t) { t.Start({{4, "1e306"}}); }) << 1;
        QTest::newRow("figure cannot be computed") << State([](TestLanguage& t) { t.Start({{2, "0"}}); }) << 1;
        QTest::newRow("scan never ends") << State([](TestLanguage& t) { t.Start({{5, "-10"}, {4, "-1"}}); }) << -1;
        QTest::newRow("math error") << State([](TestLanguage& t) { t.Start({{5, "5000"}}); }) << -1;
        QTest::newRow("save failed") << State([](TestLanguage& t) {
            t.Start();
            QTemporaryDir dir;
            // The fresh directory has no subdirectory "none", so the file cannot be created.
            t.m_form->SaveRunData(dir.filePath(QStringLiteral("none/run.csv")));
        }) << 1;
        QTest::newRow("unknown error") << State([](TestLanguage&) { ReportUnknownError(); }) << 1;
        // Measured curves and the fit: the dialogs as they were up, the
        // legend, the result window with its residual plot, the boxes.
        QTest::newRow("measured curve, reading dialog") << State([](TestLanguage& t) {
            // A QVERIFY in a state returns from that function only: the failure is recorded, and
            // the text checks after it still run.
            QVERIFY(t.Open(QStringLiteral("lab-run.tsv")));
            // Without this the row would pass even if no dialog had come up.
            QVERIFY(!t.m_dialogTexts.isEmpty());
        }) << 0;
        QTest::newRow("fit, result window") << State([](TestLanguage& t) {
            QVERIFY(t.Open(QStringLiteral("example-iv.csv")));
            t.Fit();
            QVERIFY(t.m_form->LastFit() && t.m_form->ResultWindow()->isVisible());
        }) << 0;
        QTest::newRow("fit, power shown, then all") << State([](TestLanguage& t) {
            t.Start();
            t.m_form->ShowPowerAction->trigger();
            QVERIFY(t.Open(QStringLiteral("example-iv.csv")));
            t.Fit();
            t.m_form->ShowAllAction->trigger();
        }) << 0;
        QTest::newRow("open-file dialog") << State([](TestLanguage& t) {
            // Takes the place of the file dialog: it keeps the caption and filters and returns an
            // empty choice, so no file is opened. The three texts counted below are the caption
            // and two filters.
            t.m_form->ChooseOpenFile = [&t](QWidget*, const TForm1::OpenRequest& request) {
                t.m_dialogTexts << request.Caption << request.Filters;
                return TForm1::SaveChoice{};
            };
            t.m_form->OpenMeasuredAction->trigger();
            QCOMPARE(t.m_dialogTexts.size(), 3);
        }) << 0;
        QTest::newRow("bad measured file") << State([](TestLanguage& t) {
            QVERIFY(!t.m_form->OpenMeasuredFile(Fixture(QStringLiteral("bad-cell.csv"))));
        }) << 1;
        QTest::newRow("fit that cannot be made") << State([](TestLanguage& t) {
            QVERIFY(t.Open(QStringLiteral("example-iv.csv")));
            // Fit rewrites Edit2 alone among the inputs, so the -1 is still there when the fit
            // starts.
            t.m_form->Edit6->setText(QStringLiteral("-1"));
            t.Fit(true);
            QVERIFY(!t.m_form->LastFit());
        }) << 1;
        QTest::newRow("fit running, progress box") << State([](TestLanguage& t) {
            QTemporaryDir dir;
            const QString name = dir.filePath(QStringLiteral("long.csv"));
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(LongNoisyCurve());
            file.close();
            QVERIFY(t.m_form->OpenMeasuredFile(name));
            bool seen = false;
            QTimer poll;
            poll.setInterval(20);
            // The progress box comes up while Fit is still running, so a timer looks for it every
            // 20 ms from inside that call. Once the box is found the timer stops, the texts are
            // read, and only then is the fit cancelled. Cancelling opens no error box, hence the 0
            // of this row.
            QObject::connect(&poll, &QTimer::timeout, &poll, [&t, &seen, &poll] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<RunProgressBox*>(w); box && box->isVisible()) {
                        seen = true;
                        poll.stop();
                        t.m_dialogTexts << WidgetTexts(*box);
                        QVERIFY(!box->MessageLabel->text().isEmpty());
                        box->CancelButton->click();
                    }
            });
            poll.start();
            t.Fit();
            QVERIFY(seen);
        }) << 0;
    }
    void noJapaneseInEnglish()
    {
        QFETCH(std::function<void(TestLanguage&)>, state);
        QFETCH(int, boxes);
        // The state must come first: it fills m_boxes and m_dialogTexts, which are checked below
        // together with the window's present texts.
        state(*this);
        if (boxes >= 0)
            QCOMPARE(int(m_boxes.size()), boxes);
        else
            QVERIFY(!m_boxes.empty());
        for (const QString& text : ShownTexts(*m_form, m_boxes) + m_dialogTexts)
            QVERIFY2(!HasJapanese(text), qPrintable(text));
    }

    // Every English text of the measured-curve dialogs and the result
    // window fits its control.
    void fitWindowTextsFit()
    {
        // Opening and fitting record the reading and hold dialogs, with the texts cut there; the
        // result window stays open and is measured afterwards, once it is exposed.
        QVERIFY(Open(QStringLiteral("lab-run.tsv")));
        Fit();
        FitResultWindow* result = m_form->ResultWindow();
        QVERIFY(result && result->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(result));
        m_dialogCut << TextsCut(*result);
        QCOMPARE(m_dialogTexts.isEmpty(), false);
        QVERIFY2(m_dialogCut.isEmpty(), qPrintable(m_dialogCut.join(QLatin1Char('\n'))));
    }

    // The result window follows a change of language while it is open.
    void resultWindowFollowsLanguage()
    {
        QVERIFY(Open(QStringLiteral("example-iv.csv")));
        Fit();
        FitResultWindow* result = m_form->ResultWindow();
        QVERIFY(result && result->isVisible());
        // The same window pointer is used throughout: the switch must renew the texts in place and
        // not close the window. The first trigger goes to Japanese, the second back to English.
        m_form->LanguageAction->trigger();
        QVERIFY(result->isVisible());
        QCOMPARE(result->windowTitle(), QString::fromUtf8(cellsim::measured::FitResultTitle.Japanese));
        QCOMPARE(result->CloseButton->text(), QString::fromUtf8(cellsim::measured::CloseCaption.Japanese));
        QVERIFY(result->Text().contains(QString::fromUtf8(cellsim::measured::Interval95Caption.Japanese)));
        m_form->LanguageAction->trigger();
        QVERIFY(result->Text().contains(QString::fromUtf8(cellsim::measured::Interval95Caption.English)));
        for (const QString& text : WidgetTexts(*result))
            QVERIFY2(!HasJapanese(text), qPrintable(text));
    }

    // The progress box of a long run.
    void progressBoxInEnglish()
    {
        RunProgressBox box(m_form.get());
        box.Show(0.123, 4567);
        QStringList texts{box.windowTitle(), box.VoltageLabel->text(), box.PointsLabel->text(),
                          box.CancelButton->text()};
        for (const QLabel* label : box.findChildren<QLabel*>())
            texts << label->text();
        for (const QString& text : texts)
            QVERIFY2(!HasJapanese(text), qPrintable(text));
        // The voltage is shown with four decimals, 0.123 as 0.1230.
        QCOMPARE(box.VoltageLabel->text(), QStringLiteral("Voltage: 0.1230 V"));
    }

    // Every English caption and unit fits its control in the window's font;
    // the short captions name the field in full for the mouse and for
    // screen readers.
    void englishTextsFit()
    {
        for (QLabel* label : m_form->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            const int width = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(width <= label->contentsRect().width(),
                     qPrintable(QStringLiteral("%1: %2 > %3").arg(label->objectName()).arg(width).arg(
                         label->contentsRect().width())));
        }
        QVERIFY(m_form->Panel1->toolTip().startsWith(QStringLiteral("Photocurrent density")));
        QCOMPARE(m_form->Panel1->text(), QStringLiteral("Jph"));
        QCOMPARE(m_form->Panel1->accessibleName(), m_form->Panel1->toolTip());
        QCOMPARE(m_form->Edit1->accessibleName(), m_form->Panel1->toolTip());
    }

    // The menu's last item, after a separator, switches the language at
    // once and is remembered; the toolkit's dialogs follow.
    void languageItemSwitchesAndIsRemembered()
    {
        const QList<QAction*> actions = m_form->ChartMenu->actions();
        QCOMPARE(actions.last(), m_form->LanguageAction);
        QCOMPARE(m_form->LanguageAction->objectName(), QStringLiteral("LanguageAction"));
        QVERIFY(actions[actions.size() - 2]->isSeparator());
        QCOMPARE(m_form->LanguageAction->text(), QStringLiteral("Show in Japanese"));
        // A source string of Qt's own file dialog. translate returns it unchanged while no
        // translation for it is installed, so equality stands for English and a difference for
        // Japanese.
        const char* question = "%1 already exists.\nDo you want to replace it?";
        QCOMPARE(QCoreApplication::translate("QFileDialog", question), QString::fromLatin1(question));

        // Gives the chart one run, which its description must later count in Japanese.
        Start();
        m_form->LanguageAction->trigger();
        QCOMPARE(AppLanguage(), cellsim::Language::Japanese);
        QCOMPARE(RememberedLanguage(), cellsim::Language::Japanese);
        QCOMPARE(m_form->Panel1->text(), QStringLiteral("光電流密度"));
        QCOMPARE(m_form->Label1->text(), QStringLiteral("mＡ/ｃｍ2"));
        QCOMPARE(m_form->Panel1->toolTip(), QString());
        QCOMPARE(m_form->Chart1->TitleText(), QStringLiteral("太陽電池のＩ-Ｖ特性"));
        QCOMPARE(m_form->LanguageAction->text(), QStringLiteral("English で表示"));
        QVERIFY(m_form->Chart1->accessibleDescription().contains(QStringLiteral("実行 1 回")));
        // Qt's Japanese translation may not be installed; without the file the toolkit's texts
        // have nothing to change to, so the check is left out.
        if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm")))
            QVERIFY(QCoreApplication::translate("QFileDialog", question) != QString::fromLatin1(question));

        m_form->LanguageAction->trigger();
        QCOMPARE(RememberedLanguage(), cellsim::Language::English);
        QCOMPARE(m_form->Panel1->text(), QStringLiteral("Jph"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", question), QString::fromLatin1(question));
        for (const QString& text : ShownTexts(*m_form, m_boxes))
            QVERIFY2(!HasJapanese(text), qPrintable(text));
    }
};

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
