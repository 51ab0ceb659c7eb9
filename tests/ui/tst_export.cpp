// "Save Results As Text File" and the Space key of the results list.
#include "core/results/text_export.h"
#include "fake_platform.h"
#include "platform/app_title.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/unique_fd.h"
#include "test_support.h"
#include "ui/main_window.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace corvane;

namespace {

const QString SaveLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton6_Click ");

int reportsAt(const FakeMessageBox& box, const QString& location)
{
    int n = 0;
    for (const auto& s : box.shown)
        if (s.caption == QLatin1String("Application Error") && s.text.contains(location))
            ++n;
    return n;
}

// Bytes from a literal that may hold NUL bytes.
template <size_t N> QByteArray literalBytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

std::string nativeOf(const QString& path)
{
    return encodeNativePath(path);
}

// Every name below a folder, relative to it, hidden ones and links included.
QStringList treeOf(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// Takes what a pipe or a socket is sent, on a thread of its own, until the
// writer closes its end, or until stop() (then what is already there is still
// taken). The descriptor is a pipe opened for reading without waiting, or a
// listening socket; it stays the caller's.
class Receiver {
public:
    Receiver(int fd, bool listening) : m_fd(fd), m_listening(listening)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Receiver() { stop(); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    QByteArray stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_bytes;
    }

private:
    void run()
    {
        // Only a guard against a hang of the code under test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        UniqueFd accepted;
        int fd = m_listening ? -1 : m_fd;
        bool writerSeen = false;
        while (std::chrono::steady_clock::now() < deadline) {
            const bool stopping = m_stop;
            if (fd < 0) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0)
                    accepted.reset(::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
                if (!accepted.isValid()) {
                    if (stopping)
                        return;
                    continue;
                }
                fd = accepted.get();
                writerSeen = true; // a socket's end is its writer's close
            }
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 20);
            char chunk[65536];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                m_bytes.append(chunk, n);
                writerSeen = true;
                continue;
            }
            // A pipe reads as ended before its writer came, too.
            if ((n == 0 && writerSeen) || stopping)
                return;
        }
    }

    int m_fd;
    bool m_listening;
    std::atomic<bool> m_stop{false};
    QByteArray m_bytes;
    std::thread m_thread;
};

