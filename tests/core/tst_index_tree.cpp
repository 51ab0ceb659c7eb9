// The tree an index is read into (IndexTree): which entries clash, which
// details a path keeps, and the order of its rows, checked on trees built
// directly, against a plain model of the same rules on random entries, and
// against the order the walk of an extracted folder uses (fs::listingLess).
#include "core/index/index_tree.h"

#include "platform/file_system.h"

#include <QtTest>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace corvane;

namespace {

struct Add {
    const char* name;
    IndexEntryKind kind;
    uint64_t size = 0;
};

std::vector<std::string> partsOf(const std::string& name)
{
    std::vector<std::string> parts;
    const bool split = splitIndexName(name.c_str(), parts);
    Q_ASSERT(split);
    return parts;
}

// Adds each entry in turn; the position of the first add() that refuses, or
// -1.
int addAll(IndexTree& tree, const std::vector<Add>& adds)
{
    for (size_t i = 0; i < adds.size(); ++i) {
        EntryDetails d;
        d.size = adds[i].size;
        d.mtime = 1700000000 + static_cast<int64_t>(i);
        if (!tree.add(partsOf(adds[i].name), adds[i].kind, d))
            return static_cast<int>(i);
    }
    return -1;
}

constexpr IndexEntryKind F = IndexEntryKind::File;
constexpr IndexEntryKind L = IndexEntryKind::Link;
constexpr IndexEntryKind D = IndexEntryKind::Folder;

// The same rules on whole paths: every folder above an entry is a folder,
// a path is one kind, a file may be given again, a link never.
class ModelTree {
public:
    bool add(const std::vector<std::string>& parts, IndexEntryKind kind)
    {
        std::string path;
        const size_t folders = kind == D ? parts.size() : parts.size() - 1;
        for (size_t i = 0; i < folders; ++i) {
            path += (i == 0 ? "" : "/") + parts[i];
            auto [at, fresh] = m_kinds.emplace(path, D);
            if (!fresh && at->second != D)
                return false;
        }
        if (kind == D)
            return true;
        path += (folders == 0 ? "" : "/") + parts.back();
        auto [at, fresh] = m_kinds.emplace(path, kind);
        return fresh || (at->second == F && kind == F);
    }
    std::map<std::string, IndexEntryKind> m_kinds;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Add>)

class TestIndexTree : public QObject {
    Q_OBJECT
private slots:
    void clashes_data()
    {
        QTest::addColumn<std::vector<Add>>("adds");
        // The position of the add() that refuses, or -1.
        QTest::addColumn<int>("refused");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("file, then a file below it") << std::vector<Add>{{"a", F}, {"a/b", F}} << 1 << QStringList();
        QTest::newRow("file below a folder, then the folder as a file")
            << std::vector<Add>{{"a/b", F}, {"a", F}} << 1 << QStringList();
        QTest::newRow("folder, then a file of its name") << std::vector<Add>{{"a", D}, {"a", F}} << 1 << QStringList();
        QTest::newRow("file, then a folder of its name") << std::vector<Add>{{"a", F}, {"a", D}} << 1 << QStringList();
        QTest::newRow("link, then a file below it") << std::vector<Add>{{"d/l", L}, {"d/l/x", F}} << 1 << QStringList();
        QTest::newRow("link given twice") << std::vector<Add>{{"l", L}, {"l", L}} << 1 << QStringList();
        QTest::newRow("file, then a link of its path") << std::vector<Add>{{"x", F}, {"x", L}} << 1 << QStringList();
        QTest::newRow("link, then a file of its path") << std::vector<Add>{{"x", L}, {"x", F}} << 1 << QStringList();
        QTest::newRow("folder, then a link of its name") << std::vector<Add>{{"a/", D}, {"a", L}} << 1 << QStringList();
        QTest::newRow("deep clash after good entries")
            << std::vector<Add>{{"p/q/r.txt", F}, {"p/s.txt", F}, {"p/q/r.txt/t", F}} << 2 << QStringList();
        QTest::newRow("file given twice is one row")
            << std::vector<Add>{{"a/f", F}, {"a/g", F}, {"a/f", F}} << -1 << QStringList{"a/f", "a/g"};
        QTest::newRow("folder given twice, and implied")
            << std::vector<Add>{{"a", D}, {"a/b/c", F}, {"a/b", D}, {"a", D}} << -1 << QStringList{"a/b/c"};
        QTest::newRow("one name in two folders")
            << std::vector<Add>{{"a/x", F}, {"b/x", L}, {"x", F}} << -1 << QStringList{"x", "a/x", "b/x"};
        QTest::newRow("names apart by case only")
            << std::vector<Add>{{"a.txt", F}, {"A.txt", F}, {"A/b", F}, {"a/b", F}} << -1
            << QStringList{"A.txt", "a.txt", "A/b", "a/b"};
        QTest::newRow("a name and a longer one beginning with it")
            << std::vector<Add>{{"ab/c", F}, {"a/c", F}, {"a", D}, {"abc", F}} << -1
            << QStringList{"abc", "a/c", "ab/c"};
        QTest::newRow("tilde names give no row but still clash")
            << std::vector<Add>{{"~x", F}, {"~d/y", F}, {"~x/z", F}} << 2 << QStringList();
        QTest::newRow("tilde file hidden, tilde folder walked")
            << std::vector<Add>{{"~x", F}, {"~d/y", F}, {"k", F}} << -1 << QStringList{"k", "~d/y"};
    }

