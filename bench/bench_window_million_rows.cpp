// A million rows from archive indexes into the window: lists a corpus with
// "Read archive indexes only" on, and prints the run's time, the rows, the
// longest event-loop turn while it ran (measured by a 1 ms timer) and the
// process's memory before, after and at its peak.
//
//   bench_window_million_rows [many|one|both]
//     many: 50 zips of 20,000 entries; one: 1 zip of 1,000,000 entries
// BENCH_SHOW_TURNS=1 prints every turn over 30 ms and every slow insertion;
// BENCH_JOBS=N sets the run's jobs.
#include "core/listing/listing_run.h"
#include "engine_fixture.h"
#include "fake_platform.h"
#include "platform/resource_store.h"
#include "platform/system_services.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace corvane;

namespace {

const char* const MakeArchives = R"PY(
import sys, os, zipfile
out, archives, entries = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(out, exist_ok=True)
for a in range(archives):
    with zipfile.ZipFile(os.path.join(out, 'archive-%04d.zip' % a), 'w') as z:
        for f in range(entries):
            z.writestr('project-%d/module-%03d/source-file-%06d.txt' % (a, f % 250, f), '')
)PY";

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const char* name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(static_cast<int>(qstrlen(name)) + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool makeCorpus(const QString& folder, int archives, int entries)
{
    QProcess py;
    py.setProcessChannelMode(QProcess::ForwardedChannels);
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(MakeArchives), folder,
                                         QString::number(archives), QString::number(entries)});
    return py.waitForFinished(-1) && py.exitCode() == 0;
}

void measure(Platform& platform, const QString& name, const QString& folder)
{
    QStringList archives;
    for (const QString& n : QDir(folder).entryList(QDir::Files, QDir::Name))
        archives << folder + QLatin1Char('/') + n;

    MainWindow form(platform);
    form.show();
    form.listingRun().setReadIndexes(true);
    if (qEnvironmentVariableIsSet("BENCH_JOBS"))
        form.listingRun().setJobs(qEnvironmentVariableIntValue("BENCH_JOBS"));
    for (const QString& a : archives)
        form.archiveList().append(a);
    QApplication::processEvents();
    const long rssBefore = statusKiB("VmRSS:");

    // A 1 ms timer: the longest gap between its ticks is the longest time
    // the event loop was held.
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QElapsedTimer t;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.elapsed();
        if (gap > 30 && qEnvironmentVariableIsSet("BENCH_SHOW_TURNS"))
            std::printf("  a turn of %lld ms ending at %lld ms\n", static_cast<long long>(gap),
                        static_cast<long long>(t.elapsed()));
        longest = std::max(longest, gap);
        sinceTick.restart();
    });

    QElapsedTimer insertTimer;
    if (qEnvironmentVariableIsSet("BENCH_SHOW_TURNS")) {
        QObject::connect(&form.results(), &QAbstractItemModel::rowsAboutToBeInserted, [&] { insertTimer.start(); });
        QObject::connect(&form.results(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int a, int b) {
            if (insertTimer.elapsed() > 5)
                std::printf("  inserting %d rows took %lld ms\n", b - a + 1,
                            static_cast<long long>(insertTimer.elapsed()));
        });
    }
    t.start();
    QEventLoop loop;
    QObject::connect(&form.listingRun(), &ListingRun::finished, &loop, &QEventLoop::quit);
    sinceTick.start();
    ticker.start(1);
    form.startListing();
    if (form.listingBusy())
        loop.exec();
    const qint64 ms = t.elapsed();
    ticker.stop();
    const long rssAfter = statusKiB("VmRSS:");
    std::printf("%-28s %8.2f s  %8d rows  longest turn %4lld ms  memory %5.1f -> %5.1f MiB (rows: %5.1f MiB), "
                "peak %5.1f MiB\n",
                qPrintable(name), ms / 1000.0, form.results().count(), static_cast<long long>(longest),
                rssBefore / 1024.0, rssAfter / 1024.0, (rssAfter - rssBefore) / 1024.0, statusKiB("VmHWM:") / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray which = argc > 1 ? QByteArray(argv[1]) : QByteArray("both");

    QTemporaryDir base;
    const QString temp = base.path() + QStringLiteral("/tmp");
    QDir().mkpath(temp);
    qputenv("TEMP", QFile::encodeName(temp));

    // The carried archiver, the real event pump and free space.
    RealArchiver real;
    FakePlatform& fp = real.fp;
    QtEventPump pump;
    SystemFreeSpace freeSpace;
    fp.platform().pump = &pump;
    fp.platform().freeSpace = &freeSpace;

    // Each corpus is made, listed, and removed before the next.
    if (which == "many" || which == "both") {
        const QString folder = base.path() + QStringLiteral("/many");
        if (!makeCorpus(folder, 50, 20000))
            return 1;
        measure(fp.platform(), QStringLiteral("50 zips x 20,000 entries"), folder);
        QDir(folder).removeRecursively();
    }
    if (which == "one" || which == "both") {
        const QString folder = base.path() + QStringLiteral("/one");
        if (!makeCorpus(folder, 1, 1000000))
            return 1;
        measure(fp.platform(), QStringLiteral("1 zip x 1,000,000 entries"), folder);
    }
    return 0;
}
