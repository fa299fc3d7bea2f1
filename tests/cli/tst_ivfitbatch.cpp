// ivfit over many curves: the batch's table equals the single-file results
// row by row, does not depend on the number of jobs, and says which curves
// failed; conditions per file, the summary per group, JSON Lines.

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Result {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

Result Fit(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    process.start(IVFIT_PATH, arguments);
    process.waitForFinished(300000);
    return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

const QString Folder = QStringLiteral(BATCH_DIR);

// Cells of one CSV record (RFC 4180).
QStringList Cells(const QString& record)
{
    QStringList cells{QString()};
    bool quoted = false;
    for (qsizetype k = 0; k < record.size(); ++k) {
        const QChar c = record[k];
        if (quoted && c == '"' && k + 1 < record.size() && record[k + 1] == '"')
            cells.back() += '"', ++k;
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells << QString();
        else
            cells.back() += c;
    }
    return cells;
}

// The table as rows of named cells.
QList<QHash<QString, QString>> Table(const QByteArray& csv)
{
    QStringList lines = QString::fromUtf8(csv).split('\n', Qt::SkipEmptyParts);
    const QStringList header = Cells(lines.takeFirst());
    QList<QHash<QString, QString>> rows;
    for (const QString& line : lines) {
        const QStringList cells = Cells(line);
        QHash<QString, QString> row;
        for (qsizetype k = 0; k < header.size() && k < cells.size(); ++k)
            row[header[k]] = cells[k];
        rows << row;
    }
    return rows;
}

// A JSON number as its shortest text, to compare with a CSV cell exactly.
QString Number(const QJsonValue& v) { return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 17); }
QString Number(const QString& cell) { return cell.isEmpty() ? QString() : QString::number(cell.toDouble(), 'g', 17); }

} // namespace

class TestIvfitBatch : public QObject {
    Q_OBJECT

private slots:
    // Every row is what ivfit says of that file and block alone: the field
    // texts, the intervals and the measured figures, to the last bit.
    void rowsEqualSingleFiles()
    {
        const Result batch = Fit({Folder, "--area", "0.5", "--jobs", "2"});
        QCOMPARE(batch.exitCode, 1); // text-cell.csv cannot be read
        QVERIFY2(batch.err.contains("1 曲線をフィットできませんでした"), qPrintable(batch.err));
        const auto rows = Table(batch.out);
        QStringList names;
        for (const auto& row : rows)
            names << row["file"].mid(Folder.size() + 1) + "#" + row["block"];
        // Sorted by name, no hidden file, nothing below the folder.
        QCOMPARE(names, (QStringList{"fwd-rev.csv#1", "fwd-rev.csv#2", "saved.csv#1", "text-cell.csv#"}));

        for (const auto& row : rows) {
            if (row["status"] == "error") {
                QVERIFY(row["message"].contains("line 5, column 2") || row["message"].contains("5 行"));
                continue;
            }
            QCOMPARE(row["status"], QString("ok"));
            const Result single =
                Fit({row["file"], "--area", "0.5", "--block", row["block"], "--format", "json", "--decimal-separator", "."});
            QCOMPARE(single.exitCode, 0);
            const QJsonObject json = QJsonDocument::fromJson(single.out).object();
            const QJsonObject parameters = json["parameters"].toObject();
            const std::pair<const char*, const char*> columns[] = {
                {"PhotocurrentDensity", "Jph"}, {"SaturationCurrentDensity", "J0"}, {"ShuntResistance", "Rsh"},
                {"SeriesResistance", "Rs"},     {"DiodeFactor", "n"}};
            const char* valueColumns[] = {"Jph_mA_cm2", "J0_A_cm2", "Rsh_kOhm", "Rs_Ohm", "n"};
            for (int j = 0; j < 5; ++j) {
                const QJsonObject p = parameters[columns[j].first].toObject();
                QCOMPARE(row[valueColumns[j]], p["text"].toString());
                const QJsonArray interval = p["interval95"].toArray();
                QCOMPARE(Number(row[QString(columns[j].second) + "_low"]), Number(interval.at(0)));
                QCOMPARE(Number(row[QString(columns[j].second) + "_high"]), Number(interval.at(1)));
            }
            const QJsonObject measured = json["measured"].toObject();
            QCOMPARE(Number(row["Voc_V"]), Number(measured["OpenCircuitVoltage"]));
            QCOMPARE(Number(row["Isc_mA"]), Number(measured["ShortCircuitCurrent"]));
            QCOMPARE(Number(row["Pmax_mW"]), Number(measured["MaximumPower"]));
            QCOMPARE(Number(row["efficiency_percent"]), Number(measured["Efficiency"]));
            QCOMPARE(Number(row["rmse_A"]), Number(json["rmse"]));
            QCOMPARE(row["points"].toInt(), json["pointCount"].toInt());
        }
        // The reverse sweep after the forward one gets the hysteresis index.
        QVERIFY(rows[0]["hysteresis_index"].isEmpty());
        const double forward = rows[0]["efficiency_percent"].toDouble(), reverse = rows[1]["efficiency_percent"].toDouble();
        QCOMPARE(rows[1]["direction"], QString("down"));
        QCOMPARE(rows[1]["hysteresis_index"].toDouble(), (reverse - forward) / reverse);
    }