    void clashes()
    {
        QFETCH(std::vector<Add>, adds);
        QFETCH(int, refused);
        QFETCH(QStringList, rows);
        IndexTree tree;
        QCOMPARE(addAll(tree, adds), refused);
        if (refused < 0)
            QCOMPARE(tree.rows(), rows);
    }

    void walkOrder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("level by level, folders in their parents' order")
            << QStringList{"b/a/x", "a/z/y", "z/1", "b/0", "top", "a/z/q/deep"}
            << QStringList{"top", "b/0", "z/1", "a/z/y", "b/a/x", "a/z/q/deep"};
        QTest::newRow("letters folded to lower case before other bytes")
            << QStringList{"Zed", "_under", "apple", "Banana", "b"}
            << QStringList{"_under", "apple", "b", "Banana", "Zed"};
        QTest::newRow("the same name in two cases: capital first")
            << QStringList{"readme", "README", "Readme"} << QStringList{"README", "Readme", "readme"};
        QTest::newRow("a shorter name before a longer one it begins")
            << QStringList{"ab", "a", "a.b", "a-b"} << QStringList{"a", "a-b", "a.b", "ab"};
    }

    void walkOrder()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, rows);
        IndexTree tree;
        for (const QString& f : files)
            QVERIFY(tree.add(partsOf(f.toStdString()), F));
        QCOMPARE(tree.rows(), rows);
    }

    // Random entries over few names (so that clashes and repeats are
    // common): add() agrees with the model entry by entry, and the rows of a
    // tree without a clash come level by level, each folder's files in
    // fs::listingLess order. Enough entries to make the tree's tables grow
    // several times.
    void randomTreesAgreeWithTheModel()
    {
        const std::vector<std::string> names{"a", "A", "b", "B.txt", "b.txt", "~t", "_", "z9", "Z", "ab"};
        std::mt19937 rng(7);
        for (int round = 0; round < 200; ++round) {
            IndexTree tree;
            ModelTree model;
            const bool clean = round % 2 == 0; // files only, below folders never given as files
            const int entries = round < 196 ? 1 + static_cast<int>(rng() % 40) : 3000;
            bool refused = false;
            for (int i = 0; i < entries && !refused; ++i) {
                std::vector<std::string> parts;
                const size_t depth = 1 + rng() % 4;
                for (size_t p = 0; p < depth; ++p)
                    parts.push_back(names[rng() % names.size()] + (entries > 100 ? std::to_string(rng() % 30) : ""));
                const IndexEntryKind kind = clean ? F : static_cast<IndexEntryKind>(rng() % 3);
                if (clean)
                    parts.back() = "f" + parts.back(); // file names no folder has
                const bool expected = model.add(parts, kind);
                QCOMPARE(tree.add(parts, kind), expected);
                refused = !expected;
            }
            if (refused)
                continue;
            // The rows: level by level, within a level by folder, the
            // folders in the walk's own order of the level above.
            std::map<QString, std::pair<QStringList, QStringList>> contents; // folder: files, folders
            for (const auto& [path, kind] : model.m_kinds) {
                const QString p = QString::fromStdString(path);
                const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
                auto& [files, folders] = contents[p.left(slash + 1)];
                (kind == D ? folders : files) << p.mid(slash + 1);
            }
            QStringList expected;
            std::vector<QString> level{QString()};
            while (!level.empty()) {
                std::vector<QString> next;
                for (const QString& folder : level) {
                    auto [files, folders] = contents[folder];
                    std::sort(files.begin(), files.end(), fs::listingLess);
                    std::sort(folders.begin(), folders.end(), fs::listingLess);
                    for (const QString& f : files)
                        if (!f.startsWith(QLatin1Char('~')))
                            expected << folder + f;
                    for (const QString& f : folders)
                        next.push_back(folder + f + QLatin1Char('/'));
                }
                level = std::move(next);
            }
            QCOMPARE(tree.rows(), expected);
        }
    }

    // A path's details are those given last; folders and paths not there
    // have none; a link's kind is a link's.
    void details()
    {
        IndexTree tree;
        EntryDetails first;
        first.size = 5;
        first.mtime = 100;
        first.kind = EntryKind::Folder; // the kind is the tree's own
        EntryDetails second;
        second.size = 7;
        QVERIFY(tree.add(partsOf("d/f"), F, first));
        QVERIFY(tree.add(partsOf("d/l"), L, first));
        QCOMPARE(tree.detailsOf(partsOf("d/l"))->kind, EntryKind::Link);
        QCOMPARE(tree.detailsOf(partsOf("d/f"))->kind, EntryKind::File);
        QCOMPARE(tree.detailsOf(partsOf("d/f"))->mtime, int64_t(100));
        QVERIFY(tree.add(partsOf("d/f"), F, second));
        second.kind = EntryKind::File;
        QCOMPARE(*tree.detailsOf(partsOf("d/f")), second);
        QVERIFY(!tree.detailsOf(partsOf("d")));
        QVERIFY(!tree.detailsOf(partsOf("d/g")));
        QVERIFY(!tree.detailsOf(partsOf("d/f/g")));
        QVERIFY(!tree.detailsOf(partsOf("e/f")));
        QVERIFY(tree.isLink(partsOf("d/l")));
        QVERIFY(!tree.isLink(partsOf("d/f")));
    }

    void linksThroughLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("through");

        QTest::newRow("to a file") << "d/m"
                                   << "f" << false;
        QTest::newRow("to a link") << "d/m"
                                   << "l" << true;
        QTest::newRow("through a link") << "m"
                                        << "d/l/x" << true;
        QTest::newRow("to a folder") << "m"
                                     << "d" << false;
        QTest::newRow("dot parts dropped") << "m"
                                           << "./d/./l" << true;
        QTest::newRow("to nothing there") << "m"
                                          << "nowhere/l" << false;
    }

    void linksThroughLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(bool, through);
        IndexTree tree;
        QVERIFY(tree.add(partsOf("d/f"), F));
        QVERIFY(tree.add(partsOf("d/l"), L));
        QVERIFY(tree.add(partsOf(link.toStdString()), L));
        QCOMPARE(tree.linksLeadThroughLinks({partsOf(link.toStdString())}, {target.toStdString()}), through);
    }

    // Native rows: the prefix, the path and the details as given, with where
    // the inner path begins; a tree reserved ahead gives the same rows.
    void nativeRows()
    {
        for (const bool reserved : {false, true}) {
            IndexTree tree;
            if (reserved)
                tree.reserve(4, 64);
            EntryDetails d;
            d.size = 300;
            d.mtime = 1714564800;
            QVERIFY(tree.add(partsOf("x/y.txt"), F, d));
            QVERIFY(tree.add(partsOf("x/~tmp"), F, d));
            QVERIFY(tree.add(partsOf("top"), L));
            if (reserved)
                tree.reserve(100, 64); // grown after entries were added
            QVERIFY(tree.add(partsOf("x/z"), F));
            const std::string prefix = "some/archive.zip/";
            const std::vector<std::string> rows = tree.nativeRows(prefix);
            QCOMPARE(rows.size(), size_t(3));
            const std::vector<std::string> paths{"top", "x/y.txt", "x/z"};
            for (size_t i = 0; i < rows.size(); ++i) {
                const RowWithDetails r = detachDetails(rows[i]);
                QCOMPARE(std::string(r.bytes), prefix + paths[i]);
                QVERIFY(r.hasDetails);
                QCOMPARE(r.innerStart, prefix.size());
            }
            d.kind = EntryKind::File;
            QCOMPARE(detachDetails(rows[1]).details, d);
            QCOMPARE(detachDetails(rows[0]).details.kind, EntryKind::Link);
            QVERIFY(!detachDetails(rows[2]).details.hasSize());
            QVERIFY(tree.detailsOf(partsOf("x/z")).has_value());
        }
    }
};

QTEST_GUILESS_MAIN(TestIndexTree)
#include "tst_index_tree.moc"
