#include <QtTest>

#include <string>

#include "boxtext.h"

// The display rule itself is tested through the window's box
// (tests/app/tst_errorreport.cpp); here what the web page and other
// UTF-8 front ends add: the conversions and the "." rule in one call.
class TestBoxText : public QObject {
    Q_OBJECT

private slots:
    // Well-formed text of every length survives both ways; the UTF-16 form
    // has the length a browser or Qt counts.
    void utf8RoundTrip_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<int>("units");
        QTest::newRow("ASCII") << QByteArray("'abc'") << 5;
        QTest::newRow("two bytes (U+00E9, U+066B)") << QByteArray("\xC3\xA9\xD9\xAB") << 2;
        QTest::newRow("three bytes (Japanese)") << QByteArray("\xE9\x9B\xBB\xE5\x9C\xA7") << 2; // 電圧
        QTest::newRow("four bytes (U+1F600)") << QByteArray("\xF0\x9F\x98\x80") << 2;
        QTest::newRow("edges of each length")
            << QByteArray("\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF") << 9;
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << 3;
    }
    void utf8RoundTrip()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(int, units);
        const std::string text(utf8.constData(), std::size_t(utf8.size()));
        const std::u16string wide = cellsim::Utf16FromUtf8(text);
        QCOMPARE(int(wide.size()), units);
        QCOMPARE(wide, QString::fromUtf8(utf8).toStdU16String());
        QCOMPARE(cellsim::Utf8FromUtf16(wide), text);
    }

    // Malformed input never reads past its end and gives U+FFFD for what it
    // could not read, so a pasted byte string still shows in the box.
    void malformedUtf8_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QString>("read");
        const QString r(QChar(0xFFFD));
        QTest::newRow("lone continuation") << QByteArray("a\x80z") << "a" + r + "z";
        QTest::newRow("cut at the end") << QByteArray("a\xE9\x9B") << "a" + r;
        QTest::newRow("cut before ASCII") << QByteArray("\xE9z") << r + "z";
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << r + r;
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << r;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << r;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << r;
        QTest::newRow("invalid lead bytes") << QByteArray("\xF8\xFF") << r + r;
    }
    void malformedUtf8()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(QString, read);
        QCOMPARE(cellsim::Utf16FromUtf8(std::string(utf8.constData(), std::size_t(utf8.size()))),
                 read.toStdU16String());
    }

    void loneSurrogateWrittenAsReplacement()
    {
        const std::u16string text{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
        QCOMPARE(cellsim::Utf8FromUtf16(text), std::string("a\xEF\xBF\xBD" "b\xEF\xBF\xBD"));
    }

    // The error box's text: the "." rule on the message, then the display
    // rule, counted in UTF-16 units however many bytes the characters take.
    void errorBoxDisplayText()
    {
        const std::string lrm = "\xE2\x80\x8E";
        QCOMPARE(cellsim::ErrorBoxDisplayText("'abc' は浮動小数点数ではありません"),
                 lrm + "'abc' は浮動小数点数ではありません.");
        QCOMPARE(cellsim::ErrorBoxDisplayText("'a\nb' x"), lrm + "'a^Jb' x.");
        QCOMPARE(cellsim::ErrorBoxDisplayText(""), lrm);

        // A message quoting 600 three-byte characters (with spaces, so nothing is
        // wrapped): cut to 200 + "…" + 50 UTF-16 units, the "." kept at the end.
        std::string pasted;
        for (int k = 0; k < 600; ++k)
            pasted += k % 10 == 9 ? std::string(" ") : std::string("電");
        const std::u16string shown = cellsim::Utf16FromUtf8(cellsim::ErrorBoxDisplayText("'" + pasted + "' は浮動小数点数ではありません"));
        QCOMPARE(int(shown.size()), 1 + cellsim::DisplayedHead + 1 + cellsim::DisplayedTail);
        QCOMPARE(shown[1 + cellsim::DisplayedHead], u'\u2026');
        QCOMPARE(shown.back(), u'.');
    }

    // One box per run: the first report, whatever its count; every report counted.
    void mathErrorTally()
    {
        cellsim::MathErrorTally tally;
        QCOMPARE(tally.Reports(), 0ull);
        QVERIFY(tally.Report(5519084344ull));
        QVERIFY(!tally.Report());
        QVERIFY(!tally.Report(3));
        QCOMPARE(tally.Reports(), 5519084348ull);
    }
};

QTEST_APPLESS_MAIN(TestBoxText)
#include "tst_boxtext.moc"
