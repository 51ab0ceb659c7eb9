// Looking into archives inside an extracted archive, with a scripted
// archiver: which files are looked into, what stops it (a copy of an
// archive it is inside, the number of archives, their size together, a
// stop), and that its private area goes with it.
#include "core/listing/archiver_command.h"
#include "core/listing/nested_archives.h"
#include "fake_platform.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using namespace corvane;

namespace {

// The folder the scripted archiver was told to extract into ("-oFOLDER/"),
// made absolute against where it started.
QString outputFolderOf(const QStringList& arguments, const QString& workingDirectory)
{
    for (const QString& a : arguments) {
        if (a.startsWith(QLatin1String("-o")))
            return workingDirectory + QLatin1Char('/') + a.mid(2).chopped(1);
    }
    return QString();
}

struct Scene {
    QTemporaryDir root;
    QString runFolder = root.path() + QStringLiteral("/run");
    QString tree = root.path() + QStringLiteral("/run/tempUnzip");
    QString archive = root.path() + QStringLiteral("/listed.zip");
    FakePlatform fp;
    // What the scripted archiver writes for each archive it is given, by
    // file name: (inner path, bytes).
    std::map<QString, std::vector<std::pair<QString, QByteArray>>> contents;
    QStringList extracted;

    Scene()
    {
        QDir().mkpath(tree);
        writeTestFile(archive, "the listed archive's bytes");
        fp.processes.onStart = [this](const QString&, const QStringList& arguments) {
            const QString source = arguments.last();
            extracted << QFileInfo(source).fileName();
            const QString out = outputFolderOf(arguments, fp.processes.lastWorkingDirectory);
            QDir().mkpath(out);
            for (const auto& [inner, bytes] : contents[QFileInfo(source).fileName()])
                writeTestFile(out + QLatin1Char('/') + inner, bytes);
        };
    }

    NestedOptions options(int depth = 3) const
    {
        NestedOptions o;
        o.depth = depth;
        return o;
    }
};

// Runs an expansion to its end; false when it had nothing to do.
bool expand(NestedExpansion& expansion, const QString& tree, const QString& archive)
{
    QSignalSpy done(&expansion, &NestedExpansion::finished);
    if (!expansion.start(tree, archive))
        return false;
    return done.wait(5000);
}

} // namespace

