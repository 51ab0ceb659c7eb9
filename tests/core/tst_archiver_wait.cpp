// The archiver wait: tick counter, "Please wait.. " text, the creeping bar
// value with its half-to-even rounding, start failures, the argument vector,
// the null standard input and the free-space guard.
#include "core/listing/archiver_wait.h"
#include "core/listing/progress_display.h"
#include "fake_platform.h"
#include "platform/platform_error.h"
#include "platform/system_services.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using namespace corvane;

namespace {

// A bar that records every change with the poll at which it happened.
class RecordingBar : public ProgressDisplay {
public:
    // The current value and text, which value() and text() hand back; t starts as "Progress Bar",
    // and tickTable expects the wait to put exactly that text back at its end, whatever caption
    // was passed.
    double v = 0;
    QString t = QStringLiteral("Progress Bar");
    // Poll number stamped on each recorded change; tickTable sets it from the launcher's onPoll
    // callback, so a change made during poll 200 is stored as {200, …}.
    int currentWait = 0;
    // Every setText call in order, paired with its poll, duplicates included; the last entry is
    // the text restored when the wait ends.
    std::vector<std::pair<int, QString>> texts;
    // Every setValue call in order, including calls that repeat the same number, as in the rows
    // where the value stops creeping.
    std::vector<std::pair<int, double>> values;
    double value() const override { return v; }
    void setValue(double value) override
    {
        v = value;
        values.emplace_back(currentWait, value);
    }
    QString text() const override { return t; }
    void setText(const QString& text) override
    {
        t = text;
        texts.emplace_back(currentWait, text);
    }
};

using ValueTable = QList<QPair<int, double>>;

// Runs one wait to its end in a local event loop, as the listing run does
// through its events. Scripted processes are polled without delay.
int32_t runToEnd(ProcessLauncher& launcher, const QString& program, const QStringList& arguments,
                 std::optional<int> windowStyle, ProgressDisplay* bar, const QString& caption, int32_t value,
                 int32_t count, FreeSpaceGuard* guard = nullptr)
{
    // The wait is a local object, so it must have finished before this function returns; the event
    // loop below blocks until its finished signal.
    ArchiverWait wait(launcher);
    wait.setPollInterval(0);
    // When the start fails, no event loop is entered and the exit code is returned at once;
    // startFailure expects it to carry startFailureCode of the error number.
    if (!wait.start(program, arguments, QString(), ArchiverWait::Display{bar, caption, value, count}, windowStyle,
                    guard))
        return wait.exitCode();
    QEventLoop loop;
    // Connected before exec() so that the finished signal from the last poll quits the loop and
    // control returns here.
    QObject::connect(&wait, &ArchiverWait::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return wait.exitCode();
}

} // namespace

class TestArchiverWait : public QObject {
    Q_OBJECT
private slots:
    // Only exact halves go to the even neighbour (2.5 and 0.5 down, 3.5 and 1.5 up, -2.5 to -2);
    // 2.5001 still rounds up to 3, and 100/3 and 200/3 round normally to 33 and 67.
    void nearestRoundsHalfToEven_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("expected");
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("3.5") << 3.5 << 4;
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("1.5") << 1.5 << 2;
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("2.4999") << 2.4999 << 2;
        QTest::newRow("2.5001") << 2.5001 << 3;
        QTest::newRow("33.333") << 100.0 / 3.0 << 33;
        QTest::newRow("66.667") << 200.0 / 3.0 << 67;
    }
    void nearestRoundsHalfToEven()
    {
        QFETCH(double, v);
        QFETCH(int, expected);
        QCOMPARE(nearestWhole(v), expected);
    }

    // 3e9 lies beyond the int32 maximum of 2147483647, so nearestWhole must throw a PlatformError
    // with number 6 instead of returning a value.
    void nearestOverflows()
    {
        try {
            nearestWhole(3e9);
            QFAIL("no overflow");
        } catch (const PlatformError& e) {
            QCOMPARE(e.number(), 6);
        }
    }

