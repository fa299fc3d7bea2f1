/*
 * Checks the texts that cellsim shows its users, in Japanese and in English. Some slots compare
 * whole sentences with the expected ones, row by row from a table; others walk through tables of
 * messages or call the functions that build texts, and ask mainly whether each result is in the
 * right language. HasJapanese decides that question for all of them. The slots share no state, so
 * each can run alone or in any order.
 */
#include <QtTest>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors.h"
#include "messages.h"
#include "numbertext.h"

// QTest::addColumn and QFETCH carry a column's values through Qt's meta-type system, so these
// standard library types are declared to it, outside any namespace as the macro requires.
Q_DECLARE_METATYPE(std::function<void()>)
Q_DECLARE_METATYPE(std::function<std::string(cellsim::Language)>)
Q_DECLARE_METATYPE(std::vector<std::size_t>)

namespace {

// True as soon as one character lies in the blocks of Japanese punctuation and kana (from U+3000),
// kanji (from U+4E00) or full-width and half-width forms (from U+FF00). The "、" of a list, U+3001,
// therefore counts, while the "²" of "cm²", U+00B2, does not. An empty text gives false.
bool HasJapanese(const std::string& utf8)
{
    const QString text = QString::fromStdString(utf8);
    // The loop sees UTF-16 units, not whole characters. That is enough here: the two halves of a
    // surrogate pair lie in U+D800 to U+DFFF, outside all three ranges, so they cannot match by
    // accident.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

} // namespace

// Qt Test runs the private slots and pairs them by name: errorTexts_data fills the table for
// errorTexts, which then runs once per row. When one of a pair is renamed the other must follow,
// or QFETCH finds no data.
class TestMessages : public QObject {
    Q_OBJECT

private slots:
    // An error's text in each language, from the error the model really
    // raises: in Japanese its own message, byte for byte; in English a
    // sentence of its parts, with the quoted text and the voltage as the
    // model wrote them.
    void errorTexts_data()
    {
        // A row holds a function that throws, not an exception object: a std::exception stored by
        // value would lose its derived class, which the catch by reference below keeps.
        QTest::addColumn<std::function<void()>>("raise");
        QTest::addColumn<QString>("english");
        using Raise = std::function<void()>;
        // The quote inside the text is neither doubled nor escaped, so a'b, c comes out as 'a'b,
        // c'.
        QTest::newRow("not a number, quote inside")
            << Raise([] { cellsim::ParseNumber("a'b, c", '.'); }) << "'a'b, c' is not a valid floating point value";
        QTest::newRow("empty text") << Raise([] { cellsim::ParseNumber("", '.'); })
                                    << "'' is not a valid floating point value";
        // ErrorText is given no separator, so the comma has to come from the exception itself. The
        // voltage has four decimals: 0.062 becomes 0,0620.
        QTest::newRow("scan never ends, comma") << Raise([] { throw cellsim::EScanNeverEnds(0.062, ','); })
                                                << "The current scan at a voltage of 0,0620 V cannot end";
        QTest::newRow("invalid operation") << Raise([] { throw cellsim::EInvalidOp(); })
                                           << "Invalid floating point operation";
        QTest::newRow("zero divide") << Raise([] { throw cellsim::EZeroDivide(); }) << "Floating point division by zero";
        QTest::newRow("overflow") << Raise([] { throw cellsim::EOverflow(); }) << "Floating point overflow";
        QTest::newRow("cancelled") << Raise([] { throw cellsim::ERunCancelled(); }) << "The calculation was cancelled";
        // Texts the model did not write stay as they are in both languages.
        QTest::newRow("outside the model") << Raise([] { throw std::runtime_error("bad_alloc"); }) << "bad_alloc";
        // The class alone must not make ErrorText put a sentence of its own in place of the text:
        // a plain cellsim::Exception keeps what it was given.
        QTest::newRow("a front end's own") << Raise([] { throw cellsim::Exception("Could not save"); })
                                           << "Could not save";
    }
    void errorTexts()
    {
        QFETCH(std::function<void()>, raise);
        QFETCH(QString, english);
        try {
            raise();
            // Reached only when raise() returns normally. Without it, a row that throws nothing
            // would pass with no comparison made.
            QFAIL("nothing raised");
        } catch (const std::exception& error) {
            // Compared as std::string, since a conversion to QString would replace invalid UTF-8
            // and could hide a difference in the bytes.
            QCOMPARE(cellsim::ErrorText(error, cellsim::Language::Japanese), std::string(error.what()));
            const std::string text = cellsim::ErrorText(error, cellsim::Language::English);
            QCOMPARE(QString::fromStdString(text), english);
            QVERIFY(!HasJapanese(text));
        }
    }

