// The one JSON writer of ivsweep and ivfit: numbers in their shortest
// round-trip form and never a bare infinity or NaN, strings escaped, and
// the layout the programs' outputs keep.

#include <QtTest>

#include <cmath>
#include <cstdint>
#include <limits>

#include "output.h"

using ivsweep::Json;
using ivsweep::JsonText;

class TestJsonText : public QObject {
    Q_OBJECT
private slots:
    // A double's text is ExactNumber's, where the library's own would write
    // 0 as "0.0"; JSON has no infinity or NaN, so those are null.
    void numbers_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QByteArray>("text");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("0") << 0.0 << QByteArray("0");
        QTest::newRow("-0") << -0.0 << QByteArray("-0.0");
        QTest::newRow("0.1") << 0.1 << QByteArray("0.1");
        QTest::newRow("sweep voltage") << 0.7230000000000008 << QByteArray("0.7230000000000008");
        QTest::newRow("1e-5") << 1e-5 << QByteArray("1e-05");
        QTest::newRow("1e21") << 1e21 << QByteArray("1e+21");
        QTest::newRow("1e300 kOhm") << 1e300 << QByteArray("1e+300");
        QTest::newRow("smallest subnormal") << 5e-324 << QByteArray("5e-324");
        QTest::newRow("largest") << std::numeric_limits<double>::max() << QByteArray("1.7976931348623157e+308");
        QTest::newRow("inf") << inf << QByteArray("null");
        QTest::newRow("-inf") << -inf << QByteArray("null");
        QTest::newRow("nan") << std::nan("") << QByteArray("null");
    }
    void numbers()
    {
        QFETCH(double, x);
        QFETCH(QByteArray, text);
        Json document = Json::object();
        document["x"] = x;
        document["list"] = Json::array({x, 1});
        QCOMPARE(QByteArray::fromStdString(JsonText(document)),
                 "{\"x\": " + text + ",\n\"list\": [" + text + ", 1]}\n");
    }

    void integersAndLiterals()
    {
        Json document = Json::object();
        document["count"] = std::numeric_limits<std::uint64_t>::max();
        document["negative"] = -3;
        document["flags"] = Json::array({true, false, nullptr});
        QCOMPARE(JsonText(document),
                 std::string("{\"count\": 18446744073709551615,\n\"negative\": -3,\n\"flags\": [true, false, null]}\n"));
    }

    // Quotes, backslashes and control characters escaped; text that is not
    // UTF-8 (a file's Latin-1 header) replaced, never written through.
    void strings_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("quote and backslash") << QByteArray("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
        QTest::newRow("controls") << QByteArray("t\td\x01") << QByteArray("\"t\\td\\u0001\"");
        QTest::newRow("Japanese") << QByteArray("電圧") << QByteArray("\"電圧\"");
        QTest::newRow("Latin-1 byte") << QByteArray("Spannung \xb5V") << QByteArray("\"Spannung \xef\xbf\xbdV\"");
    }
    void strings()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, json);
        Json document = Json::object();
        document[text.toStdString()] = text.toStdString();
        QCOMPARE(QByteArray::fromStdString(JsonText(document)), "{" + json + ": " + json + "}\n");
    }

    // The top object's members one a line; a member whose elements are all
    // non-empty containers one element a line; anything deeper (the matrix)
    // on one line.
    void layout()
    {
        Json document = Json::object();
        document["points"] = Json::array({Json::array({-0.2, -0.005}), Json::array({0.1, 0.0})});
        document["empty"] = Json::array();
        document["parameters"] = {{"A", {{"value", 1}, {"interval", Json::array({0.5, 2})}}}};
        document["nested"] = {{"matrix", Json::array({Json::array({1, 2}), Json::array({3, 4})})}};
        QCOMPARE(JsonText(document), std::string("{\"points\": [\n"
                                                 "  [-0.2, -0.005],\n"
                                                 "  [0.1, 0]\n"
                                                 "],\n"
                                                 "\"empty\": [],\n"
                                                 "\"parameters\": {\n"
                                                 "  \"A\": {\"value\": 1, \"interval\": [0.5, 2]}\n"
                                                 "},\n"
                                                 "\"nested\": {\n"
                                                 "  \"matrix\": [[1, 2], [3, 4]]\n"
                                                 "}}\n"));
    }
};

QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