    // In these rows, an absent style, -1 and 7 all give 6, while 0, 3 and 6 pass through
    // unchanged.
    void windowStyle_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<bool>("absent");
        QTest::addColumn<int>("expected");
        QTest::newRow("absent") << 0 << true << 6;
        QTest::newRow("-1") << -1 << false << 6;
        QTest::newRow("7") << 7 << false << 6;
        QTest::newRow("0") << 0 << false << 0;
        QTest::newRow("3") << 3 << false << 3;
        QTest::newRow("6") << 6 << false << 6;
    }
    void windowStyle()
    {
        QFETCH(int, given);
        QFETCH(bool, absent);
        QFETCH(int, expected);
        // For the "absent" row an empty optional is passed and the given column is ignored.
        QCOMPARE(validWindowStyle(absent ? std::nullopt : std::optional<int>(given)), expected);
    }

    // The bar during a wait of a given number of polls: every text and value
    // change, at the poll where it happens.
    void tickTable_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("polls"); // the process ends during this poll
        QTest::addColumn<ValueTable>("expectedValues");
        QTest::addColumn<QString>("textPrefix");
        QTest::addColumn<QString>("finalText");

        // Four archives, the first: step 2, cap 48.
        ValueTable four;
        // Values change every 150 polls from poll 50: poll 50 gives 25, poll 200 gives 27, and so
        // on; at poll 1850 the raw 49 is clipped to 48, and at poll 2000 (the last tick before
        // 2100) the raw 51 is also clipped to 48.
        for (int tick = 50, v = 25; tick <= 2100; tick += 150, v += 2)
            four << qMakePair(tick, double(std::min(v, 48)));
        // 2101 polls, so the process ends during poll 2101 and the tick at 2000 is the last one
        // recorded.
        QTest::newRow("worked example") << "Progress Bar" << 25 << 4 << 2101 << four << "Progress Bar, "
                                        << "Progress Bar";
        // With an empty caption the texts carry no "caption, " prefix, but the text put back at
        // the end is still the bar's earlier "Progress Bar".
        QTest::newRow("empty caption") << "" << 25 << 4 << 400 << ValueTable{{50, 25.0}, {200, 27.0}, {350, 29.0}} << ""
                                       << "Progress Bar";
        // One archive: step 10, cap 190, far above the bar's 100.
        ValueTable one;
        // Ticks 50 to 2000 with values 100, 110 and up; 190 is reached at poll 1400, and later
        // ticks keep sending 190.
        for (int tick = 50, v = 100; tick <= 2000; tick += 150, v += 10)
            one << qMakePair(tick, double(std::min(v, 190)));
        // The value goes past 100, so the cap alone keeps it bounded, not the bar's range.
        QTest::newRow("one archive, beyond 100") << "Progress Bar" << 100 << 1 << 2001 << one << "Progress Bar, "
                                                 << "Progress Bar";
        // Twenty archives: step nearest(0.5) = 0, the value stays.
        QTest::newRow("twenty, no creep")
            << "Progress Bar" << 5 << 20 << 360 << ValueTable{{50, 5.0}, {200, 5.0}, {350, 5.0}} << "Progress Bar, "
            << "Progress Bar";
        // Three archives, the second (value 67): step 3, cap nearest(33.3 + 67 - 3) = 97.
        QTest::newRow("three, second") << "Custom" << 67 << 3 << 1700
                                       << ValueTable{{50, 67.0},   {200, 70.0},  {350, 73.0}, {500, 76.0},
                                                     {650, 79.0},  {800, 82.0},  {950, 85.0}, {1100, 88.0},
                                                     {1250, 91.0}, {1400, 94.0}, {1550, 97.0}}
                                       << "Custom, "
                                       << "Custom";
        // The process ends during poll 50 itself, so the first tick never happens; only the
        // restoring text is set, and textPrefix is unused because no "Please wait" text is
        // produced.
        QTest::newRow("ends at poll 50: no text") << "Progress Bar" << 25 << 4 << 50 << ValueTable{} << ""
                                                  << "Progress Bar";
        QTest::newRow("ends in the first poll") << "Progress Bar" << 25 << 4 << 1 << ValueTable{} << ""
                                                << "Progress Bar";
    }
    void tickTable()
    {
        QFETCH(QString, caption);
        QFETCH(int, value);
        QFETCH(int, count);
        QFETCH(int, polls);
        QFETCH(ValueTable, expectedValues);
        QFETCH(QString, textPrefix);
        QFETCH(QString, finalText);

        // The fake launcher finishes after pollsUntilFinished polls and reports each poll number
        // through onPoll before the wait's own work for that poll.
        FakeProcessLauncher launcher;
        RecordingBar bar;
        launcher.pollsUntilFinished = polls;
        launcher.onPoll = [&](int w) { bar.currentWait = w; };

        const int32_t code =
            runToEnd(launcher, QStringLiteral("/x/7z"), {QStringLiteral("x")}, 0, &bar, caption, value, count);
        QCOMPARE(code, 0);
        // The wait polls exactly until the process ends, never once more.
        QCOMPARE(launcher.polls, polls);

        // Copies the recorded pairs into the QList type of the data column so that QCOMPARE can
        // print both sides.
        ValueTable values;
        for (const auto& [w, v] : bar.values)
            values << qMakePair(w, v);
        QCOMPARE(values, expectedValues);

        // One text per poll from poll 50 on, then the caption back.
        const int textPolls = std::max(0, polls - 50);
        QCOMPARE(int(bar.texts.size()), textPolls + 1);
        for (int i = 0; i < textPolls; ++i) {
            QCOMPARE(bar.texts[size_t(i)].first, 50 + i);
            QCOMPARE(bar.texts[size_t(i)].second, textPrefix + QStringLiteral("Please wait.. ") + QString::number(i));
        }
        // The restored text is the bar's text from before the wait, not the caption: in the
        // "three, second" row the caption is "Custom" but the restored text is "Progress Bar".
        QCOMPARE(bar.texts.back().second, finalText);
        QCOMPARE(bar.t, finalText);
    }

    void exampleTexts()
    {
        QCOMPARE(waitText(QStringLiteral("Progress Bar"), 7), QStringLiteral("Progress Bar, Please wait.. 7"));
        QCOMPARE(waitText(QString(), 7), QStringLiteral("Please wait.. 7"));
    }

    // A count of zero or below yields no value rather than dividing by it; with a valid count, a
    // value appears only on tick poll 50 and not on the polls around it.
    void countOfZeroDoesNotDivide()
    {
        QVERIFY(!creepingValue(50, 25, 0).has_value());
        QVERIFY(!creepingValue(200, 25, -1).has_value());
        QCOMPARE(creepingValue(50, 25, 4).value(), 25.0);
        QVERIFY(!creepingValue(51, 25, 4).has_value());
        QVERIFY(!creepingValue(49, 25, 4).has_value());
    }

    // With a null bar no display call is made, yet all 300 polls still run and exit code 3 comes
    // through unchanged.
    void withoutBarNothingChangesButTheWaitGoesOn()
    {
        FakeProcessLauncher launcher;
        launcher.pollsUntilFinished = 300;
        launcher.exitCode = 3;
        QCOMPARE(runToEnd(launcher, QStringLiteral("/x/7z"), {}, 0, nullptr, QStringLiteral("c"), 25, 4), 3);
        QCOMPARE(launcher.polls, 300);
    }

    void startFailure_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("expected");
        // The expected code is the number minus 2147221504: 53 gives -2147221451 and 70 gives
        // -2147221434.
        QTest::newRow("missing (53)") << 53 << int(53 - 2147221504);
        QTest::newRow("cannot run (70)") << 70 << int(70 - 2147221504);
    }
    void startFailure()
    {
        QFETCH(int, number);
        QFETCH(int, expected);
        FakeProcessLauncher launcher;
        RecordingBar bar;
        launcher.startErrorNumber = number;
        QCOMPARE(runToEnd(launcher, QStringLiteral("/x/7z"), {}, 0, &bar, QStringLiteral("Progress Bar"), 25, 4),
                 expected);
        QCOMPARE(startFailureCode(number), expected);
        // A failed start neither polls nor touches the bar.
        QCOMPARE(launcher.polls, 0);
        QVERIFY(bar.texts.empty());
        QVERIFY(bar.values.empty());
    }

    // Uses real spawning: a path that does not exist must map to the code for 53, and an existing
    // file without execute permission must map to the code for 70.
    void realStartFailures()
    {
        QTemporaryDir dir;
        const QString notRunnable = dir.filePath(QStringLiteral("plain"));
        QFile f(notRunnable);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        ::chmod(QFile::encodeName(notRunnable).constData(), 0600);
        SpawnedProcessLauncher launcher;
        RecordingBar bar;
        QCOMPARE(runToEnd(launcher, dir.filePath(QStringLiteral("missing")), {}, 0, &bar, QString(), 0, 1),
                 startFailureCode(53));
        QCOMPARE(runToEnd(launcher, notRunnable, {}, 0, &bar, QString(), 0, 1), startFailureCode(70));
        QVERIFY(bar.texts.empty());
    }

    void realExitCodeAndArgumentVector()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("argv.txt"));
        // Every argument arrives as given: blanks, quotes, a leading "-",
        // wildcards and a "$" are not touched by any shell.
        const QStringList tricky{QStringLiteral("a b"), QStringLiteral("\"q\""), QStringLiteral("-x"),
                                 QStringLiteral("*"),   QStringLiteral("$HOME"), QStringLiteral("new\nline")};
        // With -c, Python's sys.argv[0] is "-c", so argv[1] is the output path and argv[2:] are
        // the tricky arguments. They are joined with NUL, which no argument can contain, so the
        // split below gives back exactly the list, the embedded newline included.
        SpawnedProcessLauncher launcher;
        const QString script = QStringLiteral("import sys\n"
                                              "open(sys.argv[1], 'w').write('\\0'.join(sys.argv[2:]))\n"
                                              "sys.exit(7)\n");
        const int32_t code =
            runToEnd(launcher, QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral("-c"), script, out} + tricky, 0, nullptr, QString(), 0, 1);
        // The script's exit status 7 must come back as the wait's exit code.
        QCOMPARE(code, 7);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()).split(QChar(0)), tricky);
    }

    void standardInputIsNull()
    {
        // A program that reads its input meets its end at once instead of
        // waiting for a user who is not there.
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("read.txt"));
        SpawnedProcessLauncher launcher;
        // With sh -c, "$0" is the first argument after the script, here the output path. If
        // standard input is null, read hits end of input at once and returns status 1, so the file
        // holds "eof 1"; echo succeeds, so the exit code is 0.
        const int32_t code = runToEnd(launcher, QStringLiteral("/bin/sh"),
                                      {QStringLiteral("-c"), QStringLiteral("read x; echo \"eof $?\" > \"$0\""), out},
                                      0, nullptr, QString(), 0, 1);
        QCOMPARE(code, 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("eof 1\n"));
    }

    void windowRunsDuringTheWait()
    {
        // The wait turns the event loop: a timer set before it fires during it.
        SpawnedProcessLauncher launcher;
        bool fired = false;
        bool finishedBefore = false;
        // Both zero-delay timers are queued before the wait starts, so they can only fire from the
        // event loop runToEnd runs.
        QTimer::singleShot(0, [&] { fired = true; });
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("m"));
        // The marker appears only after the script's 0.3 s sleep; finding it missing here shows
        // the timer ran while the process was still going.
        QTimer::singleShot(0, [&] { finishedBefore = QFile::exists(marker); });
        runToEnd(launcher, QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("sleep 0.3; : > \"$0\""), marker}, 0, nullptr, QString(), 0, 1);
        QVERIFY(fired);
        QVERIFY(!finishedBefore);
        QVERIFY(QFile::exists(marker));
    }

    // In the rows, the reserve is the smaller of 1 GiB and 5 % (total / 20): at 200 GiB, 5 % is 10
    // GiB, so 1 GiB applies; at 20 GiB both are exactly 1 GiB; an empty total gives 0.
    void reserve_data()
    {
        QTest::addColumn<qulonglong>("total");
        QTest::addColumn<qulonglong>("reserve");
        QTest::newRow("200 GiB: 1 GiB") << qulonglong(200ULL << 30) << qulonglong(1ULL << 30);
        QTest::newRow("20 GiB: exactly 1 GiB") << qulonglong(20ULL << 30) << qulonglong(1ULL << 30);
        QTest::newRow("10 GiB: 5 %") << qulonglong(10ULL << 30) << qulonglong((10ULL << 30) / 20);
        QTest::newRow("empty") << qulonglong(0) << qulonglong(0);
    }
    void reserve()
    {
        QFETCH(qulonglong, total);
        QFETCH(qulonglong, reserve);
        QCOMPARE(qulonglong(freeSpaceReserve(total)), reserve);
    }

    // Free bytes and free file entries (inodes) against their reserves, each
    // at its boundary: exactly the reserve left goes on, one less stops.
    void guardStopsTheArchiverBelowTheReserve_data()
    {
        QTest::addColumn<qulonglong>("freeBytesAtThirdRead");
        QTest::addColumn<qulonglong>("freeEntriesAtThirdRead");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("outOfEntries");
        // 5 % of 100 GiB is 5 GiB, so the 1 GiB cap applies; for 1,000,000 entries, 5 % is 50,000,
        // so the 10,000 cap applies.
        const qulonglong reserve = 1ULL << 30; // of a 100 GiB file system
        const qulonglong entries = 10000;      // of 1,000,000 file entries
        const qulonglong plenty = 500000;
        QTest::newRow("bytes: one below") << reserve - 1 << plenty << true << false;
        QTest::newRow("bytes: exactly the reserve") << reserve << plenty << false << false;
        QTest::newRow("bytes: nothing left") << qulonglong(0) << plenty << true << false;
        // 50 GiB of free bytes is far above the reserve, so only the entry count decides these
        // rows.
        QTest::newRow("file entries: one below") << 50 * reserve << entries - 1 << true << true;
        QTest::newRow("file entries: exactly the reserve") << 50 * reserve << entries << false << false;
        QTest::newRow("file entries: nothing left") << 50 * reserve << qulonglong(0) << true << true;
    }
    void guardStopsTheArchiverBelowTheReserve()
    {
        QFETCH(qulonglong, freeBytesAtThirdRead);
        QFETCH(qulonglong, freeEntriesAtThirdRead);
        QFETCH(bool, stopped);
        QFETCH(bool, outOfEntries);
        FakeProcessLauncher launcher;
        FakeFreeSpace space;
        RecordingBar bar;
        launcher.pollsUntilFinished = 1000;
        // The first two readings report 50 GiB and 500,000 entries free; from the third on, the
        // row's values apply.
        space.byRead = [&](int read) {
            return read >= 3 ? SpaceReading{freeBytesAtThirdRead, 100ULL << 30, freeEntriesAtThirdRead, 1000000}
                             : SpaceReading{50ULL << 30, 100ULL << 30, 500000, 1000000};
        };
        FreeSpaceGuard guard;
        guard.freeSpace = &space;
        guard.path = QStringLiteral("/somewhere");
        runToEnd(launcher, QStringLiteral("/x/7z"), {}, 0, &bar, QStringLiteral("Progress Bar"), 25, 4, &guard);
        QCOMPARE(guard.stopped, stopped);
        QCOMPARE(guard.outOfInodes, outOfEntries);
        // Only a stop kills the process, and only once.
        QCOMPARE(launcher.kills, stopped ? 1 : 0);
        // The first reading is taken at the start (for the file-size
        // limit), the next ones on the polls. Stopped: the wait ends at the
        // poll after the stop. Not stopped: it waits for the process as usual.
        QCOMPARE(launcher.polls, stopped ? 3 : 1000);
        // No single file may take more than what was free beyond the reserve.
        QCOMPARE(quint64(launcher.lastFileSizeLimit), quint64((50ULL << 30) - (1ULL << 30)));
        // A stop still ends with the bar's text put back.
        QCOMPARE(bar.t, QStringLiteral("Progress Bar"));
        if (stopped) {
            // On a stop, the guard keeps the reading and the reserves that caused it.
            QCOMPARE(guard.freeBytesSeen, quint64(freeBytesAtThirdRead));
            QCOMPARE(guard.reserveBytes, quint64(1ULL << 30));
            QCOMPARE(guard.freeInodesSeen, quint64(freeEntriesAtThirdRead));
            QCOMPARE(guard.inodeReserve, quint64(10000));
        }
    }

    // Same rule as for bytes, with 10,000 entries as the cap: the smaller of 10,000 and total /
    // 20, and 0 when the file system does not count entries.
    void entryReserve_data()
    {
        QTest::addColumn<qulonglong>("total");
        QTest::addColumn<qulonglong>("reserve");
        QTest::newRow("1,000,000 entries: 10,000") << qulonglong(1000000) << qulonglong(10000);
        QTest::newRow("200,000 entries: exactly 10,000") << qulonglong(200000) << qulonglong(10000);
        QTest::newRow("100,000 entries: 5 %") << qulonglong(100000) << qulonglong(5000);
        QTest::newRow("not counted") << qulonglong(0) << qulonglong(0);
    }
    void entryReserve()
    {
        QFETCH(qulonglong, total);
        QFETCH(qulonglong, reserve);
        QCOMPARE(qulonglong(inodeReserve(total)), reserve);
    }

    void guardStopsARealProcess()
    {
        SpawnedProcessLauncher launcher;
        FakeFreeSpace space;
        // No free bytes at all, so the first check on a poll is already below any reserve.
        space.reading = SpaceReading{0, 100ULL << 30};
        FreeSpaceGuard guard;
        guard.freeSpace = &space;
        guard.path = QStringLiteral("/");
        // Without the stop this would take ten minutes.
        runToEnd(launcher, QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, 0, nullptr, QString(), 0, 1, &guard);
        QVERIFY(guard.stopped);
        // One reading at the start, one at the first poll.
        QCOMPARE(space.reads, 2);
    }

    // A file written past the limit ends the program with SIGXFSZ; the guard
    // counts that as a stop for want of space, however fast the file grew.
    void aFileBeyondTheFreeSpaceIsStoppedBySize()
    {
        QTemporaryDir dir;
        SpawnedProcessLauncher launcher;
        FakeFreeSpace space;
        // 64 KiB free beyond a reserve of 5 % of 100 MiB.
        const uint64_t total = 100ULL << 20;
        // 5 % of 100 MiB is 5 MiB, below the 1 GiB cap, so the reserve is 5 MiB and 64 KiB is free
        // beyond it; that 64 KiB becomes the file-size limit given to the process.
        space.reading = SpaceReading{total / 20 + (64ULL << 10), total};
        FreeSpaceGuard guard;
        guard.freeSpace = &space;
        guard.path = dir.path();
        const QString out = dir.filePath(QStringLiteral("big"));
        // exec replaces the shell with head, so the 10,000,000-byte write runs into the limit in
        // the spawned process itself, and SIGXFSZ ends it.
        runToEnd(launcher, QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec head -c 10000000 /dev/zero > \"$0\""), out}, 0, nullptr,
                 QString(), 0, 1, &guard);
        QVERIFY(guard.stopped);
        // The file stops at the limit of 65,536 bytes at most, long before the 10,000,000 bytes
        // asked for.
        QVERIFY(QFileInfo(out).size() <= qint64(64 << 10));
    }

    void aScriptedEndBySizeCountsAsStopped()
    {
        FakeProcessLauncher launcher;
        FakeFreeSpace space;
        FreeSpaceGuard guard;
        guard.freeSpace = &space;
        guard.path = QStringLiteral("/somewhere");
        launcher.pollsUntilFinished = 2;
        // The scripted process ends during poll 2 as if by SIGXFSZ; the guard counts that as
        // stopped even though it never killed anything.
        launcher.endingSignal = SIGXFSZ;
        runToEnd(launcher, QStringLiteral("/x/7z"), {}, 0, nullptr, QString(), 0, 1, &guard);
        QVERIFY(guard.stopped);
        QCOMPARE(launcher.kills, 0);
    }

    void guardRunsWhileAHandlerHoldsItsOwnLoop()
    {
        SpawnedProcessLauncher launcher;
        FakeFreeSpace space;
        // The first two readings show 100 GiB free, and from the third on nothing is free, so the
        // stop happens a few polls into the wait, after the handler below has opened its loop.
        space.byRead = [](int read) {
            return read < 3 ? SpaceReading{100ULL << 30, 200ULL << 30} : SpaceReading{0, 200ULL << 30};
        };
        FreeSpaceGuard guard;
        guard.freeSpace = &space;
        guard.path = QStringLiteral("/");
        // Right after the start a handler opens its own event loop (as a
        // dialog does) and keeps it until the archiver is stopped or 20 s
        // passed: the wait goes on inside it.
        bool stoppedInsideTheHandler = false;
        bool entered = false;
        // This timer fires inside runToEnd's loop and blocks there in a nested loop; the guard's
        // polls must keep running within that nested loop for guard.stopped ever to become true.
        QTimer::singleShot(0, [&] {
            entered = true;
            QEventLoop handler;
            QTimer check;
            // Every 20 ms the handler checks for the stop and leaves its loop as soon as it sees
            // it; the 20 s single shot ends the loop even if no stop comes.
            QObject::connect(&check, &QTimer::timeout, [&] {
                if (guard.stopped) {
                    stoppedInsideTheHandler = true;
                    handler.quit();
                }
            });
            check.start(20);
            QTimer::singleShot(20000, &handler, &QEventLoop::quit);
            handler.exec();
        });
        runToEnd(launcher, QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, 0, nullptr, QString(), 0, 1, &guard);
        QVERIFY(entered);
        QVERIFY(stoppedInsideTheHandler);
        QVERIFY(guard.stopped);
    }
};

// QTEST_MAIN supplies main(), which runs each private slot as a test and feeds every foo_data
// slot's rows to foo.
QTEST_MAIN(TestArchiverWait)
#include "tst_archiver_wait.moc"