    // Every entry of the table in both languages; no Japanese in English.
    void tableEnglishIsEnglish()
    {
        // A failing check returns from the lambda only, so the loops below go on to the next
        // message after the failure is recorded. The pointers are tested first because that return
        // keeps a null text from reaching HasJapanese.
        auto check = [](const cellsim::Message& m) {
            QVERIFY(m.Japanese && m.English);
            QVERIFY2(!HasJapanese(m.English), m.English);
            QCOMPARE(m.In(cellsim::Language::English), m.English);
            QCOMPARE(m.In(cellsim::Language::Japanese), m.Japanese);
        };
        for (const cellsim::FieldMessages& f : cellsim::ParameterFieldMessages)
            for (const cellsim::Message* m : {&f.Caption, &f.UnitLabel, &f.FullName, &f.Name})
                check(*m);
        for (const cellsim::FieldMessages& f : cellsim::FigureFieldMessages)
            for (const cellsim::Message* m : {&f.Caption, &f.UnitLabel, &f.FullName, &f.Name})
                check(*m);
        // The arguments are plain ASCII, so any Japanese found here comes from the function that
        // builds the text.
        QVERIFY(!HasJapanese(cellsim::ChartDescription(2, 100, true, true, cellsim::Language::English)));
        QVERIFY(!HasJapanese(cellsim::SaveFailedText("/tmp/a.csv", "No space", cellsim::Language::English)));
        QVERIFY(!HasJapanese(cellsim::ProgressVoltageText("0.1230", cellsim::Language::English)));
        QVERIFY(!HasJapanese(cellsim::ProgressPointsText(12, cellsim::Language::English)));
    }

