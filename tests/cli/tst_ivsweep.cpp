// ivsweep end to end: exact numbers in its JSON, its error reporting and its
// usage errors.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <clocale>
#include <csignal>

namespace {

// What one finished ivsweep process left behind. The two streams stay apart because the tests
// check that messages go to stderr and leave stdout parseable.
struct Result {
    int exitCode = -1;
    // Kept as bytes, since QJsonDocument parses UTF-8 bytes; tests that compare printed text
    // decode it themselves.
    QByteArray out;
    QString err;
};

// Runs ivsweep to its end, waiting up to two minutes, and hands back what it printed. It makes no
// checks itself: QCOMPARE reports a failure by returning from the function it stands in, so the
// checks belong in the test slots.
Result Run(const QStringList& arguments, const QByteArray& lcAll = "C.UTF-8")
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG and the other LC_ variables, so the locale of whoever runs the tests
    // cannot change the decimal separator. The rest of the environment is copied, because
    // setProcessEnvironment replaces it as a whole.
    env.insert("LC_ALL", QString::fromLatin1(lcAll));
    process.setProcessEnvironment(env);
    process.start(IVSWEEP_PATH, arguments);
    process.waitForFinished(120000);
    return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

// Parses the output as a JSON object. Text that does not parse gives a warning with its first 200
// bytes and an empty object, so later lookups yield empty strings and arrays and the caller's
// comparisons fail there.
QJsonObject Json(const QByteArray& out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << "not JSON:" << error.errorString() << out.left(200);
    return doc.object();
}

// The raw text of point n (1-based) as printed: "[V, I]".
QString RawPoint(const QByteArray& out, int n)
{
    const QStringList lines = QString::fromUtf8(out).split('\n');
    // Every point but the last ends in a comma. Comparing the text instead of the parsed number
    // also pins down how many digits are printed, and forms such as "-0.2".
    return lines.at(n).trimmed().remove(QRegularExpression(",$"));
}

} // namespace

// Each slot starts the real program and judges it by exit status, stdout and stderr alone. QtTest
// calls a slot's _data partner first, then the slot once for each row, with QFETCH reading the
// columns by name and type. Exit statuses: 0 for a finished run, 1 for a failed one, 2 for a usage
// error, 130 for an interrupted one.
class TestIvsweep : public QObject {
    Q_OBJECT
private slots:
    void sweeps_data();
    void sweeps();
    void defaultSweepExactly();
    void runErrors_data();
    void runErrors();
    void undefinedFigures();
    void mathErrorReports();
    void csv();
    void decimalSeparator_data();
    void decimalSeparator();
    void writeErrors_data();
    void writeErrors();
    void hostileTextsStayValidJson();
    void interruptEndsRun();
    void usage_data();
    void usage();
    void nonAsciiSeparator_data();
    void nonAsciiSeparator();
    void version();
    void english_data();
    void english();
};

void TestIvsweep::sweeps_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The voltage starts at -0.2 and rises by 0.001, so point n lies near -0.2 + (n - 1) * 0.001.
    // A sweep over the full range ends at 1.0 with 1201 points; smaller counts are sweeps that
    // stopped earlier.
    QTest::addColumn<int>("points");
    // An empty text means that the row does not check its last point.
    QTest::addColumn<QString>("lastPoint");
    // The five figures in the order sweeps() collects them: open-circuit voltage, short-circuit
    // current, maximum power, fill factor, efficiency.
    QTest::addColumn<QStringList>("texts");

    // 924 points end at -0.2 + 923 * 0.001 = 0.723. The figures hang together: the fill factor is
    // 2.5116 / (0.6540 * 4.9900) = 0.7696.
    QTest::newRow("defaults") << QStringList{} << 924 << "[0.7230000000000008, 0.0050099999999999294]"
                              << QStringList{"0.6540", "-4.9900", "2.5116", "0.7696", "5.0233"};
    QTest::newRow("Rs 0") << QStringList{"--rs", "0"} << 874 << ""
                          << QStringList{"0.6540", "-5.0000", "2.7380", "0.8373", "5.4760"};
    // The full range is swept here, and the open-circuit voltage comes out as 1.0000, the last
    // voltage of the sweep.
    QTest::newRow("n 2") << QStringList{"--n", "2"} << 1201 << ""
                         << QStringList{"1.0000", "-4.9900", "4.9400", "0.9900", "9.8800"};
    // Gives the value after "=", where the other rows pass it as the next argument; both forms
    // must work.
    QTest::newRow("T 350") << QStringList{"--temperature=350"} << 1037 << ""
                           << QStringList{"0.7640", "-4.9900", "2.9657", "0.7779", "5.9314"};
    // Efficiency is the power divided by the area: 7.4755 / 2 = 3.7378. The default row's 2.5116
    // and 5.0233 fit an area of 0.5 in the same way.
    QTest::newRow("area 2") << QStringList{"--area", "2"} << 912 << ""
                            << QStringList{"0.6550", "-19.9900", "7.4755", "0.5709", "3.7378"};
    QTest::newRow("Rs 1000") << QStringList{"--series-resistance", "1000"} << 1201 << ""
                             << QStringList{"0.6540", "-0.6500", "0.1066", "0.2507", "0.2132"};
    QTest::newRow("J0 0") << QStringList{"--j0", "0"} << 1201 << ""
                          << QStringList{"1.0000", "-4.9900", "4.9700", "0.9960", "9.9400"};
    // The open-circuit voltage may come out negative; it is not raised to zero, while power, fill
    // factor and efficiency print as 0.0000.
    QTest::newRow("Jph 0.01") << QStringList{"--jph", "0.01"} << 906 << ""
                              << QStringList{"-0.0010", "-0.0050", "0.0000", "0.0000", "0.0000"};
}

