// The rows the find bar selects, kept as runs (RowRanges): what it holds
// against a plain list of rows, and how it follows rows removed from and
// inserted into the list against a selection model's own ranges.
#include "core/results/row_ranges.h"

#include <QItemSelectionModel>
#include <QStringListModel>
#include <QtTest>

#include <algorithm>
#include <random>
#include <vector>

using namespace corvane;

namespace {

// Expands each run into its rows, first and last both included, in run order; on a well-formed set
// the result is ascending.
QList<int> rowsOf(const RowRanges& set)
{
    QList<int> rows;
    for (const RowRanges::Run& run : set.runs()) {
        for (int r = run.first; r <= run.last; ++r)
            rows << r;
    }
    return rows;
}

// Runs sorted, apart from one another, none empty.
bool wellFormed(const RowRanges& set)
{
    // A run must hold at least one row, and it must start at least two past the previous run's
    // last row. For example, runs 3–4 and 5–6 fail because 5 <= 4 + 1, so touching runs must have
    // been joined into one.
    const std::vector<RowRanges::Run>& runs = set.runs();
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].last < runs[i].first || (i > 0 && runs[i].first <= runs[i - 1].last + 1))
            return false;
    }
    return true;
}

std::vector<int> sortedRows(QList<int> rows)
{
    // Sorting here means fromRows always receives ascending rows in these tests.
    std::sort(rows.begin(), rows.end());
    return std::vector<int>(rows.begin(), rows.end());
}

} // namespace

class TestRowRanges : public QObject {
    Q_OBJECT
private slots:
    // Random sets and calls against a row-by-row picture of the same set.
    void matchesARowByRowSet()
    {
        // The fixed seed makes every round repeat with the same sets, so a failure can be
        // replayed.
        std::mt19937 random(7);
        const int rows = 60;
        for (int round = 0; round < 300; ++round) {
            // in[] is the row-by-row picture of the set, with about one row in three picked. It is
            // changed alongside the set at each step.
            std::vector<bool> in(rows);
            std::vector<int> picked;
            for (int r = 0; r < rows; ++r) {
                in[size_t(r)] = random() % 3 == 0;
                if (in[size_t(r)])
                    picked.push_back(r);
            }
            RowRanges set = RowRanges::fromRows(picked);
            QVERIFY(wellFormed(set));
            for (int step = 0; step < 6; ++step) {
                // Rows -1 and 60 lie just outside the list, so contains must answer false for
                // them.
                for (int r = -1; r <= rows; ++r)
                    QCOMPARE(set.contains(r), r >= 0 && r < rows && in[size_t(r)]);
                const int first = int(random() % rows);
                // last can pass the final row (first 57 and last 63, say). within and remove must
                // then clip at 59, as the expected rows below do.
                const int last = first + int(random() % 8);
                const RowRanges part = set.within(first, last);
                QVERIFY(wellFormed(part));
                QList<int> expected;
                for (int r = first; r <= std::min(last, rows - 1); ++r) {
                    if (in[size_t(r)])
                        expected << r;
                }
                QCOMPARE(rowsOf(part), expected);
                // remove reports whether any row was dropped. It clears rows in place without
                // renumbering later ones, which is why the picture clears the same indices and
                // keeps the rest.
                QCOMPARE(set.remove(first, last), !expected.isEmpty());
                for (int r = first; r <= std::min(last, rows - 1); ++r)
                    in[size_t(r)] = false;
                QVERIFY(wellFormed(set));
            }
        }
    }

