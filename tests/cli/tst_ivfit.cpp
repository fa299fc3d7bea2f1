// ivfit end to end: its texts run the fitted cell exactly, its output forms,
// its errors and its usage errors.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

namespace {

// What one run of a program left behind. out stays raw bytes so that outputs can be compared byte
// for byte, while err is decoded for searching messages that may be Japanese. exitCode starts at
// -1, a status that none of the tests expects.
struct Result {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Starts the program, feeds it the input if there is one, and waits for it to end before reading
// both streams. Each call makes its own process and environment, so tests share nothing through
// it. Arguments go to the program as a list, with no shell between, so texts such as "|" or an
// empty value arrive as written.
Result Run(const QString& program, const QStringList& arguments, const QByteArray& input = {},
           const QByteArray& locale = "C.UTF-8")
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides LANG and the other LC_ variables, so the locale of the machine running the
    // tests cannot change separators in the output. The rest of the environment is inherited.
    env.insert("LC_ALL", QString::fromLatin1(locale));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // Null and empty differ here: a default QByteArray leaves standard input alone, while
    // QByteArray("") writes nothing but still closes the channel, which is how the "empty input"
    // row presents an empty file.
    if (!input.isNull()) {
        process.write(input);
        // Closing the channel is what gives the program its end of file. Without it a run on "-"
        // would go on waiting for more rows.
        process.closeWriteChannel();
    }
    // The limit is in milliseconds: five minutes for one run.
    process.waitForFinished(300000);
    return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

// Runs ivfit in the default C.UTF-8 locale, where the decimal separator is a point. Tests that
// need another locale call Run themselves.
Result Fit(const QStringList& arguments, const QByteArray& input = {}) { return Run(IVFIT_PATH, arguments, input); }

// Parses an output that should be one JSON object. If it is not, the start of the output is logged
// and an empty object comes back, so later lookups read as 0, false or an empty string. Checks
// that such defaults would satisfy need a companion check, such as a count above 0.
QJsonObject Json(const QByteArray& out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << "not JSON:" << error.errorString() << out.left(300);
    return doc.object();
}

const QString Example = QStringLiteral(EXAMPLE_PATH);

// A double by every bit, for exact comparisons (QCOMPARE on doubles is fuzzy).
QString Exact(double x)
{
    // The longest finite double takes 24 characters in either form, so with the space, the
    // brackets and the final zero 52 bytes are enough.
    char buffer[64];
    // %a writes the bits in hexadecimal, so two different numbers never share a text; the decimal
    // form beside it is there for reading a failed comparison.
    std::snprintf(buffer, sizeof buffer, "%a (%.17g)", x, x);
    return QString::fromLatin1(buffer);
}

// ivsweep's option for each parameter key.
const std::pair<const char*, const char*> SweepOptions[] = {
    {"PhotocurrentDensity", "--jph"}, {"Area", "--area"}, {"SaturationCurrentDensity", "--j0"},
    {"ShuntResistance", "--rsh"},     {"SeriesResistance", "--rs"}, {"DiodeFactor", "--n"},
    {"Temperature", "--t"},
};

// The raw text of a key's value in the JSON as printed, so that numbers are
// compared as the exact texts, not as parsed doubles.
QString RawValue(const QByteArray& json, const QString& key)
{
    // The first alternative takes a braced value up to its first closing brace, the second a plain
    // value up to a comma, a brace or the line's end. From "constants": {"q": 1.602e-19, "k":
    // 1.381e-23} it returns the braces and all between them. The first occurrence of the key in
    // the output is the one used, and a key not found gives an empty string.
    const QRegularExpression pattern("\"" + key + "\": (\\{[^}]*\\}|[^,}\\n]*)");
    return pattern.match(QString::fromUtf8(json)).captured(1);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for the slot
// of the same name. There are no members: each test starts the programs it needs, so any of them
// can run alone or in another order. A failed QCOMPARE or QVERIFY returns from the function it
// stands in at once.
class TestIvfit : public QObject {
    Q_OBJECT
private slots:
    // START on the texts ivfit prints runs the fitted cell: ivsweep on those
    // texts gives exactly ivfit's figures.
    void textsRunTheFittedCell()
    {
        const Result fit = Fit({Example, "--area", "1", "--format", "json"});
        QCOMPARE(fit.exitCode, 0);
        const QJsonObject json = Json(fit.out);
        QCOMPARE(json["pointCount"].toInt(), 26);
        const QJsonObject parameters = json["parameters"].toObject();
        QStringList sweep{"--format", "json"};
        // All seven parameters are passed, the given ones too, so that the sweep depends on the
        // printed texts and on none of ivsweep's own defaults.
        for (const auto& [key, option] : SweepOptions) {
            const QJsonObject p = parameters[key].toObject();
            // An empty text would turn into an option with an empty value, and the failure would
            // then show up in ivsweep instead of at the key that caused it.
            QVERIFY2(!p["text"].toString().isEmpty(), key);
            // The text goes on unparsed. Converting it to a double and back could repair a text
            // that was printed with too few digits, which is the very thing under test.
            sweep << option << p["text"].toString();
        }
        QCOMPARE(parameters["Area"].toObject()["text"].toString(), QString("1"));
        // A parameter given by an option counts as held, just as one fixed with --hold does; the
        // diode factor, neither given nor held, must be reported as free.
        QVERIFY(parameters["Area"].toObject()["held"].toBool());
        QVERIFY(!parameters["DiodeFactor"].toObject()["held"].toBool());
        const Result run = Run(IVSWEEP_PATH, sweep);
        QCOMPARE(run.exitCode, 0);
        // Compared as printed, since a fuzzy comparison of doubles would let a difference in the
        // last digits through.
        QCOMPARE(RawValue(fit.out, "figures"), RawValue(run.out, "figures"));

        // The file says its units and its sign; the fit is close to the
        // cell it was made from (noise of about 0.1 mA).
        const QJsonObject reading = json["reading"].toObject();
        QCOMPARE(reading["currentUnit"].toString(), QString("mA"));
        QCOMPARE(reading["voltageUnit"].toString(), QString("V"));
        QCOMPARE(reading["convention"].toString(), QString("generator"));
        QVERIFY(json["rmse"].toDouble() < 1e-4);
        const double n = parameters["DiodeFactor"].toObject()["value"].toDouble();
        QVERIFY2(n > 1.3 && n < 1.6, qPrintable(QString::number(n)));
        QCOMPARE(json["residuals"].toArray().size(), 26);
        QVERIFY(json["measured"].toObject()["OpenCircuitVoltage"].toDouble() > 0.69);
    }

    // The sweep of the fitted texts counts its math-error reports as
    // ivsweep does on the same texts (Rs 5000 makes some).
    void mathErrorsOfTheFittedSweep()
    {
        const Result fit = Fit({Example, "--area", "1", "--hold", "Rs=5000", "--format", "json"});
        QCOMPARE(fit.exitCode, 0);
        const QJsonObject parameters = Json(fit.out)["parameters"].toObject();
        QStringList sweep{"--format", "json"};
        for (const auto& [key, option] : SweepOptions)
            sweep << option << parameters[key].toObject()["text"].toString();
        const Result run = Run(IVSWEEP_PATH, sweep);
        QCOMPARE(run.exitCode, 0);
        const double count = Json(run.out)["mathErrors"].toDouble();
        // Without this the next comparison could pass on 0 against 0, which is also what an absent
        // key would read as.
        QVERIFY(count > 0);
        QCOMPARE(Json(fit.out)["mathErrors"].toDouble(), count);
    }

    // Held texts written with a decimal comma, under a symbol and under a long name. Both ways of
    // attaching a value to an option are used, "--area=1" and "--hold" followed by its text.
    void holdAndSeparator()
    {
        // The separator option stands after the texts that depend on it, so the held texts must be
        // read with the separator in force for the whole command line, not the one known when they
        // were met.
        const Result held = Fit({Example, "--area=1", "--hold", "n=1,45", "--hold", "series-resistance=0,9",
                                 "--decimal-separator", ",", "--format", "json"});
        QCOMPARE(held.exitCode, 0);
        const QJsonObject parameters = Json(held.out)["parameters"].toObject();
        const QJsonObject n = parameters["DiodeFactor"].toObject();
        QCOMPARE(n["text"].toString(), QString("1,45"));
        QCOMPARE(n["value"].toDouble(), 1.45);
        QVERIFY(n["held"].toBool());
        // isNull is true for a JSON null but not for an absent key, so the key must be printed
        // even for a held parameter, which has no standard error.
        QVERIFY(n["standardError"].isNull());
        const QJsonObject rs = parameters["SeriesResistance"].toObject();
        QCOMPARE(rs["text"].toString(), QString("0,9"));
        QCOMPARE(rs["value"].toDouble(), 0.9);
        // Free parameters' texts use the separator too.
        for (const char* key : {"PhotocurrentDensity", "SaturationCurrentDensity", "ShuntResistance"})
            QVERIFY2(!parameters[key].toObject()["text"].toString().contains('.'), key);
    }

    // The same curve written another way and read with options that say
    // so: an index column, mV, a semicolon and a decimal comma. The reading
    // reports the options, and the fit is the same to the last bit, since
    // the reader scales by exact powers of ten.
    void readingOptions()
    {
        QFile file(Example);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray rewritten;
        int index = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Comments and the header are dropped, leaving bare rows. Units, columns and sign can
            // then come from the options alone.
            if (line.isEmpty() || line.startsWith('#') || line.startsWith("Voltage"))
                continue;
            const QList<QByteArray> cells = line.split(',');
            // The product of a decimal fraction and 1000 may land a hair off the whole number, so
            // it is rounded: 0.131 V becomes 131. This relies on the example's voltages being
            // whole millivolts.
            const long millivolts = std::lround(cells[0].toDouble() * 1000);
            // The current's digits are kept as text with the point swapped for a comma, so no
            // conversion can alter them. The eighth row, 0.131,31.8377, becomes 8;131;31,8377.
            rewritten += QByteArray::number(++index) + ";" + QByteArray::number(static_cast<qlonglong>(millivolts)) +
                         ";" + QByteArray(cells[1]).replace('.', ',') + "\n";
        }
        const QStringList common{"--area", "1", "--format", "json"};
        const Result original = Fit(QStringList{Example} + common);
        const Result options = Fit(QStringList{"-", "--columns", "2,3", "--voltage-unit", "mV", "--current-unit", "mA",
                                               "--delimiter", ";", "--decimal-comma", "--convention", "generator"} +
                                       common,
                                   rewritten);
        QCOMPARE(options.exitCode, 0);
        const QJsonObject reading = Json(options.out)["reading"].toObject();
        // Columns count from 1: the index is column 1, so voltage and current are 2 and 3.
        QCOMPARE(reading["columns"].toArray(), (QJsonArray{2, 3}));
        QCOMPARE(reading["voltageUnit"].toString(), QString("mV"));
        QCOMPARE(reading["currentUnit"].toString(), QString("mA"));
        QCOMPARE(reading["delimiter"].toString(), QString(";"));
        QVERIFY(reading["decimalComma"].toBool());
        QCOMPARE(reading["convention"].toString(), QString("generator"));
        // With each choice settled by an option, the reader has nothing left to list as assumed.
        QCOMPARE(reading["assumed"].toArray().size(), 0);
        QCOMPARE(RawValue(options.out, "parameters"), RawValue(original.out, "parameters"));
        QCOMPARE(RawValue(options.out, "rmse"), RawValue(original.out, "rmse"));

        // The load convention asked for keeps the file's signs: a positive
        // short-circuit current.
        const Result load = Fit(QStringList{Example, "--convention", "load"} + common);
        QCOMPARE(load.exitCode, 0);
        // The two signs pin the direction of the conversion. The file's current at short circuit
        // is about +32 mA; read as load it stays above 30, and read as generator it is turned over
        // and falls below -30.
        QVERIFY(Json(load.out)["measured"].toObject()["ShortCircuitCurrent"].toDouble() > 30);
        QVERIFY(Json(original.out)["measured"].toObject()["ShortCircuitCurrent"].toDouble() < -30);
    }

    // The same bytes by name and through "-" must give identical output, and the CSV must be
    // consistent within each row.
    void standardInputAndCsv()
    {
        QFile file(Example);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const Result fromFile = Fit({Example, "--area", "1", "--format", "csv"});
        const Result fromInput = Fit({"-", "--area", "1", "--format", "csv"}, bytes);
        QCOMPARE(fromFile.exitCode, 0);
        QCOMPARE(fromInput.out, fromFile.out);
        // Trimming removes the final newline, which would otherwise add an empty last element and
        // spoil the count.
        const QList<QByteArray> lines = fromFile.out.trimmed().split('\n');
        QCOMPARE(lines.first(), QByteArray("voltage_V,measured_current_A,fitted_current_A,residual_A"));
        // One header line and the example's 26 points.
        QCOMPARE(lines.size(), 27);
        for (int k = 1; k < lines.size(); ++k) {
            const QList<QByteArray> cells = lines[k].split(',');
            QCOMPARE(cells.size(), 4);
            // Load convention: the file's +32 mA is -0.032 A; residual is
            // measured minus fitted.
            QCOMPARE(cells[1].toDouble() - cells[2].toDouble(), cells[3].toDouble());
        }
        // The first row's measured current: amperes and the load sign together. A value left in mA
        // would be near -32 and still pass, but one with the file's own sign would not.
        QVERIFY(lines[1].split(',')[1].toDouble() < -0.03);
    }

    // The fitted cell's figures from the continuous solution beside the
    // sweep's, and the measured efficiency from the area (table and JSON):
    // on the example (Voc about 0.71 V) the continuous figures lie within the
    // sweep's resolution of its own (1 mV and 10 µA steps, which move Pmax by
    // at most 10 µA × Vmp + 1 mV × |Isc|); the measured efficiency at 1 cm²
    // and 100 mW/cm² reads as the measured Pmax in mW; another light scales
    // it exactly (50 mW/cm²: twice the efficiency, the same Pmax) and is
    // named in the table; below 35 % no plausibility note, above it one.
    void continuousFiguresAndEfficiency()
    {
        const Result fit = Fit({Example, "--area", "1", "--format", "json"});
        QCOMPARE(fit.exitCode, 0);
        const QJsonObject json = Json(fit.out);
        const QJsonObject sweep = json["figures"].toObject();
        const QJsonObject continuous = json["continuousFigures"].toObject();
        const QJsonObject measured = json["measured"].toObject();
        // 100 mW/cm² is the light assumed when no --irradiance is given, and the JSON states it
        // even then.
        QCOMPARE(Exact(json["irradiance"].toDouble()), Exact(100));
        QVERIFY(json["notes"].toArray().isEmpty());
        const double voc = continuous["OpenCircuitVoltage"].toDouble();
        // One voltage step of the sweep, 1 mV, plus a tenth of that as margin.
        QVERIFY2(std::fabs(voc - sweep["OpenCircuitVoltage"].toDouble()) <= 0.001 + 1e-4,
                 qPrintable(QString::number(voc, 'g', 17)));
        const double isc = continuous["ShortCircuitCurrent"].toDouble(); // [mA]
        // In mA: the 10 µA current step is 0.01, and 0.0015 is added for the effect of the voltage
        // step, 0.0115 in all.
        QVERIFY(std::fabs(isc - sweep["ShortCircuitCurrent"].toDouble()) <= 0.01 + 0.001 * 1.5);
        const double pmax = continuous["MaximumPower"].toDouble(); // [mW]
        const double vmp = continuous["MaximumPowerVoltage"].toDouble();
        QVERIFY(vmp > 0 && vmp < voc);
        // Both terms come out in mW, as mA times V. With Vmp 0.6 V and Isc 32 mA, for instance,
        // the allowance is 0.006 + 0.032 = 0.038 mW.
        QVERIFY(std::fabs(pmax - sweep["MaximumPower"].toDouble()) <= 0.01 * vmp + 0.001 * std::fabs(isc));
        QVERIFY(continuous["FillFactor"].toDouble() > 0.7 && continuous["FillFactor"].toDouble() < 0.8);

        const Result table = Fit({Example, "--area", "1", "--lang", "en"});
        const QString text = QString::fromUtf8(table.out);
        // The three captures are the columns measured, fitted cell and fitted cell, continuous.
        // The newlines at both ends tie the match to a whole line, so a fourth cell or a different
        // order of words would fail it.
        const QRegularExpression efficiency(QStringLiteral("\nefficiency Eff \\[%\\] +(\\S+) +(\\S+) +(\\S+)\n"));
        const QRegularExpression power(QStringLiteral("\nmaximum power Pmax \\[mW\\] +(\\S+) +(\\S+) +(\\S+)\n"));
        const auto e = efficiency.match(text);
        const auto p = power.match(text);
        QVERIFY2(e.hasMatch() && p.hasMatch(), qPrintable(text));
        QCOMPARE(e.captured(1), p.captured(1)); // 1 cm² under 100 mW/cm²: Eff [%] = Pmax [mW]
        // Two placeholders would also compare equal above, so the cell has to be a real figure.
        QVERIFY(e.captured(1) != "----");
        QVERIFY(text.contains(QRegularExpression("\\n +measured +fitted cell +fitted cell, continuous\\n")));
        // The light is named in the table just when it differs from the default, so the ordinary
        // table has neither that line nor a note.
        QVERIFY(!text.contains("irradiance"));
        QVERIFY(!text.contains("Note:"));

        const Result half = Fit({Example, "--area", "1", "--irradiance", "50", "--format", "json"});
        QCOMPARE(half.exitCode, 0);
        const QJsonObject halfJson = Json(half.out);
        QCOMPARE(Exact(halfJson["irradiance"].toDouble()), Exact(50));
        // Rules out 0 = 2 × 0 in the comparison that follows, and also shows that the efficiency
        // is a percentage, not a fraction.
        QVERIFY(measured["Efficiency"].toDouble() > 10);
        // Halving the light changes the divisor by a power of two, which does not disturb the
        // rounding of a binary double. That is why equality to the last bit can be asked for
        // instead of a tolerance.
        QCOMPARE(Exact(halfJson["measured"].toObject()["Efficiency"].toDouble()),
                 Exact(2 * measured["Efficiency"].toDouble()));
        QCOMPARE(Exact(halfJson["continuousFigures"].toObject()["Efficiency"].toDouble()),
                 Exact(2 * continuous["Efficiency"].toDouble()));
        QCOMPARE(RawValue(half.out, "figures"), RawValue(fit.out, "figures")); // the sweep's stay as they are
        QCOMPARE(Exact(halfJson["continuousFigures"].toObject()["MaximumPower"].toDouble()), Exact(pmax));

        // A tenth of the default light multiplies the efficiency by ten. The measured one was seen
        // to be above 10 % at 100 mW/cm², so here it passes 100 %, far beyond the 35 % limit.
        for (const auto& [language, note, light] :
             {std::tuple{"en", "Note: the fitted cell's efficiency is above 35 %", "irradiance: 10 mW/cm2"},
              std::tuple{"ja", "注: フィットしたセルの変換効率が 35 % を超えています", "照射強度: 10 mW/cm²"}}) {
            const Result dim = Fit({Example, "--area", "1", "--irradiance", "10", "--lang", language});
            QCOMPARE(dim.exitCode, 0);
            QVERIFY2(QString::fromUtf8(dim.out).contains(QString::fromUtf8(note)), dim.out.constData());
            QVERIFY2(QString::fromUtf8(dim.out).contains(QString::fromUtf8(light)), dim.out.constData());
        }
        const Result dimJson = Fit({Example, "--area", "1", "--irradiance", "10", "--format", "json"});
        // The whole array is compared, so an extra note fails as well as an absent one.
        QCOMPARE(Json(dimJson.out)["notes"].toArray(), QJsonArray{"implausible-efficiency"});
    }

    // A cell whose Voc lies past the sweep's 1 V end (a perovskite's, about
    // 1.10 V): the sweep's Voc reads 1 V with the note; the continuous Voc is
    // the cell's, within the file's 20 mV voltage steps of the measured one.
    void openCircuitBeyondSweep()
    {
        QByteArray file = "V (V),I (A)\n";
        // Iph 11 mA, I0 5e-18 A, n 1.2, Rs 0 at 300 K: I = I0·(e^(V/a) − 1) − Iph.
        const double a = 1.2 * (1.381e-23 * 300 / 1.602e-19);
        // 61 rows from 0 to 1.2 V. With a about 0.03103 V the current crosses zero at a × ln(0.011
        // / 5e-18 + 1), about 1.096 V, between the rows at 1.08 and 1.10 V, so the data hold a
        // measured Voc beyond the sweep's end.
        for (int k = 0; k <= 60; ++k) {
            const double v = 0.02 * k;
            // 17 significant digits bring a double back unchanged, and expm1 keeps the digits that
            // e^x − 1 would lose near 0 V.
            file += QByteArray::number(v, 'g', 17) + "," + QByteArray::number(5e-18 * std::expm1(v / a) - 0.011, 'g', 17) + "\n";
        }
        const Result r = Fit({"-", "--area", "0.5", "--format", "json"}, file);
        QCOMPARE(r.exitCode, 0);
        const QJsonObject json = Json(r.out);
        QVERIFY(json["notes"].toArray().contains("open-circuit-beyond-sweep"));
        // This double is four units in the last place above 1. Comparing exactly pins the sweep's
        // real last voltage, not a tidied 1.
        QCOMPARE(Exact(json["figures"].toObject()["OpenCircuitVoltage"].toDouble()), Exact(1.0000000000000009));
        const double voc = json["continuousFigures"].toObject()["OpenCircuitVoltage"].toDouble();
        const double measuredVoc = json["measured"].toObject()["OpenCircuitVoltage"].toDouble();
        // The lower bound shows that the continuous figure was not cut off at 1 V; the other is
        // one voltage step of the file, the most by which interpolation between two rows should
        // differ.
        QVERIFY2(voc > 1.05 && std::fabs(voc - measuredVoc) < 0.02, qPrintable(QString::number(voc, 'g', 17)));
        for (const auto& [language, note] :
             {std::pair{"en", "Note: the fitted cell's open-circuit voltage lies beyond the sweep's 1 V"},
              std::pair{"ja", "注: フィットしたセルの開放電圧は掃引の 1 V を超える"}}) {
            const Result table = Fit({"-", "--area", "0.5", "--lang", language}, file);
            const QString text = QString::fromUtf8(table.out);
            QVERIFY2(text.contains(QString::fromUtf8(note)), qPrintable(text));
            // The continuous column holds the cell's Voc past 1 V.
            QVERIFY2(text.contains(QRegularExpression("Voc \\[V\\] +\\S+ +1\\.0000 +1\\.[01]\\d{3}\\n")), qPrintable(text));
        }
    }

    // Without --lang the table is Japanese, even though Fit runs in C.UTF-8: the language follows
    // the option, not the locale.
    void tableInEitherLanguage()
    {
        const Result ja = Fit({Example, "--area", "1"});
        QCOMPARE(ja.exitCode, 0);
        QVERIFY(QString::fromUtf8(ja.out).contains(QString::fromUtf8("光電流密度")));
        // The model's constants, on which n depends, close the table and
        // are in the JSON as the doubles the model uses.
        QVERIFY(QString::fromUtf8(ja.out).endsWith(QString::fromUtf8("定数: q = 1.602e-19 C、k = 1.381e-23 J/K (モデルの値。n はこの値でフィットしたもの)\n")));
        const Result json = Fit({Example, "--area", "1", "--format", "json"});
        // A comparison of text, so the constants must be printed in this short form and in this
        // order.
        QCOMPARE(RawValue(json.out, "constants"), QString("{\"q\": 1.602e-19, \"k\": 1.381e-23}"));
        const Result en = Fit({Example, "--area", "1", "--lang", "en"});
        QCOMPARE(en.exitCode, 0);
        const QString text = QString::fromUtf8(en.out);
        QVERIFY(text.contains("photocurrent density"));
        QVERIFY(text.contains("RMSE"));
        QVERIFY(text.endsWith("constants: q = 1.602e-19 C, k = 1.381e-23 J/K (the model's; n is fitted with them)\n"));
        // Kana, kanji and Japanese punctuation begin at U+3000, so any such character would be a
        // Japanese text left in the English output. Signs such as ², Ω or … lie below and are
        // allowed.
        for (const QChar c : text)
            QVERIFY2(c.unicode() < 0x3000, qPrintable(text));
    }

    // The parameter table's columns: name, symbol, field text, unit, and the
    // value rounded to its uncertainty with its interval. Each column starts
    // at the same place on every row, at least two spaces after the widest
    // cell before it; the field text and the rounded value are the JSON's.
    void tableColumns_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("en") << QStringList{"--lang", "en"};
        QTest::newRow("ja") << QStringList{"--lang", "ja"};
        // Puts a held fitted parameter and the comma into one row, so that both the "held" cell
        // and the swapped separator are checked for alignment.
        QTest::newRow("n held, comma") << QStringList{"--lang", "en", "--hold", "n=1,5", "--decimal-separator", ","};
    }
    void tableColumns()
    {
        QFETCH(QStringList, options);
        const QStringList base{Example, "--area", "1"};
        const Result table = Fit(base + options);
        QCOMPARE(table.exitCode, 0);
        const Result json = Fit(base + options + QStringList{"--format", "json"});
        const QJsonObject parameters = Json(json.out)["parameters"].toObject();
        // The parameter table is found by the first empty line: its header comes right after that
        // line, and the rows follow the header.
        const QStringList lines = QString::fromUtf8(table.out).split('\n');
        // The header, then the seven rows.
        const qsizetype header = lines.indexOf(QString()) + 1;
        // The order of the table's rows. The index matters below, where 1 and 6 stand for the two
        // parameters that are given and never fitted.
        const char* keys[] = {"PhotocurrentDensity", "Area",         "SaturationCurrentDensity", "ShuntResistance",
                              "SeriesResistance",    "DiodeFactor", "Temperature"};
        // Display columns: a Japanese character takes two.
        const auto width = [](const QString& text) {
            qsizetype w = 0;
            // Everything from U+2000 up counts as two, which takes in general punctuation such as
            // the ellipsis as well as kana and kanji; Latin letters and Greek count one. A label
            // of three kanji is thus six columns wide.
            for (const QChar c : text)
                w += c.unicode() >= 0x2000 ? 2 : 1;
            return w;
        };
        // -1 means not yet seen. The first row that has the column sets its place, and the later
        // rows are held to it.
        qsizetype textColumn = -1, roundedColumn = -1;
        for (int k = 0; k < 7; ++k) {
            const QString line = lines[header + 1 + k];
            const QJsonObject p = parameters[keys[k]].toObject();
            const QString text = p["text"].toString();
            // Cells are separated by two or more spaces. Single spaces inside a cell, as in
            // "series resistance" or between a value and its interval, do not split it.
            const QStringList cells = line.split(QRegularExpression("  +"), Qt::SkipEmptyParts);
            QVERIFY2(cells.size() >= 4, qPrintable(line));
            // Name and symbol, then the text: never run together.
            QVERIFY2(line.contains("  " + text + "  "), qPrintable(line));
            // The 2 steps over the separating spaces, so the measure is the display column at
            // which the text itself starts, whatever the width of the name before it.
            const qsizetype at = width(line.left(line.indexOf("  " + text + "  ") + 2));
            QVERIFY2(textColumn < 0 || at == textColumn, qPrintable(line));
            textColumn = at;
            const bool given = k == 1 || k == 6;
            const bool held = p["held"].toBool();
            QString last = cells.last();
            if (given || held) {
                // A parameter that is not fitted has no uncertainty to round to, so its rounded
                // form is the text as entered, with a point even when the comma is in force.
                QCOMPARE(p["rounded"].toString(), QString(text).replace(',', '.'));
                const bool ja = options.contains("ja");
                QCOMPARE(last, given ? QString::fromUtf8(ja ? "指定" : "given") : QString::fromUtf8(ja ? "固定" : "held"));
                // Given and held rows end in a word instead of a rounded value, so they have no
                // place in the check of that column.
                continue;
            }
            // A determined value: "0.907 (0.862 … 0.951)", ',' in force.
            QString rounded = p["rounded"].toString();
            // The JSON keeps the point while the table shows the separator in force, so the
            // expected text has to be converted first.
            if (options.contains(","))
                rounded.replace('.', ',');
            QVERIFY2(last.startsWith(rounded + " ("), qPrintable(line));
            // Searched from the end, since the same characters might also occur earlier in the
            // row.
            const qsizetype start = width(line.left(line.lastIndexOf(last)));
            QVERIFY2(roundedColumn < 0 || start == roundedColumn, qPrintable(line));
            roundedColumn = start;
            QVERIFY(start >= textColumn + width(text) + 2);
        }
        // Also fails if no determined row was met, since roundedColumn would then still be -1.
        QVERIFY(roundedColumn > textColumn);
    }