void TestIvsweep::sweeps()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, points);
    QFETCH(QString, lastPoint);
    QFETCH(QStringList, texts);

    const Result r = Run(arguments + QStringList{"--format", "json"});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject json = Json(r.out);
    // Checked before RawPoint, which indexes the lines by this count.
    QCOMPARE(json["points"].toArray().size(), points);
    if (!lastPoint.isEmpty())
        QCOMPARE(RawPoint(r.out, points), lastPoint);
    const QJsonObject t = json["texts"].toObject();
    const QStringList got{t["OpenCircuitVoltage"].toString(), t["ShortCircuitCurrent"].toString(),
                          t["MaximumPower"].toString(), t["FillFactor"].toString(), t["Efficiency"].toString()};
    QCOMPARE(got, texts);
}

// Pins single points of the default sweep to the last digit, so that a change in the order of the
// floating-point operations shows up even where the four-decimal texts would hide it.
void TestIvsweep::defaultSweepExactly()
{
    const Result r = Run({"--format", "json"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(RawPoint(r.out, 1), QString("[-0.2, -0.005]"));
    // Nominally -0.2 + 150 * 0.001 = -0.05. The stray last digits are part of the expected result,
    // so a voltage rounded to the step would fail here.
    QCOMPARE(RawPoint(r.out, 151), QString("[-0.04999999999999988, -0.0049900000000000005]"));
    QCOMPARE(RawPoint(r.out, 732), QString("[0.5310000000000006, -0.004730000000000011]"));
    // Points 855 and 856 enclose the change of sign of the current. The open-circuit voltage below
    // is that of point 855, the last with a negative current, although point 856 lies nearer to
    // zero; nothing is interpolated.
    QCOMPARE(RawPoint(r.out, 855), QString("[0.6540000000000007, -6.000000000003493e-05]"));
    QCOMPARE(RawPoint(r.out, 856), QString("[0.6550000000000007, 9.999999999965066e-06]"));
    const QString text = QString::fromUtf8(r.out);
    QVERIFY(text.contains("\"OpenCircuitVoltage\": 0.6540000000000007,"));
    // The number of evaluations is compared under --literal, which needs a run of its own.
    QVERIFY(Run({"--literal", "--format", "json"}).out.contains("\"evaluations\": 78206,"));
    QVERIFY(text.contains("\"mathErrors\": 0}"));
    QVERIFY(r.err.isEmpty());

    // Without --format the output is the table, which shows the voltage with four decimals and its
    // unit.
    const Result table = Run({});
    QCOMPARE(table.exitCode, 0);
    QVERIFY(table.out.contains("0.6540 V\n"));
    QVERIFY(table.out.contains("924 points, "));
}

// A failing run: exit status 1, the error box's text on stderr, and in JSON
// the error and the points delivered before it.
void TestIvsweep::runErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("errorClass");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<int>("points");

    // The expected box texts are the Japanese ones, since no --lang is given.
    QTest::newRow("T 0") << QStringList{"--t", "0"} << "EZeroDivide" << "0 による浮動小数点数除算." << 0;
    QTest::newRow("Rsh 0") << QStringList{"--rsh", "0"} << "EZeroDivide" << "0 による浮動小数点数除算." << 0;
    QTest::newRow("abc as J0") << QStringList{"--j0", "abc"} << "EConvertError"
                               << "'abc' は浮動小数点数ではありません." << 0;
    // An empty text as a separate argument counts as a value and fails in the conversion, with
    // status 1. "--area=" in usage_data() is a missing value instead, with status 2.
    QTest::newRow("empty Jph") << QStringList{"--jph", ""} << "EConvertError" << "'' は浮動小数点数ではありません."
                               << 0;
    // Both texts are bad, and the area's error must win: this fixes the order in which the inputs
    // are converted.
    QTest::newRow("area overflow before a bad J0") << QStringList{"--area", "1e400", "--j0", "abc"} << "EOverflow"
                                                   << "浮動小数点数のオーバーフロー." << 0;
    // The failure comes after the sweep, when the figures are worked out, so all 1201 points are
    // still in the JSON.
    QTest::newRow("fill factor 0/0 after all points") << QStringList{"--jph", "0.02", "--rs", "1000"} << "EInvalidOp"
                                                      << "不正な浮動小数点数演算命令." << 1201;
}

void TestIvsweep::runErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, errorClass);
    QFETCH(QString, boxText);
    QFETCH(int, points);

    // The table format prints nothing on stdout for a failed run, even in the row where all the
    // points had been computed.
    const Result plain = Run(arguments);
    QCOMPARE(plain.exitCode, 1);
    QCOMPARE(plain.err, boxText + "\n");
    QVERIFY(plain.out.isEmpty());

    const Result r = Run(arguments + QStringList{"--format", "json"});
    QCOMPARE(r.exitCode, 1);
    const QJsonObject json = Json(r.out);
    const QJsonObject error = json["error"].toObject();
    QCOMPARE(error["class"].toString(), errorClass);
    // The message in the JSON lacks the full stop that the text on stderr ends with.
    QCOMPARE(error["message"].toString() + ".", boxText);
    QCOMPARE(json["points"].toArray().size(), points);
}