// A listening socket at path; bound through the folder's descriptor when the
// path is too long for a socket address.
UniqueFd listeningSocket(const QString& path)
{
    UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.isValid())
        return {};
    const QFileInfo info(path);
    UniqueFd folder(::open(nativeOf(info.path()).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string where = "/proc/self/fd/" + std::to_string(folder.get()) + "/" + nativeOf(info.fileName());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!folder.isValid() || where.size() >= sizeof(address.sun_path))
        return {};
    std::memcpy(address.sun_path, where.c_str(), where.size() + 1);
    if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(s.get(), 1) != 0)
        return {};
    return s;
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        setApplicationTitle(QStringLiteral("Corvane"));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Every row, checked or not, as one line ended by CR LF; UTF-8 without
    // a byte-order mark; spaces at a row's end kept; the raw byte of a name
    // that is not UTF-8 written back as that byte. No question for a new
    // file, the hourglass while writing, the arrow after, no confirmation.
    void savedBytesForThreeRows()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("/data/a.zip/readme.txt"));
        form.results().append(QStringLiteral("/data/b c.zip/notes  "));
        form.results().append(QStringLiteral("/data/\u00dcber.zip/caf") + QChar(0xDCE9) +
                              QStringLiteral("/\u65e5.txt"));
        form.results().setCheckedAt(2, true);
        const QString path = m_dir->filePath(QStringLiteral("out.txt"));
        fp.dialogs.saveAnswers.push_back(path);
        QList<int> pointersSeen;
        fp.pump.onYield = [&] { pointersSeen << form.pointer(); };

        form.saveResults();

        const QByteArray expected = QByteArray("/data/a.zip/readme.txt\r\n"
                                               "/data/b c.zip/notes  \r\n"
                                               "/data/\xc3\x9c"
                                               "ber.zip/caf\xe9/\xe6\x97\xa5.txt\r\n");
        QCOMPARE(readAll(path), expected);
        QCOMPARE(fp.dialogs.asked.size(), size_t(1));
        QCOMPARE(fp.dialogs.asked[0].kind, QStringLiteral("save"));
        QCOMPARE(fp.dialogs.asked[0].text, QStringLiteral("Save"));
        QCOMPARE(fp.dialogs.asked[0].extra, QStringLiteral("Text Files (*.txt);;All Files (*)"));
        QVERIFY(fp.messageBox.shown.empty());
        QCOMPARE(pointersSeen, (QList<int>{int(MainWindow::BusyPointer), int(MainWindow::BusyPointer),
                                           int(MainWindow::BusyPointer)}));
        QCOMPARE(form.pointer(), int(MainWindow::ArrowPointer));
        QCOMPARE(namesIn(m_dir->path()), QStringList{QStringLiteral("out.txt")});
        QCOMPARE(form.results().count(), 3); // the list is only read
    }

    // Cancelling the dialog or answering No writes nothing.
    void cancelAndNoWriteNothing_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancel, new name") << false << true;
        QTest::newRow("cancel, existing file") << true << true;
        QTest::newRow("No to the overwrite question") << true << false;
    }
    void cancelAndNoWriteNothing()
    {
        QFETCH(bool, existing);
        QFETCH(bool, cancel);
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("row"));
        const QString path = m_dir->filePath(QStringLiteral("keep.txt"));
        if (existing)
            writeTestFile(path, "old content\r\n");
        if (!cancel) {
            fp.dialogs.saveAnswers.push_back(path);
            fp.messageBox.answers.push_back(MessageBox::No);
        }

        form.saveResults();

        if (existing)
            QCOMPARE(readAll(path), QByteArray("old content\r\n"));
        else
            QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(namesIn(m_dir->path()).size(), existing ? 1 : 0);
        QCOMPARE(fp.messageBox.shown.size(), size_t(cancel ? 0 : 1));
        QCOMPARE(form.pointer(), int(MainWindow::DefaultPointer)); // never set busy
        QCOMPARE(fp.pump.yields, 0LL);
    }

    // Yes replaces the whole content; the question is worded as written,
    // with Yes as the default, no icon and the application title.
    void yesReplacesTheFile()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("short"));
        const QString path = m_dir->filePath(QStringLiteral("results.txt"));
        writeTestFile(path, QByteArray(5000, 'o'));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        fp.dialogs.saveAnswers.push_back(path);
        fp.messageBox.answers.push_back(MessageBox::Yes);

        form.saveResults();

        QCOMPARE(readAll(path), QByteArray("short\r\n"));
        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        const FakeMessageBox::Shown& q = fp.messageBox.shown[0];
        QCOMPARE(q.text, QStringLiteral("Are you sure you wish to overwrite ") + path + QStringLiteral(" ?"));
        QCOMPARE(q.caption, QStringLiteral("Corvane"));
        QCOMPARE(q.buttons, MessageBox::YesNo);
        QCOMPARE(q.defaultButton, int(MessageBox::Yes));
        QCOMPARE(q.icon, MessageBox::NoIcon);
        // The replaced file keeps its permission bits, as a truncated one would.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0640);
        QCOMPARE(namesIn(m_dir->path()), QStringList{QStringLiteral("results.txt")});
    }

    // The name is used exactly as typed: no extension is added.
    void nameWithoutExtensionUsedAsIs()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("one"));
        const QString path = m_dir->filePath(QStringLiteral("results"));
        fp.dialogs.saveAnswers.push_back(path);

        form.saveResults();

        QCOMPARE(readAll(path), QByteArray("one\r\n"));
        QCOMPARE(namesIn(m_dir->path()), QStringList{QStringLiteral("results")});
    }

    // An empty list leaves a file of zero bytes, after the question when the
    // file was there.
    void emptyListLeavesZeroBytes_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("existing file") << true;
    }
    void emptyListLeavesZeroBytes()
    {
        QFETCH(bool, existing);
        FakePlatform fp;
        MainWindow form(fp.platform());
        const QString path = m_dir->filePath(QStringLiteral("empty.txt"));
        if (existing)
            writeTestFile(path, "old\r\n");
        fp.dialogs.saveAnswers.push_back(path);

        form.saveResults();

        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(fp.messageBox.shown.size(), size_t(existing ? 1 : 0));
        QCOMPARE(form.pointer(), int(MainWindow::ArrowPointer));
    }

    // A save that cannot finish is reported once, with the command's
    // location, leaves the file that was there as it was and leaves no
    // temporary file behind. The tests run as root, for whom permission bits
    // deny nothing, so the failures are ones that hold for root too: a folder
    // that does not exist, a target that is a folder, a file-size limit
    // (RLIMIT_FSIZE, which the kernel enforces for root as well: the write
    // fails with EFBIG, like a full disk) and the results list cleared while
    // the rows are written.
    void failedSaveReportedOnceOldFileIntact_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("line");
        QTest::newRow("folder does not exist") << QStringLiteral("nofolder") << 128;
        QTest::newRow("target is a folder") << QStringLiteral("folder") << 140;
        QTest::newRow("file-size limit reached while writing") << QStringLiteral("fsize") << 136;
        QTest::newRow("results cleared during the save") << QStringLiteral("cleared") << 136;
    }
    void failedSaveReportedOnceOldFileIntact()
    {
        QFETCH(QString, kind);
        QFETCH(int, line);
        FakePlatform fp;
        MainWindow form(fp.platform());
        const int rows = kind == QLatin1String("fsize") ? 40000 : 50;
        const QString row = QString(78, QLatin1Char('r'));
        for (int i = 0; i < rows; ++i)
            form.results().append(row);

        const QByteArray old("the old results\r\n");
        QString path = m_dir->filePath(QStringLiteral("results.txt"));
        QString watched = m_dir->path();
        if (kind == QLatin1String("nofolder")) {
            path = m_dir->filePath(QStringLiteral("missing/results.txt"));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("results.txt")));
            writeTestFile(path + QStringLiteral("/inside"), "kept");
        } else {
            writeTestFile(path, old);
        }
        fp.dialogs.saveAnswers.push_back(path);

        struct rlimit saved {};
        void (*savedHandler)(int) = SIG_DFL;
        if (kind == QLatin1String("fsize")) {
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            savedHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = saved;
            small.rlim_cur = 1 << 20; // 1 MiB; the rows make some 3 MiB
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        long long clearAt = -1;
        if (kind == QLatin1String("cleared")) {
            fp.pump.onYield = [&] {
                if (fp.pump.yields == 20)
                    form.results().clear(); // as "Clear List" does
            };
            clearAt = 20;
        }

        form.saveResults();

        if (kind == QLatin1String("fsize")) {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, savedHandler);
        }

        QCOMPARE(reportsAt(fp.messageBox, SaveLocation), 1);
        const FakeMessageBox::Shown& report = fp.messageBox.shown.back();
        QVERIFY2(report.text.contains(SaveLocation + QStringLiteral("at line %1\r\r").arg(line)),
                 qPrintable(report.text));
        QCOMPARE(form.pointer(), int(MainWindow::ArrowPointer));
        if (kind == QLatin1String("nofolder")) {
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(namesIn(m_dir->path()).isEmpty());
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QFileInfo(path).isDir());
            QCOMPARE(readAll(path + QStringLiteral("/inside")), QByteArray("kept"));
            QCOMPARE(namesIn(watched), QStringList{QStringLiteral("results.txt")});
        } else {
            QCOMPARE(readAll(path), old);
            QCOMPARE(namesIn(watched), QStringList{QStringLiteral("results.txt")});
        }
        if (clearAt > 0)
            QVERIFY(report.text.startsWith(QStringLiteral("Index out of bounds")));
    }

    // A target that is a link is written through: the link stays, the file
    // it points to gets the rows.
    void linkTargetWrittenThrough()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("through"));
        const QString real = m_dir->filePath(QStringLiteral("real.txt"));
        const QString link = m_dir->filePath(QStringLiteral("link.txt"));
        writeTestFile(real, "old");
        QVERIFY(QFile::link(real, link));
        fp.dialogs.saveAnswers.push_back(link);

        form.saveResults();

        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(real), QByteArray("through\r\n"));
        QCOMPARE(namesIn(m_dir->path()), (QStringList{QStringLiteral("link.txt"), QStringLiteral("real.txt")}));
    }

    // A row's control characters are saved as "?", so a name holding a CR or
    // LF stays one line of the file; every other byte is kept, the raw bytes
    // of a name that is not UTF-8 too. The list keeps the row as it is.
    void controlCharactersSavedAsQuestionMarks_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("CR LF") << QStringLiteral("/a.zip/a\r\n/etc/passwd") << QByteArray("/a.zip/a?\?/etc/passwd\r\n");
        QTest::newRow("TAB, ESC, DEL, BEL")
            << QStringLiteral("/a.zip/t\tb\x1b[2J\x7f\x07.txt") << QByteArray("/a.zip/t?b?[2J??.txt\r\n");
        QTest::newRow("not UTF-8") << decodeNativePath(std::string("/r.tar/caf\xe9\r\xff\x1b]0;x"))
                                   << QByteArray("/r.tar/caf\xe9?\xff?]0;x\r\n");
        QTest::newRow("other characters kept")
            << QStringLiteral("/a.zip/\u0085\u00e9 ~!") << QByteArray("/a.zip/\xc2\x85\xc3\xa9 ~!\r\n");
        const int big = 3 * 1024 * 1024; // longer than the saver's buffer
        QTest::newRow("longer than the saver's buffer") << QString(big, QLatin1Char('x')) + QStringLiteral("\n\u00e9")
                                                        << QByteArray(big, 'x') + QByteArray("?\xc3\xa9\r\n");
    }
    void controlCharactersSavedAsQuestionMarks()
    {
        QFETCH(QString, row);
        QFETCH(QByteArray, saved);
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("/a.zip/first"));
        form.results().append(row);
        form.results().append(QStringLiteral("/a.zip/last"));
        const QString path = m_dir->filePath(QStringLiteral("out.txt"));
        fp.dialogs.saveAnswers.push_back(path);

        form.saveResults();

        QVERIFY(fp.messageBox.shown.empty());
        QCOMPARE(readAll(path), QByteArray("/a.zip/first\r\n") + saved + QByteArray("/a.zip/last\r\n"));
        QCOMPARE(form.results().textAt(2), row);
    }

    // A device, a pipe (FIFO) or a socket the user saves to is written into
    // after the overwrite question, never replaced by a file: it is still of
    // its kind afterwards, and the rows reached it (the device took the
    // writes, the reader of the pipe or socket got every row). The rows are
    // more than a pipe holds, so the writes wait on the reader.
    void specialTargetsWrittenInto_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<bool>("longPath");
        QTest::newRow("character device") << QStringLiteral("device") << false << false;
        QTest::newRow("pipe with a reader") << QStringLiteral("fifo") << false << false;
        QTest::newRow("link to a pipe") << QStringLiteral("fifo") << true << false;
        QTest::newRow("socket with a listener") << QStringLiteral("socket") << false << false;
        QTest::newRow("socket, path too long for an address") << QStringLiteral("socket") << false << true;
    }
    void specialTargetsWrittenInto()
    {
        QFETCH(QString, kind);
        QFETCH(bool, throughLink);
        QFETCH(bool, longPath);
        FakePlatform fp;
        MainWindow form(fp.platform());
        QByteArray expected;
        for (int i = 0; i < 3000; ++i) {
            const QString row = QStringLiteral("/a.zip/folder/file-%1.txt").arg(i, 40, 10, QLatin1Char('0'));
            form.results().append(row);
            expected += row.toUtf8() + "\r\n";
        }
        QString folder = m_dir->path();
        if (longPath) {
            folder += QLatin1Char('/') + QString(100, QLatin1Char('f'));
            QVERIFY(QDir().mkdir(folder));
        }
        const QString special = folder + QStringLiteral("/special");
        const std::string native = nativeOf(special);

        UniqueFd readEnd;
        if (kind == QLatin1String("device")) {
            // A second null device (major 1, minor 3).
            if (::mknod(native.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("making a device needs root");
            UniqueFd probe(::open(native.c_str(), O_WRONLY | O_CLOEXEC));
            if (!probe.isValid())
                QSKIP("devices cannot be opened on this file system");
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.c_str(), 0600), 0);
            readEnd.reset(::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        } else {
            readEnd = listeningSocket(special);
        }
        QVERIFY(kind == QLatin1String("device") || readEnd.isValid());
        struct stat before {};
        QCOMPARE(::lstat(native.c_str(), &before), 0);

        QString target = special;
        if (throughLink) {
            target = m_dir->filePath(QStringLiteral("link"));
            QCOMPARE(::symlink("special", nativeOf(target).c_str()), 0);
        }
        std::unique_ptr<Receiver> receiver;
        if (readEnd.isValid())
            receiver = std::make_unique<Receiver>(readEnd.get(), kind == QLatin1String("socket"));
        fp.dialogs.saveAnswers.push_back(target);
        fp.messageBox.answers.push_back(MessageBox::Yes);

        form.saveResults();
        const QByteArray received = receiver ? receiver->stop() : QByteArray();

        // The overwrite question and nothing else: the save did not fail.
        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        QVERIFY(fp.messageBox.shown[0].text.startsWith(QStringLiteral("Are you sure you wish to overwrite ")));
        QCOMPARE(form.pointer(), int(MainWindow::ArrowPointer));
        struct stat after {};
        QCOMPARE(::lstat(native.c_str(), &after), 0);
        QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        QCOMPARE(after.st_ino, before.st_ino);
        if (kind == QLatin1String("device"))
            QCOMPARE(after.st_rdev, before.st_rdev);
        else
            QVERIFY2(received == expected,
                     qPrintable(QStringLiteral("%1 of %2 bytes arrived").arg(received.size()).arg(expected.size())));
        if (throughLink)
            QVERIFY(QFileInfo(target).isSymLink());
        QStringList names{QStringLiteral("special")};
        if (throughLink)
            names << QStringLiteral("link");
        names.sort();
        QCOMPARE(namesIn(folder), names);
    }

    // A pipe that no program reads from: the save fails at once with a report
    // that says so, instead of waiting for a reader, and the pipe stays.
    void pipeWithoutReaderFailsAtOnce()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("row"));
        const QString path = m_dir->filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(nativeOf(path).c_str(), 0600), 0);
        fp.dialogs.saveAnswers.push_back(path);
        fp.messageBox.answers.push_back(MessageBox::Yes);

        form.saveResults();

        QCOMPARE(reportsAt(fp.messageBox, SaveLocation), 1);
        const QString report = fp.messageBox.shown.back().text;
        QVERIFY2(report.startsWith(QStringLiteral("No program is reading from the pipe: ") + path), qPrintable(report));
        QVERIFY2(report.contains(SaveLocation + QStringLiteral("at line 128\r\r")), qPrintable(report));
        QCOMPARE(form.pointer(), int(MainWindow::ArrowPointer));
        struct stat st {};
        QCOMPARE(::lstat(nativeOf(path).c_str(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QCOMPARE(namesIn(m_dir->path()), QStringList{QStringLiteral("pipe")});
    }

    // The reader of a pipe goes away before the rows are written: the save
    // fails with one report (the program does not end on SIGPIPE) and the
    // pipe stays.
    void pipeReaderGoneReported()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        for (int i = 0; i < 50; ++i)
            form.results().append(QStringLiteral("/a.zip/row-%1").arg(i));
        const QString path = m_dir->filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(nativeOf(path).c_str(), 0600), 0);
        UniqueFd readEnd(::open(nativeOf(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        QVERIFY(readEnd.isValid());
        fp.pump.onYield = [&] {
            if (fp.pump.yields == 10)
                readEnd.reset(); // the reader ends while the rows are being written
        };
        fp.dialogs.saveAnswers.push_back(path);
        fp.messageBox.answers.push_back(MessageBox::Yes);

        form.saveResults();

        QVERIFY(!readEnd.isValid());
        QCOMPARE(reportsAt(fp.messageBox, SaveLocation), 1);
        const QString report = fp.messageBox.shown.back().text;
        QVERIFY2(report.startsWith(QString::fromLocal8Bit(std::strerror(EPIPE)) + QStringLiteral(": ") + path),
                 qPrintable(report));
        QVERIFY2(report.contains(SaveLocation + QStringLiteral("at line 140\r\r")), qPrintable(report));
        struct stat st {};
        QCOMPARE(::lstat(nativeOf(path).c_str(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        // No SIGPIPE is left waiting for the program either.
        sigset_t pending;
        sigemptyset(&pending);
        QCOMPARE(::sigpending(&pending), 0);
        QVERIFY(!sigismember(&pending, SIGPIPE));
    }

    // A link is followed to the file it leads to, also when that file is yet
    // to be made: the file is made where the link points (a relative link
    // read from the link's own folder, chains followed) and every link stays
    // a link. A loop of links fails and leaves the links as they were.
    void linksFollowedToTheirTarget_data()
    {
        // "name>text": the links, made in order; the rows are saved to the
        // first. "@" in a text stands for the test's folder.
        QTest::addColumn<QStringList>("links");
        // Where the rows land, relative to the folder; "" when the save fails.
        QTest::addColumn<QString>("file");
        QTest::newRow("leads nowhere, relative") << QStringList{"saved.txt>sub/new.txt"} << "sub/new.txt";
        QTest::newRow("leads nowhere, relative to its own folder")
            << QStringList{"sub/saved.txt>../other/new.txt"} << "other/new.txt";
        QTest::newRow("leads nowhere, absolute") << QStringList{"saved.txt>@/sub/new.txt"} << "sub/new.txt";
        QTest::newRow("chain that ends nowhere")
            << QStringList{"one>sub/two", "sub/two>../other/three", "other/three>new.txt"} << "other/new.txt";
        QTest::newRow("loop") << QStringList{"a>b", "b>sub/c", "sub/c>../a"} << "";
    }
    void linksFollowedToTheirTarget()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, file);
        const QString folder = m_dir->path();
        QVERIFY(QDir(folder).mkdir(QStringLiteral("sub")));
        QVERIFY(QDir(folder).mkdir(QStringLiteral("other")));
        QStringList expectedTree{QStringLiteral("other"), QStringLiteral("sub")};
        for (const QString& link : links) {
            const QString name = link.section(QLatin1Char('>'), 0, 0);
            const QString text = link.section(QLatin1Char('>'), 1).replace(QLatin1Char('@'), folder);
            QCOMPARE(::symlink(nativeOf(text).c_str(), nativeOf(folder + QLatin1Char('/') + name).c_str()), 0);
            expectedTree << name;
        }
        if (!file.isEmpty())
            expectedTree << file;
        expectedTree.sort();
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("/a.zip/one"));
        form.results().append(QStringLiteral("/a.zip/two"));
        const QString saved = folder + QLatin1Char('/') + links.first().section(QLatin1Char('>'), 0, 0);
        fp.dialogs.saveAnswers.push_back(saved);
        fp.messageBox.answers.push_back(MessageBox::Yes); // the link itself is there

        form.saveResults();

        if (file.isEmpty()) {
            QCOMPARE(reportsAt(fp.messageBox, SaveLocation), 1);
            QVERIFY(fp.messageBox.shown.back().text.contains(SaveLocation + QStringLiteral("at line 128\r\r")));
        } else {
            QCOMPARE(fp.messageBox.shown.size(), size_t(1)); // the question only
            QCOMPARE(readAll(folder + QLatin1Char('/') + file), QByteArray("/a.zip/one\r\n/a.zip/two\r\n"));
        }
        for (const QString& link : links) {
            const QString name = folder + QLatin1Char('/') + link.section(QLatin1Char('>'), 0, 0);
            const QString text = link.section(QLatin1Char('>'), 1).replace(QLatin1Char('@'), folder);
            QVERIFY2(QFileInfo(name).isSymLink(), qPrintable(name));
            char buffer[4096];
            const ssize_t n = ::readlink(nativeOf(name).c_str(), buffer, sizeof buffer);
            QCOMPARE(QByteArray(buffer, int(std::max<ssize_t>(n, 0))), QByteArray::fromStdString(nativeOf(text)));
        }
        QCOMPARE(treeOf(folder), expectedTree);
    }

    // A file the user may write, in a folder where no file can be made (so
    // no temporary file beside it), is written in place: same file, same
    // permissions. Its old contents go only when the first bytes go out, so
    // a save dropped before that leaves it as it was; a failure after that
    // says the old contents are lost. Root may make files in any folder, so
    // as root the save runs in a child process as the user nobody (uid
    // 65534), who owns the file but not the folder.
    void fileInUnwritableFolderWrittenInPlace_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("committed") << QStringLiteral("commit");
        QTest::newRow("dropped before any byte went out") << QStringLiteral("discard");
        QTest::newRow("file-size limit reached while writing") << QStringLiteral("fsize");
    }
    void fileInUnwritableFolderWrittenInPlace()
    {
        QFETCH(QString, how);
        const bool root = ::geteuid() == 0;
        const uid_t user = root ? 65534 : ::geteuid();
        const gid_t group = root ? 65534 : ::getegid();
        // The user nobody must reach the folder: as root it is a folder of
        // this test's own in a place every user may pass through, wherever
        // the temporary folder is.
        std::unique_ptr<QTemporaryDir> passable;
        if (root) {
            const QString base = placeOthersCanPass();
            if (base.isEmpty())
                QSKIP("no folder here that another user may pass through (tried the temporary folder, /var/tmp, /tmp)");
            passable = std::make_unique<QTemporaryDir>(base + QStringLiteral("/corvane-export-XXXXXX"));
            QVERIFY(passable->isValid());
        }
        const QTemporaryDir& dir = passable ? *passable : *m_dir;
        QCOMPARE(::chmod(nativeOf(dir.path()).c_str(), 0755), 0); // the child may pass
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/results.txt");
        const QByteArray old("the old results\r\n");
        writeTestFile(path, old);
        QCOMPARE(::chown(nativeOf(path).c_str(), user, group), 0);
        QCOMPARE(::chmod(nativeOf(path).c_str(), 0640), 0);
        QCOMPARE(::chmod(nativeOf(folder).c_str(), 0555), 0);
        struct stat before {};
        QCOMPARE(::stat(nativeOf(path).c_str(), &before), 0);

        QByteArray rows;
        for (int i = 0; i < 200; ++i)
            rows += QStringLiteral("/a.zip/row-%1.txt\r\n").arg(i).toUtf8();
        int report[2];
        QCOMPARE(::pipe2(report, O_CLOEXEC), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(report[0]);
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))
                ::_exit(77);
            // The case holds only when the folder refuses new files and the
            // file takes writes.
            if (::access(nativeOf(folder).c_str(), W_OK) == 0 || ::access(nativeOf(path).c_str(), W_OK) != 0)
                ::_exit(77);
            int status = 0;
            QByteArray message;
            try {
                TextFileSaver saver(path);
                saver.open();
                if (how == QLatin1String("fsize")) {
                    std::signal(SIGXFSZ, SIG_IGN);
                    struct rlimit small {};
                    small.rlim_cur = small.rlim_max = 100;
                    ::setrlimit(RLIMIT_FSIZE, &small);
                }
                for (const QByteArray& row : rows.split('\n'))
                    if (!row.isEmpty())
                        saver.writeLine(QString::fromUtf8(row.chopped(1)));
                if (how == QLatin1String("discard"))
                    saver.discard();
                else
                    saver.commit();
            } catch (const PlatformError& e) {
                message = e.description().toUtf8();
                status = 4;
            }
            if (::write(report[1], message.constData(), size_t(message.size())) < 0)
                status = 5;
            ::_exit(status);
        }
        ::close(report[1]);
        QByteArray message;
        char chunk[4096];
        for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;)
            message.append(chunk, n);
        ::close(report[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(::chmod(nativeOf(folder).c_str(), 0755), 0);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            QSKIP("no user here for whom the folder refuses new files while the file takes writes");

        struct stat after {};
        QCOMPARE(::stat(nativeOf(path).c_str(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(namesIn(folder), QStringList{QStringLiteral("results.txt")});
        if (how == QLatin1String("commit")) {
            QVERIFY2(WEXITSTATUS(status) == 0, message.constData());
            QCOMPARE(readAll(path), rows);
        } else if (how == QLatin1String("discard")) {
            QVERIFY2(WEXITSTATUS(status) == 0, message.constData());
            QCOMPARE(readAll(path), old);
        } else {
            QCOMPARE(WEXITSTATUS(status), 4);
            QVERIFY2(message.startsWith("File too large: " + path.toUtf8()), message.constData());
            QVERIFY2(message.contains("old contents are lost"), message.constData());
            // The first rows went in before the limit, over the old contents.
            QCOMPARE(readAll(path), rows.left(100));
        }
    }

    // Space sets the check marks of all selected rows at once: the current
    // row's mark flips and every other selected row takes the same mark.
    void spaceTogglesSelectedRows()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        for (int i = 1; i <= 5; ++i)
            form.results().append(QStringLiteral("row %1").arg(i));
        form.results().setCheckedAt(4, true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTableView* view = form.resultsView();
        view->setFocus();
        QTRY_COMPARE(view->model()->rowCount(), 5); // the view hears of new rows shortly after
        QItemSelectionModel* sel = view->selectionModel();
        const auto idx = [&](int position) { return form.results().index(position - 1); };
        sel->setCurrentIndex(idx(2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        sel->select(idx(4), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        sel->select(idx(5), QItemSelectionModel::Select | QItemSelectionModel::Rows);

        const auto marks = [&] {
            QString s;
            for (int i = 1; i <= form.results().count(); ++i)
                s += form.results().checkedAt(i) ? QLatin1Char('x') : QLatin1Char('.');
            return s;
        };
        QTest::keyClick(view, Qt::Key_Space); // through the list's key routing
        QCOMPARE(marks(), QStringLiteral(".x.xx"));
        form.toggleSelectedChecks();
        QCOMPARE(marks(), QStringLiteral("....."));

        // Ctrl+A selects every row; Space then checks them all.
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(sel->selectedRows().size(), 5);
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(marks(), QStringLiteral("xxxxx"));

        // Nothing selected: nothing changes.
        sel->clearSelection();
        form.toggleSelectedChecks();
        QCOMPARE(marks(), QStringLiteral("xxxxx"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir; // a fresh folder for every test
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