    // The command-line programs' texts: each in both languages, no Japanese
    // in the English one, and the Japanese one not the English text.
    void commandLineTexts()
    {
        using cellsim::Language;
        // Addresses are collected so that single messages and the entries of a table go through
        // one loop. A new entry of ImpossibleInputReasons is covered by itself; any other new
        // message has to be added to this list by hand.
        std::vector<const cellsim::Message*> messages = {
            &cellsim::IvsweepHelp,       &cellsim::IvfitHelp,         &cellsim::NoFileGiven,
            &cellsim::FormatValues,      &cellsim::LanguageValues,    &cellsim::DecimalSeparatorValues,
            &cellsim::HoldValues,        &cellsim::ColumnsValues,     &cellsim::VoltageUnitValues,
            &cellsim::CurrentUnitValues, &cellsim::BlockValues,       &cellsim::ConventionValues,
            &cellsim::DelimiterValues,   &cellsim::NeverFittedText,   &cellsim::BadCommandLine,
            &cellsim::AssumedNotice,     &cellsim::LinesOpen};
        for (const cellsim::Message& m : cellsim::ImpossibleInputReasons)
            messages.push_back(&m);
        for (const cellsim::Message* m : messages) {
            // Looks at the first character of each text, so an empty text fails. Both pointers
            // must be non-null here.
            QVERIFY(*m->Japanese && *m->English);
            QVERIFY2(!HasJapanese(m->English), m->English);
            QVERIFY2(HasJapanese(m->Japanese), m->Japanese);
        }
        // Builds a text in both languages and tests each. The strings are kept in variables
        // because the failure message points into them. As a failure leaves only the lambda, the
        // calls that follow still run.
        const auto both = [](const auto& text) {
            const std::string en = text(Language::English), ja = text(Language::Japanese);
            QVERIFY2(!HasJapanese(en.c_str()), en.c_str());
            QVERIFY2(HasJapanese(ja.c_str()), ja.c_str());
        };
        // Each wrapper fixes ASCII sample arguments and leaves the language open, so Japanese
        // characters can come only from the builder's own wording.
        both([](Language l) { return cellsim::UsageHintText("ivfit", l); });
        both([](Language l) { return cellsim::UnknownOptionText("--fast", l); });
        both([](Language l) { return cellsim::MissingValueText("--area", l); });
        both([](Language l) { return cellsim::UnexpectedArgumentText("10", l); });
        both([](Language l) { return cellsim::BatchFailedText(3, 40, l); });
        both([](Language l) { return cellsim::BatchProgressText(12, 40, 3.25, 9, l); });
        both([](Language l) { return cellsim::NoConditionsText("conditions.csv", l); });
        both([](Language l) { return cellsim::BatchProgressLine(12, 40, 3.25, 9, l); });
        both([](Language l) { return cellsim::BatchCountText(40, 3, l); });
        both([](Language l) { return cellsim::BatchCountText(1, 0, l); });
        for (const cellsim::Message* m : {&cellsim::BatchTableTitle, &cellsim::SaveTableCaption, &cellsim::SaveTableTitle,
                                          &cellsim::BatchGroupCaption, &cellsim::BatchGroupError,
                                          &cellsim::BatchAllGroup, &cellsim::BatchRowsCaption,
                                          &cellsim::BoxPlotsCaption, &cellsim::BoxPlotEfficiency,
                                          &cellsim::BatchStatusError, &cellsim::BatchCloseCaption}) {
            QVERIFY2(!HasJapanese(m->English), m->English);
            QVERIFY2(HasJapanese(m->Japanese), m->Japanese);
        }
        both([](Language l) { return cellsim::ConditionsFileText("c.csv", 3, "x", l); });
        // The accepted values go in as a Message, not as a finished string, so they too can follow
        // the language asked for.
        both([](Language l) { return cellsim::OptionTakesText("--format", cellsim::FormatValues, "xml", l); });
        both([](Language l) { return cellsim::HoldTwiceText("n", l); });
        both([](Language l) { return cellsim::NotANumberOptionText("--area abc", l); });
        both([](Language l) { return cellsim::CannotOpenFileText("iv.csv", "No such file", l); });
        both([](Language l) { return cellsim::CannotReadFileText("iv.csv", "I/O error", l); });
        both([](Language l) { return cellsim::ReaderAssumedText("iv.csv", "block (--block)", l); });
        both([](Language l) { return cellsim::ModelConstantsText(l); });
        // The checks above look only at the language; this one fixes the exact wording, with the
        // program's name in it twice.
        QCOMPARE(cellsim::UsageHintText("ivsweep", Language::English),
                 std::string("Try 'ivsweep --help' for more information."));
    }

    // The chart's description names the measured curve's file and points,
    // and the fitted curve, in either language; without a measured curve it
    // is the runs' description alone.
    void chartDescriptionOfMeasuredCurve()
    {
        using cellsim::Language;
        // The three texts form a chain: runs begins measured, and measured begins fitted. Each
        // addition may only append, never reword what stands before it.
        for (const Language language : {Language::Japanese, Language::English}) {
            const std::string runs = cellsim::ChartDescription(1, 120, false, false, language);
            const std::string measured =
                cellsim::ChartDescription(1, 120, false, false, language, 37, "cell-A.csv", false);
            const std::string fitted = cellsim::ChartDescription(1, 120, false, false, language, 37, "cell-A.csv", true);
            // Zero points and an empty file name, given explicitly, must equal the short call that
            // leaves these arguments out.
            QCOMPARE(cellsim::ChartDescription(1, 120, false, false, language, 0, "", false), runs);
            QVERIFY(measured.starts_with(runs));
            QVERIFY(measured.find("cell-A.csv") != std::string::npos);
            // The blanks on both sides make sure that 37 stands as a number of its own and is not
            // part of a longer one.
            QVERIFY(measured.find(" 37 ") != std::string::npos);
            QVERIFY(fitted.starts_with(measured) && fitted.size() > measured.size());
            // The fitted text contains the other two, so in English this one check covers all
            // three.
            QCOMPARE(HasJapanese(fitted), language == Language::Japanese);
        }
    }

