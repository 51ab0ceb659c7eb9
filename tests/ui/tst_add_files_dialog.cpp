// "Add Zip File(s)": the open dialog's answer appended to the archive list.
#include "core/archive_list/open_dialog_answer.h"
#include "fake_platform.h"
#include "platform/app_title.h"
#include "ui/main_window.h"

#include "window_support.h"
#include <QPushButton>

#include <QtTest>

using namespace corvane;

namespace {

// The message shown when an answer is too long to fit. Its line breaks are bare carriage returns,
// two of them and no line feed, which bufferLimit checks.
const QString TooMany =
    QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");

// Names of a given length in one folder, so the answer string has an exact size.
QStringList pathsOfAnswerLength(const QString& folder, int count, qsizetype answerLength)
{
    // folder NUL, then count names each followed by NUL.
    const qsizetype forNames = answerLength - (folder.size() + 1) - count;
    QStringList paths;
    qsizetype left = forNames;
    for (int i = 0; i < count; ++i) {
        // Each name takes what is left divided by the names still to come, so the last one takes
        // the rest and forNames is used up exactly. With the 22-character folder
        // "/srv/archives/incoming", 1500 names and a length of 30000, forNames is 30000 - 23 -
        // 1500 = 28477, shared out as lengths of 18 and 19.
        const qsizetype len = left / (count - i);
        left -= len;
        QString name = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        // A name is its four-digit index, then len - 8 'n's, then ".zip", so it is exactly len
        // characters long and no two are alike. A length of 18 gives "0000nnnnnnnnnn.zip".
        name += QString(len - name.size() - 4, QLatin1Char('n')) + QStringLiteral(".zip");
        paths << folder + QLatin1Char('/') + name;
    }
    return paths;
}

} // namespace

