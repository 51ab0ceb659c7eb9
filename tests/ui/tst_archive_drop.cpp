// Dropping files and folders from a file manager onto the archive list.
#include "core/archive_list/dropped_paths.h"
#include "fake_platform.h"
#include "platform/native_path.h"
#include "ui/main_window.h"
#include "window_support.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <unistd.h>

using namespace corvane;

namespace {

// Wraps each path as a local-file URL in a new QMimeData, the form a file-manager drag carries.
// Path order is kept so that payload order can be tested, and the caller owns the result.
std::unique_ptr<QMimeData> filesData(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

} // namespace

// Each test builds its own FakePlatform and MainWindow, so no archive list state carries over
// between tests; only the folder tree built by initTestCase is shared.
class TestArchiveDrop : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Absolute paths of the three top-level folders, set once in initTestCase; the data rows in
    // drops use paths relative to m_tmp instead.
    QString m_a;     // folder A
    QString m_b;     // folder B
    QString m_loose; // loose files

private slots:
    // Builds the shared tree once for all tests. It holds a "~$" name, a dot-prefixed file and
    // folder, a folder name with "?", nesting two levels deep, files of several extensions and a
    // symbolic link to a folder.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_a = m_tmp.path() + "/A";
        m_b = m_tmp.path() + "/B";
        m_loose = m_tmp.path() + "/loose";
        // Folders exist only through the files listed inside them, so every folder here holds at
        // least one file.
        for (const char* f : {"A/one.zip", "A/notes.txt", "A/~$skip.doc", "A/.hidden.zip", "A/Z/two.rar",
                              "A/Z/deeper/three", "A/.dot/four.zip", "A/bad?dir/five.zip", "A/a/six.zip", "B/seven.7z",
                              "B/sub/eight.zip", "loose/readme.txt", "loose/~$draft.zip", "loose/plain.zip"})
            writeTestFile(m_tmp.path() + "/" + QString::fromUtf8(f));
        // "up" points back to A, so following links to folders would walk in a loop;
        // "one-link.zip" points at a file and is expected among the results as an ordinary file.
        QVERIFY(::symlink("..", (m_a + "/Z/up").toLocal8Bit().constData()) == 0);
        QVERIFY(::symlink("../one.zip", (m_a + "/Z/one-link.zip").toLocal8Bit().constData()) == 0);
    }

    // Each kind number selects the payload built by the switch in dragOver. Only payloads holding
    // at least one local file URL are accepted.
    void dragOver_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a local file") << 0 << true;
        QTest::newRow("plain text") << 1 << false;
        QTest::newRow("a web address") << 2 << false;
        QTest::newRow("a file on another machine") << 3 << false;
        QTest::newRow("nothing") << 4 << false;
        QTest::newRow("a web address and a local file") << 5 << true;
    }
    // Checks that acceptsDrop and the drop itself agree. An accepted payload adds exactly its one
    // local file, and a refused one leaves the list empty even though dropOnArchiveList is still
    // called.
    void dragOver()
    {
        QFETCH(int, kind);
        QFETCH(bool, accepted);
        FakePlatform fake;
        MainWindow form(fake.platform());
        QMimeData data;
        switch (kind) {
        case 0:
            data.setUrls({QUrl::fromLocalFile(m_loose + "/plain.zip")});
            break;
        case 1:
            data.setText(m_loose + "/plain.zip");
            break;
        case 2:
            data.setUrls({QUrl("https://example.org/a.zip")});
            break;
        case 3:
            // A file URL with a host names a file on another machine, so it does not count as
            // local and is refused.
            data.setUrls({QUrl("file://otherhost/share/a.zip")});
            break;
        case 4:
            break;
        case 5:
            // The web address is ignored, and the local file beside it makes the payload
            // acceptable, giving one entry.
            data.setUrls({QUrl("https://example.org/a.zip"), QUrl::fromLocalFile(m_loose + "/plain.zip")});
            break;
        }
        QCOMPARE(form.acceptsDrop(&data), accepted);
        form.dropOnArchiveList(&data);
        QCOMPARE(form.archiveList().count(), accepted ? 1 : 0);
    }

    // Expected lists give the exact append order. Files go in whatever their name or extension,
    // and nothing is deduplicated.
    void drops_data()
    {
        QTest::addColumn<QStringList>("dropped"); // relative to the temporary folder
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a file of any type") << QStringList{"loose/readme.txt"} << QStringList{"loose/readme.txt"};
        QTest::newRow("a ~ file is appended") << QStringList{"loose/~$draft.zip"} << QStringList{"loose/~$draft.zip"};
        // Breadth-first: A's files, then A/.dot, A/a, A/Z ("bad?dir" skipped,
        // the link "up" not followed), then A/Z/deeper.
        QTest::newRow("a folder") << QStringList{"A"}
                                  << QStringList{"A/notes.txt",      "A/one.zip",   "A/.dot/four.zip", "A/a/six.zip",
                                                 "A/Z/one-link.zip", "A/Z/two.rar", "A/Z/deeper/three"};
        // Each dropped item is walked completely before the next one, so the payload order (B,
        // then A) decides the result, not the names.
        QTest::newRow("two folders: A's tree, then B's")
            << QStringList{"B", "A"}
            << QStringList{"B/seven.7z",  "B/sub/eight.zip",  "A/notes.txt", "A/one.zip",       "A/.dot/four.zip",
                           "A/a/six.zip", "A/Z/one-link.zip", "A/Z/two.rar", "A/Z/deeper/three"};
        // B/sub/eight.zip appears twice: once from the walk of B and again when B/sub is dropped
        // on its own, because entries are not deduplicated.
        QTest::newRow("mixed, in payload order")
            << QStringList{"loose/plain.zip", "B", "loose/readme.txt", "B/sub"}
            << QStringList{"loose/plain.zip", "B/seven.7z", "B/sub/eight.zip", "loose/readme.txt", "B/sub/eight.zip"};
        // A path that no longer exists is skipped silently; drops also checks that no message box
        // appears.
        QTest::newRow("a vanished path is skipped")
            << QStringList{"loose/gone.zip", "loose/plain.zip"} << QStringList{"loose/plain.zip"};
        QTest::newRow("a folder given with a trailing separator")
            << QStringList{"B/"} << QStringList{"B/seven.7z", "B/sub/eight.zip"};
        QTest::newRow("the same file twice")
            << QStringList{"loose/plain.zip", "loose/plain.zip"} << QStringList{"loose/plain.zip", "loose/plain.zip"};
    }
    // Turns the relative rows into absolute paths under the temporary folder, drops them as one
    // payload and compares the list with the expected order.
    void drops()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, expected);
        FakePlatform fake;
        MainWindow form(fake.platform());
        QStringList paths;
        for (const QString& d : dropped)
            paths << m_tmp.path() + "/" + d;
        auto data = filesData(paths);
        QVERIFY(form.acceptsDrop(data.get()));
        int pointerDuring = -1;
        // The yield hook records the pointer while the drop lets events run; -1 means the drop
        // never yielded.
        fake.pump.onYield = [&] { pointerDuring = form.pointer(); };
        form.dropOnArchiveList(data.get());
        QStringList want;
        for (const QString& e : expected)
            want << m_tmp.path() + "/" + e;
        QCOMPARE(archiveEntries(form), want);
        // Either the drop never yielded, or the pointer stayed at the default throughout.
        QVERIFY(pointerDuring == -1 || pointerDuring == int(MainWindow::DefaultPointer)); // no hourglass during a drop
        QVERIFY(fake.messageBox.shown.empty());
    }

    void plainFileIsAppendedAsDropped()
    {
        // A dropped file goes in unchanged: no clean-up, no test.
        FakePlatform fake;
        MainWindow form(fake.platform());
        // The doubled separator is left in. The expected value goes through the same URL round
        // trip as the drop, so any further clean-up of the path would make the comparison fail.
        const QString odd = m_loose + "//plain.zip";
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(odd)});
        form.dropOnArchiveList(&data);
        QCOMPARE(archiveEntries(form), (QStringList{QUrl::fromLocalFile(odd).toLocalFile()}));
    }

    void nameBytesSurvive()
    {
        // A name that is not valid UTF-8 arrives percent-encoded and still
        // names the same file.
        const QByteArray folder = QFile::encodeName(m_tmp.path());
        // Writing the raw bytes with fopen makes the file exist under exactly these bytes,
        // independent of how a QString would be encoded.
        const QByteArray name = QByteArray("caf\xE9.zip");
        const QByteArray full = folder + "/" + name;
        FILE* out = std::fopen(full.constData(), "w");
        QVERIFY(out);
        std::fclose(out);
        QMimeData data;
        // The folder is percent-encoded except for its slashes, and the name's byte is written as
        // a percent escape, giving a file URL that carries the exact bytes.
        data.setUrls({QUrl(QStringLiteral("file://") + QString::fromLatin1(folder.toPercentEncoding("/")) +
                           QStringLiteral("/caf%E9.zip"))});
        const QStringList paths = droppedFilePaths(&data);
        QCOMPARE(paths.size(), 1);
        // encodeNativePath must turn the decoded path back into the same bytes, and access
        // confirms that these bytes name the existing file.
        QCOMPARE(QByteArray::fromStdString(encodeNativePath(paths[0])), full);
        QVERIFY(::access(encodeNativePath(paths[0]).c_str(), F_OK) == 0);
        ::unlink(full.constData());
    }

    // Sends real drag-enter and drop events to the tree view's viewport, so the widget's event
    // handling is exercised rather than only the form's methods.
    void dropEventOnTheList()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto data = filesData({m_loose + "/plain.zip", m_b});
        QWidget* viewport = form.archiveListView()->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        // The same payload serves both events; the drop appends the loose file and then B's tree,
        // in payload order.
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QCOMPARE(archiveEntries(form),
                 (QStringList{m_loose + "/plain.zip", m_b + "/seven.7z", m_b + "/sub/eight.zip"}));

        // Plain text must be refused at drag-enter already.
        QMimeData text;
        text.setText(QStringLiteral("hello"));
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &refused);
        QVERIFY(!refused.isAccepted());
    }

    // Clear List stays usable while a drop runs. The hook clears the list once, at the first
    // yield; the result holds both B files and no earlier entry, so that yield came before either
    // file was appended and the drop went on appending afterwards.
    void clearListStaysActiveDuringADrop()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        form.archiveList().append(QStringLiteral("/earlier.zip"));
        bool cleared = false;
        fake.pump.onYield = [&] {
            if (!cleared) {
                form.clearArchiveList();
                cleared = true;
            }
        };
        auto data = filesData({m_b});
        form.dropOnArchiveList(data.get());
        QVERIFY(cleared);
        QCOMPARE(archiveEntries(form), (QStringList{m_b + "/seven.7z", m_b + "/sub/eight.zip"}));
    }
};

// QTEST_MAIN supplies main() and the application object that the widgets need.
QTEST_MAIN(TestArchiveDrop)
#include "tst_archive_drop.moc"