    // JSON "rounded": the value rounded at the place two significant digits
    // of the nearer end of its interval set, with "." in any locale.
    void jsonRounded()
    {
        const Result json = Fit({Example, "--area", "1", "--format", "json", "--decimal-separator", ","});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject parameters = Json(json.out)["parameters"].toObject();
        // Counts the parameters really checked, because the loop skips some and would otherwise
        // pass without testing anything.
        int determined = 0;
        for (const QString& key : parameters.keys()) {
            const QJsonObject p = parameters[key].toObject();
            const QString rounded = p["rounded"].toString();
            QVERIFY2(!rounded.contains(','), qPrintable(rounded));
            // Rounding is tied to the interval, so held parameters and those without a two-ended
            // interval are passed over.
            if (p["held"].toBool() || !p["interval95"].isArray())
                continue;
            ++determined;
            const double value = p["value"].toDouble();
            const double low = p["interval95"].toArray()[0].toDouble();
            const double high = p["interval95"].toArray()[1].toDouble();
            // The nearer end asks for the finer rounding. For 0.907 with the interval 0.862 to
            // 0.951 the sides are 0.045 and 0.044, and 0.044 decides.
            const double side = std::min(value - low, high - value);
            // Two significant digits of the side: its place is 10^(e − 1).
            int e = static_cast<int>(std::floor(std::log10(side)));
            // Rounding to two digits can carry into a third. A side of 0.00996 gives e = -3 and
            // 99.6 units of 0.0001, which rounds to 100; e goes up to -2 and the unit becomes
            // 0.001. A side of 0.044 stays at e = -2, again with a unit of 0.001.
            if (std::round(side / std::pow(10.0, e - 1)) >= 100)
                ++e;
            const double unit = std::pow(10.0, e - 1);
            bool ok = false;
            const double r = rounded.toDouble(&ok);
            QVERIFY2(ok, qPrintable(rounded));
            // Half a unit is the most that correct rounding can move a value; the tiny factor
            // absorbs errors of the arithmetic when the value lies on a tie.
            QVERIFY2(std::abs(r - value) <= 0.5 * unit * (1 + 1e-9), qPrintable(key + " " + rounded));
            // Digits down to that place, no further.
            const double steps = r / unit;
            // The rounded value must be a whole number of units. The tolerance is there because a
            // unit such as 0.001 has no exact binary form.
            QVERIFY2(std::abs(steps - std::round(steps)) < 1e-6, qPrintable(key + " " + rounded));
            const QString mantissa = rounded.section('e', 0, 0);
            const int decimals = mantissa.contains('.') ? int(mantissa.size() - mantissa.indexOf('.') - 1) : 0;
            const int exponent = rounded.contains('e') ? rounded.section('e', 1).toInt() : 0;
            // The place of the last printed digit, so trailing zeros must be kept. "0.907" has
            // exponent 0 and three decimals, giving -3, the same as e − 1 for e = -2; "2.05e-10"
            // would give -12.
            QCOMPARE(exponent - decimals, e - 1);
        }
        // Seven parameters less the area and the temperature, which are never fitted.
        QCOMPARE(determined, 5);
    }

