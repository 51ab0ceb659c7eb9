// Removing the selected rows of the results list of a shown (offscreen) main
// window with the Delete key's command: every other row of 200,000 (100,000
// runs of one row) and of 400,000 (200,000 runs), one block of 500,000 of
// 1,000,000, and a few runs.
// Prints the time each removal takes, the selection made beforehand not
// counted, and then the time its undo (Ctrl+Z) takes to bring the rows back
// and select them.
//
//   bench_remove_rows [case]   case: alternate, separate, block, runs; all by default
#include "fake_platform.h"
#include "listing_like_rows.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTableView>

#include <cstdio>
#include <cstring>

using namespace corvane;

namespace {

struct Case {
    const char* name;
    int rows;
    int firstSelected; // the first row of each selected run, 0-based
    int runLength;     // rows in each selected run
    int runEvery;      // a run starts every this many rows
    int runs;
};

void measure(const Case& c)
{
    FakePlatform fp;
    MainWindow form(fp.platform());
    appendListingLikeRows(form.results(), c.rows);
    form.show();
    QApplication::processEvents();
    // Ticks on some rows, so the marks move with the rows that stay.
    for (int i = 1; i <= c.rows; i += 3)
        form.results().setCheckedAt(i, true);

    QItemSelection selection;
    int selected = 0;
    for (int k = 0; k < c.runs; ++k) {
        const int top = c.firstSelected + k * c.runEvery;
        const int bottom = std::min(top + c.runLength, c.rows) - 1;
        selection.append(QItemSelectionRange(form.results().index(top), form.results().index(bottom)));
        selected += bottom - top + 1;
    }
    form.resultsView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    form.removeSelectedResults();
    const qint64 removed = timer.nsecsElapsed();
    QApplication::processEvents(); // the view lays itself out again
    const qint64 shown = timer.nsecsElapsed();
    const int left = form.results().count();

    timer.restart();
    form.undoRemoval();
    const qint64 undone = timer.nsecsElapsed();
    QApplication::processEvents();
    const qint64 undoneShown = timer.nsecsElapsed();
    int back = 0;
    for (const RowRanges::Run& run : form.resultsSelection().selectedRuns().runs())
        back += run.last - run.first + 1;
    std::printf("%-10s %8d rows, %8d selected in %6d runs: removal %9.1f ms, then shown %9.1f ms; %d rows left\n"
                "%-10s undo %9.1f ms, then shown %9.1f ms; %d rows, %d selected\n",
                c.name, c.rows, selected, c.runs, removed / 1e6, shown / 1e6, left, "", undone / 1e6, undoneShown / 1e6,
                form.results().count(), back);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Case cases[] = {
        {"alternate", 200000, 0, 1, 2, 100000},
        {"separate", 400000, 0, 1, 2, 200000},
        {"block", 1000000, 250000, 500000, 1000000, 1},
        {"runs", 1000000, 1000, 1000, 50000, 20},
    };
    for (const Case& c : cases) {
        if (argc > 1 && std::strcmp(argv[1], c.name) != 0)
            continue;
        measure(c);
    }
    return 0;
}