// With no photocurrent, some figures have no value. That is a successful run: JSON gives them as
// null and the table as "----".
void TestIvsweep::undefinedFigures()
{
    const Result r = Run({"--jph", "0", "--format", "json"});
    QCOMPARE(r.exitCode, 0);
    const QString text = QString::fromUtf8(r.out);
    // The raw figure keeps the sign of a negative zero, while its text below must read "0.0000"
    // without a minus.
    QVERIFY(text.contains("\"figures\": {\"OpenCircuitVoltage\": null, \"ShortCircuitCurrent\": -0.0, "
                          "\"MaximumPower\": 0, \"FillFactor\": null, \"Efficiency\": 0}"));
    QVERIFY(text.contains("\"texts\": {\"OpenCircuitVoltage\": null, \"ShortCircuitCurrent\": \"0.0000\""));
    QVERIFY(Run({"--jph", "0"}).out.contains("----"));
}

void TestIvsweep::mathErrorReports()
{
    const Result r = Run({"--rs", "5000", "--format", "json"});
    QCOMPARE(r.exitCode, 0);
    // Only the first report is written out; the others are counted, 1 + 169808 = 169809, the total
    // the JSON repeats. Overflows in exp do not fail the run.
    QCOMPARE(r.err, QString("exp: OVERFLOW error\n169808 further math-error reports (169809 in all)\n"));
    QVERIFY(r.out.contains("\"mathErrors\": 169809}"));
    QCOMPARE(RawPoint(r.out, 1), QString("[-0.2, -0.00017000000000003492]"));
}

void TestIvsweep::csv()
{
    const Result r = Run({"--format", "csv"});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    // The header and 924 points. SkipEmptyParts drops the empty piece after the final newline.
    QCOMPARE(lines.size(), 925);
    QCOMPARE(lines.at(0), QString("voltage,current"));
    QCOMPARE(lines.at(1), QString("-0.2,-0.005"));
    QCOMPARE(lines.at(924), QString("0.7230000000000008,0.0050099999999999294"));

    // Points stream out before a failure in the figures.
    const Result failed = Run({"--jph", "0.02", "--rs", "1000", "--format", "csv"});
    QCOMPARE(failed.exitCode, 1);
    // The header and 1201 points: CSV keeps what it has printed when the run fails, unlike the
    // table.
    QCOMPARE(QString::fromUtf8(failed.out).split('\n', Qt::SkipEmptyParts).size(), 1202);
}

