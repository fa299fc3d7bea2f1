// The parts of a batch that do not fit: which files it reads, the order its
// results come in whatever the number of jobs, and the statistics.

#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <regex>
#include <thread>

#include "curvefiles.h"
#include "orderedrun.h"
#include "statistics.h"

using namespace cellsim::batch;
namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "0,1\n";
}

QStringList Listed(const std::vector<std::string>& paths, bool recursive, const std::string& root)
{
    QStringList out;
    for (const std::string& p : CurveFiles(paths, recursive))
        out << QString::fromStdString(p.rfind(root, 0) == 0 ? "ROOT" + p.substr(root.size()) : p);
    return out;
}

} // namespace

class TestBatch : public QObject {
    Q_OBJECT

private slots:
    void curveFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const fs::path root = dir.path().toStdString();
        for (const char* name : {"b.csv", "B.TXT", "a.dat", "a2.Iv", "notes.md", ".hidden.csv", "x.prn", "y.lgt",
                                 "z.tsv", "sub/deep.csv", "sub/.h/hidden.csv", ".hiddendir/c.csv", "\xc3\xa9.csv"})
            Touch(root / name);
        fs::create_directory(root / "folder.csv"); // a folder is never a file of the batch
        fs::create_symlink(root / "b.csv", root / "link.csv");
        fs::create_directory_symlink(root / "sub", root / "linkedsub");

        const std::string r = root.string();
        // Sorted by bytes: upper case before lower, "é" (0xC3 0xA9) last.
        const QStringList flat{"ROOT/B.TXT", "ROOT/a.dat", "ROOT/a2.Iv", "ROOT/b.csv", "ROOT/x.prn",
                               "ROOT/y.lgt", "ROOT/z.tsv", "ROOT/\u00e9.csv"};
        QCOMPARE(Listed({r}, false, r), flat);
        QCOMPARE(Listed({r + "/"}, false, r), flat);
        QStringList deep = flat;
        deep.insert(4, "ROOT/sub/deep.csv"); // "sub/" sorts between "b.csv" and "x.prn"
        QCOMPARE(Listed({r}, true, r), deep);
        // Paths that are not folders stay as given, in the order given.
        QCOMPARE(Listed({"missing.csv", r + "/notes.md", r + "/sub"}, false, r),
                 (QStringList{"missing.csv", "ROOT/notes.md", "ROOT/sub/deep.csv"}));
    }

    // The results come in input order with any number of jobs, even when
    // later items finish first; no more than 2 × jobs wait at once.
    void runInOrder_data()
    {
        QTest::addColumn<unsigned>("jobs");
        QTest::newRow("1 job") << 1u;
        QTest::newRow("2 jobs") << 2u;
        QTest::newRow("5 jobs") << 5u;
    }
    void runInOrder()
    {
        QFETCH(unsigned, jobs);
        constexpr std::size_t count = 40;
        std::atomic<int> running{0}, started{0};
        int mostStartedAhead = 0;
        std::vector<std::size_t> order;
        RunInOrder<std::size_t>(
            count, jobs,
            [&](std::size_t i) {
                ++started;
                ++running;
                // Early items take longest, so later ones finish first.
                std::this_thread::sleep_for(std::chrono::microseconds(i % 7 == 0 ? 3000 : 100));
                --running;
                return i * i;
            },
            [&](std::size_t i, std::size_t&& result) {
                QCOMPARE(result, i * i);
                order.push_back(i);
                mostStartedAhead = std::max(mostStartedAhead, started.load() - static_cast<int>(order.size()));
            });
        QCOMPARE(order.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            QCOMPARE(order[i], i);
        QVERIFY2(mostStartedAhead <= static_cast<int>(2 * jobs), qPrintable(QString::number(mostStartedAhead)));
    }

    // A failing item ends the run at its turn: every result before it is
    // taken, none after it, and its exception reaches the caller.
    void runInOrderFailure_data() { runInOrder_data(); }
    void runInOrderFailure()
    {
        QFETCH(unsigned, jobs);
        std::vector<std::size_t> taken;
        bool thrown = false;
        try {
            RunInOrder<std::size_t>(
                30, jobs,
                [](std::size_t i) -> std::size_t {
                    if (i == 11)
                        throw std::runtime_error("item 11");
                    return i;
                },
                [&](std::size_t i, std::size_t&&) { taken.push_back(i); });
        } catch (const std::runtime_error& e) {
            thrown = QByteArray(e.what()) == "item 11";
        }
        QVERIFY(thrown);
        QCOMPARE(taken.size(), std::size_t(11));
        QCOMPARE(taken.back(), std::size_t(10));
    }

    // Against numpy.percentile's default (linear) on the same values.
    void summary()
    {
        const FiveNumbers s = SummaryOf({7, 1, NAN, 3, 10, INFINITY, 2});
        QCOMPARE(s.Count, std::size_t(5));
        QCOMPARE(*s.Minimum, 1.0);
        QCOMPARE(*s.LowerQuartile, 2.0); // position 1
        QCOMPARE(*s.Median, 3.0);
        QCOMPARE(*s.UpperQuartile, 7.0);
        QCOMPARE(*s.Maximum, 10.0);
        const FiveNumbers even = SummaryOf({4, 1, 2, 3});
        QCOMPARE(*even.LowerQuartile, 1.75); // position 0.75: 1 + 0.75 × (2 − 1)
        QCOMPARE(*even.Median, 2.5);
        QCOMPARE(*even.UpperQuartile, 3.25);
        const FiveNumbers one = SummaryOf({5});
        QCOMPARE(*one.LowerQuartile, 5.0);
        QCOMPARE(*one.UpperQuartile, 5.0);
        const FiveNumbers none = SummaryOf({NAN});
        QCOMPARE(none.Count, std::size_t(0));
        QVERIFY(!none.Median);
    }

    void hysteresis()
    {
        using E = std::optional<double>;
        const auto h = HysteresisIndices({"up", "down", "down", "up", "up", "down", "up", "down", "none", "up", "down"},
                                         {E(18), E(20), E(19), E(17), E(16), E(20), E(15), E(0), E(1), E(), E(10)});
        const std::vector<E> expected{E(), E(0.1), E(), E(), E(), E(0.2), E(), E(), E(), E(), E()};
        QCOMPARE(h.size(), expected.size());
        for (std::size_t k = 0; k < h.size(); ++k) {
            QCOMPARE(h[k].has_value(), expected[k].has_value());
            if (h[k])
                QCOMPARE(*h[k], *expected[k]);
        }
    }

    void groups()
    {
        const GroupPattern substrate("substrate(\\d+)_");
        QCOMPARE(substrate.GroupOf("run/substrate12_px3_fwd.csv"), std::string("12"));
        QCOMPARE(substrate.GroupOf("other.csv"), std::string());
        QCOMPARE(GroupPattern("px\\d").GroupOf("substrate12_px3.csv"), std::string("px3"));
        QCOMPARE(GroupPattern("").GroupOf("a.csv"), std::string());
        QVERIFY_THROWS_EXCEPTION(std::regex_error, GroupPattern("(unclosed"));
    }
};

QTEST_APPLESS_MAIN(TestBatch)
#include "tst_batch.moc"
