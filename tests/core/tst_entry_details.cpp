// A row's entry details (size, modification time, kind): kept by the results
// store beside each row without changing its text, through removals that
// store rows again; carried to a row sink after the row's bytes; and written
// as ISO 8601 times and JSON strings that stay valid for any name's bytes.
#include "core/results/entry_details.h"
#include "core/results/results_store.h"
#include "core/results/row_sink.h"

#include <QStringDecoder>
#include <QtTest>

#include <string>
#include <vector>

using namespace corvane;

Q_DECLARE_METATYPE(corvane::EntryDetails)

namespace corvane {
// How QCOMPARE shows details that differ.
char* toString(const EntryDetails& d)
{
    return QTest::toString(QStringLiteral("size %1, mtime %2, kind %3")
                               .arg(d.hasSize() ? QString::number(d.size) : QStringLiteral("unknown"),
                                    d.hasTime() ? QString::number(d.mtime) : QStringLiteral("unknown"),
                                    QString::number(int(d.kind))));
}
} // namespace corvane

namespace {

EntryDetails details(uint64_t size, int64_t mtime, EntryKind kind)
{
    EntryDetails d;
    d.size = size;
    d.mtime = mtime;
    d.kind = kind;
    return d;
}

QByteArray toBytes(std::string_view s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A sink that keeps only rows' text, as sinks that know nothing of details.
class TextRows : public RowSink {
public:
    QStringList rows;
    void appendRow(const QString& row) override { rows << row; }
    void clearRows() override { rows.clear(); }
};

constexpr uint64_t Unknown = EntryDetails::UnknownSize;
constexpr int64_t NoTime = EntryDetails::UnknownTime;

} // namespace

class TestEntryDetails : public QObject {
    Q_OBJECT
private slots:
    // Each row keeps its own details whatever they hold, and its text is
    // exactly what it was: rows that share their beginnings (stored as
    // continuations of the row before) as well as rows given whole.
    void storeKeepsDetailsPerRow_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<EntryDetails>("details");
        QTest::newRow("everything unknown") << QByteArray("/a/x.zip/one") << EntryDetails();
        QTest::newRow("a file") << QByteArray("/a/x.zip/two.txt") << details(6, 1714564800, EntryKind::File);
        QTest::newRow("an empty file at the epoch") << QByteArray("/a/x.zip/three") << details(0, 0, EntryKind::File);
        QTest::newRow("a link") << QByteArray("/a/x.zip/sub/link") << details(5, 1714564800, EntryKind::Link);
        QTest::newRow("size only") << QByteArray("/a/x.zip/sub/size") << details(123456789, NoTime, EntryKind::File);
        QTest::newRow("time only, before 1970")
            << QByteArray("/a/x.zip/sub/old") << details(Unknown, -2208988800LL, EntryKind::Unknown);
        QTest::newRow("the largest size and times")
            << QByteArray("/a/x.zip/sub/huge") << details(Unknown - 1, INT64_MAX, EntryKind::Other);
        QTest::newRow("the earliest time") << QByteArray("/b.tar/early") << details(1, NoTime + 1, EntryKind::Folder);
        QTest::newRow("a name that is not UTF-8, with a newline")
            << QByteArray("/b.tar/caf\xe9\nline") << details(42, 1600000001, EntryKind::File);
    }

    void storeKeepsDetailsPerRow()
    {
        ResultsStore store;
        QFETCH(QByteArray, row);
        QFETCH(EntryDetails, details);
        // The row between neighbours that share its beginning, so that it is
        // stored as a continuation, and alone first, stored whole.
        for (const QByteArray& r : {row, row + "-1", row + "-2"}) {
            std::string attached = r.toStdString();
            attachDetails(attached, details, 3);
            store.appendNativeRow(attached);
        }
        // Through appendEntry too, and a row given as text: no details.
        store.appendEntry(row.toStdString() + "-3", details);
        store.append(QStringLiteral("/plain/text/row"));
        QCOMPARE(store.count(), 5);
        std::string bytes;
        for (int p = 1; p <= 4; ++p) {
            QCOMPARE(store.detailsAt(p), details);
            store.nativeBytesAt(p, bytes);
            QCOMPARE(toBytes(bytes), p == 1 ? row : row + '-' + QByteArray::number(p - 1));
        }
        QCOMPARE(store.detailsAt(5), EntryDetails());
        QCOMPARE(store.textAt(5), QStringLiteral("/plain/text/row"));
    }

    // Removing rows stores the row after each removed run again, whole:
    // its details go with it, and every remaining row keeps its own, in
    // both ways removals are made (a few runs, and more than the notices
    // allow).
    void detailsSurviveRemovals_data()
    {
        QTest::addColumn<int>("runs");
        QTest::newRow("three runs") << 3;
        QTest::newRow("many runs") << int(ResultsStore::MaxRemovalNotices) + 5;
    }

