// The window's own run over many small zips, against a bare loop of the
// carried archiver: lists a corpus of small zips (300 by default, 20 files
// of a few hundred bytes each) in the shown window (offscreen) with its
// default settings (extraction, batches, as many jobs as cores, RAM scratch
// where there is one), with batches off (one archiver per archive), and has
// the bare loop extract each archive alone; in interleaved rounds, the order
// turning each round. Prints each way's median (min-max) seconds and rows,
// and the ratios to the bare loop.
//
//   bench_window_small_zips [--archives N] [--rounds N]
#include "bare_archiver_loop.h"
#include "core/listing/listing_run.h"
#include "engine_fixture.h"
#include "fake_platform.h"
#include "platform/system_services.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace corvane;

namespace {

const char* const MakeArchives = R"PY(
import sys, os, random, zipfile
out, archives = sys.argv[1], int(sys.argv[2])
rng = random.Random(5)
os.makedirs(out, exist_ok=True)
words = ['alpha', 'beta', 'gamma', 'delta', 'list', 'archive', 'row', 'text']
for a in range(archives):
    with zipfile.ZipFile(os.path.join(out, 'small-%04d.zip' % a), 'w', zipfile.ZIP_DEFLATED) as z:
        for f in range(20):
            body = ' '.join(rng.choice(words) for _ in range(rng.randrange(20, 120)))
            z.writestr('docs/part-%d/file-%02d.txt' % (f % 4, f), body)
)PY";

struct WindowRun {
    double seconds = 0;
    int rows = 0;
};

WindowRun runWindow(Platform& platform, const QStringList& archives, bool batches)
{
    MainWindow form(platform);
    form.show();
    form.listingRun().setBatching(batches);
    for (const QString& a : archives)
        form.archiveList().append(a);
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QObject::connect(&form.listingRun(), &ListingRun::finished, &loop, &QEventLoop::quit);
    form.startListing();
    if (form.listingBusy())
        loop.exec();
    WindowRun r;
    r.seconds = t.nsecsElapsed() / 1e9;
    r.rows = form.results().count();
    return r;
}

void printLine(const char* name, const QList<double>& s, qint64 rows, double bare)
{
    std::printf("%-40s %7.3f s (%.3f-%.3f)  %7lld rows  %.2fx the bare loop\n", name, median(s),
                *std::min_element(s.begin(), s.end()), *std::max_element(s.begin(), s.end()),
                static_cast<long long>(rows), median(s) / bare);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int archives = 300;
    int rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--archives"))
            archives = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }
    if (archives < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_window_small_zips [--archives N] [--rounds N]\n");
        return 2;
    }

    QTemporaryDir base;
    if (!base.isValid())
        return 1;
    const QString temp = base.path() + QStringLiteral("/tmp");
    QDir().mkpath(temp);
    qputenv("TEMP", QFile::encodeName(temp));
    const QString folder = base.path() + QStringLiteral("/zips");
    QProcess py;
    py.setProcessChannelMode(QProcess::ForwardedChannels);
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"), QString::fromUtf8(MakeArchives), folder, QString::number(archives)});
    if (!py.waitForFinished(-1) || py.exitCode() != 0)
        return 1;
    QStringList paths;
    for (const QString& n : QDir(folder).entryList(QDir::Files, QDir::Name))
        paths << folder + QLatin1Char('/') + n;

    // The window on the carried archiver, the real event pump and free space.
    RealArchiver real;
    FakePlatform& fp = real.fp;
    QtEventPump pump;
    SystemFreeSpace freeSpace;
    fp.platform().pump = &pump;
    fp.platform().freeSpace = &freeSpace;
    QDir().mkpath(base.path() + QStringLiteral("/bare"));
    const RunFolder bareRun = stageBareArchiver(base.path() + QStringLiteral("/bare"));

    QList<double> batched, alone, bare;
    int batchedRows = 0, aloneRows = 0;
    qint64 bareFiles = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
            case 0: {
                const WindowRun r = runWindow(fp.platform(), paths, true);
                batched << r.seconds;
                batchedRows = r.rows;
                break;
            }
            case 1: {
                const WindowRun r = runWindow(fp.platform(), paths, false);
                alone << r.seconds;
                aloneRows = r.rows;
                break;
            }
            default: {
                const BareLoopResult r = bareArchiverLoop(paths, bareRun);
                if (r.failures > 0)
                    std::fprintf(stderr, "bare loop: %s\n", qPrintable(r.note));
                bare << r.seconds;
                bareFiles = r.files;
                break;
            }
            }
        }
    }
    std::printf("%d small zips, %d round(s), %d job(s) by default\n", archives, rounds, ListingRun::defaultJobs());
    const double bareMedian = median(bare);
    printLine("window, default run (batches)", batched, batchedRows, bareMedian);
    printLine("window, one archiver per archive", alone, aloneRows, bareMedian);
    printLine("bare 7z x loop (files extracted)", bare, bareFiles, bareMedian);
    return batchedRows == aloneRows && batchedRows == bareFiles ? 0 : 1;
}