    // A block that cannot be fitted is that block's row; the file's other
    // blocks are still fitted. A file none of whose blocks can be is one row.
    void failedBlockLeavesTheOthers()
    {
        QFile source(Folder + "/fwd-rev.csv");
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray good = source.readAll();
        const QByteArray outside = "Voltage (V),Current (A)\n1.0,0.01\n1.1,0.02\n1.2,0.03\n1.3,0.04\n1.4,0.05\n1.5,0.06\n\n";
        QTemporaryDir dir;
        QFile mixed(dir.filePath("a-mixed.csv")), none(dir.filePath("b-none.csv"));
        QVERIFY(mixed.open(QIODevice::WriteOnly) && none.open(QIODevice::WriteOnly));
        mixed.write(outside + good);
        none.write(outside + outside);
        mixed.close();
        none.close();
        const Result batch = Fit({dir.path(), "--area", "0.5", "--voltage-range", ":0.9", "--lang", "en"});
        QCOMPARE(batch.exitCode, 1);
        const auto rows = Table(batch.out);
        QStringList seen;
        for (const auto& row : rows)
            seen << row["file"].section('/', -1) + "#" + row["block"] + ":" + row["status"];
        QCOMPARE(seen, (QStringList{"a-mixed.csv#1:error", "a-mixed.csv#2:ok", "a-mixed.csv#3:ok", "b-none.csv#:error"}));
        QVERIFY2(rows[0]["message"].contains("voltage range"), qPrintable(rows[0]["message"]));
        // The blocks fitted are what ivfit gives for each alone.
        const Result single = Fit({dir.filePath("a-mixed.csv"), "--area", "0.5", "--voltage-range", ":0.9", "--block",
                                   "3", "--format", "json", "--decimal-separator", "."});
        QCOMPARE(single.exitCode, 0);
        const QJsonObject json = QJsonDocument::fromJson(single.out).object();
        QCOMPARE(rows[2]["n"], json["parameters"].toObject()["DiodeFactor"].toObject()["text"].toString());
        QVERIFY(!rows[2]["hysteresis_index"].isEmpty());
    }

    // The bytes do not depend on the number of jobs; --recursive descends.
    void jobsChangeNothing()
    {
        const Result one = Fit({Folder, "--recursive", "--jobs", "1", "--lang", "en"});
        const Result three = Fit({Folder, "--recursive", "--jobs", "3", "--lang", "en"});
        QCOMPARE(one.exitCode, 1);
        QCOMPARE(three.exitCode, 1);
        QCOMPARE(one.out, three.out);
        QVERIFY(one.out.contains("/nested/cell.txt,1,"));
        QVERIFY2(one.err.contains("1 of 5 curves were not fitted"), qPrintable(one.err));
        // All fitted: exit 0, nothing on standard error.
        const Result good = Fit({Folder + "/fwd-rev.csv", Folder + "/saved.csv", "--area", "1"});
        QCOMPARE(good.exitCode, 0);
        QVERIFY2(good.err.isEmpty(), qPrintable(good.err));
        QCOMPARE(good.out.count('\n'), 4);
    }

