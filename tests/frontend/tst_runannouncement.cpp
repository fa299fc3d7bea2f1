#include <QtTest>

#include "runannouncement.h"

using cellsim::Language;

namespace {

const std::array<std::string, cellsim::FigureCount> Figures = {"0.6540", "-4.9900", "2.5116", "0.7696", "5.0233"};

} // namespace

class TestRunAnnouncement : public QObject {
    Q_OBJECT

private slots:
    // Each figure with its name and unit, in field order, one sentence per
    // language; the dimensionless fill factor has no unit.
    void figures_data()
    {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("English") << Language::English
                                 << "Voc 0.6540 V, Isc -4.9900 mA, Pmax 2.5116 mW, FF 0.7696, Eff 5.0233 %.";
        QTest::newRow("Japanese") << Language::Japanese
                                  << "Ｖｏｃ 0.6540 V、Ｉｓｃ -4.9900 mA、Ｐｍａｘ 2.5116 mW、Ｆ．Ｆ． 0.7696、変換効率 5.0233 %。";
    }
    void figures()
    {
        QFETCH(Language, language);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(cellsim::RunFiguresAnnouncement(Figures, language)), sentence);
    }

    // An undefined figure reads as the field shows it.
    void undefinedFigure()
    {
        QCOMPARE(QString::fromStdString(cellsim::FigureAnnouncement(3, "----", Language::English)),
                 QStringLiteral("FF ----"));
        QCOMPARE(QString::fromStdString(cellsim::FigureAnnouncement(4, "----", Language::Japanese)),
                 QStringLiteral("変換効率 ---- %"));
    }

    // The error's own text follows the sentence unchanged.
    void failure()
    {
        const std::string message = "Ｒｓに正しい数値を入力してください";
        QCOMPARE(QString::fromStdString(cellsim::RunFailedAnnouncement(message, Language::English)),
                 QString::fromStdString("The run failed: " + message));
        QCOMPARE(QString::fromStdString(cellsim::RunFailedAnnouncement(message, Language::Japanese)),
                 QString::fromStdString("実行できませんでした: " + message));
    }
};

QTEST_APPLESS_MAIN(TestRunAnnouncement)
#include "tst_runannouncement.moc"