// Each test builds a MainWindow on a FakePlatform and queues the dialog answers beforehand. It
// then reads back what the fake recorded: the dialogs asked, the message boxes shown and the list
// entries.
class TestAddFilesDialog : public QObject {
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("cancel") << QStringList{"/x.zip"} << QStringList() << QStringList{"/x.zip"};
        QTest::newRow("one file, as chosen") << QStringList() << QStringList{"/home/u/My Archives/a b.zip"}
                                             << QStringList{"/home/u/My Archives/a b.zip"};
        // A single path is not cleaned, doubled separators and all.
        QTest::newRow("one file is not cleaned")
            << QStringList() << QStringList{"/data//odd.zip"} << QStringList{"/data//odd.zip"};
        QTest::newRow("three files, dialog order")
            << QStringList() << QStringList{"/data/zips/c.zip", "/data/zips/a.zip", "/data/zips/b.ZIP"}
            << QStringList{"/data/zips/c.zip", "/data/zips/a.zip", "/data/zips/b.ZIP"};
        // The root keeps its separator as the folder part; the join merges it.
        QTest::newRow("files in the root")
            << QStringList() << QStringList{"/a.zip", "/b.zip"} << QStringList{"/a.zip", "/b.zip"};
        // With two or more paths the answer is folder plus names, joined again, so the shared "//"
        // comes out single. The one-file row keeps it.
        QTest::newRow("several are cleaned") << QStringList() << QStringList{"/data//z/a.zip", "/data//z/b.zip"}
                                             << QStringList{"/data/z/a.zip", "/data/z/b.zip"};
        // Duplicates are not weeded out: the same path goes in a second time.
        QTest::newRow("already in the list")
            << QStringList{"/d/a.zip"} << QStringList{"/d/a.zip"} << QStringList{"/d/a.zip", "/d/a.zip"};
        QTest::newRow("names are not checked") << QStringList() << QStringList{"/d/readme.txt", "/d/missing.zip"}
                                               << QStringList{"/d/readme.txt", "/d/missing.zip"};
    }
    void answers()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, after);
        FakePlatform fake;
        MainWindow form(fake.platform());
        for (const QString& p : before)
            form.archiveList().append(p);
        // A cancel is modelled by queuing no answer, which is why the "cancel" row has an empty
        // chosen list and leaves the list as it was.
        if (!chosen.isEmpty())
            fake.dialogs.openAnswers.push_back(chosen);
        form.addFilesByDialog();
        QCOMPARE(archiveEntries(form), after);
        QVERIFY(fake.messageBox.shown.empty());
        // One open dialog per command, even when it is cancelled.
        QCOMPARE(fake.dialogs.asked.size(), size_t(1));
        QCOMPARE(fake.dialogs.asked[0].kind, QStringLiteral("open"));
        QCOMPARE(fake.dialogs.asked[0].text, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
        QCOMPARE(fake.dialogs.asked[0].extra, QStringLiteral("Zip Files (*.zip);;All Files (*)"));
        QCOMPARE(form.pointer(), int(MainWindow::DefaultPointer)); // the command never shows the hourglass
    }

    void buttonOpensTheDialog()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        fake.dialogs.openAnswers.push_back({"/a.zip"});
        // Clicking button 1 runs the same command as addFilesByDialog: the queued answer lands in
        // the list.
        form.button(1)->click();
        QCOMPARE(archiveEntries(form), (QStringList{"/a.zip"}));
    }

    void answerLength_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("length");
        QTest::newRow("none") << QStringList() << 0;
        QTest::newRow("one: path and NUL") << QStringList{"/d/a.zip"} << 9;
        // "/d" NUL "a.zip" NUL "bb.zip" NUL NUL-terminated: 2+1 + 5+1 + 6+1
        QTest::newRow("two: folder, names, NULs") << QStringList{"/d/a.zip", "/d/bb.zip"} << 16;
        // The root's folder part is "/" alone. That is 1 + 1 for it and its NUL, then 5 + 1 for
        // each name, 14 in all.
        QTest::newRow("two in the root") << QStringList{"/a.zip", "/b.zip"} << 1 + 1 + 6 + 6;
    }
    void answerLength()
    {
        QFETCH(QStringList, paths);
        QFETCH(int, length);
        QCOMPARE(openDialogAnswerLength(paths), qsizetype(length));
    }

    void bufferLimit_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("fits");
        const QString folder = QStringLiteral("/srv/archives/incoming");
        QTest::newRow("many names, exactly full") << pathsOfAnswerLength(folder, 1500, 30000) << true;
        QTest::newRow("many names, one over") << pathsOfAnswerLength(folder, 1500, 30001) << false;
        QTest::newRow("many names, far over") << pathsOfAnswerLength(folder, 3000, 90000) << false;
        // "/" plus 29994 'a's plus ".zip" is 29999 characters; with its NUL that is exactly 30000,
        // the most that fits.
        QTest::newRow("one long path, exactly full")
            << QStringList{QStringLiteral("/") + QString(29999 - 5, QLatin1Char('a')) + QStringLiteral(".zip")} << true;
        // One character longer, 30001 with the NUL, so it no longer fits.
        QTest::newRow("one long path, one over")
            << QStringList{QStringLiteral("/") + QString(30000 - 5, QLatin1Char('a')) + QStringLiteral(".zip")}
            << false;
    }
    void bufferLimit()
    {
        QFETCH(QStringList, chosen);
        QFETCH(bool, fits);
        // The rule is checked on its own first, then through the command, whose behaviour must
        // agree with it.
        QCOMPARE(openDialogAnswerFits(chosen), fits);
        FakePlatform fake;
        MainWindow form(fake.platform());
        // An entry already there shows that an answer too long neither appends anything nor takes
        // anything away.
        form.archiveList().append(QStringLiteral("/kept.zip"));
        fake.dialogs.openAnswers.push_back(chosen);
        form.addFilesByDialog();
        if (fits) {
            QCOMPARE(form.archiveList().count(), 1 + chosen.size());
            QVERIFY(fake.messageBox.shown.empty());
            return;
        }
        QCOMPARE(archiveEntries(form), (QStringList{"/kept.zip"})); // nothing appended
        QCOMPARE(fake.messageBox.shown.size(), size_t(1));
        const FakeMessageBox::Shown& box = fake.messageBox.shown[0];
        QCOMPARE(box.text, TooMany);
        QCOMPARE(box.text.count(QLatin1Char('\r')), 2);
        QVERIFY(!box.text.contains(QLatin1Char('\n')));
        QCOMPARE(box.caption, applicationTitle());
        QCOMPARE(box.icon, MessageBox::NoIcon);
        QCOMPARE(box.buttons, MessageBox::OkOnly);
    }
};

QTEST_MAIN(TestAddFilesDialog)
#include "tst_add_files_dialog.moc"