// Every text follows the separator in force, the initial field texts and
// the error messages included; the separator comes from the option, else
// from the locale.
void TestIvsweep::decimalSeparator_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // in stdout, or stderr for a failure

    const QStringList json{"--format", "json"};
    QTest::newRow("option ,") << (QStringList{"--decimal-separator", ","} + json) << QByteArray("C.UTF-8") << 0
                              << "\"OpenCircuitVoltage\": \"0,6540\"";
    // "0,5" must be read as the default area, so the current is the same -4.9900 as in the default
    // sweep; reading it as 0 or 5 would change it.
    QTest::newRow("option , area 0,5") << (QStringList{"--decimal-separator", ",", "--area", "0,5"} + json)
                                       << QByteArray("C.UTF-8") << 0 << "\"ShortCircuitCurrent\": \"-4,9900\"";
    QTest::newRow("option , rejects 0.5") << QStringList{"--decimal-separator", ",", "--area", "0.5"}
                                          << QByteArray("C.UTF-8") << 1 << "'0.5' は浮動小数点数ではありません.\n";
    // The voltage quoted inside an error message takes the separator too.
    QTest::newRow("option , endless scan") << QStringList{"--decimal-separator", ",", "--rs", "0", "--t", "1", "--j0",
                                                          "1e-320"}
                                           << QByteArray("C.UTF-8") << 1
                                           << "電圧 0,0620 V での電流の走査は終了できません.\n";
    QTest::newRow("C.UTF-8") << json << QByteArray("C.UTF-8") << 0 << "\"OpenCircuitVoltage\": \"0.6540\"";
    QTest::newRow("de_DE.UTF-8") << json << QByteArray("de_DE.UTF-8") << 0
                                 << "\"OpenCircuitVoltage\": \"0,6540\"";
    QTest::newRow("de_DE.UTF-8, option .") << (QStringList{"--decimal-separator", "."} + json)
                                           << QByteArray("de_DE.UTF-8") << 0 << "\"FillFactor\": \"0.7696\"";
    // Texts given take "." whatever the locale; the locale's separator is
    // that of the texts printed.
    QTest::newRow("de_DE.UTF-8, area 0.5") << (QStringList{"--area", "0.5", "--t", "300.0"} + json)
                                           << QByteArray("de_DE.UTF-8") << 0 << "\"ShortCircuitCurrent\": \"-4,9900\"";
    QTest::newRow("de_DE.UTF-8 rejects 0,5") << QStringList{"--area", "0,5"} << QByteArray("de_DE.UTF-8") << 1
                                             << "'0,5' は浮動小数点数ではありません.\n";
}

void TestIvsweep::decimalSeparator()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, locale);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    // Asks the C library whether the locale exists. In a missing locale ivsweep could not find the
    // comma, and the row would fail for a reason that lies in the machine, so it is skipped.
    const locale_t probe = newlocale(LC_NUMERIC_MASK, locale.constData(), static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0))
        QSKIP("locale not installed (scripts/setup.sh makes it)");
    freelocale(probe);

    const Result r = Run(arguments, locale);
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode == 0)
        QVERIFY2(QString::fromUtf8(r.out).contains(expected), r.out.left(400).constData());
    else
        QVERIFY2(r.err.endsWith(expected), qPrintable(r.err));
}

// Output that cannot be written is a failed run, with the reason.
void TestIvsweep::writeErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("table") << QStringList{};
    QTest::newRow("json") << QStringList{"--format", "json"};
    QTest::newRow("csv") << QStringList{"--format", "csv"};
    // This run has status 1 in any case because of the bad area, so only the text on stderr shows
    // that the write error was reported.
    QTest::newRow("failed run, json") << QStringList{"--area", "x", "--format", "json"};
    QTest::newRow("help") << QStringList{"--help"};
}

void TestIvsweep::writeErrors()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    // On Linux every write to /dev/full fails with "No space left on device". The redirection is
    // why Run(), which reads stdout through a pipe, is not used.
    process.setStandardOutputFile("/dev/full");
    process.start(IVSWEEP_PATH, arguments);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains("ivsweep: cannot write the output: No space"));
}

