// Finding rows in a million results rows of some 80 characters.
//
//   bench_find_rows             per query: the search alone, and the search
//                               with the selection replacing the one before
//   bench_find_rows QUERY N     that query alone, N times
//   bench_find_rows window      the window's find bar, typed into keystroke
//                               by keystroke: per keystroke, the time from
//                               the key to the repainted window (search,
//                               selection, count, scroll and paint)
#include "core/find/row_finder.h"
#include "core/results/results_store.h"
#include "fake_platform.h"
#include "listing_like_rows.h"
#include "ui/main_window.h"
#include "ui/results_selection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace corvane;

namespace {

const std::vector<const char*> Queries{
    "f", "file_", "source/file_00", "module-42", "BACKUP-123.ZIP", "no such text", "re:file_\\d+5\\.cpp",
    // The queries after: a selection of many ranges replaced by another,
    // rows that nearly all match, an anchor and a class.
    "re:file_\\d+7\\.cpp", "re:\\.cpp$", "re:^/home/user/archives/backup-12[0-4]", "re:module-(42|17)/", "re:\\s"};

int searchAlone(int argc, char** argv)
{
    ResultsStore store;
    appendListingLikeRows(store, 1000000);
    std::printf("%d rows of about %d characters\n", store.count(), int(store.textAt(1).size()));
    ResultsSelection selection(&store);         // the results list's, as the find bar fills it
    findRows(store, QStringLiteral("warm-up")); // the first pass reads the blocks into the cache
    std::vector<const char*> queries = Queries;
    if (argc > 2)
        queries.assign(size_t(std::max(1, std::atoi(argv[2]))), argv[1]);
    for (const char* q : queries) {
        const QString query = QString::fromLatin1(q);
        QElapsedTimer timer;
        timer.start();
        const RowMatches found = findRows(store, query);
        const qint64 searched = timer.nsecsElapsed();
        selection.selectFoundRows(found.rows);
        const qint64 total = timer.nsecsElapsed();
        std::printf("%-40s %8zu matches  search %7.1f ms  with selection %7.1f ms\n", q, found.rows.size(),
                    searched / 1e6, total / 1e6);
    }
    return 0;
}

int typedInWindow()
{
    FakePlatform fake;
    MainWindow form(fake.platform());
    form.resize(900, 700);
    appendListingLikeRows(form.results(), 1000000);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    form.findPanel().activate();
    QApplication::processEvents();
    std::printf("%d rows; ms per keystroke, from the key to the repainted window\n", form.results().count());
    // Each query typed into an empty field; "<" is the Left key, so the
    // last ones change a selection of 100,000 separate rows into another.
    std::vector<const char*> typed = Queries;
    typed.push_back("5.cpp");
    typed.push_back("re:[5]\\.cpp<<<<<<7");
    typed.push_back("re:file_\\d+[57]<<<<\b8");
    for (const char* q : typed) {
        const QString query = QString::fromLatin1(q);
        form.findPanel().field()->clear();
        QApplication::processEvents();
        std::vector<double> times;
        for (QChar c : query) {
            QElapsedTimer timer;
            timer.start();
            if (c == QLatin1Char('<'))
                QTest::keyClick(form.findPanel().field(), Qt::Key_Left);
            else if (c == QLatin1Char('\b'))
                QTest::keyClick(form.findPanel().field(), Qt::Key_Backspace);
            else
                QTest::keyClick(form.findPanel().field(), c.toLatin1());
            form.repaint();
            QApplication::processEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        const double worst = *std::max_element(times.begin(), times.end());
        std::printf("%-40s %-16s worst %6.1f  last %6.1f  (", qPrintable(form.findPanel().field()->text()),
                    qPrintable(form.findPanel().status()->text()), worst, times.back());
        for (size_t i = 0; i < times.size(); ++i)
            std::printf("%s%.0f", i ? " " : "", times[i]);
        std::printf(")\n");
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "window") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return typedInWindow();
    }
    QCoreApplication app(argc, argv);
    return searchAlone(argc, argv);
}