class TestNestedExpansion : public QObject {
    Q_OBJECT
private slots:
    void extensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("lookedInto");
        QTest::newRow("zip") << "a.zip" << true;
        QTest::newRow("upper case") << "A.ZIP" << true;
        QTest::newRow("compressed tar") << "t.tar.gz" << true;
        QTest::newRow("jar") << "lib.jar" << true;
        QTest::newRow("text") << "a.txt" << false;
        QTest::newRow("the extension alone") << ".zip" << false;
        QTest::newRow("inside the name") << "zip.txt" << false;
        QTest::newRow("no dot") << "azip" << false;
    }
    void extensions()
    {
        QFETCH(QString, name);
        QFETCH(bool, lookedInto);
        QCOMPARE(hasNestedExtension(name, defaultNestedExtensions()), lookedInto);
        // Rows as bytes, details after a NUL, the last name decides.
        const std::vector<std::string> rows{std::string("x.zip/dir.zip/") + name.toStdString() + '\0' + "details.zip"};
        QCOMPARE(rowsHoldNestedArchive(rows, defaultNestedExtensions()), lookedInto);
    }

    void parsedExtensions()
    {
        QCOMPARE(parseNestedExtensions(QStringLiteral(" zip, .7Z tar,,zip ")),
                 (QStringList{QStringLiteral("zip"), QStringLiteral("7z"), QStringLiteral("tar")}));
        QVERIFY(parseNestedExtensions(QStringLiteral(" , ")).isEmpty());
    }

    // Each archive inside is extracted into a folder of its own in the
    // area, and the archives inside those too, to the depth asked for; a
    // link named like an archive is not looked into.
    void levelsAndDepth()
    {
        for (const int depth : {1, 2}) {
            Scene s;
            writeTestFile(s.tree + QStringLiteral("/sub/a.zip"), "a");
            writeTestFile(s.tree + QStringLiteral("/notes.txt"), "n");
            QVERIFY(QFile::link(s.archive, s.tree + QStringLiteral("/link.zip")));
            s.contents[QStringLiteral("a.zip")] = {{QStringLiteral("b.zip"), "b"}, {QStringLiteral("x.txt"), "x"}};
            s.contents[QStringLiteral("b.zip")] = {{QStringLiteral("y.txt"), "y"}};
            NestedExpansion expansion(s.fp.processes, nullptr, QStringLiteral("7z"), s.runFolder,
                                      QStringLiteral("nested1"), s.options(depth), 1);
            QVERIFY(expand(expansion, s.tree, s.archive));
            const auto& folderOf = expansion.contents().folderOf;
            QCOMPARE(s.extracted, depth == 1 ? QStringList{QStringLiteral("a.zip")}
                                             : (QStringList{QStringLiteral("a.zip"), QStringLiteral("b.zip")}));
            const QString a = folderOf.value(s.tree + QStringLiteral("/sub/a.zip"));
            QVERIFY(a.startsWith(s.runFolder + QStringLiteral("/nested1/")));
            QVERIFY(QFile::exists(a + QStringLiteral("/x.txt")));
            QCOMPARE(folderOf.size(), depth);
            if (depth == 2)
                QVERIFY(QFile::exists(folderOf.value(a + QStringLiteral("/b.zip")) + QStringLiteral("/y.txt")));
            // What lies past the depth is named, not passed over in silence.
            QCOMPARE(expansion.problems(),
                     depth == 1 ? QStringList{QStringLiteral("sub/a.zip/b.zip: not looked into: deeper than 1 level")}
                                : QStringList());
        }
    }

    // A file with the bytes of an archive it is inside (what extracting a
    // quine gives) is not looked into, at any level.
    void copyOfAnArchiveItIsInside()
    {
        Scene s;
        writeTestFile(s.tree + QStringLiteral("/self.zip"), readAll(s.archive));
        writeTestFile(s.tree + QStringLiteral("/a.zip"), "a");
        s.contents[QStringLiteral("a.zip")] = {{QStringLiteral("again.zip"), "a"}};
        NestedExpansion expansion(s.fp.processes, nullptr, QStringLiteral("7z"), s.runFolder, QStringLiteral("nested1"),
                                  s.options(), 1);
        QVERIFY(expand(expansion, s.tree, s.archive));
        QCOMPARE(s.extracted, QStringList{QStringLiteral("a.zip")});
        QCOMPARE(expansion.problems(),
                 (QStringList{QStringLiteral("self.zip: not looked into: a copy of an archive that holds it"),
                              QStringLiteral("a.zip/again.zip: not looked into: a copy of an archive that holds it")}));
    }

    // The limits: how many archives, and what they take together (the one
    // that passes it is not looked into, nor anything after it).
    void limits()
    {
        {
            Scene s;
            for (const char* name : {"a.zip", "b.zip", "c.zip"})
                writeTestFile(s.tree + QLatin1Char('/') + QLatin1String(name), name);
            NestedOptions o = s.options();
            o.archiveLimit = 2;
            NestedExpansion expansion(s.fp.processes, nullptr, QStringLiteral("7z"), s.runFolder,
                                      QStringLiteral("nested1"), o, 1);
            QVERIFY(expand(expansion, s.tree, s.archive));
            QCOMPARE(s.extracted, (QStringList{QStringLiteral("a.zip"), QStringLiteral("b.zip")}));
            QCOMPARE(expansion.problems(),
                     QStringList{QStringLiteral("c.zip: not looked into: more than 2 archives inside")});
        }
        {
            Scene s;
            for (const char* name : {"a.zip", "b.zip", "c.zip"}) {
                writeTestFile(s.tree + QLatin1Char('/') + QLatin1String(name), name);
                s.contents[QLatin1String(name)] = {{QStringLiteral("big.bin"), QByteArray(600 << 10, '\0')}};
            }
            NestedOptions o = s.options();
            o.byteLimit = 1 << 20;
            NestedExpansion expansion(s.fp.processes, nullptr, QStringLiteral("7z"), s.runFolder,
                                      QStringLiteral("nested1"), o, 1);
            QVERIFY(expand(expansion, s.tree, s.archive));
            QCOMPARE(s.extracted, (QStringList{QStringLiteral("a.zip"), QStringLiteral("b.zip")}));
            QCOMPARE(expansion.contents().folderOf.size(), 1);
            QCOMPARE(
                expansion.problems(),
                QStringList{QStringLiteral("b.zip: not looked into: the archives inside would take more than 1 MiB")});
            QCOMPARE(namesIn(s.runFolder + QStringLiteral("/nested1")), QStringList{QStringLiteral("1")});
        }
    }

    // A batch whose output proves nothing (here: none at all) is not tried
    // again: each of its archives is extracted on its own, in order.
    void unprovenBatchGoesAlone()
    {
        Scene s;
        writeTestFile(s.tree + QStringLiteral("/a.zip"), "a");
        writeTestFile(s.tree + QStringLiteral("/b.zip"), "b");
        s.contents[QStringLiteral("a.zip")] = {{QStringLiteral("x.txt"), "x"}};
        s.contents[QStringLiteral("b.zip")] = {{QStringLiteral("y.txt"), "y"}};
        NestedExpansion expansion(s.fp.processes, nullptr, QStringLiteral("7z"), s.runFolder, QStringLiteral("nested1"),
                                  s.options(), 1);
        expansion.setBatching(true);
        QVERIFY(expand(expansion, s.tree, s.archive));
        QCOMPARE(s.extracted.size(), 3);
        QVERIFY(s.fp.processes.lastArguments.size() > 0);
        QCOMPARE(s.extracted.mid(1), (QStringList{QStringLiteral("a.zip"), QStringLiteral("b.zip")}));
        QCOMPARE(expansion.contents().folderOf.size(), 2);
        QVERIFY(QFile::exists(expansion.contents().folderOf.value(s.tree + QStringLiteral("/b.zip")) +
                              QStringLiteral("/y.txt")));
        // The batch's own folder and files went with it.
        QCOMPARE(namesIn(s.runFolder + QStringLiteral("/nested1")),
                 (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    }

    // Stopped while its archiver runs: finished follows, nothing more is
    // looked into; the area goes with the expansion.
    void stopAndCleanUp()
    {
        Scene s;
        writeTestFile(s.tree + QStringLiteral("/a.zip"), "a");
        writeTestFile(s.tree + QStringLiteral("/b.zip"), "b");
        s.fp.processes.pollsUntilFinished = 1000000;
        {
            NestedExpansion expansion(s.fp.processes, nullptr, QStringLiteral("7z"), s.runFolder,
                                      QStringLiteral("nested1"), s.options(), 1);
            QSignalSpy done(&expansion, &NestedExpansion::finished);
            QVERIFY(expansion.start(s.tree, s.archive));
            QTRY_COMPARE(s.extracted.size(), 1);
            expansion.stop();
            QVERIFY(done.wait(5000) || done.size() == 1);
            QCOMPARE(s.extracted.size(), 1);
            QVERIFY(QFileInfo(s.runFolder + QStringLiteral("/nested1")).isDir());
        }
        QVERIFY(!QFileInfo::exists(s.runFolder + QStringLiteral("/nested1")));
        // Nothing inside to look into: no area, no finished().
        Scene t;
        writeTestFile(t.tree + QStringLiteral("/only.txt"), "x");
        NestedExpansion none(t.fp.processes, nullptr, QStringLiteral("7z"), t.runFolder, QStringLiteral("nested1"),
                             t.options(), 1);
        QVERIFY(!none.start(t.tree, t.archive));
        QVERIFY(!QFileInfo::exists(t.runFolder + QStringLiteral("/nested1")));
    }
};

QTEST_GUILESS_MAIN(TestNestedExpansion)
#include "tst_nested_expansion.moc"
