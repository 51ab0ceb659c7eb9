// "Save Results As Text File" and the Space key of the results list.
#include "core/results/text_export.h"
#include "fake_platform.h"
#include "platform/app_title.h"
#include "test_support.h"
#include "ui/main_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;

namespace {

const QString SaveLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton6_Click ");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

int reportsAt(const FakeMessageBox& box, const QString& location)
{
    int n = 0;
    for (const auto& s : box.shown)
        if (s.caption == QLatin1String("Application Error") && s.text.contains(location))
            ++n;
    return n;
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
        QCOMPARE(pointersSeen, (QList<int>{11, 11, 11}));
        QCOMPARE(form.pointer(), 1);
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
        QCOMPARE(form.pointer(), 0); // never set busy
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
        QCOMPARE(form.pointer(), 1);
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
        QCOMPARE(form.pointer(), 1);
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
            TextFileSaver saver(path);
            saver.open();
            for (int i = 0; i < 100000; ++i)
                saver.writeLine(QStringLiteral("a row that never reaches the file"));
            ::_exit(saver.temporaryPath().isEmpty() ? 0 : 3); // ends without commit or clean-up
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(readAll(path), QByteArray("old\r\n"));
        QCOMPARE(namesIn(m_dir->path()), QStringList{QStringLiteral("results.txt")});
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
