// Reads one archive's index, as the listing run does for an archive given
// with --index, and prints the time it took, the rows, the heap the rows hold
// once the read is over and the process's peak resident memory:
//
//   bench_big_index ARCHIVE
//
// Made for a zip of a million entries (bench/make_million_zip.py writes one).
#include "core/index/archive_index.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

using namespace corvane;

namespace {

size_t heapInUse()
{
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_big_index ARCHIVE\n");
        return 2;
    }
    const QString archive = QString::fromLocal8Bit(argv[1]);
    prepareIndexReading();
    const size_t before = heapInUse();
    QElapsedTimer timer;
    timer.start();
    const IndexReadResult result = readArchiveIndexRows(archive, "archive/");
    const qint64 ms = timer.elapsed();
    if (!result.rows) {
        std::fprintf(stderr, "the index was not read\n");
        return 1;
    }
    const size_t rowsHeap = heapInUse() - before;
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("rows %zu, %lld ms, rows' heap %.1f MiB (%.1f bytes a row), peak resident %.1f MiB\n",
                result.rows->size(), static_cast<long long>(ms), rowsHeap / 1048576.0,
                result.rows->empty() ? 0.0 : double(rowsHeap) / double(result.rows->size()), usage.ru_maxrss / 1024.0);
    return 0;
}
