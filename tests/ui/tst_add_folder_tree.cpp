// "Add All Zip Files In Folder": the prompts and settings, the breadth-first
// search with its folder rules, the file rules, and the busy pointer.
#include "core/archive_list/addable_files.h"
#include "core/folder_tree/folder_search.h"
#include "fake_platform.h"
#include "platform/app_title.h"
#include "platform/file_system.h"
#include "ui/main_window.h"
#include "window_support.h"

#include <QDir>
#include <QFile>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

void link(const QString& target, const QString& at)
{
    QVERIFY2(::symlink(target.toLocal8Bit().constData(), at.toLocal8Bit().constData()) == 0, qPrintable(at));
}

const QString ExtensionPrompt = QStringLiteral(
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");

// Runs a piece of code with the rights of an ordinary user, so that a folder
// without permissions really is unreadable (root reads every folder). When
// the tests already run as an ordinary user, it simply runs the code.
class OrdinaryUser {
public:
    OrdinaryUser()
    {
        if (::geteuid() == 0) {
            m_dropped = ::seteuid(65534) == 0; // nobody
            m_failed = !m_dropped;
        }
    }
    ~OrdinaryUser()
    {
        if (m_dropped && ::seteuid(0) != 0)
            qFatal("cannot return to root");
    }
    bool failed() const { return m_failed; }

private:
    bool m_dropped = false;
    bool m_failed = false;
};

bool canList(const QString& folder)
{
    DIR* d = ::opendir(folder.toLocal8Bit().constData());
    if (!d)
        return false;
    ::closedir(d);
    return true;
}

} // namespace

class TestAddFolder : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_root; // the fixture tree

