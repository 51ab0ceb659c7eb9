// Finding rows in the results store (the find bar's search, without a
// window): plain text over the rows' bytes, regular expressions over many
// rows at once, the split among threads, and which rows count as plain ASCII.
#include "core/find/plain_ascii.h"
#include "core/find/row_finder.h"
#include "core/results/results_store.h"
#include "core/results/row_text.h"

#include <QRegularExpression>
#include <QtTest>

#include <string>
#include <vector>

using namespace corvane;

namespace {

const QStringList Rows{
    "/x/Docs.zip/README.txt",                  // 0
    "/x/docs.zip/guide/intro.md",              // 1
    "/x/src.zip/main.c",                       // 2
    "/x/src.zip/Readme.MD",                    // 3
    "/x/src.zip/lib/readme-old.md",            // 4
    QString::fromUtf8("/x/Ünï.zip/Größe.txt"), // 5
    "/x/odd.zip/a\tb.txt",                     // 6: shown as "a?b.txt"
};

} // namespace

class TestFindRows : public QObject {
    Q_OBJECT
private slots:
    // Which rows are plain ASCII, and which of those hold a control
    // character, read a word at a time: a byte of 0x80 or above, or a
    // control byte, is seen wherever it stands (in a full word of eight or
    // in the bytes after the last one) and its neighbours 0x7f/0x80 and
    // 0x1f/0x20 are told apart.
    void plainAscii_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ascii");
        QTest::addColumn<bool>("controls");
        QTest::newRow("empty") << QByteArray() << true << false;
        QTest::newRow("short, printable") << QByteArray("a.txt") << true << false;
        QTest::newRow("one word, printable") << QByteArray("/a/b.txt") << true << false;
        QTest::newRow("words and a tail, printable") << QByteArray("/x/src.zip/Readme.MD ~") << true << false;
        QTest::newRow("0x80 in a word") << QByteArray("/x/a\x80.txt/more") << false << false;
        QTest::newRow("0xff in the tail") << QByteArray("/x/abcde\xff") << false << false;
        QTest::newRow("UTF-8 in the second word") << QByteArray("/x/a.zip/Gr\xc3\xb6\xc3\x9f") << false << false;
        QTest::newRow("tab in a word") << QByteArray("/x/a\tb.txt/more") << true << true;
        QTest::newRow("0x1f in the tail") << QByteArray("/x/abcde\x1f") << true << true;
        QTest::newRow("0x7f in a word") << QByteArray("abc\x7f"
                                                      "defgh")
                                        << true << true;
        QTest::newRow("0x7f in the tail") << QByteArray("abcdefgh\x7f") << true << true;
        QTest::newRow("NUL in a word") << QByteArray("abc\0defgh", 9) << true << true;
        QTest::newRow("0x20 and 0x7e are printable") << QByteArray("        ~~~~~~~~ ~") << true << false;
        QTest::newRow("a control, then 0x80 later") << QByteArray("\x01"
                                                                  "abcdefghij\x80")
                                                    << false << false;
    }
    void plainAscii()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ascii);
        QFETCH(bool, controls);
        const std::string_view view(bytes.constData(), size_t(bytes.size()));
        QCOMPARE(isPlainAscii(view), ascii);
        bool found = !controls; // to see that it is set
        QCOMPARE(isPlainAscii(view, &found), ascii);
        if (ascii)
            QCOMPARE(found, controls);
    }

    // Every single byte value at every place of rows of 1 to 20 bytes,
    // against the byte-by-byte rule.
    void plainAsciiEachByteAnywhere()
    {
        for (size_t length = 1; length <= 20; ++length) {
            for (size_t at = 0; at < length; ++at) {
                for (int b = 0; b < 256; ++b) {
                    std::string row(length, 'm');
                    row[at] = char(b);
                    bool controls = false;
                    const bool ascii = isPlainAscii(row, &controls);
                    QVERIFY2(ascii == (b < 0x80),
                             qPrintable(QStringLiteral("%1 at %2 of %3").arg(b).arg(at).arg(length)));
                    if (ascii)
                        QVERIFY2(controls == isControlCharacter(char32_t(b)),
                                 qPrintable(QStringLiteral("%1 at %2 of %3").arg(b).arg(at).arg(length)));
                }
            }
        }
    }

    // An expression runs over many rows joined in one buffer; what it finds
    // must be what it finds on each row alone.
    void expressionsMatchAsOnEachRowAlone_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("atLeast"); // rows it must find, so the case is not empty
        QTest::newRow("alternation") << "readme\\.txt|\\.MD$" << 2;
        QTest::newRow("case") << "DOCS\\.zip/r" << 1;
        QTest::newRow("class and anchors") << "^/x/[a-z]+\\.zip/[^/]*$" << 4;
        QTest::newRow("negated class up to the next row") << "md[^q]*/x/" << 0;
        QTest::newRow("white space up to the next row") << "\\.md\\s*/" << 0;
        QTest::newRow("end of a row then the next") << "md$\\W*^/" << 0;
        QTest::newRow("word boundary at either end") << "\\b/x\\B|txt\\b" << 3;
        QTest::newRow("empty at the end") << "$" << 1;
        QTest::newRow("possessive") << "[a-z]++\\.md" << 3;
        QTest::newRow("lookahead: row by row") << "zip(?=/g)" << 1;
        QTest::newRow("control character shown as ?") << "a\\?b" << 1;
        QTest::newRow("in nearly every row") << "/n\\d" << 2900;
        QTest::newRow("in stretches of rows") << "/f\\.zip$" << 1400;
        QTest::newRow("empty rows, one ending a batch") << "^$" << 4;
        QTest::newRow("start of every row") << "^" << 3001;
    }
    void expressionsMatchAsOnEachRowAlone()
    {
        QFETCH(QString, pattern);
        QFETCH(int, atLeast);
        ResultsStore store;
        // Enough rows for many batches, dense and sparse stretches, and
        // rows of other than ASCII between them.
        // Empty rows stand before a row of other than ASCII and last, where
        // each ends its batch.
        for (int i = 0; i < 3000; ++i)
            store.append(i % 1000 < 7    ? Rows.at(i % 1000)
                         : i % 1000 == 7 ? QString()
                         : i % 1000 == 8 ? QString::fromUtf8("/x/ünï")
                                         : QStringLiteral("/x/n%1/%2").arg(i).arg(i / 500 % 2 ? "f.zip" : "g"));
        store.append(QString());
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        QVERIFY(re.isValid());
        std::vector<int> alone;
        for (int r = 0; r < store.count(); ++r) {
            if (re.match(rowText(store.textAt(r + 1))).hasMatch())
                alone.push_back(r);
        }
        QVERIFY2(int(alone.size()) >= atLeast, qPrintable(QString::number(alone.size())));
        const RowMatches found = findRows(store, QStringLiteral("re:") + pattern);
        QVERIFY(found.valid);
        QCOMPARE(found.rows, alone);
    }

    // A large list is searched by several threads, each from its own row on,
    // and a row that begins like the one before is searched only past the
    // shared part. Whatever the query, the rows found must be those that
    // match one by one, in order.
    void largeListsMatchAsEachRowAlone_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("atLeast"); // rows it must find, so the case is not empty
        QTest::newRow("one letter") << "q" << 1000;
        QTest::newRow("across the shared part") << "b/c" << 1000;
        QTest::newRow("in the archive's name, any case") << "ARCHIVE-7" << 1000;
        QTest::newRow("repeating letters") << "aab" << 1000;
        QTest::newRow("nowhere") << "zzzz" << 0;
        QTest::newRow("non-ASCII text") << QString::fromUtf8("ÄB") << 100;
        QTest::newRow("the shown ? of a control character, and ?") << "b?a" << 200;
        QTest::newRow("? alone") << "?" << 200;
        QTest::newRow("k, also as the Kelvin sign") << "kab" << 100;
        QTest::newRow("s, also as the long s") << "/sc" << 100;
        QTest::newRow("not across a byte order mark") << "xy" << 0;
        QTest::newRow("with the byte order mark") << QStringLiteral("X") + QChar(0xFEFF) + QStringLiteral("y") << 100;
        QTest::newRow("a character that is ASCII in another case")
            << QString(QChar(0x212A)) + QStringLiteral("/arch") << 100000; // the Kelvin sign
        QTest::newRow("expression") << "re:q[ab]*c$" << 1000;
        QTest::newRow("expression, row by row") << "re:(?<=/)ab(?!a)" << 1000;
        QTest::newRow("expression, empty") << "re:" << 149000; // not the rows of other than UTF-8
        // Some rows make the pattern give up (its match limit): on its own,
        // each such row is no match, and the rows after it still count.
        QTest::newRow("expression that gives up on some rows") << "re:(a+)+c" << 1000;
    }
    void largeListsMatchAsEachRowAlone()
    {
        QFETCH(QString, query);
        QFETCH(int, atLeast);
        ResultsStore store;
        uint32_t seed = 12345;
        const auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        const QString letters = QStringLiteral("abcq/");
        QString row;
        for (int i = 0; i < 150000; ++i) {
            if (i % 2000 == 1999) {
                store.append(QStringLiteral("/x/") + QString(40, QLatin1Char('a'))); // makes (a+)+c give up
                continue;
            }
            // Rows that share most of their beginning with the row before,
            // as a listing's do.
            QString name;
            for (uint32_t k = 0, n = 1 + next(12); k < n; ++k)
                name += letters.at(int(next(uint32_t(letters.size()))));
            if (i % 997 == 0)
                name += QString::fromUtf8("/äb");
            if (i % 1009 == 0)
                name += QStringLiteral("b\ta");
            if (i % 1013 == 0)
                name += QStringLiteral("b?a");
            // The Kelvin sign and the long s are "k" and "s" in another case;
            // a byte order mark is a character between its neighbours.
            if (i % 1019 == 0)
                name += QString(QChar(0x212A)) + QStringLiteral("ab");
            if (i % 1021 == 0)
                name += QStringLiteral("/") + QChar(0x017F) + QStringLiteral("c");
            if (i % 1031 == 0)
                name += QStringLiteral("x") + QChar(0xFEFF) + QStringLiteral("y") + QChar(0xDCFF);
            row = QStringLiteral("/home/uk/ARCHIVE-%1.zip/%2/%3").arg(i / 3000).arg(i / 40 % 7).arg(name);
            store.append(row);
        }
        const bool expression = query.startsWith(QLatin1String("re:"));
        const QRegularExpression re(query.mid(3), QRegularExpression::CaseInsensitiveOption);
        std::vector<int> alone;
        for (int r = 0; r < store.count(); ++r) {
            const QString shown = rowText(store.textAt(r + 1));
            if (expression ? re.match(shown).hasMatch() : shown.contains(query, Qt::CaseInsensitive))
                alone.push_back(r);
        }
        QVERIFY2(int(alone.size()) >= atLeast, qPrintable(QString::number(alone.size())));
        const RowMatches found = findRows(store, query);
        QVERIFY(found.valid);
        QCOMPARE(found.rows.size(), alone.size());
        QCOMPARE(found.rows, alone);
    }

    // A row searched as text (it holds a Kelvin sign) tells nothing of where
    // the row before it held the query: the row after is searched whole.
    void rowAfterOneSearchedAsText()
    {
        ResultsStore store;
        store.append(QStringLiteral("/archive.zip/kab"));
        store.append(QStringLiteral("/archive.zip/xyzw") + QChar(0x212A));
        store.append(QStringLiteral("/archive.zip/xyzwv"));
        store.append(QStringLiteral("/archive.zip/xyzw") + QChar(0x212A) + QStringLiteral("ab"));
        QCOMPARE(findRows(store, QStringLiteral("kab")).rows, (std::vector<int>{0, 3}));
    }
};

QTEST_GUILESS_MAIN(TestFindRows)
#include "tst_find_rows.moc"