    // Runs given in any order, overlapping or touching, become one set.
    void fromRunsJoins_data()
    {
        // The runs are given as flat pairs, each a first row and then a last row, both included.
        QTest::addColumn<QList<int>>("runs"); // first, last, first, last, ...
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("apart, out of order") << QList<int>{8, 9, 1, 2} << QList<int>{1, 2, 8, 9};
        QTest::newRow("touching") << QList<int>{3, 4, 5, 6} << QList<int>{3, 4, 5, 6};
        QTest::newRow("one inside another") << QList<int>{2, 9, 4, 5} << QList<int>{2, 3, 4, 5, 6, 7, 8, 9};
        // Runs 5–8 and 2–6 overlap, so they join into 2–8 even though the later run is given
        // first.
        QTest::newRow("overlapping, the later first") << QList<int>{5, 8, 2, 6} << QList<int>{2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("the same run twice") << QList<int>{4, 4, 4, 4} << QList<int>{4};
        QTest::newRow("none") << QList<int>{} << QList<int>{};
    }
    void fromRunsJoins()
    {
        QFETCH(QList<int>, runs);
        QFETCH(QList<int>, rows);
        std::vector<RowRanges::Run> given;
        // The loop stops at i + 1 < size, so an empty list gives no runs and an odd trailing value
        // would be ignored.
        for (int i = 0; i + 1 < runs.size(); i += 2)
            given.push_back({runs[i], runs[i + 1]});
        const RowRanges set = RowRanges::fromRuns(given);
        QVERIFY(wellFormed(set));
        QCOMPARE(rowsOf(set), rows);
    }

    // Rows removed from or inserted into the list: the set follows them as a
    // selection model's ranges follow their rows.
    void followsTheListAsASelectionModel_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("insert"); // else remove
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // These are the selected rows, forming runs 2–4, 8–11, 15 and 20–22 in a list of 30.
        const QList<int> runs{2, 3, 4, 8, 9, 10, 11, 15, 20, 21, 22};
        QTest::newRow("remove before every run") << runs << false << 0 << 1;
        // Removing rows 1–2 drops row 2 and shifts the rest up by two: 3–4 becomes 1–2, and 8–11
        // becomes 6–9.
        QTest::newRow("remove a run's head") << runs << false << 1 << 2;
        QTest::newRow("remove a run's tail") << runs << false << 10 << 13;
        QTest::newRow("remove inside a run") << runs << false << 9 << 10;
        QTest::newRow("remove a whole run") << runs << false << 15 << 15;
        QTest::newRow("remove the rows between two runs") << runs << false << 5 << 7;
        QTest::newRow("remove across runs") << runs << false << 3 << 20;
        QTest::newRow("remove after every run") << runs << false << 23 << 29;
        // Every row goes, so the set must end up empty and rowsRemoved must report that selected
        // rows were dropped.
        QTest::newRow("remove every row") << runs << false << 0 << 29;
        QTest::newRow("insert before every run") << runs << true << 0 << 1;
        QTest::newRow("insert at a run's first row") << runs << true << 8 << 8;
        QTest::newRow("insert inside a run") << runs << true << 10 << 12;
        QTest::newRow("insert at a run's last row") << runs << true << 11 << 11;
        QTest::newRow("insert just after a run") << runs << true << 12 << 13;
        QTest::newRow("insert at the end") << runs << true << 30 << 31;
        // The empty set must stay empty when rows are inserted.
        QTest::newRow("insert into an empty set") << QList<int>{} << true << 4 << 6;
    }
    void followsTheListAsASelectionModel()
    {
        QFETCH(QList<int>, selected);
        QFETCH(bool, insert);
        QFETCH(int, first);
        QFETCH(int, last);
        QStringList texts;
        for (int i = 0; i < 30; ++i)
            texts << QString::number(i);
        QStringListModel list(texts);
        QItemSelectionModel model(&list);
        // Rows are selected one at a time. The model's own handling of the insert or removal below
        // gives the expected rows, whatever ranges it keeps internally.
        for (int r : selected)
            model.select(list.index(r), QItemSelectionModel::Select);
        RowRanges set = RowRanges::fromRows(sortedRows(selected));

        bool dropped = false;
        if (insert) {
            list.insertRows(first, last - first + 1);
            // The set gets the same first and last as the list change, with last - first + 1 rows
            // moved.
            set.rowsInserted(first, last);
        } else {
            list.removeRows(first, last - first + 1);
            // Only removal can drop selected rows, so dropped stays false on the insert rows.
            dropped = set.rowsRemoved(first, last);
        }
        QList<int> expected;
        for (const QModelIndex& i : model.selectedRows())
            expected << i.row();
        std::sort(expected.begin(), expected.end());
        QVERIFY(wellFormed(set));
        QCOMPARE(rowsOf(set), expected);
        bool anyRemoved = false;
        // rowsRemoved must return true exactly when some selected row lay inside the removed
        // range.
        for (int r : selected)
            anyRemoved = anyRemoved || (!insert && r >= first && r <= last);
        QCOMPARE(dropped, anyRemoved);
    }
};

// Only item models and a selection model are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestRowRanges)
#include "tst_row_ranges.moc"
