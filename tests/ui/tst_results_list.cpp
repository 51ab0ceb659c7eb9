// The results list: exact texts from the packed store, check marks, removal
// and clearing, the batched notices to the views, and the list's commands
// (Clear List, double-click and Delete removal with their guards).
#include "core/results/entry_details.h"
#include "fake_platform.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "test_support.h"
#include "ui/main_window.h"

#include <QAbstractItemModelTester>
#include <QHelpEvent>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

using namespace corvane;

namespace {

QStringList shownTexts(const QAbstractItemModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, 0), Qt::DisplayRole).toString();
    return out;
}

// A row's tooltip as the reader sees it: its rich text's lines.
QStringList toolTipLines(const QVariant& tip)
{
    QTextDocument doc;
    doc.setHtml(tip.toString());
    return doc.toPlainText().split(QRegularExpression(QStringLiteral("[\\n\\x{2028}\\x{2029}]")));
}

// Sets the local time zone for the life of the object.
class LocalZone {
public:
    explicit LocalZone(const char* zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

// Notes, for each row it paints, the text the style is given and how it is
// to be cut to the row's room.
class ShownTextProbe : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        mode = o.textElideMode;
        const QWidget* w = o.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        shown[index.row()] = o.fontMetrics.elidedText(o.text, o.textElideMode, room.width() - 2 * margin);
        QStyledItemDelegate::paint(painter, option, index);
    }
    mutable QHash<int, QString> shown;
    mutable Qt::TextElideMode mode = Qt::ElideNone;
};

QString longPath(int n)
{
    return QStringLiteral("/archives/set/a.zip/folder/") + QString(n, QLatin1Char('x'));
}

} // namespace