void TestIvsweep::hostileTextsStayValidJson()
{
    // A quote, a backslash, a tab and a control character, all of which JSON must escape. The
    // message is compared after parsing, so the text has to survive the round trip unchanged.
    const QByteArray quoted = "a\"b\\c\td\x01";
    const Result r = Run({"--j0", QString::fromUtf8(quoted), "--format", "json"});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(Json(r.out)["error"].toObject()["message"].toString(),
             QString::fromUtf8("'" + quoted + "' は浮動小数点数ではありません"));
}

// Ctrl-C ends a long run like an error: the points so far, status 130.
void TestIvsweep::interruptEndsRun()
{
    QProcess process;
    // Chosen to be slow: the run must still be in its sweep when the signal arrives.
    process.start(IVSWEEP_PATH, {"--literal", "--area", "1000", "--format", "json"});
    QVERIFY(process.waitForStarted());
    QTest::qWait(300);
    // qWait handles events, so the state is up to date. The check also guards the kill:
    // processId() is 0 once the process has ended, and kill(0, ...) would signal the test's own
    // process group.
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(20000));
    // ivsweep must catch the signal and exit by itself. 130 is 128 + SIGINT's 2, the value a shell
    // shows for a process killed by it, but here it has to be a real exit status.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QJsonObject json = Json(process.readAllStandardOutput());
    QCOMPARE(json["error"].toObject()["class"].toString(), QString("ERunCancelled"));
    // Fewer points than the full range show that the sweep was cut short.
    QVERIFY(json["points"].toArray().size() < 1201);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).endsWith("計算を中止しました.\n"));
}

void TestIvsweep::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("english"); // the reason's start in English
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "unknown option: --bogus";
    QTest::newRow("missing value") << QStringList{"--area"} << "missing value for --area";
    QTest::newRow("empty value after =") << QStringList{"--area="} << "missing value for --area";
    QTest::newRow("bad format") << QStringList{"--format", "xml"} << "--format takes table, csv or json: xml";
    QTest::newRow("two-character separator") << QStringList{"--decimal-separator", "ab"} << "--decimal-separator takes";
    // Characters that are part of numbers, or blanks: numbers would be
    // misread ("05" as 5 with "5") and the output could not be read back.
    for (const char* c : {"5", "0", "e", "E", "+", "-", " ", "\t"})
        QTest::addRow("separator '%s'", c) << QStringList{"--decimal-separator", c, "--area", "05"}
                                           << "--decimal-separator takes one ASCII character";
    QTest::newRow("positional argument") << QStringList{"10"} << "unexpected argument: 10";
}

// A usage error is two lines on stderr: the reason, and where to find help,
// both in the language --lang names wherever it stands (here after the
// fault), Japanese by default; the locale changes neither.
void TestIvsweep::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, english);
    // The same fault three times: in the default language, with --lang after it, and with --lang
    // before it under a German locale.
    const struct {
        QStringList arguments;
        QByteArray locale;
        QString hint;
    } runs[] = {
        {arguments, "C.UTF-8", QString::fromUtf8("詳しくは 'ivsweep --help' を実行してください。")},
        {arguments + QStringList{"--lang", "en"}, "C.UTF-8", "Try 'ivsweep --help' for more information."},
        {QStringList{"--lang", "en"} + arguments, "de_DE.UTF-8", "Try 'ivsweep --help' for more information."},
    };
    for (const auto& run : runs) {
        const Result r = Run(run.arguments, run.locale);
        QCOMPARE(r.exitCode, 2);
        const QStringList lines = r.err.split('\n');
        // Two lines, each ended by a newline, split into three pieces, the last of them empty.
        QCOMPARE(lines.size(), 3);
        // "ivsweep: " has 9 characters, so a size above 12 asks for an actual reason after it.
        QVERIFY2(lines[0].startsWith("ivsweep: ") && lines[0].size() > 12, qPrintable(r.err));
        QCOMPARE(lines[1], run.hint);
        QCOMPARE(lines[2], QString());
        QVERIFY(r.out.isEmpty());
        const bool inEnglish = run.hint.startsWith("Try");
        // Tests both ways: the English runs must start with the expected reason, and the Japanese
        // run must not.
        QVERIFY2(lines[0].startsWith("ivsweep: " + english) == inEnglish, qPrintable(r.err));
        for (const QChar c : lines[0])
            QVERIFY2(!inEnglish || c.unicode() < 0x3000, qPrintable(r.err));
    }
}

