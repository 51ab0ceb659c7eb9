// Appends 1,000,000 rows of 80 characters to the results list of a shown
// (offscreen) main window, turning the event loop as a listing run does,
// and prints the time, the memory per row beyond the empty window, and the
// longest event-loop turn (which bounds the gap between repaints).
//
//   bench_results_append [listing|random] [rows] [window|listview]
//     listing: rows as a listing makes them (archive path + inner path,
//              neighbours share their beginnings); the default
//     random:  80 unrelated random characters per row (the worst case)
//     window:   the window's own results list (the default)
//     listview: for comparison, the same model in a QListView with uniform
//               item sizes instead of the window's view
#include "fake_platform.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QRandomGenerator>
#include <QTableView>

#include <cstdio>

using namespace corvane;

namespace {

long long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

QString listingRow(long long i)
{
    // 80 characters: archive path, "/", inner path.
    const long long archive = i / 20;
    QString row = QStringLiteral("/home/user/archives/batch-%1/archive-%2.zip/src/module/file-%3.txt")
                      .arg(archive / 100, 3, 10, QLatin1Char('0'))
                      .arg(archive, 6, 10, QLatin1Char('0'))
                      .arg(i % 20, 2, 10, QLatin1Char('0'));
    row = row.leftJustified(80, QLatin1Char('x'), true);
    return row;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("listing");
    const long long rows = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1000000;

    const bool listView = argc > 3 && QByteArray(argv[3]) == "listview";
    FakePlatform fp;
    MainWindow form(fp.platform());
    form.runStartup();
    QListView* other = nullptr;
    if (listView) {
        form.resultsView()->setModel(nullptr);
        other = new QListView(&form);
        other->setUniformItemSizes(true);
        other->setModel(&form.results());
        other->setGeometry(form.resultsView()->geometry());
        form.resultsView()->hide();
    }
    QAbstractItemView* view =
        listView ? static_cast<QAbstractItemView*>(other) : static_cast<QAbstractItemView*>(form.resultsView());
    form.show();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    }
    const long long before = rssKiB();

    QRandomGenerator rng(12345);
    QString random(80, QLatin1Char(' '));
    QElapsedTimer total;
    QElapsedTimer sinceTurn;
    total.start();
    sinceTurn.start();
    qint64 longestTurn = 0;
    qint64 longestGap = 0;
    long long turns = 0;
    for (long long i = 0; i < rows; ++i) {
        if (kind == QLatin1String("random")) {
            for (QChar& c : random)
                c = QChar(char16_t(33 + rng.bounded(94)));
            form.results().append(random);
        } else {
            form.results().append(listingRow(i));
        }
        // The run's pump: the event loop turns about every 15 ms.
        if (sinceTurn.elapsed() >= 15) {
            longestGap = std::max(longestGap, sinceTurn.elapsed());
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents();
            longestTurn = std::max(longestTurn, turn.elapsed());
            ++turns;
            sinceTurn.start();
        }
    }
    const qint64 appendMs = total.elapsed();
    QElapsedTimer last;
    last.start();
    while (view->model()->rowCount() < form.results().count())
        QApplication::processEvents();
    QApplication::processEvents();
    const qint64 settleMs = last.elapsed();
    const long long after = rssKiB();

    // Scrolling: jump through the list and repaint each time.
    QElapsedTimer scroll;
    scroll.start();
    qint64 longestScroll = 0;
    for (int k = 0; k <= 100; ++k) {
        QElapsedTimer one;
        one.start();
        view->scrollTo(form.results().index(static_cast<int>((rows - 1) * k / 100)));
        view->viewport()->repaint();
        longestScroll = std::max(longestScroll, one.elapsed());
    }
    const qint64 scrollMs = scroll.elapsed();

    const double deltaMiB = double(after - before) / 1024.0;
    std::printf("results append benchmark (%s rows, %s)\n", qPrintable(kind),
                listView ? "QListView for comparison" : "the window's results list");
    std::printf("rows appended:                 %lld (count %d, shown %d)\n", rows, form.results().count(),
                view->model()->rowCount());
    std::printf("append time:                   %lld ms (%.0f ns/row), then %lld ms until the view had all rows\n",
                static_cast<long long>(appendMs), double(appendMs) * 1e6 / double(rows),
                static_cast<long long>(settleMs));
    std::printf("event-loop turns while appending: %lld; longest turn %lld ms; longest gap between turns %lld ms\n",
                turns, static_cast<long long>(longestTurn), static_cast<long long>(longestGap));
    std::printf("RSS empty window:              %.1f MiB\n", double(before) / 1024.0);
    std::printf("RSS with the rows:             %.1f MiB\n", double(after) / 1024.0);
    std::printf("memory beyond the empty window: %.1f MiB (%.1f bytes/row)\n", deltaMiB,
                double(after - before) * 1024.0 / double(rows));
    std::printf("model's own store:             %.1f MiB (%.1f bytes/row)\n",
                double(form.results().storageBytes()) / (1024.0 * 1024.0),
                double(form.results().storageBytes()) / double(rows));
    std::printf("101 scroll jumps with repaint: %lld ms (longest %lld ms)\n", static_cast<long long>(scrollMs),
                static_cast<long long>(longestScroll));
    return 0;
}