class TestResultsList : public QObject {
    Q_OBJECT
private slots:
    void textsComeBackExactly_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("plain") << QStringList{"/a.zip/x.txt", "/a.zip/y.txt", "/b.zip/x.txt"};
        QTest::newRow("empty and repeated") << QStringList{"", "same", "same", "", "same"};
        QTest::newRow("accents, CJK, emoji")
            << QStringList{QStringLiteral("/z/é.zip/naïve.txt"), QStringLiteral("/z/é.zip/日本語.txt"),
                           QStringLiteral("/z/é.zip/😀/x"), QStringLiteral("/z/é.zip/😀/y")};
        // Lone surrogates stand for bytes of names that are not UTF-8.
        QTest::newRow("not UTF-8 names") << QStringList{decodeNativePath(std::string("/a.zip/bad\xff\xfe.txt")),
                                                        decodeNativePath(std::string("/a.zip/bad\xff\xfd.txt")),
                                                        decodeNativePath(std::string("\xed\xa0\xbd")),
                                                        decodeNativePath(std::string("/x/\xc3"))};
        // A byte order mark is a character of the name, wherever it stands.
        QTest::newRow("byte order marks")
            << QStringList{QString(QChar(0xFEFF)) + QStringLiteral("/a.zip/x"),
                           QString(QChar(0xFEFF)) + QChar(0xFEFF) + QStringLiteral("y"),
                           QStringLiteral("/a.zip/") + QChar(0xFEFF) + QStringLiteral("z"),
                           QStringLiteral("x") + QChar(0xFEFF) + QStringLiteral("y") + QChar(0xDCFF),
                           QString(QChar(0xFEFF)) + QChar(0xDCFE)};
        QTest::newRow("newline and quotes") << QStringList{"/a.zip/new\nline", "/a.zip/q\"uote", "/a.zip/new\nl"};
        // Shared beginnings that end inside a multi-byte character.
        QTest::newRow("prefix ends mid-character")
            << QStringList{QStringLiteral("/z/abcé1"), QStringLiteral("/z/abcè2"), QStringLiteral("/z/abc😀"),
                           QStringLiteral("/z/abc😁"), QStringLiteral("/z/abc")};
        QTest::newRow("long rows") << QStringList{longPath(5000), longPath(5001), longPath(70000), longPath(3)};
        QStringList chain;
        for (int i = 0; i < 100; ++i)
            chain << QStringLiteral("/very/long/common/archive/path/a.zip/folder/file-%1.txt").arg(i);
        QTest::newRow("long chains of shared beginnings") << chain;
    }
    void strayHalfCharactersShowAsReplacementMarks()
    {
        // A row is kept as the name bytes it stands for; half of a UTF-16
        // pair, which no file name decodes to, has no such bytes.
        ResultsStore m;
        m.append(QString(QChar(0xD83D)) + QStringLiteral("x"));
        QCOMPARE(m.textAt(1), QString(QChar(0xFFFD)) + QStringLiteral("x"));
    }

    void textsComeBackExactly()
    {
        QFETCH(QStringList, rows);
        ResultsStore m;
        for (const QString& r : rows)
            m.append(r);
        QCOMPARE(m.count(), rows.size());
        QCOMPARE(rowsOf(m), rows);
        // Read backwards and at random too: the store rebuilds any row.
        for (int i = rows.size(); i >= 1; --i)
            QCOMPARE(m.textAt(i), rows[i - 1]);
        for (int k = 0; k < 50 && !rows.isEmpty(); ++k) {
            const int i = QRandomGenerator::global()->bounded(rows.size()) + 1;
            QCOMPARE(m.textAt(i), rows[i - 1]);
        }
    }

    // The list shows a row's control characters as "?" (a CR or LF would
    // draw one name as two lines), while the row itself stays as it is.
    void controlCharactersShownAsQuestionMarks_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CR LF") << QStringLiteral("/a.zip/a\r\n/etc/passwd") << QStringLiteral("/a.zip/a?\?/etc/passwd");
        QTest::newRow("TAB, ESC, DEL, NUL") << QStringLiteral("/a.zip/t\tb\x1b[2J\x7f") + QChar(0) + QStringLiteral("e")
                                            << QStringLiteral("/a.zip/t?b?[2J??e");
        QTest::newRow("other characters kept")
            << QStringLiteral("/a.zip/\u0085\u00a0\u2028 ~!") << QStringLiteral("/a.zip/\u0085\u00a0\u2028 ~!");
        // A name that is not UTF-8 keeps its replacement marks.
        QTest::newRow("not UTF-8 with a newline")
            << decodeNativePath(std::string("/a.zip/caf\xe9\nx")) << decodeNativePath(std::string("/a.zip/caf\xe9?x"));
    }
    void controlCharactersShownAsQuestionMarks()
    {
        QFETCH(QString, row);
        QFETCH(QString, shown);
        ResultsStore m;
        m.append(QStringLiteral("/a.zip/before"));
        m.append(row);
        m.flushPendingRows();
        QCOMPARE(m.data(m.index(1), Qt::DisplayRole).toString(), shown);
        QCOMPARE(m.data(m.index(0), Qt::DisplayRole).toString(), QStringLiteral("/a.zip/before"));
        QCOMPARE(m.textAt(2), row);
        std::string bytes;
        m.nativeBytesAt(2, bytes);
        QCOMPARE(QByteArray::fromStdString(bytes), QByteArray::fromStdString(encodeNativePath(row)));
    }

    void removalKeepsOrderAndTexts_data()
    {
        QTest::addColumn<QList<int>>("removals");
        QTest::newRow("first") << QList<int>{1};
        QTest::newRow("last") << QList<int>{40};
        QTest::newRow("middle of a chain") << QList<int>{7, 7, 7};
        QTest::newRow("many") << QList<int>{2, 30, 1, 15, 16, 16, 3};
    }
    void removalKeepsOrderAndTexts()
    {
        QFETCH(QList<int>, removals);
        ResultsStore m;
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            const QString row = QStringLiteral("/common/archive.zip/dir%1/file-%2.txt").arg(i / 10).arg(i);
            m.append(row);
            expected << row;
        }
        m.setCheckedAt(8, true);
        QList<bool> checks(40, false);
        checks[7] = true;
        for (int pos : removals) {
            m.removeAt(pos);
            expected.removeAt(pos - 1);
            checks.removeAt(pos - 1);
            QCOMPARE(rowsOf(m), expected);
        }
        for (int i = 1; i <= m.count(); ++i)
            QCOMPARE(m.checkedAt(i), checks[i - 1]);
        // Appending after removals still gives exact rows.
        for (int i = 0; i < 5; ++i) {
            const QString row = expected.isEmpty() ? QStringLiteral("x") : expected.last() + QString::number(i);
            m.append(row);
            expected << row;
        }
        QCOMPARE(rowsOf(m), expected);
    }

    void removalOfRanges_data()
    {
        QTest::addColumn<QList<int>>("ranges"); // first, last pairs (1-based)
        QTest::newRow("two apart") << QList<int>{5, 9, 20, 20};
        QTest::newRow("unsorted, overlapping, touching") << QList<int>{30, 33, 2, 4, 32, 35, 5, 5};
        QTest::newRow("first and last rows") << QList<int>{1, 3, 38, 40};
        QTest::newRow("more runs than notices: one reset") << QList<int>{};
    }
    void removalOfRanges()
    {
        QFETCH(QList<int>, ranges);
        if (ranges.isEmpty()) {
            for (int p = 1; p <= 40; p += 2) // every other row: 20 runs
                ranges << p << p;
            QVERIFY(size_t(ranges.size() / 2) > ResultsStore::MaxRemovalNotices);
        }
        ResultsStore m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList expected;
        QList<bool> checks;
        for (int i = 0; i < 40; ++i) {
            const QString row = QStringLiteral("/common/archive.zip/dir%1/file-%2.txt").arg(i / 10).arg(i);
            m.append(row);
            m.setCheckedAt(i + 1, i % 3 == 0);
            expected << row;
            checks << (i % 3 == 0);
        }
        std::vector<ResultsStore::PositionRange> runs;
        QList<bool> removed(40, false);
        for (int k = 0; k < ranges.size(); k += 2) {
            runs.push_back({ranges[k], ranges[k + 1]});
            for (int p = ranges[k]; p <= ranges[k + 1]; ++p)
                removed[p - 1] = true;
        }
        for (int i = 39; i >= 0; --i) {
            if (removed[i]) {
                expected.removeAt(i);
                checks.removeAt(i);
            }
        }
        m.removeRanges(runs);
        QCOMPARE(rowsOf(m), expected);
        QCOMPARE(shownTexts(m), expected);
        for (int i = 1; i <= m.count(); ++i)
            QCOMPARE(m.checkedAt(i), checks[i - 1]);
        // Rows appended after the removal are exact as well.
        m.append(expected.last() + QStringLiteral("-more"));
        QCOMPARE(m.textAt(m.count()), expected.last() + QStringLiteral("-more"));
    }

    // A reader started at any row gives each row's bytes, and the count of
    // bytes it shares with the row read before it, also after removals
    // (which store the row after a removed one in full).
    void readersWalkFromAnyRow_data()
    {
        QTest::addColumn<QList<int>>("removals");
        QTest::newRow("as appended") << QList<int>{};
        QTest::newRow("after removals") << QList<int>{3, 17, 17, 40, 1};
    }
    void readersWalkFromAnyRow()
    {
        QFETCH(QList<int>, removals);
        ResultsStore m;
        for (int i = 0; i < 60; ++i)
            m.append(QStringLiteral("/common/archive-%1.zip/dir%2/file-%3.txt").arg(i / 25).arg(i / 7).arg(i));
        m.append(QStringLiteral("/other"));
        for (int pos : removals)
            m.removeAt(pos);
        std::vector<std::string> rows(size_t(m.count()));
        for (int i = 1; i <= m.count(); ++i)
            m.nativeBytesAt(i, rows[size_t(i - 1)]);
        size_t sharedSum = 0;
        for (int start = 1; start <= m.count(); ++start) {
            ResultsStore::RowReader reader(m, start);
            for (int i = start; i <= m.count(); ++i) {
                QVERIFY(!reader.atEnd());
                QCOMPARE(reader.position(), i);
                size_t shared = 99;
                const std::string bytes(reader.next(shared));
                QCOMPARE(bytes, rows[size_t(i - 1)]);
                if (i == start) {
                    QCOMPARE(shared, size_t(0));
                } else {
                    const std::string& before = rows[size_t(i - 2)];
                    QVERIFY(shared <= std::min(before.size(), bytes.size()));
                    QCOMPARE(bytes.substr(0, shared), before.substr(0, shared));
                    sharedSum += shared;
                }
            }
            QVERIFY(reader.atEnd());
        }
        QVERIFY(sharedSum > 0); // the rows were stored sharing their beginnings
    }

    void checkMarks()
    {
        ResultsStore m;
        m.append(QStringLiteral("a"));
        m.append(QStringLiteral("b"));
        m.flushPendingRows();
        QVERIFY(!m.checkedAt(1));
        QVERIFY(!m.checkedAt(2));
        QCOMPARE(m.data(m.index(0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(m.flags(m.index(1)) & Qt::ItemIsUserCheckable);
        QVERIFY(!(m.flags(m.index(1)) & Qt::ItemIsEditable));
        // The view's check box sets the mark through setData.
        QVERIFY(m.setData(m.index(1), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(m.checkedAt(2));
        QVERIFY(!m.checkedAt(1));
        QVERIFY(!m.setData(m.index(1), QStringLiteral("edit"), Qt::EditRole));
        QCOMPARE(m.textAt(2), QStringLiteral("b"));
        m.setCheckedAt(1, true);
        QCOMPARE(m.data(m.index(0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }

    void positionsOutOfRangeFail()
    {
        ResultsStore m;
        m.append(QStringLiteral("a"));
        for (int pos : {0, 2, -1}) {
            QVERIFY_THROWS_EXCEPTION(PlatformError, m.textAt(pos));
            QVERIFY_THROWS_EXCEPTION(PlatformError, m.checkedAt(pos));
            QVERIFY_THROWS_EXCEPTION(PlatformError, m.removeAt(pos));
            QVERIFY_THROWS_EXCEPTION(PlatformError, m.removeRanges({{1, 1}, {pos, pos}}));
        }
        QCOMPARE(m.count(), 1); // a range out of bounds removes nothing
    }

    void viewsHearOfNewRowsInBatches()
    {
        ResultsStore m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        for (int i = 0; i < 10000; ++i)
            m.append(QStringLiteral("/a.zip/%1").arg(i));
        // The store is exact at once; the views hear of the rows when the
        // event loop next runs, in one notice.
        QCOMPARE(m.count(), 10000);
        QCOMPARE(m.textAt(10000), QStringLiteral("/a.zip/9999"));
        QCOMPARE(m.pendingRows(), 10000);
        QCOMPARE(m.rowCount(), 0);
        QTRY_COMPARE(m.rowCount(), 10000);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted[0][1].toInt(), 0);
        QCOMPARE(inserted[0][2].toInt(), 9999);
        QCOMPARE(m.pendingRows(), 0);
    }

    void changesWhileRowsArePending()
    {
        ResultsStore m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.append(QStringLiteral("a"));
        m.append(QStringLiteral("b"));
        m.append(QStringLiteral("c"));
        // Removal first tells the views of the pending rows.
        m.removeAt(2);
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(shownTexts(m), (QStringList{"a", "c"}));
        m.append(QStringLiteral("d"));
        m.setCheckedAt(3, true); // not yet shown: no notice, the mark is kept
        QVERIFY(m.checkedAt(3));
        m.clear();
        QCOMPARE(m.count(), 0);
        QCOMPARE(m.rowCount(), 0);
        QTest::qWait(ResultsStore::FlushIntervalMs * 3);
        QCOMPARE(m.rowCount(), 0);
        m.append(QStringLiteral("e"));
        QTRY_COMPARE(shownTexts(m), QStringList{"e"});
        QVERIFY(!m.checkedAt(1));
    }

    void packedStoreIsSmall()
    {
        // 100,000 rows of 80 unrelated characters: the text itself, a few
        // bytes of length, an 8-byte position and one check bit per row.
        ResultsStore m;
        QRandomGenerator rng(7);
        QString row(80, QLatin1Char(' '));
        for (int i = 0; i < 100000; ++i) {
            for (QChar& c : row)
                c = QChar(char16_t('a' + rng.bounded(26)));
            m.append(row);
        }
        QVERIFY2(m.storageBytes() < size_t(100000) * 100, qPrintable(QString::number(m.storageBytes())));
        // Rows of one archive share their beginnings and take much less.
        ResultsStore shared;
        for (int i = 0; i < 100000; ++i)
            shared.append(QStringLiteral("/home/user/archives/2021/backup-of-projects.zip/src/module/file-%1.cpp")
                              .arg(i, 8, 10, QLatin1Char('0')));
        QVERIFY2(shared.storageBytes() < size_t(100000) * 40, qPrintable(QString::number(shared.storageBytes())));
        m.clear();
        QCOMPARE(m.storageBytes(), size_t(0));
    }

    // ---- the list's commands on the window ----

    void deleteRemovesTheSelectedRuns_data()
    {
        QTest::addColumn<int>("every");   // every this many rows one is selected, from the first
        QTest::addColumn<int>("current"); // the current row before, 0-based
        QTest::addColumn<int>("after");   // the current row after
        // 40 rows: 2 runs (one removal notice each), 20 runs (one reset).
        QTest::newRow("two runs, current row stays") << 20 << 5 << 4;
        QTest::newRow("two runs, current row removed") << 20 << 20 << 18;
        QTest::newRow("many runs, current row stays") << 2 << 5 << 2;
        QTest::newRow("many runs, current row removed") << 2 << 8 << 3;
        QTest::newRow("many runs, current row the first") << 2 << 0 << 0;
    }
    void deleteRemovesTheSelectedRuns()
    {
        QFETCH(int, every);
        QFETCH(int, current);
        QFETCH(int, after);
        FakePlatform fp;
        MainWindow form(fp.platform());
        QStringList expected;
        QList<bool> checks;
        for (int i = 0; i < 40; ++i) {
            const QString row = QStringLiteral("/a.zip/dir/file-%1").arg(i);
            form.results().append(row);
            form.results().setCheckedAt(i + 1, i % 3 == 0);
            if (i % every != 0) {
                expected << row;
                checks << (i % 3 == 0);
            }
        }
        form.results().flushPendingRows();
        QItemSelectionModel* selection = form.resultsView()->selectionModel();
        selection->setCurrentIndex(form.results().index(current), QItemSelectionModel::NoUpdate);
        for (int row = 0; row < 40; row += every)
            selection->select(form.results().index(row), QItemSelectionModel::Select);
        form.resultsKeyPressed(Qt::Key_Delete, Qt::NoModifier);
        QCOMPARE(rowsOf(form.results()), expected);
        for (int i = 1; i <= form.results().count(); ++i)
            QCOMPARE(form.results().checkedAt(i), checks[i - 1]);
        QCOMPARE(selection->currentIndex().row(), after);
        QVERIFY(!selection->hasSelection());
    }

    void removeSelectedRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<bool>("removes");
        QTest::newRow("double-click") << "dblclick" << 0 << true;
        QTest::newRow("Delete") << "key" << int(Qt::Key_Delete) << true;
        QTest::newRow("another key") << "key" << int(Qt::Key_Insert) << false;
        QTest::newRow("Backspace") << "key" << int(Qt::Key_Backspace) << false;
    }
    void removeSelectedRow()
    {
        QFETCH(QString, how);
        QFETCH(int, keyCode);
        QFETCH(bool, removes);
        FakePlatform fp;
        MainWindow form(fp.platform());
        for (const char* r : {"r1", "r2", "r3"})
            form.results().append(QString::fromLatin1(r));
        form.results().flushPendingRows();
        form.resultsView()->setCurrentIndex(form.results().index(1));
        QCOMPARE(form.selectedResultPosition(), 2);
        if (how == QLatin1String("dblclick"))
            form.removeSelectedResult();
        else
            form.resultsKeyPressed(keyCode, Qt::ShiftModifier | Qt::ControlModifier);
        const QStringList expected = removes ? QStringList{"r1", "r3"} : QStringList{"r1", "r2", "r3"};
        QCOMPARE(rowsOf(form.results()), expected);
        QVERIFY(fp.messageBox.shown.empty());
    }

    // With the current row not selected, the row meant is the first selected
    // one, in whatever order the rows were selected.
    void selectedRowWhenTheCurrentOneIsNot()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        for (int i = 0; i < 6; ++i)
            form.results().append(QStringLiteral("r%1").arg(i));
        form.results().flushPendingRows();
        QItemSelectionModel* selection = form.resultsView()->selectionModel();
        selection->setCurrentIndex(form.results().index(0), QItemSelectionModel::NoUpdate);
        QCOMPARE(form.selectedResultPosition(), 0);
        selection->select(form.results().index(4), QItemSelectionModel::Select);
        selection->select(form.results().index(2), QItemSelectionModel::Select);
        QCOMPARE(form.selectedResultPosition(), 3);
        form.removeSelectedResult();
        QCOMPARE(rowsOf(form.results()), (QStringList{"r0", "r1", "r3", "r4", "r5"}));
    }

    void removalGuards_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("select");
        QTest::addColumn<int>("pointer");
        QTest::newRow("hourglass") << 3 << true << int(MainWindow::BusyPointer);
        QTest::newRow("empty list") << 0 << false << int(MainWindow::DefaultPointer);
        QTest::newRow("no selected row") << 3 << false << int(MainWindow::DefaultPointer);
    }
    void removalGuards()
    {
        QFETCH(int, rows);
        QFETCH(bool, select);
        QFETCH(int, pointer);
        FakePlatform fp;
        MainWindow form(fp.platform());
        for (int i = 0; i < rows; ++i)
            form.results().append(QStringLiteral("r%1").arg(i));
        form.results().flushPendingRows();
        if (select)
            form.resultsView()->setCurrentIndex(form.results().index(0));
        form.setPointer(pointer);
        form.removeSelectedResult();
        form.resultsKeyPressed(Qt::Key_Delete, Qt::NoModifier);
        QCOMPARE(form.results().count(), rows);
        QVERIFY(fp.messageBox.shown.empty());
    }

    void clearListActsEvenUnderTheHourglass()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("a"));
        form.results().append(QStringLiteral("b"));
        form.setPointer(MainWindow::BusyPointer);
        form.clearResults();
        QCOMPARE(form.results().count(), 0);
        QCOMPARE(form.resultsView()->model()->rowCount(), 0);
        QVERIFY(fp.messageBox.shown.empty());
        form.clearResults(); // an empty list: nothing to report
        QVERIFY(fp.messageBox.shown.empty());
    }

    // Where each row's inner path begins stays with the row: rows stored as
    // continuations of the row before, a row stored again in full when the
    // row before it goes, rows kept for undo and put back, an archive path
    // long enough to need two bytes for it.
    void innerStartsStayWithTheRows()
    {
        const std::string longArchive = "/deep/" + std::string(300, 'p') + ".zip";
        const std::vector<std::pair<std::string, size_t>> rows{
            {"/set/one.zip/dir/a.txt", 13},
            {"/set/one.zip/dir/b.txt", 13},
            {"/set/one.zip/dir/sub/c.txt", 13},
            {"/set/one.zip/in/two.zip/d.txt", 13},
            {longArchive + "/e.txt", longArchive.size() + 1},
            {"/set/plain/row.txt", 0},
        };
        ResultsStore store;
        for (const auto& [row, innerStart] : rows) {
            if (innerStart == 0) {
                store.append(QString::fromStdString(row));
                continue;
            }
            std::string packed = row;
            attachDetails(packed, EntryDetails(), innerStart);
            store.appendNativeRow(packed);
        }
        const auto innerStarts = [&store] {
            std::vector<size_t> out;
            for (int i = 1; i <= store.count(); ++i)
                out.push_back(store.innerStartAt(i));
            return out;
        };
        QCOMPARE(innerStarts(), (std::vector<size_t>{13, 13, 13, 13, longArchive.size() + 1, 0}));
        // Row 2 is stored as a continuation of row 1: it is stored in full
        // as row 1 goes.
        store.removeAt(1);
        QCOMPARE(store.textAt(1), QStringLiteral("/set/one.zip/dir/b.txt"));
        QCOMPARE(innerStarts(), (std::vector<size_t>{13, 13, 13, longArchive.size() + 1, 0}));
        const ResultsStore::KeptRows kept = store.keepRows(2, 4);
        store.removeRanges({{2, 4}});
        QCOMPARE(innerStarts(), (std::vector<size_t>{13, 0}));
        store.insertKept(kept);
        QCOMPARE(innerStarts(), (std::vector<size_t>{13, 13, 13, longArchive.size() + 1, 0}));
        QCOMPARE(store.textAt(4), QString::fromStdString(longArchive + "/e.txt"));
    }

    // A row's tooltip: the row in full, its size in bytes and short, and its
    // time in local time; "unknown" for what the listing did not give.
    void rowToolTips_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("withDetails");
        QTest::addColumn<qulonglong>("size");
        QTest::addColumn<qlonglong>("mtime");
        QTest::addColumn<QStringList>("lines");
        const qulonglong unknownSize = EntryDetails::UnknownSize;
        const qlonglong unknownTime = EntryDetails::UnknownTime;
        // 2024-05-01T12:00:00Z is 14:00 two hours east of Greenwich.
        QTest::newRow("file with both") << QByteArray("/arch/a.zip/docs/report.pdf") << true << qulonglong(1234567)
                                        << qlonglong(1714564800)
                                        << QStringList{"/arch/a.zip/docs/report.pdf", "Size: 1,234,567 bytes (1.2 MiB)",
                                                       "Modified: 2024-05-01 14:00:00"};
        QTest::newRow("small file") << QByteArray("/a.zip/x") << true << qulonglong(7) << qlonglong(0)
                                    << QStringList{"/a.zip/x", "Size: 7 bytes", "Modified: 1970-01-01 02:00:00"};
        QTest::newRow("one byte") << QByteArray("/a.zip/y") << true << qulonglong(1) << unknownTime
                                  << QStringList{"/a.zip/y", "Size: 1 byte", "Modified: unknown"};
        QTest::newRow("empty file, time before 1970")
            << QByteArray("/a.zip/z") << true << qulonglong(0) << qlonglong(-86400)
            << QStringList{"/a.zip/z", "Size: 0 bytes", "Modified: 1969-12-31 02:00:00"};
        QTest::newRow("time only (a bzip2 stream has no size)")
            << QByteArray("/b.bz2/b") << true << unknownSize << qlonglong(1714564800)
            << QStringList{"/b.bz2/b", "Size: unknown", "Modified: 2024-05-01 14:00:00"};
        QTest::newRow("no details") << QByteArray("/c.zip/c") << false << unknownSize << unknownTime
                                    << QStringList{"/c.zip/c", "Size: unknown", "Modified: unknown"};
        QTest::newRow("huge size") << QByteArray("/d.zip/d") << true << qulonglong(5) * 1024 * 1024 * 1024 * 1024
                                   << unknownTime
                                   << QStringList{"/d.zip/d", "Size: 5,497,558,138,880 bytes (5.0 TiB)",
                                                  "Modified: unknown"};
        // Tags, entities and runs of spaces are the row's own text; a control
        // character shows as "?", as in the list.
        QTest::newRow("markup-like name")
            << QByteArray("<b>x</b>/a.zip/&amp;  two\tspaces") << false << unknownSize << unknownTime
            << QStringList{"<b>x</b>/a.zip/&amp;  two?spaces", "Size: unknown", "Modified: unknown"};
        const QByteArray longRow = "/archives/" + QByteArray(3000, 'n') + ".zip/deep/inner-name.txt";
        QTest::newRow("long row whole") << longRow << true << qulonglong(2048) << unknownTime
                                        << QStringList{QString::fromLatin1(longRow), "Size: 2,048 bytes (2.0 KiB)",
                                                       "Modified: unknown"};
    }
    void rowToolTips()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, withDetails);
        QFETCH(qulonglong, size);
        QFETCH(qlonglong, mtime);
        QFETCH(QStringList, lines);
        LocalZone zone("XST-02:00");
        ResultsStore store;
        // Rows around it, so the row is read from among others.
        store.append(QStringLiteral("/before"));
        if (withDetails) {
            EntryDetails details;
            details.size = size;
            details.mtime = mtime;
            details.kind = EntryKind::File;
            store.appendEntry(row.toStdString(), details);
        } else {
            store.append(QString::fromUtf8(row));
        }
        EntryDetails other;
        other.size = 99;
        store.appendEntry("/after", other);
        store.flushPendingRows();
        QCOMPARE(toolTipLines(store.data(store.index(1), Qt::ToolTipRole)), lines);
        QCOMPARE(toolTipLines(store.data(store.index(2), Qt::ToolTipRole)),
                 (QStringList{"/after", "Size: 99 bytes", "Modified: unknown"}));
    }

    // A row too long for its column keeps its start and its end (the name
    // inside the archive); the tooltip over it tells it whole, and the
    // list's own tooltip stays as it is.
    void longRowsLoseTheirMiddle()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.resize(800, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTableView* view = form.resultsView();
        view->setColumnWidth(0, 300);
        auto* probe = new ShownTextProbe(view);
        view->setItemDelegate(probe);
        const QString longRow = QStringLiteral("/archives/set/") + QString(400, QLatin1Char('m')) +
                                QStringLiteral(".zip/deep/inner-name.txt");
        form.results().append(QStringLiteral("/a.zip/short.txt"));
        form.results().append(longRow);
        form.results().flushPendingRows();
        view->viewport()->repaint();
        QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
        QCOMPARE(probe->mode, Qt::ElideMiddle);
        QVERIFY(probe->shown.contains(1));
        QCOMPARE(probe->shown.value(0), QStringLiteral("/a.zip/short.txt"));
        const QString shown = probe->shown.value(1);
        QVERIFY2(shown.size() < longRow.size(), qPrintable(shown));
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("inner-name.txt")), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("/archives/set/")), qPrintable(shown));

        QCOMPARE(view->toolTip(), QStringLiteral("Move | line to right and out of window to reveal full names."));
        // What the view shows when the pointer rests on the row.
        const QRect rect = view->visualRect(form.results().index(1));
        QHelpEvent help(QEvent::ToolTip, rect.center(), view->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(view->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains(longRow), qPrintable(QToolTip::text().left(200)));
        QVERIFY(QToolTip::text().contains(QStringLiteral("Size: unknown")));
        QToolTip::hideText();
    }

    void viewShowsCheckBoxesAndFollowsAppends()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.resize(800, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (int i = 0; i < 500; ++i)
            form.results().append(QStringLiteral("/a.zip/row-%1").arg(i));
        QTRY_COMPARE(form.resultsView()->model()->rowCount(), 500);
        QTableView* view = form.resultsView();
        const QModelIndex first = form.results().index(0);
        QVERIFY(view->visualRect(first).isValid());
        // A click on the row's check box marks it.
        const QRect rect = view->visualRect(first);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
        QVERIFY(form.results().checkedAt(1));
        QVERIFY(!form.results().checkedAt(2));
    }
};

QTEST_MAIN(TestResultsList)
#include "tst_results_list.moc"
