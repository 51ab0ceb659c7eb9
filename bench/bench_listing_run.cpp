// Lists 1,000 small archives (20 files each) through the real listing run,
// headless, and does the same extractions and walks in a plain loop
// (archiver start, walk, removal) in the same process; prints both times and
// their ratio.
//
//   bench_listing_run [archives]
#include "core/listing/listing_run.h"
#include "fake_platform.h"
#include "platform/native_path.h"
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

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// Takes the output folder and the count as arguments. Each archive holds 20 deflated text files
// over three folders: file 4 goes to folder-1/sub/file-04.txt, since 4 % 3 = 1. Four-digit names
// keep name order equal to creation order up to 9,999 archives.
const char* const MakeArchives = R"PY(
import sys, os, zipfile
out, n = sys.argv[1], int(sys.argv[2])
os.makedirs(out, exist_ok=True)
for a in range(n):
    with zipfile.ZipFile(os.path.join(out, 'archive-%04d.zip' % a), 'w', compression=zipfile.ZIP_DEFLATED) as z:
        for f in range(20):
            z.writestr('folder-%d/sub/file-%02d.txt' % (f % 3, f), ('archive %d file %d\n' % (a, f)) * 20)
)PY";

// The plain loop: one archiver start per archive, a walk that collects every
// file's inner path, removal of the extracted tree.
qint64 plainLoop(const QString& archiver, const QString& scratch, const QStringList& archives, size_t& rows)
{
    namespace sfs = std::filesystem;
    std::vector<std::string> out;
    QElapsedTimer t;
    t.start();
    for (const QString& a : archives) {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        // "--" ends the switches, so an archive path starting with '-' is not read as one.
        p.start(archiver, {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-p"), QStringLiteral("-spd"),
                           QStringLiteral("-o") + scratch + QLatin1Char('/'), QStringLiteral("--"), a});
        p.waitForFinished(-1);
        // Each row is the archive path followed by the file's path below the scratch root; substr
        // keeps the leading separator, so scratch/folder-0/sub/file-00.txt becomes
        // archive-0000.zip/folder-0/sub/file-00.txt.
        const std::string root = encodeNativePath(scratch);
        std::error_code ec;
        // The error_code overloads end the walk on a missing root or a failed step instead of
        // throwing.
        for (auto it = sfs::recursive_directory_iterator(root, ec); it != sfs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_regular_file(ec))
                out.push_back(encodeNativePath(a) + it->path().string().substr(root.size()));
        }
        // Emptying the scratch folder means the next archive's walk sees only its own files.
        sfs::remove_all(root, ec);
    }
    rows = out.size();
    return t.elapsed();
}

// The platform's message box must be a FakeMessageBox, as the cast is unchecked. Clearing it first
// means messages counts only this run's reports, and a fresh window per call starts with empty
// results.
qint64 realRun(Platform& platform, const QStringList& archives, size_t& rows, int& messages)
{
    FakeMessageBox* box = static_cast<FakeMessageBox*>(platform.messageBox);
    box->shown.clear();
    MainWindow form(platform);
    for (const QString& a : archives)
        form.archiveList().append(a);
    QElapsedTimer t;
    t.start();
    // The run advances on events: wait for its end.
    QEventLoop loop;
    // Connected before the start so a finished signal sent during startListing is not missed.
    QObject::connect(&form.listingRun(), &ListingRun::finished, &loop, &QEventLoop::quit);
    form.startListing();
    // The loop runs only while busy, so a run that ends inside startListing does not leave it
    // waiting for a signal already sent.
    if (form.listingBusy())
        loop.exec();
    const qint64 ms = t.elapsed();
    rows = static_cast<size_t>(form.results().count());
    messages = static_cast<int>(box->shown.size());
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // toInt gives 0 for a non-number.
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;

    QTemporaryDir base;
    const QString archivesFolder = base.path() + QStringLiteral("/archives");
    const QString temp = base.path() + QStringLiteral("/tmp");
    QDir().mkpath(temp);
    // Pointing TEMP into base keeps anything placed under TEMP inside base, which is removed with
    // it.
    qputenv("TEMP", QFile::encodeName(temp));
    {
        QProcess py;
        py.setProcessChannelMode(QProcess::ForwardedChannels);
        py.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(MakeArchives), archivesFolder, QString::number(count)});
        if (!py.waitForFinished(-1) || py.exitCode() != 0) {
            std::fprintf(stderr, "could not make the archives\n");
            return 1;
        }
    }
    QStringList archives;
    // Listed by name, so both runs take the archives in the same order.
    for (const QString& n : QDir(archivesFolder).entryList(QDir::Files, QDir::Name))
        archives << archivesFolder + QLatin1Char('/') + n;

    // The plain loop runs the same carried archiver, staged once.
    EmbeddedResourceStore resources;
    const QString plainFolder = base.path() + QStringLiteral("/plain");
    QDir().mkpath(plainFolder);
    // The same archiver bytes the listing run uses, written once and made owner-executable.
    for (const auto& [file, name] :
         {std::pair{CarriedFile::ArchiverLibrary, "7z.so"}, std::pair{CarriedFile::ArchiverProgram, "7z"}}) {
        QFile f(plainFolder + QLatin1Char('/') + QLatin1String(name));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(resources.load(file));
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString plainArchiver = plainFolder + QStringLiteral("/7z");
    const QString plainScratch = plainFolder + QStringLiteral("/tempUnzip");

    // A real launcher, resource store, event pump and free-space check replace the fakes, so the
    // listing run really extracts; dialogs and the message box stay fake.
    FakePlatform fp;
    SpawnedProcessLauncher launcher;
    QtEventPump pump;
    SystemFreeSpace freeSpace;
    fp.platform().processes = &launcher;
    fp.platform().resources = &resources;
    fp.platform().pump = &pump;
    fp.platform().freeSpace = &freeSpace;

    // Warm the caches, then alternate.
    size_t rows = 0;
    int messages = 0;
    // Warm-up on the first 50 archives; its row count is overwritten by the rounds.
    plainLoop(plainArchiver, plainScratch, archives.mid(0, 50), rows);
    std::printf("listing run benchmark: %d archives of 20 files\n", count);
    qint64 plainTotal = 0;
    qint64 runTotal = 0;
    // Two rounds, each running the plain loop and then the listing run. The totals cover both
    // rounds, so the per-archive figures divide by 2 × count.
    for (int round = 1; round <= 2; ++round) {
        size_t plainRows = 0;
        size_t runRows = 0;
        const qint64 plainMs = plainLoop(plainArchiver, plainScratch, archives, plainRows);
        const qint64 runMs = realRun(fp.platform(), archives, runRows, messages);
        plainTotal += plainMs;
        runTotal += runMs;
        std::printf("round %d: plain loop %lld ms (%zu rows), listing run %lld ms (%zu rows, %d message(s)), "
                    "ratio %.3f\n",
                    round, static_cast<long long>(plainMs), plainRows, static_cast<long long>(runMs), runRows, messages,
                    double(runMs) / double(plainMs));
    }
    std::printf("total: plain loop %lld ms, listing run %lld ms, ratio %.3f (%.2f ms vs %.2f ms per archive)\n",
                static_cast<long long>(plainTotal), static_cast<long long>(runTotal),
                double(runTotal) / double(plainTotal), double(plainTotal) / (2.0 * count),
                double(runTotal) / (2.0 * count));
    return 0;
}