    // A long fit's time so far: whole seconds, rounded down, never negative.
    void fitElapsedText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("english");
        QTest::newRow("start") << 0.0 << "経過時間: 0 秒" << "Time so far: 0 s";
        // Rounding to the nearest second would give 1 here.
        QTest::newRow("just short of a second") << 0.999 << "経過時間: 0 秒" << "Time so far: 0 s";
        QTest::newRow("rounded down") << 14.9 << "経過時間: 14 秒" << "Time so far: 14 s";
        QTest::newRow("minutes stay seconds") << 125.0 << "経過時間: 125 秒" << "Time so far: 125 s";
        // Rounding down alone would turn -0.5 into -1, so negative times need their own limit at
        // 0.
        QTest::newRow("a clock that went back") << -0.5 << "経過時間: 0 秒" << "Time so far: 0 s";
        // Every ordering comparison with NaN is false, so a guard such as "seconds < 0" would let
        // it through, and converting NaN to an integer is undefined in C++.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "経過時間: 0 秒" << "Time so far: 0 s";
    }
    void fitElapsedText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, japanese);
        QFETCH(QString, english);
        using cellsim::Language;
        QCOMPARE(QString::fromStdString(cellsim::measured::FitElapsedText(seconds, Language::Japanese)), japanese);
        QCOMPARE(QString::fromStdString(cellsim::measured::FitElapsedText(seconds, Language::English)), english);
    }

    // A long fit's stage, numbered as the fit's stages; a number out of
    // range reads as the first rather than past the table.
    void fitStageText_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("english");
        QTest::newRow("reading") << 0 << "段階: ファイルの読み込み" << "Stage: reading";
        QTest::newRow("search") << 1 << "段階: 大域探索" << "Stage: search";
        QTest::newRow("refinement") << 2 << "段階: 精密化" << "Stage: refinement";
        QTest::newRow("uncertainties") << 3 << "段階: 不確かさの計算" << "Stage: uncertainties";
        // The valid stages are 0 to 3, so 4 is the first number past the end. Together with -1
        // below it tests both sides of the range.
        QTest::newRow("past the last") << 4 << "段階: ファイルの読み込み" << "Stage: reading";
        QTest::newRow("negative") << -1 << "段階: ファイルの読み込み" << "Stage: reading";
    }
    void fitStageText()
    {
        QFETCH(int, stage);
        QFETCH(QString, japanese);
        QFETCH(QString, english);
        using cellsim::Language;
        QCOMPARE(QString::fromStdString(cellsim::measured::FitStageText(stage, Language::Japanese)), japanese);
        QCOMPARE(QString::fromStdString(cellsim::measured::FitStageText(stage, Language::English)), english);
    }

    // The lines of the rows left out: the first ten, then how many more.
    void leftOutLinesText_data()
    {
        QTest::addColumn<std::vector<std::size_t>>("lines");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("english");
        QTest::newRow("one") << std::vector<std::size_t>{7} << "行 7" << "line 7";
        QTest::newRow("two") << std::vector<std::size_t>{7, 9} << "行 7、9" << "lines 7 and 9";
        // Ten is the most that is listed in full, and "and" stands before the last line number.
        QTest::newRow("ten, all shown") << std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
                                        << "行 1、2、3、4、5、6、7、8、9、10" << "lines 1, 2, 3, 4, 5, 6, 7, 8, 9 and 10";
        QTest::newRow("eleven: one more") << std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 200}
                                          << "行 1、2、3、4、5、6、7、8、9、10 ほか 1 行"
                                          << "lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 1 more";
        std::vector<std::size_t> many;
        for (std::size_t line = 100; line < 100 + 1234; ++line)
            many.push_back(line);
        QTest::newRow("many") << many << "行 100、101、102、103、104、105、106、107、108、109 ほか 1224 行"
                              << "lines 100, 101, 102, 103, 104, 105, 106, 107, 108, 109 and 1224 more";
    }
    void leftOutLinesText()
    {
        QFETCH(std::vector<std::size_t>, lines);
        QFETCH(QString, japanese);
        QFETCH(QString, english);
        using cellsim::Language;
        QCOMPARE(QString::fromStdString(cellsim::measured::LeftOutLinesText(lines, Language::Japanese)), japanese);
        QCOMPARE(QString::fromStdString(cellsim::measured::LeftOutLinesText(lines, Language::English)), english);
    }

    // The area a file states: offered in the reading dialog, and named in
    // the result text as the area used or beside the field's.
    void statedAreaTexts_data()
    {
        // The texts come from functions with different parameters, so each row wraps its call in a
        // function of the language alone.
        QTest::addColumn<std::function<std::string(cellsim::Language)>>("text");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("english");
        using L = cellsim::Language;
        namespace m = cellsim::measured;
        // The lambda is wrapped explicitly because a row's value must have exactly the column's
        // type; std::function deduces its signature from the lambda.
        QTest::newRow("offer") << std::function([](L l) { return m::StatedAreaOfferText("4", l); })
                               << "ファイルに記載の面積 4 cm² を使う" << "Use the file's area, 4 cm²";
        QTest::newRow("the file's used") << std::function([](L l) { return m::AreaUsedText("4", "4", true, l); })
                                         << "面積: ファイルに記載の 4 cm² を使いました" << "Area: the file's, 4 cm²";
        // The first text is the field's area and the second the file's; false means that the
        // field's was used. Both arrive as text, so their decimal commas pass through unchanged.
        QTest::newRow("the field's used, decimal comma")
            << std::function([](L l) { return m::AreaUsedText("0,5", "4,25", false, l); })
            << "面積: 入力欄の 0,5 cm² を使いました (ファイルに記載の面積は 4,25 cm²)"
            << "Area: the field's 0,5 cm², not the file's 4,25 cm²";
    }
    void statedAreaTexts()
    {
        QFETCH(std::function<std::string(cellsim::Language)>, text);
        QFETCH(QString, japanese);
        QFETCH(QString, english);
        QCOMPARE(QString::fromStdString(text(cellsim::Language::Japanese)), japanese);
        QCOMPARE(QString::fromStdString(text(cellsim::Language::English)), english);
        QVERIFY(!HasJapanese(text(cellsim::Language::English)));
    }

    // Only the whole code "en", in small or capital letters here, selects English. "eng" shows
    // that a matching beginning is not enough, and an empty or unknown code falls back to
    // Japanese.
    void languageCodes()
    {
        QCOMPARE(cellsim::LanguageFromCode("en"), cellsim::Language::English);
        QCOMPARE(cellsim::LanguageFromCode("EN"), cellsim::Language::English);
        for (const char* code : {"ja", "", "eng", "fr"})
            QCOMPARE(cellsim::LanguageFromCode(code), cellsim::Language::Japanese);
        // Wrapped in std::string so that the characters are compared, whatever string type the
        // function returns.
        QCOMPARE(std::string(cellsim::LanguageCode(cellsim::Language::English)), std::string("en"));
        QCOMPARE(std::string(cellsim::LanguageCode(cellsim::Language::Japanese)), std::string("ja"));
    }
};

// Starts a QCoreApplication, so the tests need no display. The moc output is included after the
// class because a class with Q_OBJECT is defined in this source file itself.
QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
