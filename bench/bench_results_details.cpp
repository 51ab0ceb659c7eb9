// Fills a results store with rows as a listing hands them on (file-name
// bytes with the entry's size, time and kind attached, entry_details.h) and
// prints what the store takes: its own bytes and the process's resident
// memory, at the end and at its peak. The same rows without details follow,
// for comparison.
//
//   bench_results_details [rows]    (default 1,000,000)
//
// The rows: 40 archives of 25,000 entries, each row some 80 bytes
// ("/home/user/archives/2024/backup-007.zip/projects/module-12/src/part-3/
// file-0012345.cpp"), sizes spread from a few bytes to some megabytes, times
// over ten years, one link in fifty.
#include "core/results/entry_details.h"
#include "core/results/results_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <string>

using namespace corvane;

namespace {

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long long statusKiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::char_traits<char>::length(key)) + 1)
                .trimmed()
                .split(' ')
                .first()
                .toLongLong();
    return -1;
}

std::string rowBytes(long long i, size_t& innerStart)
{
    char archive[64];
    std::snprintf(archive, sizeof archive, "/home/user/archives/%lld/backup-%03lld.zip", 2015 + i / 100000, i / 25000);
    char inner[96];
    std::snprintf(inner, sizeof inner, "projects/module-%02lld/src/part-%lld/file-%07lld.cpp", i / 500 % 100,
                  i / 50 % 10, i);
    std::string row = archive;
    row += '/';
    innerStart = row.size();
    row += inner;
    return row;
}

EntryDetails detailsOf(long long i, QRandomGenerator& rng)
{
    EntryDetails d;
    d.kind = i % 50 == 49 ? EntryKind::Link : EntryKind::File;
    // Sizes spread over orders of magnitude, as real trees have them.
    const int digits = static_cast<int>(rng.bounded(7));
    uint64_t size = rng.bounded(10);
    for (int k = 0; k < digits; ++k)
        size = size * 10 + rng.bounded(10);
    d.size = d.kind == EntryKind::Link ? 12 + rng.bounded(40) : size;
    // 2014-01-01 plus up to ten years.
    d.mtime = 1388534400 + static_cast<int64_t>(rng.bounded(315360000));
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long long rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const long long before = statusKiB("VmRSS:");

    size_t storeWithDetails = 0;
    long long withDetailsRss = 0;
    {
        ResultsStore store;
        QRandomGenerator rng(2024);
        for (long long i = 0; i < rows; ++i) {
            size_t innerStart = 0;
            std::string row = rowBytes(i, innerStart);
            attachDetails(row, detailsOf(i, rng), innerStart);
            store.appendNativeRow(row);
        }
        store.flushPendingRows();
        storeWithDetails = store.storageBytes();
        withDetailsRss = statusKiB("VmRSS:");
        // A check that the details came through: the last row's.
        QRandomGenerator again(2024);
        EntryDetails last;
        for (long long i = 0; i < rows; ++i)
            last = detailsOf(i, again);
        if (rows > 0 && store.detailsAt(static_cast<int>(rows)) != last) {
            std::printf("the last row's details did not come back\n");
            return 1;
        }
    }
    const long long peakWithDetails = statusKiB("VmHWM:");

    size_t storeWithout = 0;
    {
        ResultsStore store;
        for (long long i = 0; i < rows; ++i) {
            size_t innerStart = 0;
            store.appendNativeRow(rowBytes(i, innerStart));
        }
        store.flushPendingRows();
        storeWithout = store.storageBytes();
    }

    const double mib = 1024.0 * 1024.0;
    std::printf("results store with entry details (%lld rows)\n", rows);
    std::printf("RSS before the rows:              %.1f MiB\n", double(before) / 1024.0);
    std::printf("RSS with the rows:                %.1f MiB (%.1f MiB beyond the empty process)\n",
                double(withDetailsRss) / 1024.0, double(withDetailsRss - before) / 1024.0);
    std::printf("peak RSS (whole process):         %.1f MiB\n", double(peakWithDetails) / 1024.0);
    std::printf("store's own bytes:                %.1f MiB (%.1f bytes/row)\n", double(storeWithDetails) / mib,
                double(storeWithDetails) / double(rows));
    std::printf("the same rows without details:    %.1f MiB (%.1f bytes/row)\n", double(storeWithout) / mib,
                double(storeWithout) / double(rows));
    return 0;
}
