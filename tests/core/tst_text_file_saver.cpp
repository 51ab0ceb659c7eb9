// TextFileSaver: rows as lines of a text file, their control characters
// as "?" (or raw, for rows ended by NUL bytes), over the platform's safe
// file writer.
#include "core/results/text_export.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace corvane;

namespace {

// Bytes from a literal that may hold NUL bytes.
template <size_t N> QByteArray literalBytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

} // namespace

class TestTextFileSaver : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The saver's own rules: a line longer than its buffer, and a discard
    // that removes the temporary file and leaves the target untouched.
    void saverLongLinesAndDiscard()
    {
        const QString path = m_dir->filePath(QStringLiteral("long.txt"));
        const QString longRow = QString(3 * 1024 * 1024, QLatin1Char('x')) + QChar(0x00e9);
        {
            TextFileSaver saver(path);
            saver.open();
            saver.writeLine(QStringLiteral("a"));
            saver.writeLine(longRow);
            saver.writeLine(QStringLiteral("b"));
            saver.commit();
        }
        QCOMPARE(readAll(path), QByteArray("a\r\n") + QByteArray(3 * 1024 * 1024, 'x') + "\xc3\xa9\r\nb\r\n");
        {
            TextFileSaver saver(path);
            saver.open();
            saver.writeLine(QStringLiteral("never committed"));
            // The unfinished file has no name in the folder yet.
            QCOMPARE(saver.temporaryPath(), QString());
            QCOMPARE(namesIn(m_dir->path()), QStringList{QStringLiteral("long.txt")});
        } // the destructor discards
        QCOMPARE(namesIn(m_dir->path()), QStringList{QStringLiteral("long.txt")});
        QCOMPARE(QFileInfo(path).size(), 3 * 1024 * 1024 + 10);
    }

    // The saver's line ends: with CR LF and LF ends control characters are
    // written as "?", for text and bytes alike; rows ended by NUL bytes are
    // written raw.
    void saverLineEnds_data()
    {
        QTest::addColumn<int>("lineEnd");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("CR LF") << int(LineEnd::CrLf) << QByteArray("a?b?c\r\nd?e?\r\n\xc3\xa9?\r\n");
        QTest::newRow("LF") << int(LineEnd::Lf) << QByteArray("a?b?c\nd?e?\n\xc3\xa9?\n");
        QTest::newRow("NUL") << int(LineEnd::Nul) << literalBytes("a\tb\nc\0d\re\x01\0\xc3\xa9\n\0");
    }
    void saverLineEnds()
    {
        QFETCH(int, lineEnd);
        QFETCH(QByteArray, expected);
        const QString path = m_dir->filePath(QStringLiteral("rows.txt"));
        TextFileSaver saver(path, LineEnd(lineEnd));
        saver.open();
        saver.writeLine(QStringLiteral("a\tb\nc"));
        saver.writeBytesLine("d\re\x01", 4);
        saver.writeLine(QStringLiteral("\u00e9\n"));
        saver.commit();
        QCOMPARE(readAll(path), expected);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir; // a fresh folder for every test
};

QTEST_GUILESS_MAIN(TestTextFileSaver)
#include "tst_text_file_saver.moc"
