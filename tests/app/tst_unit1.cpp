#include <QtTest>

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <memory>
#include <vector>

#include "boxrecorder.h"
#include "decimalseparator.h"
#include "errorreport.h"
#include "errors.h"
#include "exact.h"
#include "exponential.h"
#include "numbertext.h"
#include "runprogress.h"
#include "unit1.h"

namespace {

QStringList DefaultInputs() { return {"10", "0.5", "1e-13", "50", "10", "1", "300"}; }

// The default inputs with some fields changed: {field number (1…7), text}.
QStringList Inputs(std::initializer_list<std::pair<int, QString>> changes)
{
    QStringList texts = DefaultInputs();
    for (const auto& [field, text] : changes)
        texts[field - 1] = text;
    return texts;
}

const QStringList KeptResults = {"r8", "r9", "r10", "r11", "r12"};

// A run that takes minutes and that no fast scan can shorten (a negative
// shunt resistance forces the literal scan). With a series resistance of
// 1 nΩ the balance hardly depends on the current; the steep diode keeps the
// first points near −5 mA, and at a later voltage the balance is a current
// far up that the scan reaches only after billions of steps.
QStringList LongRunInputs() { return Inputs({{3, "1e-235"}, {4, "-1e9"}, {5, "1e-9"}, {6, "0.0021"}}); }

// The ways a progress box can be told to cancel its run.
enum CancelWay { CancelButton, EscapeKey, BoxClosed, EscapeInWindow };

// The voltage the sweep works on after v.
double NextVoltage(double v) { return static_cast<double>(static_cast<long double>(v) + 0.001L); }

QString VoltageText(double v) { return QString::fromStdString(cellsim::FormatNumber(cellsim::FigurePattern, v, '.')); }

} // namespace

class TestUnit1 : public QObject {
    Q_OBJECT

    BoxRecorder m_recorder;
    std::vector<BoxRecorder::Box>& m_boxes = m_recorder.boxes;
    std::unique_ptr<TForm1> m_form;

    std::vector<QLineEdit*> InputFields() const
    {
        return {m_form->Edit1, m_form->Edit2, m_form->Edit3, m_form->Edit4,
                m_form->Edit5, m_form->Edit6, m_form->Edit7};
    }
    std::vector<QLineEdit*> ResultFields() const
    {
        return {m_form->Edit8, m_form->Edit9, m_form->Edit10, m_form->Edit11, m_form->Edit12};
    }
    void SetTexts(const std::vector<QLineEdit*>& fields, const QStringList& texts)
    {
        for (std::size_t k = 0; k < fields.size(); ++k)
            fields[k]->setText(texts[static_cast<qsizetype>(k)]);
    }
    QStringList Texts(const std::vector<QLineEdit*>& fields) const
    {
        QStringList texts;
        for (const QLineEdit* field : fields)
            texts << field->text();
        return texts;
    }
    qsizetype PointCount() const { return m_form->Series1->Points().Count(); }
    void ShowAndActivate()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    // What the progress box showed when the action ran.
    struct BoxSight {
        QString voltage;
        QString points;
        bool closable = false;
        bool buttonClicked = false;
        bool typedIntoField = false;
        qsizetype pointsAfterDirectStart = -1;
    };
    // Clicks START and, once the progress box is up, lets the box be looked
    // at and then calls action with it. Returns the time [ms] the run went on
    // after the action, -1 when the box never came up.
    qint64 StartAndWhenBoxUp(const std::function<void(RunProgressBox*)>& action, BoxSight& sight)
    {
        QElapsedTimer sinceAction;
        bool acted = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = m_form->findChild<RunProgressBox*>();
            if (acted || !box || !box->isVisible())
                return;
            acted = true;
            sight.voltage = box->VoltageLabel->text();
            sight.points = box->PointsLabel->text();
            // No modal window blocks the main window, so a window system's
            // close request reaches it (the toolkit drops it otherwise).
            sight.closable = QGuiApplication::modalWindow() == nullptr && !QApplication::activeModalWidget();
            // Keys typed into the window do not reach its fields...
            const QString typedBefore = m_form->Edit1->text();
            m_form->Edit1->setFocus();
            QTest::keyClick(m_form->windowHandle(), Qt::Key_X);
            sight.typedIntoField = m_form->Edit1->text() != typedBefore;
            // A click on START through the window system is blocked by the box...
            QSignalSpy clicks(m_form->Button1, &QPushButton::clicked);
            const QPoint start = m_form->Button1->mapTo(m_form.get(), m_form->Button1->rect().center());
            QTest::mouseClick(m_form->windowHandle(), Qt::LeftButton, {}, start);
            sight.buttonClicked = !clicks.isEmpty();
            // ... and a direct call does not start a run inside the run.
            const qsizetype before = PointCount();
            m_form->Button1Click();
            sight.pointsAfterDirectStart = PointCount() - before;
            action(box);
            sinceAction.start();
        });
        poll.start();
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        poll.stop();
        return acted ? sinceAction.elapsed() : -1;
    }

