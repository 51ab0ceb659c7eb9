// The walk of one extracted tree into result rows: order, "~" names, hidden
// files, links (rows, never followed), names that are not UTF-8, folders
// whose names no folder search would enter, and the scratch folder's own path
// standing again inside an inner path.
#include "core/listing/extracted_tree_walk.h"
#include "core/results/results_store.h"
#include "fake_platform.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "test_support.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

// Makes a file (and its folders) by bytes, so any name can be made.
void makeFile(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY2(fd >= 0, path.c_str());
    QCOMPARE(::write(fd, "x", 1), ssize_t(1));
    ::close(fd);
}

void makeFolder(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

void makeLink(const std::string& target, const std::string& path)
{
    QCOMPARE(::symlink(target.c_str(), path.c_str()), 0);
}

// The walk's rows go to a results store, its reports to the fake box.
struct Walk {
    FakePlatform fp;
    ResultsStore results;
    AfterWalk after = AfterWalk::KeepFiles;
    void operator()(const QString& folder, const QString& archive)
    {
        walkExtractedTree(folder, archive, results, fp.pump, fp.errors, after);
    }
};

// Every entry below folder (not following links), by path inside it.
QStringList entriesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(folder.size() + 1);
    out.sort();
    return out;
}

// Both walks: one that leaves the tree, one that empties it of files.
void bothWalks()
{
    QTest::addColumn<bool>("removeFiles");
    QTest::newRow("keep files") << false;
    QTest::newRow("remove files") << true;
}

QStringList rows(Walk& walk)
{
    QStringList out;
    for (int i = 1; i <= walk.results.count(); ++i)
        out << walk.results.textAt(i);
    return out;
}

} // namespace

class TestExtractedTreeWalk : public QObject {
    Q_OBJECT
private slots:
    void orderAndTildeNames_data() { bothWalks(); }
    void orderAndTildeNames()
    {
        QFETCH(bool, removeFiles);
        TestFolder dir;
        const std::string s = encodeNativePath(dir.path()) + "/tempUnzip";
        makeFile(s + "/readme.txt");
        makeFile(s + "/~tmp.txt");
        makeFile(s + "/docs/a.txt");
        makeFile(s + "/docs/img/b.png");
        makeFile(s + "/src/c.c");
        makeFile(s + "/src/~deep.c");
        makeFile(s + "/~dir/kept.txt");
        makeFile(s + "/~dir/~gone.txt");
        makeFile(s + "/Makefile");
        makeFile(s + "/.hidden");
        makeFile(s + "/deep/er/and/deeper/file.txt");
        makeFolder(s + "/empty/inner");
        makeFile(s + "/B.txt");
        makeFile(s + "/a.txt");

        const QStringList before = entriesBelow(decodeNativePath(s));
        Walk walk;
        walk.after = removeFiles ? AfterWalk::RemoveFiles : AfterWalk::KeepFiles;
        walk.results.append(QStringLiteral("kept from before"));
        walk(decodeNativePath(s), QStringLiteral("/z/x.zip"));
        QCOMPARE(rows(walk), (QStringList{
                                 "kept from before",
                                 "/z/x.zip/.hidden",
                                 "/z/x.zip/a.txt",
                                 "/z/x.zip/B.txt",
                                 "/z/x.zip/Makefile",
                                 "/z/x.zip/readme.txt",
                                 "/z/x.zip/docs/a.txt",
                                 "/z/x.zip/src/c.c",
                                 "/z/x.zip/~dir/kept.txt",
                                 "/z/x.zip/docs/img/b.png",
                                 "/z/x.zip/deep/er/and/deeper/file.txt",
                             }));
        QVERIFY(walk.fp.messageBox.shown.empty());
        // Removing: only the folders are left, "~" names gone too.
        const QStringList folders{"deep", "deep/er",  "deep/er/and", "deep/er/and/deeper",
                                  "docs", "docs/img", "empty",       "empty/inner",
                                  "src",  "~dir"};
        QCOMPARE(entriesBelow(decodeNativePath(s)), removeFiles ? folders : before);
    }

    void linksAreRowsAndNeverFollowed_data() { bothWalks(); }
    void linksAreRowsAndNeverFollowed()
    {
        QFETCH(bool, removeFiles);
        TestFolder dir;
        const std::string base = encodeNativePath(dir.path());
        const std::string s = base + "/tempUnzip";
        makeFile(base + "/outside/secret.txt");
        makeFile(s + "/d/f.txt");
        makeLink(base + "/outside", s + "/to-outside");
        makeLink("../../outside/secret.txt", s + "/d/to-file");
        makeLink("..", s + "/d/up");       // an ancestor: the tree holds a loop
        makeLink(s + "/d", s + "/d/self"); // and another
        makeLink("missing", s + "/dangling");

        Walk walk;
        walk.after = removeFiles ? AfterWalk::RemoveFiles : AfterWalk::KeepFiles;
        walk(decodeNativePath(s), QStringLiteral("A.zip"));
        QCOMPARE(rows(walk), (QStringList{"A.zip/dangling", "A.zip/to-outside", "A.zip/d/f.txt", "A.zip/d/self",
                                          "A.zip/d/to-file", "A.zip/d/up"}));
        // The links themselves go, never what they point at.
        if (removeFiles)
            QCOMPARE(entriesBelow(decodeNativePath(s)), QStringList{"d"});
        QCOMPARE(entriesBelow(decodeNativePath(base + "/outside")), QStringList{"secret.txt"});
    }

