// Reads the index of 1,000 small zip archives (20 files each) in one process
// and prints the total time and the rows read.
//
//   bench_archive_index [archives]
#include "core/index/archive_index.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace corvane;

namespace {

// Python script run with the output folder and archive count: each archive-NNNN.zip gets 20
// deflated text members spread over three folder-N/sub paths.
const char* const MakeArchives = R"PY(
import sys, os, zipfile
out, n = sys.argv[1], int(sys.argv[2])
os.makedirs(out, exist_ok=True)
for a in range(n):
    with zipfile.ZipFile(os.path.join(out, 'archive-%04d.zip' % a), 'w', compression=zipfile.ZIP_DEFLATED) as z:
        for f in range(20):
            z.writestr('folder-%d/sub/file-%02d.txt' % (f % 3, f), ('archive %d file %d\n' % (a, f)) * 20)
)PY";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A missing argument means 1000; a non-numeric one gives 0 from toInt, which the next check
    // turns into exit 1.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    if (!dir.isValid() || count <= 0)
        return 1;
    const QString folder = dir.path() + QStringLiteral("/archives");
    // Building the archives happens before the timer starts, so it is not measured.
    if (runPython(QString::fromUtf8(MakeArchives), {folder, QString::number(count)}) != 0)
        return 1;
    QStringList archives;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        archives << folder + QLatin1Char('/') + name;

    qint64 rows = 0;
    int declined = 0;
    QElapsedTimer t;
    t.start();
    for (const QString& a : archives) {
        // An empty optional counts as a declined archive and adds no rows.
        const std::optional<QStringList> index = readArchiveIndex(a);
        if (index)
            rows += index->size();
        else
            ++declined;
    }
    const qint64 ms = t.elapsed();
    // The per-archive average is guarded against an empty list to avoid dividing by zero.
    qInfo("archive index: %lld archives, %lld rows, %d declined, %lld ms total (%.3f ms an archive)",
          static_cast<long long>(archives.size()), static_cast<long long>(rows), declined, static_cast<long long>(ms),
          archives.isEmpty() ? 0.0 : double(ms) / archives.size());
    // Exit 0 needs no declines and exactly 20 rows per archive (1000 archives → 20000 rows);
    // otherwise 2.
    return declined == 0 && rows == 20LL * archives.size() ? 0 : 2;
}