    // One JSON Lines record per curve: the single-file document with "file"
    // and "block" first; an error's object for a curve that failed.
    void jsonLines()
    {
        const Result batch = Fit({Folder, "--format", "json", "--area", "1"});
        const QList<QByteArray> lines = batch.out.split('\n');
        QCOMPARE(lines.size(), 5); // four records and the last line's end
        const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(first["block"].toInt(), 1);
        QVERIFY(first["file"].toString().endsWith("fwd-rev.csv"));
        QCOMPARE(first.constBegin().key(), QString("block")); // QJsonObject sorts keys; the line has file first
        QVERIFY(lines[0].startsWith("{\"file\":"));
        QJsonObject document = first;
        document.remove("file");
        document.remove("block");
        const Result single = Fit({Folder + "/fwd-rev.csv", "--block", "1", "--format", "json", "--area", "1",
                                   "--decimal-separator", "."});
        QCOMPARE(document, QJsonDocument::fromJson(single.out).object());
        const QJsonObject error = QJsonDocument::fromJson(lines[3]).object();
        QVERIFY(error["block"].isNull());
        QCOMPARE(error["error"].toObject()["class"].toString(), QString("EMeasuredCurveError"));
    }

    // Area, temperature and irradiance per file; a file without a line is
    // its row's error; the summary per group.
    void conditionsAndSummary()
    {
        QTemporaryDir dir;
        const QString conditions = dir.filePath("conditions.csv"), summary = dir.filePath("summary.csv");
        QFile c(conditions);
        QVERIFY(c.open(QIODevice::WriteOnly));
        c.write(QString("file,area_cm2,temperature_K,irradiance_mW_cm2\n\"%1\",0.25,298.15,\n%2,1,300,50\n")
                    .arg(Folder + "/fwd-rev.csv", Folder + "/saved.csv")
                    .toUtf8());
        c.close();
        const Result batch = Fit({Folder, "--conditions", conditions, "--summary", summary, "--group",
                                  "(fwd|saved|text)", "--lang", "en"});
        QCOMPARE(batch.exitCode, 1);
        const auto rows = Table(batch.out);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0]["area_cm2"], QString("0.25"));
        QCOMPARE(rows[0]["temperature_K"], QString("298.15"));
        QCOMPARE(rows[2]["area_cm2"], QString("1"));
        // Pmax [mW] / (50 mW/cm² × 1 cm²) × 100.
        QCOMPARE(Number(rows[2]["efficiency_percent"]), Number(QString::number(rows[2]["Pmax_mW"].toDouble() * 2, 'g', 17)));
        QCOMPARE(rows[3]["status"], QString("error"));
        QVERIFY2(rows[3]["message"].startsWith("no line for this file in"), qPrintable(rows[3]["message"]));

        QFile s(summary);
        QVERIFY(s.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(s.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QString("group,quantity,count,min,q1,median,q3,max"));
        const QStringList voc = lines.filter(QRegularExpression("^fwd,Voc_V,")).first().split(',');
        QCOMPARE(voc[2], QString("2"));
        QCOMPARE(lines.filter(QRegularExpression("^text,")).size(), 0); // its one row failed
        QCOMPARE(lines.filter(QRegularExpression("^saved,n,1,")).size(), 1);

        // A conditions file that cannot be used is bad usage.
        QFile bad(conditions);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("file,area,temperature\n");
        bad.close();
        const Result refused = Fit({Folder, "--conditions", conditions, "--lang", "en"});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains("line 1: its header is file,area_cm2"), qPrintable(refused.err));
        QVERIFY(refused.out.isEmpty());
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");
        QTest::newRow("jobs 0") << QStringList{Folder, "--jobs", "0"} << "--jobs takes a number of jobs from 1"
                                << "--jobs には 1 から始まるジョブの数";
        QTest::newRow("bad group") << QStringList{Folder, "--group", "(x"} << "--group takes a regular expression"
                                   << "--group には 正規表現";
        QTest::newRow("block") << QStringList{Folder, "--block", "2"} << "--block does not apply"
                               << "--block は使えません";
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, english);
        QFETCH(QString, japanese);
        const Result en = Fit(arguments + QStringList{"--lang", "en"});
        QCOMPARE(en.exitCode, 2);
        QVERIFY2(en.err.contains(english), qPrintable(en.err));
        const Result ja = Fit(arguments);
        QCOMPARE(ja.exitCode, 2);
        QVERIFY2(ja.err.contains(japanese), qPrintable(ja.err));
        QVERIFY(en.out.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestIvfitBatch)
#include "tst_ivfitbatch.moc"
