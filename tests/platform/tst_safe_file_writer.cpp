// SafeFileWriter: a file replaced only when every byte was written.
#include "platform/platform_error.h"
#include "platform/safe_file_writer.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;

namespace {

} // namespace

class TestSafeFileWriter : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Bytes reach the file in the order written, whatever their sizes
    // against the buffer: pieces that fill it, that pass it, that go out
    // around it, and room taken but not used.
    void bytesInOrder_data()
    {
        QTest::addColumn<QList<int>>("sizes"); // each a write of that many bytes; negative: room left unused
        const int buffer = int(SafeFileWriter::BufferSize);
        QTest::newRow("nothing") << QList<int>{};
        QTest::newRow("small writes") << QList<int>{1, 7, 300};
        QTest::newRow("the buffer exactly, then more") << QList<int>{buffer, 5};
        QTest::newRow("filling the buffer in two") << QList<int>{buffer - 3, 3, 1};
        QTest::newRow("one byte past the buffer") << QList<int>{10, buffer - 9, 2};
        QTest::newRow("larger than the buffer, behind buffered bytes") << QList<int>{100, 3 * buffer + 17, 100};
        QTest::newRow("room taken and left") << QList<int>{20, -buffer, 30, -5, 40};
    }
    void bytesInOrder()
    {
        QFETCH(QList<int>, sizes);
        const QString path = m_dir->filePath(QStringLiteral("out.bin"));
        writeTestFile(path, "old");
        QByteArray expected;
        {
            SafeFileWriter writer(path);
            writer.open();
            char next = 'a';
            for (int size : sizes) {
                if (size < 0) {
                    // Filled, then not taken: nothing of it may reach the file.
                    std::memset(writer.room(size_t(-size)), '#', size_t(-size));
                    continue;
                }
                const QByteArray bytes(size, next);
                next = next == 'z' ? 'a' : char(next + 1);
                writer.write(bytes.constData(), size_t(bytes.size()));
                expected += bytes;
            }
            writer.commit();
        }
        const QByteArray written = readAll(path);
        QCOMPARE(written.size(), expected.size());
        QVERIFY(written == expected);
        QCOMPARE(namesIn(m_dir->path()), QStringList{QStringLiteral("out.bin")});
    }

    // A writer that is not open (never opened, or committed) takes no bytes.
    void writesNeedAnOpenFile()
    {
        const QString path = m_dir->filePath(QStringLiteral("out.bin"));
        SafeFileWriter writer(path);
        QVERIFY(!writer.isOpen());
        const auto refused = [&](const std::function<void()>& call) {
            try {
                call();
            } catch (const PlatformError& e) {
                return e.number() == 52;
            }
            return false;
        };
        QVERIFY(refused([&] { writer.write("x", 1); }));
        QVERIFY(refused([&] { writer.room(1); }));
        QVERIFY(refused([&] { writer.commit(); }));
        writer.open();
        writer.write("x", 1);
        writer.commit();
        QVERIFY(!writer.isOpen());
        QVERIFY(refused([&] { writer.write("y", 1); }));
        QCOMPARE(readAll(path), QByteArray("x"));
    }

    // A program that ends in the middle of a save (the window closed while
    // the rows are written ends the process at once) leaves the old file as
    // it was and nothing else behind.
    void interruptedSaveLeavesNothingBehind()
    {
        const QString path = m_dir->filePath(QStringLiteral("results.txt"));
        writeTestFile(path, "old\r\n");
        std::fflush(nullptr);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            SafeFileWriter writer(path);
            writer.open();
            const QByteArray row("a row that never reaches the file\r\n");
            for (int i = 0; i < 100000; ++i)
                writer.write(row.constData(), size_t(row.size()));
            ::_exit(writer.temporaryPath().isEmpty() ? 0 : 3); // ends without commit or clean-up
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(readAll(path), QByteArray("old\r\n"));
        QCOMPARE(namesIn(m_dir->path()), QStringList{QStringLiteral("results.txt")});
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir; // a fresh folder for every test
};

QTEST_GUILESS_MAIN(TestSafeFileWriter)
#include "tst_safe_file_writer.moc"