// A byte from 0x80 up is only part of a UTF-8 character, never a separator.
// QProcess would pass a lone byte as U+FFFD's three, so the shell passes it.
void TestIvsweep::nonAsciiSeparator_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("exitCode");
    // The highest printable ASCII character is still accepted, which marks the upper edge of the
    // allowed range.
    QTest::newRow("0x7e") << 0x7E << 0;
    for (const int byte : {0x80, 0xA0, 0xC3, 0xE9, 0xFF})
        QTest::addRow("0x%x", byte) << byte << 2;
}

void TestIvsweep::nonAsciiSeparator()
{
    QFETCH(int, byte);
    QFETCH(int, exitCode);
    QProcess process;
    // The byte goes to printf as three octal digits: 0x7E becomes \176, which is "~". The path
    // after the script is its $0, and exec puts ivsweep in the shell's place, so the exit status
    // is ivsweep's own.
    process.start("/bin/sh", {"-c", QString("exec \"$0\" --decimal-separator \"$(printf '\\%1')\" --format json")
                                         .arg(byte, 3, 8, QChar('0')),
                              IVSWEEP_PATH});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), exitCode);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (exitCode == 2) {
        QVERIFY2(err.startsWith("ivsweep: --decimal-separator"), qPrintable(err));
        QVERIFY(process.readAllStandardOutput().isEmpty());
    } else {
        const QString voc = Json(process.readAllStandardOutput())["texts"].toObject()["OpenCircuitVoltage"].toString();
        // The separator has to be in use, not merely accepted: 0.6540 prints as "0~6540".
        QVERIFY2(voc.startsWith("0~"), qPrintable(voc));
    }
}

void TestIvsweep::version()
{
    // --version also wins when other options come before it, and no sweep is run.
    for (const QStringList& arguments : {QStringList{"--version"}, QStringList{"--area", "2", "--version"}}) {
        const Result r = Run(arguments);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), QString("ivsweep " IVSWEEP_VERSION "\n"));
        QVERIFY(r.err.isEmpty());
    }
}


// --lang en: every message in English, no Japanese character in anything
// printed; the error's class and the numbers it quotes stay as they are.
void TestIvsweep::english_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("table") << QStringList{} << 0 << "open-circuit voltage";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--lang";
    QTest::newRow("T 0") << QStringList{"--t", "0"} << 1 << "Floating point division by zero.";
    QTest::newRow("abc as J0") << QStringList{"--j0", "abc"} << 1 << "'abc' is not a valid floating point value.";
    QTest::newRow("area overflow") << QStringList{"--area", "1e400"} << 1 << "Floating point overflow.";
    QTest::newRow("fill factor 0/0") << QStringList{"--jph", "0.02", "--rs", "1000"} << 1
                                     << "Invalid floating point operation.";
    QTest::newRow("endless scan, separator ,")
        << QStringList{"--decimal-separator", ",", "--rs", "0", "--t", "1", "--j0", "1e-320"} << 1 << "The current scan at a voltage of 0,0620 V cannot end.";
    QTest::newRow("bad language") << QStringList{"--lang", "fr"} << 2 << "--lang";
}

void TestIvsweep::english()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, mentions);
    // The row with status 2 tests --lang itself, so it runs with its own arguments alone.
    const QStringList english = exitCode == 2 ? arguments : QStringList{"--lang", "en"} + arguments;
    for (const QStringList& format : {QStringList{}, QStringList{"--format", "json"}}) {
        const Result r = Run(english + format);
        QCOMPARE(r.exitCode, exitCode);
        const QString all = QString::fromUtf8(r.out) + r.err;
        // The expected words are required only in the default format, since JSON has other
        // wording; the search for Japanese characters covers both.
        QVERIFY2(all.contains(mentions) || !format.isEmpty(), qPrintable(all));
        for (const QChar c : all) {
            const char16_t u = c.unicode();
            const bool japanese =
                (u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
            QVERIFY2(!japanese, qPrintable(all));
        }
    }
    // Japanese stays the default: the same run without --lang says it in Japanese.
    if (exitCode == 1) {
        const Result japanese = Run(arguments);
        QVERIFY2(!japanese.err.contains(mentions), qPrintable(japanese.err));
    }
}

// Creates a QCoreApplication without a GUI, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestIvsweep)
#include "tst_ivsweep.moc"
