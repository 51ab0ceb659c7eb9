// Making found rows the results list's selection in the real window, a
// million rows long, offscreen.
//
//   bench_select_rows           per case: selectRows on the window's view,
//                               then the repaint and the events it queued;
//                               next to it the plain way (clear, then select
//                               the ranges) for comparison
//   bench_select_rows N         each case N times (the best is printed)
//   bench_select_rows N CASE    that case alone (by its number, from 1),
//                               selectRows only: for a profiler
#include "core/results/results_store.h"
#include "fake_platform.h"
#include "listing_like_rows.h"
#include "ui/main_window.h"
#include "ui/row_selection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <vector>

using namespace corvane;

namespace {

std::vector<int> everyNth(int rows, int step, int offset)
{
    std::vector<int> out;
    for (int r = offset; r < rows; r += step)
        out.push_back(r);
    return out;
}

std::vector<int> allRows(int rows)
{
    std::vector<int> out(size_t(rows), 0);
    std::iota(out.begin(), out.end(), 0);
    return out;
}

// The selection made the plain way: cleared, then the ranges selected.
void plainSelect(QTableView& view, const std::vector<int>& rows)
{
    QItemSelectionModel& selection = *view.selectionModel();
    selection.clearSelection();
    if (!rows.empty())
        selection.select(rowRanges(*selection.model(), rows), QItemSelectionModel::Select);
}

// The selected rows read from the ranges (selectedRows() asks, for every
// row, every range whether it holds the row: far too slow for 100k ranges).
std::vector<int> selectedOf(const QItemSelectionModel& selection)
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selection.selection()) {
        if (range.left() != 0 || range.right() != selection.model()->columnCount() - 1)
            return {-1};
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

struct Case {
    const char* name;
    std::vector<int> before;
    std::vector<int> after;
};

using Selector = std::function<void(QTableView&, const std::vector<int>&)>;

// Milliseconds for the selection alone and for it with the repaint and
// events, the best of `times` runs.
std::pair<double, double> timeCase(MainWindow& form, const Case& c, const Selector& select, int times)
{
    QItemSelectionModel& selection = *form.resultsView()->selectionModel();
    double bestSelect = 1e9;
    double bestTotal = 1e9;
    for (int t = 0; t < times; ++t) {
        selectRows(*form.resultsView(), c.before);
        form.repaint();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        select(*form.resultsView(), c.after);
        const qint64 selected = timer.nsecsElapsed();
        form.repaint();
        QApplication::processEvents();
        const qint64 total = timer.nsecsElapsed();
        bestSelect = std::min(bestSelect, selected / 1e6);
        bestTotal = std::min(bestTotal, total / 1e6);
        if (selectedOf(selection) != c.after)
            std::printf("  !! %s: not the rows expected\n", c.name);
    }
    return {bestSelect, bestTotal};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int times = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    FakePlatform fake;
    MainWindow form(fake.platform());
    form.resize(900, 700);
    const int rows = 1000000;
    appendListingLikeRows(form.results(), rows);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QApplication::processEvents();

    const std::vector<Case> cases{
        {"100k rows replacing 1 range of 1M", allRows(rows), everyNth(rows, 10, 5)},
        {"100k rows replacing 100k others", everyNth(rows, 10, 7), everyNth(rows, 10, 5)},
        {"1 range of 1M replacing 100k rows", everyNth(rows, 10, 5), allRows(rows)},
        {"the same 100k rows again", everyNth(rows, 10, 5), everyNth(rows, 10, 5)},
        {"50k of them replacing 100k rows", everyNth(rows, 10, 5), everyNth(rows, 20, 5)},
        {"10k rows replacing 100k rows", everyNth(rows, 10, 5), everyNth(rows, 100, 3)},
        {"nothing replacing 100k rows", everyNth(rows, 10, 5), {}},
        {"100k rows replacing nothing", {}, everyNth(rows, 10, 5)},
        {"200k rows replacing 100k others", everyNth(rows, 10, 5), everyNth(rows, 5, 2)},
    };
    if (argc > 2) {
        const Case& c = cases.at(size_t(std::max(1, std::atoi(argv[2])) - 1));
        const auto ours = timeCase(
            form, c, [](QTableView& view, const std::vector<int>& picked) { selectRows(view, picked); }, times);
        std::printf("%-36s %8.1f / %8.1f\n", c.name, ours.first, ours.second);
        return 0;
    }
    std::printf("%d rows; ms, best of %d: selection alone / with repaint and events\n", rows, times);
    std::printf("%-36s %20s %20s\n", "", "plain (clear+select)", "selectRows");
    for (const Case& c : cases) {
        const auto plain = timeCase(form, c, plainSelect, times);
        const auto ours = timeCase(
            form, c, [](QTableView& view, const std::vector<int>& picked) { selectRows(view, picked); }, times);
        std::printf("%-36s %8.1f / %8.1f  %8.1f / %8.1f\n", c.name, plain.first, plain.second, ours.first, ours.second);
        std::fflush(stdout);
    }
    return 0;
}