private slots:
    void initTestCase()
    {
        QApplication::setStyle(QStringLiteral("Fusion"));
        cellsim::InstallMathErrorHandler(&ShowMathErrorReport);
    }
    void cleanupTestCase()
    {
        cellsim::InstallMathErrorHandler(nullptr);
    }
    void init()
    {
        SetDecimalSeparator('.');
        m_boxes.clear();
        m_form = std::make_unique<TForm1>();
    }
    void cleanup() { m_form.reset(); }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        auto row = [](const char* name, const char* className, const char* parent, int left, int top, int width,
                      int height, const QString& caption) {
            QTest::newRow(name) << name << className << parent << QRect(left, top, width, height) << caption;
        };
        row("Panel10", "BevelPanel", "ClientArea", 720, 8, 129, 329, "");
        row("Label2", "QLabel", "Panel10", 88, 48, 9, 12, "Ｖ");
        row("Label3", "QLabel", "Panel10", 88, 112, 20, 12, "ｍＡ");
        row("Label4", "QLabel", "Panel10", 88, 176, 23, 12, "ｍＷ");
        row("Label5", "QLabel", "Panel10", 88, 304, 12, 12, "％");
        row("Panel11", "BevelPanel", "Panel10", 16, 72, 97, 25, "Ｉｓｃ");
        row("Panel12", "BevelPanel", "Panel10", 16, 136, 97, 25, "Ｐｍａｘ");
        row("Panel13", "BevelPanel", "Panel10", 16, 200, 97, 25, "Ｆ．Ｆ．");
        row("Panel14", "BevelPanel", "Panel10", 16, 264, 97, 25, "変換効率");
        row("Panel9", "BevelPanel", "ClientArea", 16, 8, 129, 457, "");
        row("Label1", "QLabel", "Panel9", 64, 48, 48, 12, "mＡ/ｃｍ2");
        row("Label7", "QLabel", "Panel9", 64, 112, 24, 12, "ｃｍ2");
        row("Label8", "QLabel", "Panel9", 64, 176, 39, 12, "Ａ/ｃｍ2");
        row("Label9", "QLabel", "Panel9", 64, 240, 19, 12, "ｋΩ");
        row("Label10", "QLabel", "Panel9", 64, 304, 12, 12, "Ω");
        row("Label11", "QLabel", "Panel9", 64, 432, 9, 12, "Ｋ");
        for (int k = 1; k <= 7; ++k)
            row(qPrintable(QStringLiteral("Edit%1").arg(k)), "QLineEdit", "ClientArea", 32, 48 + 64 * (k - 1), 41,
                20, "");
        row("Button1", "QPushButton", "ClientArea", 152, 440, 561, 25, "START");
        row("Chart1", "CharacteristicChart", "ClientArea", 152, 8, 561, 425, "");
        for (int k = 8; k <= 12; ++k)
            row(qPrintable(QStringLiteral("Edit%1").arg(k)), "QLineEdit", "ClientArea", 736, 48 + 64 * (k - 8), 65,
                20, "");
        const char* captions[] = {"光電流密度", "太陽電池表面積", "逆飽和電流密度", "Rsh",
                                  "Ｒｓ",       "ダイオード因子", "絶対温度"};
        for (int k = 1; k <= 7; ++k)
            row(qPrintable(QStringLiteral("Panel%1").arg(k)), "BevelPanel", "ClientArea", 32, 16 + 64 * (k - 1), 97,
                25, QString::fromUtf8(captions[k - 1]));
        row("Panel8", "BevelPanel", "ClientArea", 736, 16, 97, 25, "Ｖｏｃ");
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        const auto* widget = m_form->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->metaObject()->className(), className.toLatin1());
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            QCOMPARE(label->text(), caption);
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            QCOMPARE(button->text(), caption);
        }
        if (className == QLatin1String("QLabel")) {
            // A unit label sizes itself to its caption.
            QCOMPARE(widget->pos(), geometry.topLeft());
            QVERIFY(widget->width() >= widget->fontMetrics().horizontalAdvance(caption));
            QVERIFY(widget->height() >= 12);
        } else {
            QCOMPARE(widget->geometry(), geometry);
        }
    }

    // Creation order is stacking order, bottom first.
    void stackingOrder_data()
    {
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QStringList>("children");
        QTest::newRow("window") << "ClientArea"
                                << QStringList{"Panel10", "Panel9", "Edit1",  "Edit2",  "Edit3",  "Edit4",  "Edit5",
                                               "Edit6",   "Edit7",  "Button1", "Chart1", "Edit8", "Edit9",  "Edit10",
                                               "Edit11",  "Edit12", "Panel1", "Panel2", "Panel3", "Panel4", "Panel5",
                                               "Panel6",  "Panel7", "Panel8"};
        QTest::newRow("Panel10") << "Panel10"
                                 << QStringList{"Label2",  "Label3",  "Label4",  "Label5",
                                                "Panel11", "Panel12", "Panel13", "Panel14"};
        QTest::newRow("Panel9") << "Panel9"
                                << QStringList{"Label1", "Label7", "Label8", "Label9", "Label10", "Label11"};
    }
    void stackingOrder()
    {
        QFETCH(QString, parentName);
        QFETCH(QStringList, children);
        QStringList actual;
        for (const QObject* child : m_form->findChild<QWidget*>(parentName)->children())
            if (child->isWidgetType())
                actual << child->objectName();
        QCOMPARE(actual, children);
    }

    void windowSettings()
    {
        QVERIFY(m_form->windowTitle().trimmed().isEmpty());
        QCOMPARE(m_form->size(), QSize(870, 481));
        QCOMPARE(m_form->font().pixelSize(), 12);
        QCOMPARE(QFontInfo(m_form->Edit1->font()).family(), QStringLiteral("IPAPGothic"));
        QCOMPARE(m_form->Chart1->TitleText(), QStringLiteral("太陽電池のＩ-Ｖ特性"));
        QCOMPARE(m_form->Chart1->SeriesCount(), 1);
        QCOMPARE(m_form->Chart1->Series(0), m_form->Series1);
        QCOMPARE(m_form->Series1->SeriesColor(), QColor(Qt::red));
        QCOMPARE(m_form->Series1->Points().Count(), qsizetype(0));
    }

    void initialTextsAndFocus()
    {
        QCOMPARE(Texts(InputFields()), DefaultInputs());
        QCOMPARE(Texts(ResultFields()), QStringList(5, QString()));
        ShowAndActivate();
        QCOMPARE(QApplication::focusWidget(), m_form->Edit1);
        QCOMPARE(m_form->Edit1->selectedText(), QStringLiteral("10"));
    }

    void tabOrder()
    {
        ShowAndActivate();
        // The chart after START, for its menu by keyboard.
        const QStringList forward = {"Edit2",  "Edit3", "Edit4", "Edit5",  "Edit6",  "Edit7", "Button1",
                                     "Chart1", "Edit8", "Edit9", "Edit10", "Edit11", "Edit12", "Edit1"};
        for (const QString& name : forward) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
        }
        QCOMPARE(m_form->Edit1->selectedText(), QStringLiteral("10"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), m_form->Edit12);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), m_form->Edit11);
        // The panels and labels are no tab stops; a click leaves the focus
        // where it was.
        QCOMPARE(m_form->Chart1->focusPolicy(), Qt::TabFocus);
        QCOMPARE(m_form->Panel1->focusPolicy(), Qt::NoFocus);
    }

    void enterInFieldDoesNotStart()
    {
        ShowAndActivate();
        QTest::keyClick(m_form->Edit3, Qt::Key_Return);
        QTest::keyClick(m_form->Edit12, Qt::Key_Enter);
        QCOMPARE(PointCount(), qsizetype(0));
        QCOMPARE(Texts(ResultFields()), QStringList(5, QString()));
    }

    void keysOnButtonStart_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void keysOnButtonStart()
    {
        QFETCH(int, key);
        ShowAndActivate();
        m_form->Button1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_form->Button1, Qt::Key(key));
        QCOMPARE(PointCount(), qsizetype(924));
    }

    void clickStarts()
    {
        ShowAndActivate();
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QCOMPARE(PointCount(), qsizetype(924));
        QCOMPARE(m_form->Edit8->text(), QStringLiteral("0.6540"));
    }

    // Enlarging adds space; shrinking below the controls' extent brings scroll bars; nothing moves.
    void fixedLayoutScrolls()
    {
        ShowAndActivate();
        const QRect button = m_form->Button1->geometry();
        const QRect panel = m_form->Panel10->geometry();
        const QScrollArea* scroll = m_form->ScrollBox;
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());

        m_form->resize(500, 300);
        QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        QCOMPARE(m_form->Button1->geometry(), button);
        QCOMPARE(m_form->Panel10->geometry(), panel);

        m_form->resize(1200, 800);
        QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QCOMPARE(m_form->Button1->geometry(), button);
        QCOMPARE(m_form->ClientArea->mapTo(m_form.get(), QPoint(0, 0)), QPoint(0, 0));
    }

    void designedAxisLabels()
    {
        const ChartLayout layout = m_form->Chart1->Layout();
        auto texts = [](const std::vector<double>& values) {
            QStringList list;
            for (const double value : values)
                list << QString::fromStdString(cellsim::FormatNumber(cellsim::AxisLabelPattern, value, '.'));
            return list;
        };
        QCOMPARE(texts(layout.LeftLabels),
                 QStringList({"-0.015", "-0.014", "-0.013", "-0.012", "-0.011", "-0.01", "-0.009",
                              "-0.008", "-0.007", "-0.006", "-0.005", "-0.004", "-0.003", "-0.002",
                              "-0.001", "0",      "0.001",  "0.002",  "0.003",  "0.004",  "0.005"}));
        QCOMPARE(texts(layout.BottomLabels), QStringList({"-0.2", "-0.1", "0", "0.1", "0.2", "0.3", "0.4", "0.5",
                                                          "0.6", "0.7", "0.8", "0.9", "1"}));
    }

    void startRuns_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<qsizetype>("points");
        QTest::addColumn<QStringList>("results");
        QTest::newRow("initial texts") << DefaultInputs() << qsizetype(924)
                                       << QStringList{"0.6540", "-4.9900", "2.5116", "0.7696", "5.0233"};
        QTest::newRow("diode factor 2") << Inputs({{6, "2"}}) << qsizetype(1201)
                                        << QStringList{"1.0000", "-4.9900", "4.9400", "0.9900", "9.8800"};
        // No point has a negative current: open-circuit voltage and fill factor are undefined.
        QTest::newRow("reversed photocurrent") << Inputs({{1, "-10"}}) << qsizetype(251)
                                               << QStringList{"----", "5.0000", "1.0000", "----", "2.0000"};
    }
    void startRuns()
    {
        QFETCH(QStringList, inputs);
        QFETCH(qsizetype, points);
        QFETCH(QStringList, results);
        SetTexts(InputFields(), inputs);
        SetTexts(ResultFields(), KeptResults);
        m_form->Button1Click();
        QCOMPARE(PointCount(), points);
        QCOMPARE(Texts(ResultFields()), results);
        QCOMPARE(Texts(InputFields()), inputs);
        QCOMPARE(m_boxes.size(), std::size_t(0));
    }

    void startOnDefaultsPoints()
    {
        m_form->Button1Click();
        const SeriesPointStore& points = m_form->Series1->Points();
        QCOMPARE(points.Count(), qsizetype(924));
        QCOMPARE_EXACT(points.XValues().front(), -0.2);
        QCOMPARE_EXACT(points.YValues().front(), -0.005);
        QCOMPARE_EXACT(points.XValues().back(), 0.7230000000000008);
        QCOMPARE_EXACT(points.YValues().back(), 0.0050099999999999294);
        for (qsizetype i = 0; i < points.Count(); ++i) {
            QVERIFY(points.Labels()[std::size_t(i)].isEmpty());
            QCOMPARE(points.Colours()[std::size_t(i)], DefaultPointColour);
        }
    }

    void startTwiceKeepsPicture()
    {
        m_form->Button1Click();
        const QImage once = m_form->Chart1->grab().toImage();
        m_form->Button1Click();
        const QImage twice = m_form->Chart1->grab().toImage();
        const SeriesPointStore& points = m_form->Series1->Points();
        QCOMPARE(points.Count(), qsizetype(1848));
        for (std::size_t i = 0; i < 1848; i += 2) {
            QCOMPARE_EXACT(points.XValues()[i], points.XValues()[i + 1]);
            QCOMPARE_EXACT(points.YValues()[i], points.YValues()[i + 1]);
        }
        QCOMPARE(Texts(ResultFields()), QStringList({"0.6540", "-4.9900", "2.5116", "0.7696", "5.0233"}));
        QVERIFY(once == twice);
    }

    void startErrors_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qsizetype>("points");
        // The later bad field is not read: its text never shows.
        QTest::newRow("abc in Edit3") << Inputs({{3, "abc"}, {4, "xyz"}})
                                      << QStringLiteral("'abc' は浮動小数点数ではありません.") << qsizetype(0);
        QTest::newRow("empty Edit1") << Inputs({{1, ""}}) << QStringLiteral("'' は浮動小数点数ではありません.")
                                     << qsizetype(0);
        QTest::newRow("0 in Edit4") << Inputs({{4, "0"}}) << QStringLiteral("0 による浮動小数点数除算.")
                                    << qsizetype(0);
        QTest::newRow("0 in Edit6") << Inputs({{6, "0"}}) << QStringLiteral("0 による浮動小数点数除算.")
                                    << qsizetype(0);
        QTest::newRow("0 in Edit7") << Inputs({{7, "0"}}) << QStringLiteral("0 による浮動小数点数除算.")
                                    << qsizetype(0);
        // The overflow of the converted value comes before the next field is read.
        QTest::newRow("1e400 in Edit2, abc in Edit3") << Inputs({{2, "1e400"}, {3, "abc"}})
                                                      << QStringLiteral("浮動小数点数のオーバーフロー.") << qsizetype(0);
        QTest::newRow("1e306 kΩ in Edit4") << Inputs({{4, "1e306"}}) << QStringLiteral("浮動小数点数のオーバーフロー.")
                                           << qsizetype(0);
        // The fault comes from the fill factor, after every point went to the chart.
        QTest::newRow("0.02 in Edit1, 1000 in Edit5") << Inputs({{1, "0.02"}, {5, "1000"}})
                                                      << QStringLiteral("不正な浮動小数点数演算命令.") << qsizetype(1201);
    }
    void startErrors()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, message);
        QFETCH(qsizetype, points);
        SetTexts(InputFields(), inputs);
        SetTexts(ResultFields(), KeptResults);
        m_form->Button1Click();
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].kind, BoxKind::Error);
        QCOMPARE(m_boxes[0].caption, QStringLiteral("tst_unit1"));
        QCOMPARE(m_boxes[0].text, message);
        QCOMPARE(PointCount(), points);
        QCOMPARE(Texts(ResultFields()), KeptResults);

        // The window goes on: a later run with good texts completes.
        SetTexts(InputFields(), DefaultInputs());
        m_form->Button1Click();
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_form->Edit12->text(), QStringLiteral("5.0233"));
    }

    // The result fields describe each run to a screen reader: its figure
    // with the field's name and unit, or that the run failed, with why.
    void resultDescriptions()
    {
        const auto descriptions = [this] {
            QStringList list;
            for (const QLineEdit* field : ResultFields())
                list << field->accessibleDescription();
            return list;
        };
        m_form->Button1Click();
        const QStringList figures = {"Ｖｏｃ 0.6540 V", "Ｉｓｃ -4.9900 mA", "Ｐｍａｘ 2.5116 mW", "Ｆ．Ｆ． 0.7696",
                                     "変換効率 5.0233 %"};
        QCOMPARE(descriptions(), figures);

        SetTexts(InputFields(), Inputs({{3, "abc"}}));
        m_form->Button1Click();
        QCOMPARE(m_boxes.size(), std::size_t(1));
        for (const QString& description : descriptions()) {
            QVERIFY2(description.startsWith(QStringLiteral("実行できませんでした: 'abc' ")), qPrintable(description));
            QVERIFY2(m_boxes[0].text.startsWith(description.mid(description.indexOf('\''))), qPrintable(description));
        }

        SetTexts(InputFields(), DefaultInputs());
        m_form->Button1Click();
        QCOMPARE(descriptions(), figures);
    }

    void lastPointOfAFailedRun()
    {
        SetTexts(InputFields(), Inputs({{1, "0.02"}, {5, "1000"}}));
        m_form->Button1Click();
        QCOMPARE_EXACT(m_form->Series1->Points().XValues().back(), 1.0000000000000009);
    }

    // With "," as separator the initial texts are written with it, so the
    // first START works; a text with "." is then not a number.
    void otherDecimalSeparator()
    {
        SetDecimalSeparator(',');
        m_form = std::make_unique<TForm1>();
        QCOMPARE(m_form->Edit2->text(), QStringLiteral("0,5"));
        QCOMPARE(m_form->Edit3->text(), QStringLiteral("1e-13"));
        m_form->Button1Click();
        QCOMPARE(m_boxes.size(), std::size_t(0));
        QCOMPARE(m_form->Edit8->text(), QStringLiteral("0,6540"));
        QCOMPARE(m_form->Edit9->text(), QStringLiteral("-4,9900"));

        m_form->Edit2->setText(QStringLiteral("0.5"));
        m_form->Button1Click();
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].text, QStringLiteral("'0.5' は浮動小数点数ではありません."));
    }

    // One box for the first report of a run; the other reports of the run are counted.
    void mathErrorPolicy()
    {
        SetTexts(InputFields(), Inputs({{5, "5000"}}));
        m_form->Button1Click();
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].kind, BoxKind::MathError);
        QCOMPARE(m_boxes[0].caption, QStringLiteral("tst_unit1"));
        QCOMPARE(m_boxes[0].text, QStringLiteral("exp: OVERFLOW error"));
        QCOMPARE(MathErrorReportsThisRun(), std::uint64_t(169809));
        QCOMPARE(PointCount(), qsizetype(1201));
        QVERIFY(!m_form->Edit8->text().isEmpty());

        m_form->Button1Click();
        QCOMPARE(m_boxes.size(), std::size_t(2));
        QCOMPARE(m_boxes[1].kind, BoxKind::MathError);
        QCOMPARE(MathErrorReportsThisRun(), std::uint64_t(169809));
    }

    // A long run brings up the progress box; each way of cancelling it ends
    // the run quietly: the points so far stay, the figures keep their texts,
    // and no box tells the user what they just did.
    void longRunCancelled_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Cancel button") << int(CancelButton);
        QTest::newRow("Escape") << int(EscapeKey);
        QTest::newRow("box closed") << int(BoxClosed);
        // The keys go to the window (no window manager gave the box the
        // keyboard): Escape there cancels too.
        QTest::newRow("Escape in the window") << int(EscapeInWindow);
    }
    void longRunCancelled()
    {
        QFETCH(int, way);
        const auto cancel = [this, way](RunProgressBox* box) {
            // The click arrives while the scan is working, as a user's does,
            // and is seen at the box's next look at the event loop.
            if (way == CancelButton)
                QMetaObject::invokeMethod(box->CancelButton, &QPushButton::click, Qt::QueuedConnection);
            else if (way == EscapeKey)
                QTest::keyClick(box, Qt::Key_Escape);
            else if (way == EscapeInWindow)
                QTest::keyClick(m_form->windowHandle(), Qt::Key_Escape);
            else
                box->close();
        };
        ShowAndActivate();
        SetTexts(InputFields(), LongRunInputs());
        SetTexts(ResultFields(), KeptResults);

        BoxSight sight;
        const qint64 afterCancel = StartAndWhenBoxUp(cancel, sight);
        QVERIFY(afterCancel >= 0);
        qInfo("the run ended %lld ms after the cancel", afterCancel);
        // Not a timing goal: the whole run would take minutes.
        QVERIFY(afterCancel < 20000);

        QVERIFY(sight.closable);
        QVERIFY(!sight.buttonClicked);
        QVERIFY(!sight.typedIntoField);
        QCOMPARE(sight.pointsAfterDirectStart, qsizetype(0));
        // The box showed the points in the chart and the voltage after the last of them.
        QVERIFY(PointCount() > 0);
        QCOMPARE(sight.points, QStringLiteral("点の数: %1").arg(PointCount()));
        const double lastVoltage = m_form->Series1->Points().XValues().back();
        QCOMPARE(sight.voltage, QStringLiteral("電圧: %1 V").arg(VoltageText(NextVoltage(lastVoltage))));

        QVERIFY(m_boxes.empty());
        QCOMPARE(Texts(ResultFields()), KeptResults);
        for (const QLineEdit* field : ResultFields())
            QCOMPARE(field->accessibleDescription(), QStringLiteral("実行をキャンセルしました。"));
        QCOMPARE(Texts(InputFields()), LongRunInputs());
        QVERIFY(!m_form->findChild<RunProgressBox*>());
        QVERIFY(!QApplication::activeModalWidget());

        // The window goes on: START with the initial texts runs to its end.
        const qsizetype kept = PointCount();
        SetTexts(InputFields(), DefaultInputs());
        QTest::mouseClick(m_form->windowHandle(), Qt::LeftButton, {},
                          m_form->Button1->mapTo(m_form.get(), m_form->Button1->rect().center()));
        QCOMPARE(PointCount(), kept + 924);
        QCOMPARE(m_form->Edit12->text(), QStringLiteral("5.0233"));
        QVERIFY(m_boxes.empty());
    }

    // Closing the window during a run ends the run, without a box, and then
    // the window: by the program's own close() and by a close request of the
    // window system, which arrives at the window as a close event.
    void closeDuringRun_data()
    {
        QTest::addColumn<bool>("fromWindowSystem");
        QTest::newRow("close()") << false;
        QTest::newRow("window system") << true;
    }
    void closeDuringRun()
    {
        QFETCH(bool, fromWindowSystem);
        ShowAndActivate();
        SetTexts(InputFields(), LongRunInputs());
        SetTexts(ResultFields(), KeptResults);
        BoxSight sight;
        const auto close = [this, fromWindowSystem](RunProgressBox*) {
            if (!fromWindowSystem) {
                m_form->close();
                return;
            }
            QVERIFY(!QGuiApplication::modalWindow());
            QCloseEvent request;
            QCoreApplication::sendEvent(m_form->windowHandle(), &request);
        };
        QVERIFY(StartAndWhenBoxUp(close, sight) >= 0);
        QVERIFY(m_boxes.empty());
        QVERIFY(PointCount() > 0);
        QCOMPARE(Texts(ResultFields()), KeptResults);
        QTRY_VERIFY(!m_form->isVisible());
    }

    // A run like the one with the initial texts shows nothing new: no box,
    // and no event is dispatched before it has ended.
    void shortRunShowsNoProgressBox()
    {
        ShowAndActivate();
        QCoreApplication::processEvents();
        struct Watch : QObject {
            int boxesShown = 0;
            int userEvents = 0;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                boxesShown += event->type() == QEvent::Show && qobject_cast<RunProgressBox*>(watched);
                userEvents += event->type() == QEvent::User;
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        QCoreApplication::postEvent(m_form.get(), new QEvent(QEvent::User));
        m_form->Button1Click();
        QCOMPARE(watch.userEvents, 0);
        QCOMPARE(PointCount(), qsizetype(924));
        QCoreApplication::processEvents();
        QCOMPARE(watch.userEvents, 1);
        QCOMPARE(watch.boxesShown, 0);
        qApp->removeEventFilter(&watch);
        QVERIFY(!m_form->findChild<RunProgressBox*>());
    }

    // Time spent in the math-error box is not run time: a run that is
    // short apart from the box brings up no progress box after it.
    void mathErrorBoxTimeDoesNotCount()
    {
        const ErrorPresenter recorder =
            InstallErrorPresenter([this](BoxKind kind, const QString& caption, const QString& text) {
                m_boxes.push_back({kind, caption, text});
                QThread::msleep(2 * RunProgress::ShowAfter.count());
            });
        struct Watch : QObject {
            int boxesShown = 0;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                boxesShown += event->type() == QEvent::Show && qobject_cast<RunProgressBox*>(watched);
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        SetTexts(InputFields(), Inputs({{5, "5000"}}));
        m_form->Button1Click();
        qApp->removeEventFilter(&watch);
        InstallErrorPresenter(recorder);
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].kind, BoxKind::MathError);
        QCOMPARE(PointCount(), qsizetype(1201));
        QCOMPARE(watch.boxesShown, 0);
    }

    // A scan that provably never ends is an error like any other; its box
    // names the voltage after the last point.
    void scanThatNeverEnds()
    {
        SetTexts(InputFields(), Inputs({{5, "0"}, {6, "1e-6"}}));
        SetTexts(ResultFields(), KeptResults);
        m_form->Button1Click();
        QCOMPARE(m_boxes.size(), std::size_t(2));
        QCOMPARE(m_boxes[0].kind, BoxKind::MathError);
        QCOMPARE(m_boxes[1].kind, BoxKind::Error);
        QVERIFY(PointCount() > 0);
        const double failed = NextVoltage(m_form->Series1->Points().XValues().back());
        QCOMPARE(m_boxes[1].text, QStringLiteral("電圧 %1 V での電流の走査は終了できません.").arg(VoltageText(failed)));
        QCOMPARE(Texts(ResultFields()), KeptResults);
    }

    // Whatever a field holds, pasted as it is, START shows the conversion
    // error quoting the whole text, and changes nothing else.
    void hostileFieldTexts_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 MiB of digits") << 3 << QString(1 << 20, u'1');
        QTest::newRow("1 MiB of letters") << 1 << QString(1 << 20, u'x');
        QTest::newRow("control characters")
            << 2 << QStringLiteral("0.5") + QChar(0) + QStringLiteral("\a\x1b[2J\r\n\x7f");
        QTest::newRow("tab") << 4 << QStringLiteral("5\t0");
        QTest::newRow("full-width digits") << 7 << QStringLiteral("３００");
        QTest::newRow("Arabic-Indic digits") << 7 << QStringLiteral("٣٠٠");
        QTest::newRow("right-to-left override") << 1 << QStringLiteral("\u202e01");
        QTest::newRow("Hebrew") << 6 << QStringLiteral("אחד");
        QTest::newRow("markup") << 2 << QStringLiteral("<b>0.5</b>");
        QTest::newRow("empty") << 5 << QString();
    }
    void hostileFieldTexts()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        ShowAndActivate();
        SetTexts(ResultFields(), KeptResults);
        QLineEdit* edit = InputFields()[std::size_t(field - 1)];
        QGuiApplication::clipboard()->setText(text);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), text);
        const QStringList inputs = Texts(InputFields());

        // The field is painted with its text before and after the run.
        QCoreApplication::processEvents();
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].kind, BoxKind::Error);
        QVERIFY(m_boxes[0].text == QStringLiteral("'") + text + QStringLiteral("' は浮動小数点数ではありません."));
        QCOMPARE(PointCount(), qsizetype(0));
        QCOMPARE(Texts(ResultFields()), KeptResults);
        QVERIFY(Texts(InputFields()) == inputs);
    }

    void chartRepaintsOnlyThroughEventLoop()
    {
        ShowAndActivate();
        QCoreApplication::processEvents();
        struct Counter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        m_form->Chart1->installEventFilter(&counter);
        m_form->Button1Click();
        QCOMPARE(counter.paints, 0);
        QTRY_VERIFY(counter.paints > 0);
        m_form->Chart1->removeEventFilter(&counter);
    }

    void chartImageAfterRun()
    {
        m_form->Button1Click();
        const QImage image = m_form->Chart1->grab().toImage();
        const QRect plot = m_form->Chart1->Layout().PlotRect;
        int inside = 0, outside = 0, onLeftEdge = 0, onTopEdge = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != qRgb(255, 0, 0))
                    continue;
                (plot.contains(x, y) ? inside : outside)++;
                onLeftEdge += x == plot.left();
                onTopEdge += y == plot.top();
            }
        }
        QVERIFY(inside > plot.width());
        QCOMPARE(outside, 0);
        // The line starts at −0.2 V and its last segment is cut at the top edge.
        QVERIFY(onLeftEdge > 0);
        QVERIFY(onTopEdge > 0);
    }

    void zoomSurvivesStart()
    {
        ShowAndActivate();
        CharacteristicChart* chart = m_form->Chart1;
        const QRect plot = chart->Layout().PlotRect;
        const QPoint from = plot.topLeft() + QPoint(200, 100);
        const QPoint to = from + QPoint(150, 120);
        QTest::mousePress(chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(chart, to);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
        QVERIFY(chart->IsZoomed());
        const AxisRange bottom = chart->BottomAxis().Range;
        const AxisRange left = chart->LeftAxis().Range;

        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QCOMPARE(PointCount(), qsizetype(924));
        QVERIFY(chart->BottomAxis().Range == bottom);
        QVERIFY(chart->LeftAxis().Range == left);

        QTest::mousePress(chart, Qt::LeftButton, {}, to);
        QTest::mouseMove(chart, from);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, from);
        QVERIFY((chart->BottomAxis().Range == AxisRange{-0.2, 1.0}));
        QVERIFY((chart->LeftAxis().Range == AxisRange{-0.015, 0.005}));
    }
};

QTEST_MAIN(TestUnit1)
#include "tst_unit1.moc"