    void detailsSurviveRemovals()
    {
        QFETCH(int, runs);
        ResultsStore store;
        const int total = 400;
        auto rowOf = [](int i) {
            return QStringLiteral("/home/user/archive.zip/folder/file-%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        };
        auto detailsOf = [](int i) {
            return details(uint64_t(i) * 1000 + 7, 1600000000 + i, i % 3 == 0 ? EntryKind::Link : EntryKind::File);
        };
        for (int i = 0; i < total; ++i)
            store.appendEntry(rowOf(i).toStdString(), detailsOf(i));
        std::vector<ResultsStore::PositionRange> ranges;
        std::vector<bool> removed(total, false);
        for (int k = 0; k < runs; ++k) {
            const int first = 5 + k * 17;
            const int last = first + 3;
            ranges.push_back({first + 1, last + 1});
            for (int i = first; i <= last; ++i)
                removed[i] = true;
        }
        store.removeRanges(ranges);
        int position = 0;
        for (int i = 0; i < total; ++i) {
            if (removed[i])
                continue;
            ++position;
            QCOMPARE(store.textAt(position), rowOf(i));
            QCOMPARE(store.detailsAt(position), detailsOf(i));
        }
        QCOMPARE(position, store.count());
    }

    // A sink that knows nothing of details gets the row's text alone; a row
    // without details comes through as it is.
    void sinksWithoutDetailsGetTheRowAlone()
    {
        TextRows sink;
        std::string row = "/a/x.zip/caf\xc3\xa9.txt";
        const std::string plain = row;
        attachDetails(row, details(3, 4, EntryKind::File), 9);
        sink.appendNativeRow(row);
        sink.appendNativeRow(plain);
        QCOMPARE(sink.rows, QStringList({QString::fromUtf8("/a/x.zip/caf\xc3\xa9.txt"),
                                         QString::fromUtf8("/a/x.zip/caf\xc3\xa9.txt")}));

        const RowWithDetails parts = detachDetails(row);
        QCOMPARE(toBytes(parts.bytes), QByteArray::fromStdString(plain));
        QVERIFY(parts.hasDetails);
        QCOMPARE(parts.innerStart, size_t(9));
        QCOMPARE(parts.details, details(3, 4, EntryKind::File));
        const RowWithDetails none = detachDetails(plain);
        QVERIFY(!none.hasDetails);
        QCOMPARE(toBytes(none.bytes), QByteArray::fromStdString(plain));
        QCOMPARE(none.details, EntryDetails());
    }

    void isoTimes_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("the epoch") << qint64(0) << QByteArray("1970-01-01T00:00:00Z");
        QTest::newRow("a second before") << qint64(-1) << QByteArray("1969-12-31T23:59:59Z");
        QTest::newRow("May 2024") << qint64(1714564800) << QByteArray("2024-05-01T12:00:00Z");
        QTest::newRow("a leap day") << qint64(951782400 + 3723) << QByteArray("2000-02-29T01:02:03Z");
        QTest::newRow("the last of year 9999") << qint64(253402300799) << QByteArray("9999-12-31T23:59:59Z");
        QTest::newRow("year 10000") << qint64(253402300800) << QByteArray("+10000-01-01T00:00:00Z");
        QTest::newRow("year 0") << qint64(-62167219200) << QByteArray("0000-01-01T00:00:00Z");
        QTest::newRow("year -1") << qint64(-62167219201) << QByteArray("-0001-12-31T23:59:59Z");
        QTest::newRow("1900, no leap day") << qint64(-2203891200) << QByteArray("1900-03-01T00:00:00Z");
    }

    void isoTimes()
    {
        QFETCH(qint64, seconds);
        QFETCH(QByteArray, text);
        std::string out = "x";
        appendIsoTime(out, seconds);
        QCOMPARE(QByteArray::fromStdString(out), "x" + text);
    }

    // JSON strings of names: always valid UTF-8 without a raw control
    // character, whatever the bytes; a byte that is not part of valid UTF-8
    // becomes "\udcXX", and valid UTF-8 stays as it is.
    void jsonStrings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("json");
        // The expected JSON with ' for each double quote.
        auto json = [](const char* text) { return QByteArray(text).replace('\'', '"'); };
        QTest::newRow("plain") << QByteArray("a/b c.txt") << json("'a/b c.txt'");
        QTest::newRow("quote and backslash") << QByteArray("say \"hi\"\\x") << json("'say \\'hi\\'\\\\x'");
        QTest::newRow("control characters") << QByteArray("a\nb\rc\td\x01"
                                                          "e\x7f"
                                                          "f\x1b\b\f")
                                            << json("'a\\nb\\rc\\td\\u0001e\\u007ff\\u001b\\b\\f'");
        QTest::newRow("UTF-8 of every length") << QByteArray("caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80")
                                               << json("'caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80'");
        QTest::newRow("a Latin-1 byte") << QByteArray("caf\xe9.txt") << json("'caf\\udce9.txt'");
        QTest::newRow("bytes that are never UTF-8") << QByteArray("\xff\xfe") << json("'\\udcff\\udcfe'");
        QTest::newRow("a sequence cut short") << QByteArray("\xe6\x97.") << json("'\\udce6\\udc97.'");
        QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << json("'\\udcc0\\udcaf'");
        QTest::newRow("an encoded surrogate") << QByteArray("\xed\xb3\xbf") << json("'\\udced\\udcb3\\udcbf'");
        QTest::newRow("empty") << QByteArray() << json("''");
    }

    void jsonStrings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, json);
        std::string out;
        appendJsonString(out, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        const QByteArray written = QByteArray::fromStdString(out);
        QCOMPARE(written, json);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(written);
        QVERIFY(!utf8.hasError());
        for (const QChar c : text)
            QVERIFY(c.unicode() >= 0x20 && c.unicode() != 0x7f);
    }
};

QTEST_GUILESS_MAIN(TestEntryDetails)
#include "tst_entry_details.moc"