    void namesThatAreNotUtf8GetRows()
    {
        TestFolder dir;
        const std::string s = encodeNativePath(dir.path()) + "/tempUnzip";
        makeFile(s + "/bad\xff\xfe.txt");
        makeFile(s + "/dir\xe9/inner.txt");
        Walk walk;
        walk(decodeNativePath(s), QStringLiteral("A.zip"));
        QCOMPARE(walk.results.count(), 2);
        QCOMPARE(encodeNativePath(walk.results.textAt(1)), std::string("A.zip/bad\xff\xfe.txt"));
        QCOMPARE(encodeNativePath(walk.results.textAt(2)), std::string("A.zip/dir\xe9/inner.txt"));
    }

    void onlyTheLeadingScratchFolderIsReplaced()
    {
        TestFolder dir;
        const QString scratch = dir.path() + QStringLiteral("/tempUnzip");
        // The inner path holds the scratch folder's whole path once more.
        const std::string inner = encodeNativePath(scratch + scratch + QStringLiteral("/f.txt"));
        makeFile(inner);
        Walk walk;
        walk(scratch, QStringLiteral("/z/x.zip"));
        QCOMPARE(rows(walk), QStringList{QStringLiteral("/z/x.zip") + scratch + QStringLiteral("/f.txt")});
    }

    void missingOrEmptyScratchFolderGivesNoRows_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("missing") << "missing";
        QTest::newRow("empty folder") << "empty";
        QTest::newRow("no folder at all") << "";
        QTest::newRow("a file") << "file";
    }
    void missingOrEmptyScratchFolderGivesNoRows()
    {
        QFETCH(QString, which);
        TestFolder dir;
        QString folder;
        if (!which.isEmpty())
            folder = dir.path() + QLatin1Char('/') + which;
        if (which == QLatin1String("empty"))
            makeFolder(encodeNativePath(folder));
        if (which == QLatin1String("file"))
            makeFile(encodeNativePath(folder));
        Walk walk;
        walk(folder, QStringLiteral("A.zip"));
        QCOMPARE(walk.results.count(), 0);
        QVERIFY(walk.fp.messageBox.shown.empty());
    }

    // Names that are ordinary on Linux and may stand in any archive, though
    // the folder search of "Add All Zip Files In Folder" would never enter
    // a folder so named: each folder and what is below it is listed.
    void foldersAreListedWhateverTheirNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("question mark") << QByteArray("what?");
        QTest::newRow("tab") << QByteArray("tab\tdir");
        QTest::newRow("line feed") << QByteArray("nl\ndir");
        QTest::newRow("carriage return") << QByteArray("cr\rdir");
        QTest::newRow("U+007F") << QByteArray("del\x7f");
        QTest::newRow("U+0085 as UTF-8") << QByteArray("nel\xc2\x85");
        QTest::newRow("U+009F as UTF-8") << QByteArray("apc\xc2\x9f");
        QTest::newRow("255 bytes") << QByteArray(255, 'n');
        QTest::newRow("not UTF-8") << QByteArray("bad\xff\xfe");
        QTest::newRow("hidden dot-folder") << QByteArray(".hidden");
        QTest::newRow("only a control character") << QByteArray("\x01");
    }
    void foldersAreListedWhateverTheirNames()
    {
        QFETCH(QByteArray, name);
        TestFolder dir;
        const std::string s = encodeNativePath(dir.path()) + "/tempUnzip";
        const std::string n = name.toStdString();
        makeFile(s + "/top.txt");
        makeFile(s + "/" + n + "/x.exe");
        makeFile(s + "/" + n + "/" + n + "/y.exe"); // and below it, the same name again
        makeFile(s + "/zz/z.exe");                  // a sibling after it in the listing order
        Walk walk;
        walk(decodeNativePath(s), QStringLiteral("A.zip"));
        std::vector<std::string> got;
        for (const QString& row : rows(walk))
            got.push_back(encodeNativePath(row));
        // Level by level; every name of the table sorts before "zz".
        const std::vector<std::string> expected{"A.zip/top.txt", "A.zip/" + n + "/x.exe", "A.zip/zz/z.exe",
                                                "A.zip/" + n + "/" + n + "/y.exe"};
        QCOMPARE(got.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            QCOMPARE(got[i], expected[i]);
        QVERIFY(walk.fp.messageBox.shown.empty());
    }

    void eventsRunForEveryFolder()
    {
        TestFolder dir;
        const std::string s = encodeNativePath(dir.path()) + "/tempUnzip";
        for (int i = 0; i < 30; ++i)
            makeFile(s + "/f" + std::to_string(i) + "/g/x.txt");
        Walk walk;
        walk(decodeNativePath(s), QStringLiteral("A.zip"));
        QCOMPARE(walk.results.count(), 30);
        // The scratch folder, 30 folders and 30 below them.
        QVERIFY2(walk.fp.pump.yields >= 61, QByteArray::number(walk.fp.pump.yields));
    }

    void clearingDuringTheWalkKeepsTheRest()
    {
        // The folder enumeration yields: "Clear List" can act in the middle,
        // and the rest of the walk's rows start the new list.
        TestFolder dir;
        const std::string s = encodeNativePath(dir.path()) + "/tempUnzip";
        makeFile(s + "/top.txt");
        makeFile(s + "/sub/a.txt");
        makeFile(s + "/sub/b.txt");
        Walk walk;
        walk.results.append(QStringLiteral("old"));
        bool cleared = false;
        walk.fp.pump.onYield = [&] {
            if (!cleared) {
                cleared = true;
                walk.results.clear();
            }
        };
        walk(decodeNativePath(s), QStringLiteral("A.zip"));
        QVERIFY(cleared);
        // The enumeration of sub-folders comes before the first file row.
        QCOMPARE(rows(walk), (QStringList{"A.zip/top.txt", "A.zip/sub/a.txt", "A.zip/sub/b.txt"}));
    }
};

QTEST_MAIN(TestExtractedTreeWalk)
#include "tst_extracted_tree_walk.moc"
