// The clipboard's text of a table: the checked rows, each cell as shown,
// the columns aligned, and the events let run while it is built.
#include "core/results/clipboard_text.h"
#include "fake_platform.h"

#include <QtTest>

#include <vector>

using namespace corvane;

namespace {

// A plain table of any number of columns.
class PlainTable : public ExportTable {
public:
    struct Row {
        QStringList cells;
        bool checked;
    };
    PlainTable(int columns, std::vector<Row> rows) : m_columns(columns), m_rows(std::move(rows)) {}
    int columnCount() const override { return m_columns; }
    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    QString cellText(int row, int column) const override
    {
        return m_rows.at(static_cast<size_t>(row - 1)).cells.value(column - 1);
    }
    bool checked(int row) const override { return m_rows.at(static_cast<size_t>(row - 1)).checked; }

private:
    int m_columns;
    std::vector<Row> m_rows;
};

} // namespace

class TestClipboardText : public QObject {
    Q_OBJECT
private slots:
    // Several columns: widths from all rows (the unchecked ones too), cells
    // padded with spaces, a TAB between cells, no spaces at a line's end.
    void threeColumnTable_data()
    {
        QTest::addColumn<QString>("checks");
        QTest::addColumn<QString>("expected");
        // Row 3's empty last cell: its padding is cut as trailing spaces,
        // the TAB before it is not a space and stays.
        // Widths: column 1 is 6 ("longer", unchecked row 2), column 2 is 8
        // ("mid-size", unchecked row 2), column 3 is 5 ("third").
        QTest::newRow("rows 1 and 3") << QStringLiteral("x.x")
                                      << QStringLiteral("ab    \t1       \tthird\r\n"
                                                        "c     \t22      \t\r\n");
        QTest::newRow("all rows") << QStringLiteral("xxx")
                                  << QStringLiteral("ab    \t1       \tthird\r\n"
                                                    "longer\tmid-size\tz\r\n"
                                                    "c     \t22      \t\r\n");
        QTest::newRow("no row") << QStringLiteral("...") << QString();
    }
    void threeColumnTable()
    {
        QFETCH(QString, checks);
        QFETCH(QString, expected);
        PlainTable table(
            3, {{{QStringLiteral("ab"), QStringLiteral("1"), QStringLiteral("third")}, checks[0] == 'x'},
                {{QStringLiteral("longer"), QStringLiteral("mid-size"), QStringLiteral("z")}, checks[1] == 'x'},
                {{QStringLiteral("c"), QStringLiteral("22"), QString()}, checks[2] == 'x'}});
        FakeClipboard clipboard;
        FakeEventPump pump;

        copyCheckedRows(clipboard, pump, table);

        QCOMPARE(clipboard.text, expected);
        QVERIFY(clipboard.hasText);
        // Events run before every row of both passes and before every copied cell.
        QCOMPARE(pump.yields, 3LL + 3LL + 3LL * checks.count(QLatin1Char('x')));
    }

    // Any table's cells are copied as shown: control characters as "?",
    // the columns still aligned.
    void controlCharactersInCells()
    {
        PlainTable table(2, {{{QStringLiteral("a\tb"), QStringLiteral("1\n2")}, true},
                             {{QStringLiteral("wider\r"), QStringLiteral("3")}, true}});
        FakeClipboard clipboard;
        FakeEventPump pump;

        copyCheckedRows(clipboard, pump, table);

        QCOMPARE(clipboard.text, QStringLiteral("a?b   \t1?2\r\nwider?\t3\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestClipboardText)
#include "tst_clipboard_text.moc"