private slots:
    void initTestCase()
    {
        // Readable by an ordinary user too (see OrdinaryUser): as root, in a
        // place every user may pass through, wherever the temporary folder is.
        const QString passable = ::geteuid() == 0 ? placeOthersCanPass() : QString();
        m_tmp = passable.isEmpty()
                    ? std::make_unique<QTemporaryDir>()
                    : std::make_unique<QTemporaryDir>(passable + QStringLiteral("/tst_add_folder_tree-XXXXXX"));
        QVERIFY(m_tmp->isValid());
        QVERIFY(::chmod(m_tmp->path().toLocal8Bit().constData(), 0755) == 0);
        m_root = m_tmp->path() + QStringLiteral("/tree");
        const QString r = m_root;
        for (const char* f :
             {"a.zip", "B.ZIP", "notes.txt", "~$lock.zip", "x~y.zip", ".hidden.zip", "odd..zip", "ro.zip", "sub1/c.zip",
              "sub1/readme.txt", "sub1/deep/d.zip", "sub1/deep/deeper/e.zip", "sub2/f.zip", "sub2/~tmp.zip",
              ".dotdir/g.zip", "bad?name/h.zip", "new\nline/i.zip", "locked/j.zip", "locked/inner/k.zip"})
            writeTestFile(r + QLatin1Char('/') + QString::fromUtf8(f));
        QVERIFY(::chmod((r + "/ro.zip").toLocal8Bit().constData(), 0444) == 0);
        QDir().mkpath(r + "/empty");
        link(QStringLiteral(".."), r + "/sub2/up");                    // back up the tree
        link(QStringLiteral("../sub1"), r + "/sub2/dirlink.zip");      // a folder link named like an archive
        link(QStringLiteral("../a.zip"), r + "/sub2/zlink.zip");       // a link to a file
        link(QStringLiteral("nowhere.zip"), r + "/sub2/dangling.zip"); // a dangling link
        QVERIFY(::chmod((r + "/locked").toLocal8Bit().constData(), 0) == 0);
        QVERIFY(fs::attributes(r + "/.hidden.zip") == 34);
        QVERIFY(fs::attributes(r + "/.dotdir") == 18);
    }

    void cleanupTestCase() { ::chmod((m_root + "/locked").toLocal8Bit().constData(), 0755); }

    void treeAdd_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("expected");
        // Breadth-first: the chosen folder's files, then level one (.dotdir,
        // sub1, sub2; "bad?name" and the newline folder are skipped,
        // "locked" cannot be read), then level two, then level three.
        QTest::newRow("zip") << "zip"
                             << QStringList{"a.zip",
                                            "B.ZIP",
                                            "odd..zip",
                                            "ro.zip",
                                            "x~y.zip",
                                            ".dotdir/g.zip",
                                            "sub1/c.zip",
                                            "sub2/f.zip",
                                            "sub2/zlink.zip",
                                            "sub1/deep/d.zip",
                                            "sub1/deep/deeper/e.zip"};
        QTest::newRow("ZIP matches the same") << "ZIP"
                                              << QStringList{"a.zip",
                                                             "B.ZIP",
                                                             "odd..zip",
                                                             "ro.zip",
                                                             "x~y.zip",
                                                             ".dotdir/g.zip",
                                                             "sub1/c.zip",
                                                             "sub2/f.zip",
                                                             "sub2/zlink.zip",
                                                             "sub1/deep/d.zip",
                                                             "sub1/deep/deeper/e.zip"};
        QTest::newRow("* gives every file") << "*"
                                            << QStringList{"a.zip",
                                                           "B.ZIP",
                                                           "notes.txt",
                                                           "odd..zip",
                                                           "ro.zip",
                                                           "x~y.zip",
                                                           ".dotdir/g.zip",
                                                           "sub1/c.zip",
                                                           "sub1/readme.txt",
                                                           "sub2/f.zip",
                                                           "sub2/zlink.zip",
                                                           "sub1/deep/d.zip",
                                                           "sub1/deep/deeper/e.zip"};
        QTest::newRow("txt") << "txt" << QStringList{"notes.txt", "sub1/readme.txt"};
        QTest::newRow(".zip is taken verbatim") << ".zip" << QStringList{"odd..zip"};
        QTest::newRow("a blank stays in the pattern") << "zip " << QStringList();
    }
    void treeAdd()
    {
        QFETCH(QString, extension);
        QFETCH(QStringList, expected);
        FakePlatform fake;
        MainWindow form(fake.platform());
        form.archiveList().append(QStringLiteral("/already.zip"));
        fake.dialogs.inputAnswers.push_back(extension);
        fake.dialogs.folderAnswers.push_back(m_root);
        {
            OrdinaryUser user;
            QVERIFY(!user.failed());
            QVERIFY2(canList(m_root), "the fixture must be readable by an ordinary user");
            QVERIFY(!canList(m_root + "/locked")); // the folder really is unreadable here
            form.addFolderTree();
        }
        QCOMPARE(archiveEntries(form), QStringList{"/already.zip"} + prefixed(m_root, expected));
        QVERIFY2(fake.messageBox.shown.empty(),
                 fake.messageBox.shown.empty() ? "" : qPrintable(fake.messageBox.shown[0].text));
        QCOMPARE(form.pointer(), int(MainWindow::DefaultPointer));
        QCOMPARE(fake.settings.value("Extension"), extension);
        QCOMPARE(fake.settings.value("LastFolder"), m_root);
    }

    void promptsAndSettings()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        fake.dialogs.inputAnswers.push_back(QStringLiteral("txt"));
        fake.dialogs.folderAnswers.push_back(m_root + "/sub1");
        form.addFolderTree();
        QCOMPARE(fake.dialogs.asked.size(), size_t(2));
        QCOMPARE(fake.dialogs.asked[0].kind, QStringLiteral("input"));
        QCOMPARE(fake.dialogs.asked[0].text, ExtensionPrompt);
        QCOMPARE(fake.dialogs.asked[0].caption, applicationTitle());
        QCOMPARE(fake.dialogs.asked[0].extra, QStringLiteral("zip")); // the default default
        QCOMPARE(fake.dialogs.asked[1].kind, QStringLiteral("folder"));
        QCOMPARE(fake.dialogs.asked[1].text, QStringLiteral("Please select folder:"));
        QCOMPARE(fake.dialogs.asked[1].extra, QString()); // no folder chosen before
        QCOMPARE(archiveEntries(form), prefixed(m_root, {"sub1/readme.txt"}));

        // The second time both prompts offer what was chosen last.
        fake.dialogs.asked.clear();
        form.addFolderTree(); // cancelled at the first prompt
        QCOMPARE(fake.dialogs.asked.size(), size_t(1));
        QCOMPARE(fake.dialogs.asked[0].extra, QStringLiteral("txt"));
        fake.dialogs.asked.clear();
        fake.dialogs.inputAnswers.push_back(QStringLiteral("zip"));
        form.addFolderTree(); // cancelled at the folder picker
        QCOMPARE(fake.dialogs.asked[1].extra, m_root + "/sub1");
    }

    void cancel_data()
    {
        QTest::addColumn<QStringList>("answers"); // extension, folder ("" = cancel)
        QTest::addColumn<bool>("folderAsked");
        QTest::addColumn<QString>("extensionAfter");
        QTest::addColumn<QString>("lastFolderAfter");
        QTest::newRow("at the extension prompt") << QStringList{"", ""} << false << "old"
                                                 << "/old/folder";
        QTest::newRow("at the folder picker") << QStringList{"rar", ""} << true << "rar"
                                              << "/old/folder";
    }
    void cancel()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, folderAsked);
        QFETCH(QString, extensionAfter);
        QFETCH(QString, lastFolderAfter);
        FakePlatform fake;
        MainWindow form(fake.platform());
        fake.settings.values.insert("Harrowdel/Corvane/Extension", "old");
        fake.settings.values.insert("Harrowdel/Corvane/LastFolder", "/old/folder");
        fake.dialogs.inputAnswers.push_back(answers[0]);
        fake.dialogs.folderAnswers.push_back(answers[1]);
        form.addFolderTree();
        QCOMPARE(fake.dialogs.asked.size(), size_t(folderAsked ? 2 : 1));
        QCOMPARE(fake.settings.value("Extension"), extensionAfter);
        QCOMPARE(fake.settings.value("LastFolder"), lastFolderAfter);
        QCOMPARE(fake.settings.writes, folderAsked ? 1 : 0);
        QCOMPARE(form.archiveList().count(), 0);
        QCOMPARE(form.pointer(), int(MainWindow::DefaultPointer));
        QCOMPARE(fake.pump.yields, 0LL); // no search started
        QVERIFY(fake.messageBox.shown.empty());
    }

    void busyWhileSearchingAndNothingAppendedBeforeTheEnd()
    {
        // How many yields the search alone makes on this tree.
        FakePlatform searchOnly;
        const QString chosen = m_root + "/sub1";
        QStringList folders{chosen + "/"};
        extendWithSubfolders(folders, true, searchOnly.pump, searchOnly.errors);
        const long long searchYields = searchOnly.pump.yields;
        QVERIFY(searchYields >= 3);

        FakePlatform fake;
        MainWindow form(fake.platform());
        form.archiveList().append(QStringLiteral("/before.zip"));
        form.archiveList().append(QStringLiteral("/second.zip"));
        form.archiveListView()->selectionModel()->setCurrentIndex(form.archiveList().index(0),
                                                                  QItemSelectionModel::ClearAndSelect);
        fake.dialogs.inputAnswers.push_back(QStringLiteral("zip"));
        fake.dialogs.folderAnswers.push_back(chosen);
        std::vector<int> counts;
        std::vector<int> pointers;
        fake.pump.onYield = [&] {
            counts.push_back(form.archiveList().count());
            pointers.push_back(form.pointer());
            // The user tries to remove and to clear in the middle of the command.
            form.removeSelectedArchive();
            form.clearArchiveList();
        };
        form.addFolderTree();
        QVERIFY(counts.size() > size_t(searchYields));
        for (size_t i = 0; i <= size_t(searchYields); ++i)
            QCOMPARE(counts[i], 2);     // the whole tree is searched before the first entry goes in
        QCOMPARE(counts.back(), 2 + 2); // the last folder's file comes after the last yield
        for (int p : pointers)
            QCOMPARE(p, int(MainWindow::BusyPointer));
        QCOMPARE(form.pointer(), int(MainWindow::DefaultPointer));
        QCOMPARE(form.archiveList().textAt(1), QStringLiteral("/before.zip"));
        QCOMPARE(archiveEntries(form),
                 QStringList({"/before.zip", "/second.zip"}) +
                     prefixed(m_root, {"sub1/c.zip", "sub1/deep/d.zip", "sub1/deep/deeper/e.zip"}));
        // Once the hourglass is gone, the same commands work again.
        form.removeSelectedArchive();
        QCOMPARE(form.archiveList().count(), 4);
        form.clearArchiveList();
        QCOMPARE(form.archiveList().count(), 0);
    }

    void runTwiceAppendsTwice()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        for (int i = 0; i < 2; ++i) {
            fake.dialogs.inputAnswers.push_back(QStringLiteral("zip"));
            fake.dialogs.folderAnswers.push_back(m_root + "/sub1/deep");
        }
        form.addFolderTree();
        form.addFolderTree();
        QCOMPARE(archiveEntries(form), prefixed(m_root, {"sub1/deep/d.zip", "sub1/deep/deeper/e.zip", "sub1/deep/d.zip",
                                                         "sub1/deep/deeper/e.zip"}));
    }

    void chosenFolderMayBeALink()
    {
        const QString viaLink = m_tmp->path() + "/tree-link";
        link(m_root + "/sub1", viaLink);
        FakePlatform fake;
        MainWindow form(fake.platform());
        fake.dialogs.inputAnswers.push_back(QStringLiteral("zip"));
        fake.dialogs.folderAnswers.push_back(viaLink);
        form.addFolderTree();
        QCOMPARE(archiveEntries(form), prefixed(viaLink, {"c.zip", "deep/d.zip", "deep/deeper/e.zip"}));
        QFile::remove(viaLink);
    }

    void unreadableChosenFolderGivesNothing()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        fake.dialogs.inputAnswers.push_back(QStringLiteral("zip"));
        fake.dialogs.folderAnswers.push_back(m_root + "/locked");
        {
            OrdinaryUser user;
            QVERIFY(!user.failed());
            form.addFolderTree();
        }
        QCOMPARE(form.archiveList().count(), 0);
        QVERIFY(fake.messageBox.shown.empty()); // permission denied is no error to report
        QCOMPARE(form.pointer(), int(MainWindow::DefaultPointer));
    }

    void folderGoneDuringTheSearchIsTakenOut()
    {
        // The folder passes the folder test, then vanishes before it is
        // listed: "path not found" takes it out of the list, unreported.
        QTemporaryDir tmp;
        const QString gone = tmp.path() + "/gone/";
        QDir().mkpath(gone + "child");
        FakePlatform fake;
        QStringList folders{tmp.path() + "/keep/", gone};
        QDir().mkpath(tmp.path() + "/keep/inner");
        fake.pump.onYield = [&] {
            // The yield that comes after the folder test of "gone".
            if (fake.pump.yields == 3)
                QDir(gone).removeRecursively();
        };
        extendWithSubfolders(folders, true, fake.pump, fake.errors);
        QCOMPARE(folders, (QStringList{tmp.path() + "/keep/", tmp.path() + "/keep/inner/"}));
        QVERIFY(fake.messageBox.shown.empty());
    }

    void filesInAFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("names");
        // Hidden files and "~" names included, links listed as files, never
        // folders; in the listing order (case-insensitive, then exact).
        QTest::newRow("*.* in the root") << ""
                                         << "*.*" << QStringList{".hidden.zip", "a.zip",  "B.ZIP",   "notes.txt",
                                                                 "odd..zip",    "ro.zip", "x~y.zip", "~$lock.zip"};
        QTest::newRow("*.zip, case-insensitive")
            << ""
            << "*.zip" << QStringList{".hidden.zip", "a.zip", "B.ZIP", "odd..zip", "ro.zip", "x~y.zip", "~$lock.zip"};
        QTest::newRow("? is one character") << ""
                                            << "?.zip" << QStringList{"a.zip", "B.ZIP"};
        QTest::newRow("links are files") << "sub2"
                                         << "*.*" << QStringList{"dangling.zip", "dirlink.zip", "f.zip",
                                                                 "up",           "zlink.zip",   "~tmp.zip"};
        QTest::newRow("a trailing separator is fine") << "sub1/"
                                                      << "*.zip" << QStringList{"c.zip"};
        QTest::newRow("no match") << "sub1"
                                  << "*.rar" << QStringList();
    }
    void filesInAFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, pattern);
        QFETCH(QStringList, names);
        const QString path = folder.isEmpty() ? m_root : m_root + "/" + folder;
        QCOMPARE(fileNamesInFolder(path, pattern), names);
        QStringList fromEntries;
        for (const fs::Entry& e : fileEntriesInFolder(path, pattern))
            fromEntries << e.name;
        QCOMPARE(fromEntries, names);
    }

    void entryTestAgreesWithThePathTest()
    {
        // The adders test entries as the listing described them; that must
        // give what the test by path gives.
        int checked = 0;
        for (const QString& folder : {m_root, m_root + "/sub2", m_root + "/sub1"}) {
            for (const fs::Entry& e : fileEntriesInFolder(folder, QStringLiteral("*.*"))) {
                const QString path = folder + "/" + e.name;
                QCOMPARE(isAddableEntry(path, e), isAddableFile(path));
                ++checked;
            }
        }
        QCOMPARE(checked, 8 + 6 + 2);
        QVERIFY(!isAddableFile(m_root + "/.hidden.zip"));
        QVERIFY(isAddableFile(m_root + "/ro.zip"));
        QVERIFY(!isAddableFile(m_root + "/sub2/dirlink.zip"));
        QVERIFY(!isAddableFile(m_root + "/sub2/dangling.zip"));
        QVERIFY(isAddableFile(m_root + "/sub2/zlink.zip"));
        QVERIFY(!isAddableFile(m_root + "/sub1")); // a folder
        QVERIFY(!isAddableFile(m_root + "/missing.zip"));
    }

    void keptListingsMatchTheFolders()
    {
        FakePlatform fake;
        QStringList folders{m_root + "/"};
        FolderListings listings(QStringLiteral("*.zip"));
        extendWithSubfolders(folders, true, fake.pump, fake.errors, CodePage::Locale, &listings);
        QStringList plain{m_root + "/"};
        FakePlatform other;
        extendWithSubfolders(plain, true, other.pump, other.errors);
        QCOMPARE(folders, plain);                        // keeping the listings changes nothing in the search
        QVERIFY(!listings.holds(m_root + "/bad?name/")); // skipped folders are not listed
        for (const QString& f : folders) {
            QVERIFY2(listings.holds(f), qPrintable(f));
            QStringList kept;
            for (const fs::Entry& e : listings.take(f))
                kept << e.name;
            QCOMPARE(kept, fileNamesInFolder(f, QStringLiteral("*.zip")));
            QVERIFY(!listings.holds(f)); // given up once taken
        }
        // Without a kept listing the folder itself is read.
        QCOMPARE(listings.take(m_root).size(), size_t(7)); // the seven .zip names of the root
    }

    void otherFailuresAreReported()
    {
        // A folder that cannot be listed for another reason than permission
        // or a missing path (here: no file descriptor left) is reported with
        // the search's own location and stays in the list.
        QTemporaryDir tmp;
        QDir().mkpath(tmp.path() + "/f/child");
        FakePlatform fake;
        QStringList folders{tmp.path() + "/f/"};
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        int highest = 0;
        for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            highest = std::max(highest, fd.toInt());
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(highest + 1);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
        // Take every descriptor number still free below the limit.
        std::vector<int> taken;
        for (int fd; (fd = ::dup(0)) >= 0;)
            taken.push_back(fd);
        const int why = errno;
        extendWithSubfolders(folders, true, fake.pump, fake.errors);
        for (int fd : taken)
            ::close(fd);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
        QCOMPARE(why, EMFILE);
        QCOMPARE(folders, QStringList{tmp.path() + "/f/"});
        QCOMPARE(fake.messageBox.shown.size(), size_t(1));
        QVERIFY2(fake.messageBox.shown[0].text.contains(
                     "\r\nin PemroseTitle2021/08/31.AddFolder.GetSubDirectories2016 at line 110\r\r"),
                 qPrintable(fake.messageBox.shown[0].text));
        QCOMPARE(fake.messageBox.shown[0].caption, QStringLiteral("Application Error"));
    }

    void failureInTheCommandIsReportedAndTheCommandGoesOn()
    {
        // A hidden file vanishes between the search and its test: reading
        // its attributes fails, which is reported with the command's location
        // and line, and the failed test counts as passed, so the path goes in
        // as the report-and-continue rule has it. The command still ends
        // with the default pointer.
        QTemporaryDir tmp;
        writeTestFile(tmp.path() + "/x/.gone.zip");
        writeTestFile(tmp.path() + "/x/b.zip");
        FakePlatform fake;
        MainWindow form(fake.platform());
        fake.dialogs.inputAnswers.push_back(QStringLiteral("zip"));
        fake.dialogs.folderAnswers.push_back(tmp.path() + "/x");
        fake.pump.onYield = [&] {
            if (fake.pump.yields == 2) // the first yield after the search
                QFile::remove(tmp.path() + "/x/.gone.zip");
        };
        form.addFolderTree();
        QCOMPARE(fake.messageBox.shown.size(), size_t(1));
        QVERIFY2(
            fake.messageBox.shown[0].text.contains("\r\nin Trelmix2021/08/31.Form1.PushButton4_Click at line 118\r\r"),
            qPrintable(fake.messageBox.shown[0].text));
        QCOMPARE(archiveEntries(form), (QStringList{tmp.path() + "/x/.gone.zip", tmp.path() + "/x/b.zip"}));
        QCOMPARE(form.pointer(), int(MainWindow::DefaultPointer));
    }

    void searchOrderOfTheFolderList()
    {
        FakePlatform fake;
        QStringList folders{m_root + "/"};
        {
            OrdinaryUser user;
            QVERIFY(!user.failed());
            extendWithSubfolders(folders, true, fake.pump, fake.errors);
        }
        QCOMPARE(folders,
                 prefixed(m_root, {"", ".dotdir/", "empty/", "sub1/", "sub2/", "sub1/deep/", "sub1/deep/deeper/"}));
    }
};

QTEST_MAIN(TestAddFolder)
#include "tst_add_folder_tree.moc"