    // A series resistance of 1 MΩ held: the exact sweep of the fitted texts
    // cannot end its first scan. The table and the JSON say so in the
    // language asked for, with the separator in force.
    void failedSweep_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << QStringList{"--lang", "en"} << "The current scan at a voltage of -0.2000 V cannot end";
        QTest::newRow("ja") << QStringList{} << QString::fromUtf8("電圧 -0.2000 V での電流の走査は終了できません");
        QTest::newRow("en, separator ,") << QStringList{"--lang", "en", "--decimal-separator", ","}
                                         << "The current scan at a voltage of -0,2000 V cannot end";
    }
    void failedSweep()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        // The message fixes the place where the scan stops, -0.2 V, the first voltage. The fit
        // itself still succeeds, which is why the status below is 0 and the failure is reported
        // within the output.
        const QStringList arguments = QStringList{Example, "--area", "1", "--hold", "rs=1e6"} + options;
        const Result table = Fit(arguments);
        QCOMPARE(table.exitCode, 0);
        const QString text = QString::fromUtf8(table.out);
        // The table ends the sentence with a full stop, while the JSON message further down is the
        // bare text.
        QVERIFY2(text.contains(message + "."), qPrintable(text));
        if (options.contains("en"))
            for (const QChar c : text)
                QVERIFY2(c.unicode() < 0x3000, qPrintable(text));
        const Result json = Fit(arguments + QStringList{"--format", "json"});
        QCOMPARE(json.exitCode, 0);
        // figures must be present and null, not left out, so that a reader of the JSON can tell a
        // failed sweep from an unknown key.
        QVERIFY(Json(json.out)["figures"].isNull());
        const QJsonObject error = Json(json.out)["sweepError"].toObject();
        // The class is the same in both languages and can be matched by a program; the message is
        // the part that changes with language and separator.
        QCOMPARE(error["class"].toString(), QString("EScanNeverEnds"));
        QCOMPARE(error["message"].toString(), message);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // The null input leaves standard input untouched, as this run names a file. The message
        // must repeat the path.
        QTest::newRow("missing file") << QByteArray() << QStringList{"/nonexistent/iv.csv", "--lang", "en"}
                                      << "/nonexistent/iv.csv";
        QTest::newRow("not a number in the data")
            << QByteArray("V,I\n0,-1\n0.1,-1\n0.2,-1\nx,-0.9\n0.4,-0.5\n0.5,0\n0.6,1\n")
            << QStringList{"-", "--lang", "en"} << "line 5";
        // The literal makes a byte array that is empty but not null, so Run closes the channel at
        // once. In the message the input goes by its name on the command line, "-".
        QTest::newRow("empty input") << QByteArray("") << QStringList{"-"} << "-";
        QTest::newRow("unknown unit in the header")
            << QByteArray("V (V),I (kA)\n0,-1\n0.1,-1\n0.2,-1\n0.3,-0.9\n0.4,-0.5\n0.5,0\n0.6,1\n")
            << QStringList{"-", "--lang", "en"} << "line 1, column 2";
        QTest::newRow("overflow codes only")
            << QByteArray("V (V),I (A)\n0,-9.9e37\n0.1,9.9e37\n0.2,-9.9e37\n0.3,1\n0.4,-9.9e37\n0.5,1\n0.6,-1\n")
            << QStringList{"-", "--lang", "en"} << "line 2, 3, 4, 6";
    }
    // A fault in the data gives status 1, apart from the 2 of a usage error. In the table form the
    // message goes to standard error and nothing is printed on standard output.
    void failures()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Result r = Fit(arguments, input);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        // With --format json the same fault must come on standard output as an object with an
        // error, so that a program reading the output has something to parse. The status stays 1.
        const Result json = Fit(arguments + QStringList{"--format", "json"}, input);
        QCOMPARE(json.exitCode, 1);
        QVERIFY(Json(json.out)["error"].toObject()["message"].toString().contains(message));
    }

    // Usage errors: status 2 and two lines, in the language --lang names
    // wherever it stands (after the fault here, before it under a comma
    // locale), Japanese by default.
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");
        // Takes the texts as char pointers and decodes them as UTF-8, which the Japanese ones
        // need. The expected texts are fragments, to be found anywhere in the message.
        const auto row = [](const char* name, const QStringList& arguments, const char* english, const char* japanese) {
            QTest::newRow(name) << arguments << QString::fromUtf8(english) << QString::fromUtf8(japanese);
        };
        row("no file", {}, "no file given", "ファイルが指定されていません");
        row("unknown option", {Example, "--fast"}, "unknown option: --fast", "知らないオプションです: --fast");
        row("missing value", {Example, "--area"}, "missing value for --area", "--area の値がありません");
        // The area and the temperature have options of their own and are not among the fitted
        // parameters, so --hold refuses them by name and, in the next rows, by symbol.
        row("hold the area", {Example, "--hold", "area=1"}, "never fitted", "フィットしません");
        row("hold A", {Example, "--hold", "A=1"}, "never fitted", "フィットしません");
        row("hold the temperature", {Example, "--hold", "T=300"}, "never fitted", "フィットしません");
        row("hold no field", {Example, "--hold", "x=1"}, "--hold takes FIELD=TEXT", "--hold には FIELD=TEXT");
        row("hold without =", {Example, "--hold", "Rs"}, "--hold takes FIELD=TEXT", "--hold には FIELD=TEXT");
        // The two names differ but lead to the same field, so a repeat has to be recognised after
        // the name has been resolved, not by comparing the texts.
        row("hold twice", {Example, "--hold", "n=1", "--hold", "diode-factor=2"}, "--hold given twice for diode-factor",
            "二度");
        row("hold twice by symbol", {Example, "--hold", "Rs=1", "--hold", "rs=2"}, "twice", "二度");
        row("one column", {Example, "--columns", "2"}, "--columns takes", "--columns には");
        row("same column", {Example, "--columns", "2,2"}, "--columns takes", "--columns には");
        row("column zero", {Example, "--columns", "0,1"}, "--columns takes", "--columns には");
        row("voltage unit", {Example, "--voltage-unit", "kV"}, "--voltage-unit takes V or mV: kV", "--voltage-unit には");
        row("current unit", {Example, "--current-unit", "mA/mm2"}, "--current-unit takes", "--current-unit には");
        row("convention", {Example, "--convention", "up"}, "--convention takes load or generator: up",
            "--convention には");
        row("delimiter", {Example, "--delimiter", "|"}, "--delimiter takes", "--delimiter には");
        row("separator digit", {Example, "--decimal-separator", "1"}, "--decimal-separator takes",
            "--decimal-separator には");
        // U+00B7, the middle dot, is a single character but not ASCII, so a check of the length
        // alone would accept it.
        QTest::newRow("separator beyond ASCII")
            << QStringList{Example, "--decimal-separator", QString::fromLatin1("\xb7")} << "--decimal-separator takes"
            << QString::fromUtf8("--decimal-separator には");
        row("format", {Example, "--format", "xml"}, "--format takes table, csv or json: xml", "--format には");
        row("block zero", {Example, "--block", "0"}, "--block takes", "--block には");
        row("objective", {Example, "--objective", "squares"}, "--objective takes current, log or relative: squares",
            "--objective には");
        row("intervals", {Example, "--intervals", "bootstrap"}, "--intervals takes linear or profile: bootstrap",
            "--intervals には linear、profile のいずれか");
        row("intervals empty", {Example, "--intervals="}, "missing value for --intervals", "--intervals の値がありません");
        row("intervals without a value", {Example, "--intervals"}, "missing value for --intervals",
            "--intervals の値がありません");
        row("current floor 0", {Example, "--current-floor", "0"}, "--current-floor takes", "--current-floor には");
        row("current floor below 0", {Example, "--current-floor", "-1e-9"}, "--current-floor takes",
            "--current-floor には");
        row("current floor not a number", {Example, "--current-floor", "1nA"}, "--current-floor takes",
            "--current-floor には");
        row("current floor beyond range", {Example, "--current-floor", "1e999"}, "--current-floor takes",
            "--current-floor には");
        row("sigma column 0", {Example, "--sigma-column", "0"}, "--sigma-column takes", "--sigma-column には");
        // The current is already read from column 2; the deviations need a column of their own.
        row("sigma column the current's", {Example, "--columns", "1,2", "--sigma-column", "2"}, "--sigma-column takes",
            "--sigma-column には");
        row("voltage range without a colon", {Example, "--voltage-range", "0.5"}, "--voltage-range takes",
            "--voltage-range には");
        row("voltage range not a number", {Example, "--voltage-range", "a:0.5"}, "--voltage-range takes",
            "--voltage-range には");
        row("voltage range reversed", {Example, "--voltage-range", "0.6:0.1"}, "--voltage-range takes",
            "--voltage-range には");
        row("voltage range of three", {Example, "--voltage-range", "0:0.3:0.6"}, "--voltage-range takes",
            "--voltage-range には");
        // Inputs the fit cannot take.
        row("held text not a number", {Example, "--hold", "n=abc"}, "--hold n=abc: not a number",
            "--hold n=abc: 数値ではありません");
        row("area not a number", {Example, "--area", "abc"}, "--area abc: not a number", "--area abc: 数値ではありません");
        // Without --decimal-separator a comma is no separator for the texts given. usage() also
        // runs this row under a German locale, where it must fail in the same way.
        row("area with a comma", {Example, "--area", "0,5"}, "--area 0,5: not a number", "--area 0,5: 数値ではありません");
        row("area 0", {Example, "--area", "0"}, "--area 0: the area", "--area 0: 面積は");
        row("area -1", {Example, "--area", "-1"}, "--area -1: the area", "--area -1: 面積は");
        // Too large for a double. The expected text is the same for both languages because it
        // stops at the option and its value, before the reason.
        row("area beyond range", {Example, "--area", "1e999"}, "--area 1e999: ", "--area 1e999: ");
        row("temperature 0", {Example, "--temperature", "0"}, "--temperature 0: the temperature",
            "--temperature 0: 温度は");
        row("n 1e-300", {Example, "--hold", "n=1e-300"}, "--hold n=1e-300: the diode factor", "ダイオード因子は");
        // Typed as N but expected back as n: the message names the field by its own symbol, not by
        // the spelling used.
        row("n 11", {Example, "--hold", "N=11"}, "--hold n=11: the diode factor", "ダイオード因子は");
        row("J0 below its bound", {Example, "--hold", "j0=1e-41"}, "the saturation current", "逆飽和電流密度は");
        row("J0 0", {Example, "--hold", "J0=0"}, "the saturation current", "逆飽和電流密度は");
        row("Rsh 0", {Example, "--hold", "Rsh=0"}, "the shunt resistance", "シャント抵抗は");
        row("Rs -1", {Example, "--hold", "rs=-1"}, "the series resistance", "直列抵抗は");
        // Zero, a negative, words, values that are not finite, one too large for a double, a comma
        // and an empty text. The form with "=" keeps "-100" from looking like another option and
        // lets the empty text be passed at all; that one is reported as a missing value.
        for (const char* irradiance : {"0", "-100", "abc", "inf", "nan", "1e999", "100,5", ""})
            row((std::string("irradiance ") + irradiance).c_str(), {Example, "--irradiance=" + QString(irradiance)},
                *irradiance ? "--irradiance takes a number above 0 and finite (mW/cm2)" : "missing value for --irradiance",
                *irradiance ? "--irradiance には 0 より大きい有限の数 (mW/cm2)" : "--irradiance の値がありません");
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, english);
        QFETCH(QString, japanese);
        const QString englishHint = "Try 'ivfit --help' for more information.\n";
        const QString japaneseHint = QString::fromUtf8("詳しくは 'ivfit --help' を実行してください。\n");
        // Each row is run three times: in the default language, with --lang en after the faulty
        // arguments, and with it before them. In the second run the fault is met first, so the
        // language has to be found before any error is worded.
        const struct {
            QStringList arguments;
            QByteArray locale;
            QString reason;
            QString hint;
        } runs[] = {
            {arguments, "C.UTF-8", japanese, japaneseHint},
            {arguments + QStringList{"--lang", "en"}, "C.UTF-8", english, englishHint},
            {QStringList{"--lang", "en"} + arguments, "de_DE.UTF-8", english, englishHint},
        };
        for (const auto& run : runs) {
            // Run instead of Fit, because the locale differs between the three.
            const Result r = Run(IVFIT_PATH, run.arguments, {}, run.locale);
            QCOMPARE(r.exitCode, 2);
            QVERIFY2(r.err.startsWith("ivfit: ") && r.err.contains(run.reason), qPrintable(r.err));
            QVERIFY2(r.err.endsWith(run.hint), qPrintable(r.err));
            // One line for the reason and one for the hint, each with its newline.
            QCOMPARE(r.err.count('\n'), 2);
            QVERIFY(r.out.isEmpty());
            // The hint tells which runs are English; in those, no Japanese character may appear in
            // the reason either.
            if (run.hint == englishHint)
                for (const QChar c : r.err)
                    QVERIFY2(c.unicode() < 0x3000, qPrintable(r.err));
        }
    }

    // A bad --lang is said in English, wherever --lang stands.
    void badLanguage()
    {
        // A language that is not known cannot choose the wording, so the complete English text is
        // compared, with both positions of the option giving the same.
        for (const QStringList& arguments : {QStringList{Example, "--lang", "fr"}, QStringList{"--lang", "fr", Example}}) {
            const Result r = Fit(arguments);
            QCOMPARE(r.exitCode, 2);
            QCOMPARE(r.err, QString("ivfit: --lang takes ja or en: fr\nTry 'ivfit --help' for more information.\n"));
        }
    }

    // --hold takes the table's symbols in any case beside the long names
    // and ivsweep's short ones; the value held is the text's double.
    void holdSymbols_data()
    {
        // Rs and Rsh both appear since one is the start of the other, and a match on the beginning
        // of a name would take one for the other.
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("value");
        QTest::newRow("Rs") << "Rs=0.9" << "SeriesResistance" << 0.9;
        QTest::newRow("RS") << "RS=0.9" << "SeriesResistance" << 0.9;
        QTest::newRow("long name, any case") << "Series-Resistance=0.9" << "SeriesResistance" << 0.9;
        QTest::newRow("Rsh") << "Rsh=0.8" << "ShuntResistance" << 0.8;
        QTest::newRow("rsh") << "rsh=0.8" << "ShuntResistance" << 0.8;
        QTest::newRow("Jph") << "Jph=32" << "PhotocurrentDensity" << 32.0;
        QTest::newRow("JPH") << "JPH=32" << "PhotocurrentDensity" << 32.0;
        QTest::newRow("J0") << "J0=2e-10" << "SaturationCurrentDensity" << 2e-10;
        QTest::newRow("n") << "n=1.45" << "DiodeFactor" << 1.45;
        QTest::newRow("N") << "N=1.45" << "DiodeFactor" << 1.45;
    }
    void holdSymbols()
    {
        QFETCH(QString, hold);
        QFETCH(QString, key);
        QFETCH(double, value);
        const Result r = Fit({Example, "--area", "1", "--hold", hold, "--format", "json"});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject parameters = Json(r.out)["parameters"].toObject();
        for (const auto& [name, option] : SweepOptions) {
            const QJsonObject p = parameters[name].toObject();
            const bool given = QString(name) == "Area" || QString(name) == "Temperature";
            // Checked over all seven parameters: the area and the temperature count as held in any
            // case, and of the others just the named one may. A symbol resolved to the wrong field
            // would fail twice.
            QCOMPARE(p["held"].toBool(), given || name == key);
        }
        QCOMPARE(parameters[key].toObject()["value"].toDouble(), value);
        // The text is reported as it was typed, not rebuilt from the double: "J0=2e-10" must give
        // "2e-10".
        QCOMPARE(parameters[key].toObject()["text"].toString(), hold.mid(hold.indexOf('=') + 1));
    }

    // Texts given take "." whatever the locale; the texts printed, to be
    // typed into the window, take the locale's separator.
    void commaLocale()
    {
        const locale_t probe = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
        // A program started with a locale that is not installed would stay with the decimal point,
        // and the comparisons below would then fail for a reason unrelated to ivfit. Hence the
        // skip.
        if (probe == static_cast<locale_t>(0))
            QSKIP("locale not installed (scripts/setup.sh makes it)");
        freelocale(probe);
        // The arguments carry points in both runs, so the German locale must not affect how they
        // are read, only how texts are printed.
        const QStringList arguments{Example, "--area", "0.5", "--hold", "n=1.45", "--temperature", "300.0",
                                    "--format", "json"};
        const Result comma = Run(IVFIT_PATH, arguments, {}, "de_DE.UTF-8");
        QCOMPARE(comma.exitCode, 0);
        const Result point = Run(IVFIT_PATH, arguments, {}, "C.UTF-8");
        QCOMPARE(point.exitCode, 0);
        const QJsonObject parameters = Json(comma.out)["parameters"].toObject();
        // Given as 0.5 and reported as 0,5, while the value in the JSON remains an ordinary
        // number.
        QCOMPARE(parameters["Area"].toObject()["text"].toString(), QString("0,5"));
        QCOMPARE(parameters["DiodeFactor"].toObject()["text"].toString(), QString("1,45"));
        QCOMPARE(parameters["Area"].toObject()["value"].toDouble(), 0.5);
        // The same fit to the last bit: only the texts' separator differs.
        QCOMPARE(RawValue(comma.out, "rmse"), RawValue(point.out, "rmse"));
        QCOMPARE(RawValue(comma.out, "figures"), RawValue(point.out, "figures"));
        const QString pointText = parameters["PhotocurrentDensity"].toObject()["text"].toString();
        // The digits of a fitted text must be the same in both locales, so replacing the point is
        // enough to turn one into the other.
        QCOMPARE(pointText, Json(point.out)["parameters"].toObject()["PhotocurrentDensity"].toObject()["text"].toString().replace('.', ','));
    }

    // JSON never holds inf or nan, whatever the fit gives: no shunt is null.
    void jsonHasNoInfinity()
    {
        // Thirteen points from -0.1 to 0.5 V. The current stays at -30 mA for the first ten and
        // then rises by 10 mA per row to 0. A flat part with no slope at all leaves the shunt
        // resistance without a finite value to settle on.
        QByteArray flat = "V (V),I (mA)\n";
        for (int k = 0; k <= 12; ++k)
            flat += QByteArray::number(-0.1 + 0.05 * k) + "," + QByteArray::number(k < 10 ? -30.0 : -30.0 + 10 * (k - 9)) + "\n";
        for (const QStringList& args : {QStringList{Example}, QStringList{"-"}}) {
            const Result r = Fit(args + QStringList{"--format", "json", "--area", "1"}, flat);
            QCOMPARE(r.exitCode, 0);
            // Looks for the words where a JSON value starts, after a colon, a bracket or a comma.
            // The quoted "infinity" of atBound does not match, because its quotation mark stands
            // in between. The pattern is static so that it is compiled once for both runs.
            static const QRegularExpression bare("[:\\[,]\\s*-?(inf|nan)", QRegularExpression::CaseInsensitiveOption);
            QVERIFY2(!bare.match(QString::fromUtf8(r.out)).hasMatch(), r.out.constData());
            // An output that does not parse, or is empty, would contain neither word and pass the
            // check above.
            QVERIFY(!Json(r.out).isEmpty());
        }
    }

    // Blocks, rows left out, the area the file states, and --strict.
    void readingReport()
    {
        QFile file(Example);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray example = file.readAll();
        QByteArray rows;
        // Leaves the data rows alone, so that each input below can be put together with its own
        // header and with known line numbers.
        for (const QByteArray& line : example.split('\n'))
            if (!line.isEmpty() && !line.startsWith('#') && !line.startsWith("Voltage"))
                rows += line + "\n";
        const QByteArray header = "Voltage (V),Current (mA)\n";
        // Two sweeps: the whole one, then its first half.
        const QByteArray firstHalf = rows.split('\n').mid(0, 12).join('\n') + "\n";
        const QByteArray twoBlocks = header + rows + "\n" + header + firstHalf;
        const Result longest = Fit({"-", "--format", "json", "--area", "1"}, twoBlocks);
        QCOMPARE(longest.exitCode, 0);
        const QJsonObject reading = Json(longest.out)["reading"].toObject();
        QCOMPARE(reading["blockCount"].toInt(), 2);
        QCOMPARE(reading["blockIndex"].toInt(), 1);
        QCOMPARE(reading["blocks"].toArray().size(), 2);
        const QJsonObject second = reading["blocks"].toArray()[1].toObject();
        QCOMPARE(second["firstLine"].toInt(), 30);
        QCOMPARE(second["direction"].toString(), QString("up"));
        QCOMPARE(second["header"].toString(), QString("Voltage (V),Current (mA)"));
        // Choosing the longest of several blocks is a choice made for the user, so it is listed;
        // with --block the same list must not have it.
        QVERIFY(reading["assumed"].toArray().contains("block"));
        const Result asked = Fit({"-", "--format", "json", "--area", "1", "--block", "2"}, twoBlocks);
        QCOMPARE(asked.exitCode, 0);
        QCOMPARE(Json(asked.out)["reading"].toObject()["blockIndex"].toInt(), 2);
        QCOMPARE(Json(asked.out)["pointCount"].toInt(), second["points"].toInt());
        QVERIFY(!Json(asked.out)["reading"].toObject()["assumed"].toArray().contains("block"));

        // --strict refuses the guess, naming the option that settles it.
        const Result strict = Fit({"-", "--strict", "--area", "1", "--lang", "en"}, twoBlocks);
        // Status 1, as for a fault in the data: the command line is well formed, and it is the
        // file that leaves a question open.
        QCOMPARE(strict.exitCode, 1);
        QVERIFY2(strict.err.contains("block (--block)"), qPrintable(strict.err));
        QVERIFY(strict.out.isEmpty());
        // The example settles its units and sign itself, and --area settles the rest, so --strict
        // has nothing to object to.
        QCOMPARE(Fit({Example, "--strict", "--area", "1"}).exitCode, 0);

        // An overflow code left out: the same fit as without its row.
        QByteArray overflow = header + rows;
        overflow.replace("0.131,31.8377", "0.131,9.91E+37");
        QByteArray without = header + rows;
        // The newline goes with the row, since a blank line left behind could be taken as the
        // division between two blocks.
        without.replace("0.131,31.8377\n", "");
        const Result left = Fit({"-", "--format", "json", "--area", "1"}, overflow);
        QCOMPARE(left.exitCode, 0);
        const QJsonObject leftReading = Json(left.out)["reading"].toObject();
        QCOMPARE(leftReading["leftOut"].toArray(), (QJsonArray{QJsonObject{{"line", 9}, {"reason", "not-a-measurement"}}}));
        QVERIFY(leftReading["assumed"].toArray().contains("left-out"));
        const Result reference = Fit({"-", "--format", "json", "--area", "1"}, without);
        QCOMPARE(RawValue(left.out, "parameters"), RawValue(reference.out, "parameters"));

        // The area: the option, else the file's, else the default, assumed.
        const Result byDefault = Fit({Example, "--format", "json"});
        QCOMPARE(Json(byDefault.out)["reading"].toObject()["area"].toObject()["source"].toString(), QString("default"));
        QVERIFY(Json(byDefault.out)["reading"].toObject()["assumed"].toArray().contains("area"));
        // The escaped bytes are ² in UTF-8. The header gives a current density, for which the area
        // stated on the line above is needed.
        QByteArray density = "Area: 4.0 [cm\xC2\xB2]\nVoltage (V),J (mA/cm2)\n" + rows;
        const Result stated = Fit({"-", "--format", "json"}, density);
        QCOMPARE(stated.exitCode, 0);
        const QJsonObject area = Json(stated.out)["reading"].toObject()["area"].toObject();
        QCOMPARE(area["source"].toString(), QString("file"));
        QCOMPARE(area["value"].toDouble(), 4.0);
        QCOMPARE(Json(stated.out)["parameters"].toObject()["Area"].toObject()["value"].toDouble(), 4.0);
        QVERIFY(!Json(stated.out)["reading"].toObject()["assumed"].toArray().contains("area"));
        // The option wins over an area stated in the file: 2 is used, not 4, and the source says
        // so.
        const Result given = Fit({"-", "--format", "json", "--area", "2"}, density);
        QCOMPARE(Json(given.out)["reading"].toObject()["area"].toObject()["source"].toString(), QString("option"));
        QCOMPARE(Json(given.out)["parameters"].toObject()["Area"].toObject()["value"].toDouble(), 2.0);
    }

    // A dark curve is fitted on the logarithm of the current unless asked
    // otherwise, with a note; the points below the current floor are listed
    // by line; the floor is the option's or ten times the finest step.
    void darkCurve()
    {
        QByteArray dark = "V (V),I (A)\n";
        // 41 rows from 0 to 0.8 V, rising from around 1e-13 A to nearly 1e-3 A, a span over which
        // a fit on the plain current would see little but the largest values.
        for (int k = 0; k <= 40; ++k) {
            const double v = 0.02 * k;
            // A diode of 1e-12 A with n 1.5 and a shunt of 1e10 Ω. The last term repeats -1, 0, +1
            // times 1e-13 A, a ripple in place of random noise, so the input is the same in each
            // run.
            const double i = 1e-12 * std::expm1(v / (1.5 * 0.025852)) + v / 1e10 + (k % 3 - 1) * 1e-13;
            dark += QByteArray::number(v, 'f', 2) + "," + QByteArray::number(i, 'e', 4) + "\n";
        }
        const Result log = Fit({"-", "--area", "1", "--hold", "Jph=0", "--format", "json"}, dark);
        QCOMPARE(log.exitCode, 0);
        const QJsonObject json = Json(log.out);
        QCOMPARE(json["objective"].toString(), QString("log"));
        QVERIFY(json["notes"].toArray().contains("objective-log-dark"));
        QVERIFY(json["reading"].toObject()["dark"].toBool());
        const double floor = json["currentFloor"].toDouble();
        QVERIFY(floor > 0 && floor < 1e-9);
        QCOMPARE(json["pointCount"].toInt(), 41);
        // Every row below the floor, and no other, by line (the header is
        // line 1).
        QJsonArray below;
        int row = 2;
        // The currents are read back from the text, not recomputed, because the five digits
        // printed are what ivfit compares with the floor.
        for (const QByteArray& line : dark.split('\n').mid(1)) {
            if (!line.isEmpty() && std::fabs(line.split(',')[1].toDouble()) < floor)
                below.push_back(QJsonObject{{"line", row}, {"reason", "below-current-floor"}});
            ++row;
        }
        // If no row lay below the floor, two empty lists would agree and the rule would go
        // untested.
        QVERIFY(!below.isEmpty());
        QCOMPARE(json["reading"].toObject()["leftOut"].toArray(), below);
        const double j0 = json["parameters"].toObject()["SaturationCurrentDensity"].toObject()["value"].toDouble();
        // At an area of 1 the density equals the current put in, so the fit has to recover 1e-12
        // within 5 % in spite of the ripple.
        QVERIFY2(std::fabs(j0 / 1e-12 - 1) < 0.05, qPrintable(QString::number(j0)));
        // A floor given: said in the output, and it changes what is left out.
        const Result given = Fit({"-", "--area", "1", "--hold", "Jph=0", "--format", "json", "--current-floor", "1e-15"},
                                 dark);
        QCOMPARE(Json(given.out)["currentFloor"].toDouble(), 1e-15);
        QCOMPARE(Json(given.out)["reading"].toObject()["leftOut"].toArray().size(), 1); // the row at 0 V
        const Result table = Fit({"-", "--area", "1", "--hold", "Jph=0", "--lang", "en", "--current-floor", "1e-15"}, dark);
        QVERIFY2(table.out.contains("objective: log of the current, current floor 1e-15 A, sum of squares "),
                 table.out.constData());
        QVERIFY(table.out.contains("Note: a dark curve"));
        // No photocurrent, no power: no figures, and no note on the sweep's
        // steps being coarse against a photocurrent it does not have.
        const QList<QByteArray> lines = table.out.split('\n');
        for (const char* figure : {"open-circuit voltage", "short-circuit current", "maximum power", "fill factor",
                                   "efficiency"}) {
            const auto row = std::find_if(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.startsWith(figure); });
            QVERIFY2(row != lines.end(), figure);
            // simplified() reduces the runs of spaces to one, so the last three words are the
            // cells of the three columns, whatever the number of words in the name.
            QCOMPARE(row->simplified().split(' ').mid(row->simplified().split(' ').size() - 3),
                     (QList<QByteArray>{"----", "----", "----"}));
        }
        QVERIFY2(!table.out.contains("coarse"), table.out.constData());
        // The current, asked for: no note, no floor.
        const Result current =
            Fit({"-", "--area", "1", "--hold", "Jph=0", "--format", "json", "--objective", "current"}, dark);
        QCOMPARE(Json(current.out)["objective"].toString(), QString("current"));
        // The floor belongs to the objectives that divide by the current or take its logarithm.
        // For the plain current it is null, and no row is left out.
        QVERIFY(Json(current.out)["currentFloor"].isNull());
        QVERIFY(!Json(current.out)["notes"].toArray().contains("objective-log-dark"));
        QVERIFY(Json(current.out)["reading"].toObject()["leftOut"].toArray().isEmpty());
    }

    // The relative objective on a lit curve: its own cost, the RMSE still
    // the current's (above the current objective's, which minimises it).
    void relativeObjective()
    {
        const Result current = Fit({Example, "--area", "1", "--format", "json"});
        const Result relative = Fit({Example, "--area", "1", "--format", "json", "--objective", "relative"});
        QCOMPARE(relative.exitCode, 0);
        const QJsonObject json = Json(relative.out);
        QCOMPARE(json["objective"].toString(), QString("relative"));
        QCOMPARE(Json(current.out)["objective"].toString(), QString("current"));
        // Strictly greater: the current objective has the smallest RMSE there is, so an equal
        // value would mean that the relative objective had not been used.
        QVERIFY(json["rmse"].toDouble() > Json(current.out)["rmse"].toDouble());
        QVERIFY(json["cost"].toDouble() > 0 && json["currentFloor"].toDouble() > 0);
        // Weighted refers to standard deviations read from the file; the relative objective by
        // itself does not count as that.
        QVERIFY(!json["weighted"].toBool());
        const Result table = Fit({Example, "--area", "1", "--objective", "relative"});
        QVERIFY2(table.out.contains(QString::fromUtf8("最小にする量: 電流の相対差、電流の下限 ").toUtf8()),
                 table.out.constData());
    }

    // A column of standard deviations: weighted, intervals from χ² (twice
    // the deviations, exactly twice the standard errors, the same fit); a
    // deviation of 0 is refused naming its line.
    void sigmaColumn()
    {
        QFile file(Example);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray once, twice;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            once += line + (line.startsWith("Voltage") ? ",sigma (mA)" : ",0.05") + "\n";
            twice += line + (line.startsWith("Voltage") ? ",sigma (mA)" : ",0.1") + "\n";
        }
        const QStringList arguments{"-", "--area", "1", "--format", "json", "--sigma-column", "3"};
        const Result a = Fit(arguments, once);
        const Result b = Fit(arguments, twice);
        QCOMPARE(a.exitCode, 0);
        QCOMPARE(b.exitCode, 0);
        QVERIFY(Json(a.out)["weighted"].toBool());
        QCOMPARE(Json(a.out)["reading"].toObject()["sigmaColumn"].toInt(), 3);
        // The column of deviations is reported apart and does not join the pair of voltage and
        // current.
        QCOMPARE(Json(a.out)["reading"].toObject()["columns"].toArray(), (QJsonArray{1, 2}));
        QCOMPARE(RawValue(a.out, "text"), RawValue(b.out, "text"));
        const QJsonObject pa = Json(a.out)["parameters"].toObject(), pb = Json(b.out)["parameters"].toObject();
        int determined = 0;
        for (const QString& key : pa.keys()) {
            QCOMPARE(pa[key].toObject()["value"].toDouble(), pb[key].toObject()["value"].toDouble());
            if (pa[key].toObject()["standardError"].isDouble()) {
                // Doubling all deviations halves all weighted residuals alike, so the minimum
                // stays where it is and the standard errors double. Had they been rescaled by the
                // scatter of the fit, they would have come out the same in both runs.
                QCOMPARE(pb[key].toObject()["standardError"].toDouble(), 2 * pa[key].toObject()["standardError"].toDouble());
                ++determined;
            }
        }
        // Keeps the loop from passing when hardly any parameter has a standard error to compare.
        QVERIFY(determined >= 3);
        QByteArray zero = once;
        zero.replace("0.131,31.8377,0.05", "0.131,31.8377,0");
        const Result refused = Fit({"-", "--area", "1", "--sigma-column", "3", "--lang", "en"}, zero);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("-, line 9, column 3: a standard deviation"), qPrintable(refused.err));
    }

    // The voltage window: the rows outside are listed by line and the fit is
    // that of the file without them.
    void voltageWindow()
    {
        QFile file(Example);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QByteArray inside;
        QJsonArray outside;
        // k + 1 is the line in the file as it stands, comments and header included, since that is
        // how ivfit numbers the rows it lists.
        for (int k = 0; k < lines.size(); ++k) {
            const bool row = !lines[k].isEmpty() && !lines[k].startsWith('#') && !lines[k].startsWith("Voltage");
            // Strictly above, so a row at exactly 0.5 V belongs to the window. Comments and the
            // header go to the other side with the rows kept, as the reader needs them for units
            // and sign.
            if (row && lines[k].split(',')[0].toDouble() > 0.5)
                outside.push_back(QJsonObject{{"line", k + 1}, {"reason", "outside-voltage-range"}});
            else if (!lines[k].isEmpty())
                inside += lines[k] + "\n";
        }
        QVERIFY(outside.size() >= 3);
        // Nothing before the colon means no lower limit, which the JSON reports below as null
        // beside 0.5.
        const Result window = Fit({Example, "--area", "1", "--format", "json", "--voltage-range", ":0.5"});
        QCOMPARE(window.exitCode, 0);
        const QJsonObject reading = Json(window.out)["reading"].toObject();
        QCOMPARE(reading["leftOut"].toArray(), outside);
        // Rows outside the window were excluded on request, so they are listed as left out but not
        // as an assumption.
        QVERIFY(reading["assumed"].toArray().isEmpty() || !reading["assumed"].toArray().contains("left-out"));
        QCOMPARE(reading["voltageRange"].toArray(), (QJsonArray{QJsonValue(), 0.5}));
        const Result without = Fit({"-", "--area", "1", "--format", "json"}, inside);
        QCOMPARE(RawValue(window.out, "parameters"), RawValue(without.out, "parameters"));
        QCOMPARE(Json(window.out)["pointCount"].toInt(), 26 - static_cast<int>(outside.size()));
        // Too few points inside.
        const Result few = Fit({Example, "--area", "1", "--voltage-range", "0.6:", "--lang", "en"});
        // The range itself is well formed, unlike those in usage_data, so this is a status 1
        // failure of the data it leaves.
        QCOMPARE(few.exitCode, 1);
        QVERIFY2(few.err.contains("inside the voltage range"), qPrintable(few.err));
    }

    // --intervals linear is the default, byte for byte. profile: each
    // interval holds its value, the linear standard errors stay, and the
    // table says which kind it shows, in either language.
    void profileIntervals()
    {
        const QStringList arguments{Example, "--area", "1", "--format", "json"};
        const Result plain = Fit(arguments);
        const Result linear = Fit(arguments + QStringList{"--intervals", "linear"});
        const Result profile = Fit(arguments + QStringList{"--intervals", "profile"});
        QCOMPARE(linear.exitCode, 0);
        QCOMPARE(profile.exitCode, 0);
        // The complete output, so naming the default must not change a digit or add a key.
        QCOMPARE(linear.out, plain.out);
        QCOMPARE(Json(plain.out)["intervals"].toString(), QString("linear"));
        const QJsonObject json = Json(profile.out);
        QCOMPARE(json["intervals"].toString(), QString("profile"));
        QCOMPARE(RawValue(profile.out, "text"), RawValue(plain.out, "text"));
        const QJsonObject parameters = json["parameters"].toObject();
        const QJsonObject linearParameters = Json(plain.out)["parameters"].toObject();
        int closed = 0;
        for (const QString& key : parameters.keys()) {
            const QJsonObject p = parameters[key].toObject();
            // Compared as JSON values: a null must stay null, and a number must be the same
            // double.
            QCOMPARE(p["standardError"], linearParameters[key].toObject()["standardError"]);
            if (!p["interval95"].isArray())
                continue;
            const QJsonArray interval = p["interval95"].toArray();
            const QJsonArray linearInterval = linearParameters[key].toObject()["interval95"].toArray();
            QVERIFY2(interval[0].toDouble() < p["value"].toDouble() && p["value"].toDouble() < interval[1].toDouble(),
                     qPrintable(key));
            // An end equal to the linear one would suggest that the linear interval had been
            // printed under the other name.
            QVERIFY(interval[0].toDouble() != linearInterval[0].toDouble());
            ++closed;
        }
        // In this example each of the five fitted parameters has an interval closed at both ends.
        QCOMPARE(closed, 5);
        // Each point of a profile needs the other parameters fitted anew, so the work must show in
        // the count.
        QVERIFY(Json(profile.out)["evaluations"].toInt() > Json(plain.out)["evaluations"].toInt());
        const Result ja = Fit({Example, "--area", "1", "--intervals", "profile"});
        const Result en = Fit({Example, "--area", "1", "--intervals", "profile", "--lang", "en"});
        QVERIFY2(ja.out.contains(QString::fromUtf8("95 % 区間: プロファイル尤度\n").toUtf8()), ja.out.constData());
        QVERIFY2(en.out.contains("95 % intervals: profile likelihood\n"), en.out.constData());
        QVERIFY(!Fit({Example, "--area", "1"}).out.contains("profile"));
    }

    // A cell without shunt or series resistance: its fit sits at Rsh = ∞
    // and Rs = 0, and both kinds of intervals say they are conditional on
    // them; the profile's sides towards them are open (null).
    void intervalsConditional()
    {
        QByteArray csv = "Voltage (V),Current (A)\n";
        // These constants differ slightly from the model's 1.381e-23 and 1.602e-19: 0.025852 V
        // against 0.025861 V at 300 K. The shape of the curve is unaffected, so n takes up the
        // difference, about 1.2995 in place of 1.3.
        const double thermal = 1.380649e-23 * 300 / 1.602176634e-19;
        // 25 points from -0.2 to 0.7 V, 0.0375 V apart. The current has no term in V and no drop
        // over a series resistance, and it carries no noise, so nothing pulls the two resistances
        // away from their limits.
        for (int k = 0; k < 25; ++k) {
            const double v = -0.2 + 0.9 * k / 24;
            const double i = 1e-11 * std::expm1(v / (1.3 * thermal)) - 0.02;
            csv += QByteArray::number(v, 'g', 17) + "," + QByteArray::number(i, 'g', 17) + "\n";
        }
        for (const char* kind : {"linear", "profile"}) {
            const QStringList arguments{"-", "--area", "1", "--intervals", kind};
            const Result json = Fit(arguments + QStringList{"--format", "json"}, csv);
            QCOMPARE(json.exitCode, 0);
            const QJsonObject out = Json(json.out);
            const QJsonObject parameters = out["parameters"].toObject();
            QCOMPARE(parameters["ShuntResistance"].toObject()["atBound"].toString(), QString("infinity"));
            QCOMPARE(parameters["SeriesResistance"].toObject()["atBound"].toString(), QString("lower"));
            QVERIFY2(out["notes"].toArray().contains("intervals-conditional"), json.out.constData());
            // The order is part of the check, and the notes in both languages list the symbols in
            // the same one.
            QCOMPARE(out["intervalsConditionalOn"].toArray(), (QJsonArray{"ShuntResistance", "SeriesResistance"}));
            const Result en = Fit(arguments + QStringList{"--lang", "en"}, csv);
            QVERIFY2(en.out.contains("Note: the intervals are conditional on these parameters at their bound or at "
                                     "infinity: Rsh, Rs\n"),
                     en.out.constData());
            const Result ja = Fit(arguments, csv);
            QVERIFY2(ja.out.contains(
                         QString::fromUtf8("注: 区間は次のパラメータが境界または無限大にあるという条件付きです: Rsh、Rs\n")
                             .toUtf8()),
                     ja.out.constData());
            // The loop variable is a char pointer, so it is made a string to compare the
            // characters and not the addresses.
            if (std::string(kind) == "linear") {
                QVERIFY(!out["notes"].toArray().contains("intervals-open"));
                QVERIFY(out["intervalsOpen"].toObject().isEmpty());
                // The linear kind has no search that could run to the end of its range, so there
                // are no open sides and the checks below do not apply.
                continue;
            }
            QVERIFY(out["notes"].toArray().contains("intervals-open"));
            const QJsonObject open = out["intervalsOpen"].toObject();
            // The pair stands for the lower and the upper side. Rsh is open upwards, towards
            // infinity, and Rs downwards, towards 0; the matching ends of interval95 are null and
            // the other ends numbers.
            QCOMPARE(open["ShuntResistance"].toArray(), (QJsonArray{false, true}));
            QCOMPARE(open["SeriesResistance"].toArray(), (QJsonArray{true, false}));
            const QJsonArray rsh = parameters["ShuntResistance"].toObject()["interval95"].toArray();
            const QJsonArray rs = parameters["SeriesResistance"].toObject()["interval95"].toArray();
            QVERIFY(rsh[0].isDouble() && rsh[1].isNull());
            QVERIFY(rs[0].isNull() && rs[1].isDouble());
            QVERIFY2(en.out.contains("Note: a profile interval stays open up to the end of the search range: Rsh, Rs\n"),
                     en.out.constData());
        }
    }

    // Both requests succeed without a FILE argument, which otherwise is a usage error.
    void helpAndVersion()
    {
        const Result version = Fit({"--version"});
        QCOMPARE(version.exitCode, 0);
        // PROJECT_VERSION has to be a string literal from the build, as it is joined to its
        // neighbours when compiled.
        QCOMPARE(version.out, QByteArray("ivfit " PROJECT_VERSION "\n"));
        const Result help = Fit({"--help", "--lang", "en"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith("usage: ivfit FILE"));
        for (const char* option : {"--hold", "--columns", "--voltage-unit", "--current-unit", "--convention",
                                   "--delimiter", "--decimal-comma", "--decimal-separator", "--format", "--lang",
                                   "--block", "--strict", "--objective", "--current-floor", "--sigma-column",
                                   "--voltage-range"})
            QVERIFY2(help.out.contains(option), option);
        QVERIFY(Fit({"--help"}).out.startsWith(QByteArray("使い方: ivfit FILE")));
    }

    // The help of either program in Japanese (the default) and in English
    // names the same options, in the same order, with the same defaults.
    void helpInBothLanguages_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("ivfit") << IVFIT_PATH;
        QTest::newRow("ivsweep") << IVSWEEP_PATH;
    }
    void helpInBothLanguages()
    {
        QFETCH(QString, program);
        const Result ja = Run(program, {"--help"});
        const Result en = Run(program, {"--lang", "en", "--help"});
        QCOMPARE(ja.exitCode, 0);
        QCOMPARE(en.exitCode, 0);
        // Collects the first group of each match in the order of the text. Comparing two such
        // lists therefore checks the order and the number of repeats as well as the names.
        const auto all = [](const QByteArray& text, const QString& pattern) {
            QStringList found;
            for (const auto& m : QRegularExpression(pattern).globalMatch(QString::fromUtf8(text)))
                found << m.captured(1);
            return found;
        };
        QCOMPARE(all(ja.out, "(--[a-z-]+)"), all(en.out, "(--[a-z-]+)"));
        // The text within the brackets has to be identical, so a default written out in words
        // would fail unless both languages used the same ones.
        QCOMPARE(all(ja.out, QString::fromUtf8("\\(既定 ([^)]*)\\)")), all(en.out, "\\(default ([^)]*)\\)"));
        // Two empty lists would agree, for instance after a change in how the help words its
        // defaults.
        QVERIFY(!all(en.out, "\\(default ([^)]*)\\)").isEmpty());
        for (const QChar c : QString::fromUtf8(en.out))
            QVERIFY2(c.unicode() < 0x3000, en.out.constData());
    }
};

// The main function without a GUI: a QCoreApplication is enough for QProcess, so no display is
// needed. The moc file is included below because the class with Q_OBJECT is defined in this source
// and not in a header.
QTEST_GUILESS_MAIN(TestIvfit)
#include "tst_ivfit.moc"
