// Finding rows in a million results rows of some 80 characters: the time one
// keystroke in the find bar takes (search and selection), per query, each
// query's selection replacing the one before as in the window.
#include "core/results/results_store.h"
#include "ui/row_finder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace corvane;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ResultsStore store;
    const int rows = 1000000;
    for (int i = 0; i < rows; ++i)
        store.append(QStringLiteral("/home/user/archives/backup-%1.zip/projects/module-%2/source/File_%3.cpp")
                         .arg(i / 5000, 3, 10, QLatin1Char('0'))
                         .arg(i / 50 % 100, 2, 10, QLatin1Char('0'))
                         .arg(i, 7, 10, QLatin1Char('0')));
    store.flushPendingRows();
    std::printf("%d rows of about %d characters\n", store.count(), int(store.textAt(1).size()));
    QItemSelectionModel selection(&store);
    findRows(store, QStringLiteral("warm-up")); // the first pass reads the blocks into the cache
    std::vector<const char*> queries{
        "f", "file_", "source/file_00", "module-42", "BACKUP-123.ZIP", "no such text", "re:file_\\d+5\\.cpp",
        // The keystrokes after: a selection of many ranges replaced by
        // another, rows that nearly all match, an anchor and a class.
        "re:file_\\d+7\\.cpp", "re:\\.cpp$", "re:^/home/user/archives/backup-12[0-4]", "re:module-(42|17)/", "re:\\s"};
    // bench_find_rows QUERY TIMES: that query alone, so many times.
    if (argc > 2)
        queries.assign(size_t(std::max(1, std::atoi(argv[2]))), argv[1]);
    for (const char* q : queries) {
        const QString query = QString::fromLatin1(q);
        QElapsedTimer timer;
        timer.start();
        const RowMatches found = findRows(store, query);
        const qint64 searched = timer.nsecsElapsed();
        selectRows(selection, found.rows);
        const qint64 total = timer.nsecsElapsed();
        std::printf("%-22s %8zu matches  search %7.1f ms  with selection %7.1f ms\n", q, found.rows.size(),
                    searched / 1e6, total / 1e6);
    }
    return 0;
}
