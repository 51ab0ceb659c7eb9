// The sample archives: the shift codec of the recorded list, the first-start
// recording, "Load Sample/Example Zips" and the archives that ship.
#include "core/samples/samples.h"
#include "core/samples/settings.h"
#include "fake_platform.h"
#include "platform/app_title.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/system_services.h"
#include "ui/main_window.h"
#include "window_support.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace corvane;

namespace {

const QString SamplesLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton8_Click ");
const QString Question = QStringLiteral("Would you like this software to open the folder where these sample files are "
                                        "stored (so that you can view them before working with them)?");

QByteArray codes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int c : list)
        out.append(static_cast<char>(c));
    return out;
}

int errorReports(const FakeMessageBox& box)
{
    int n = 0;
    for (const auto& s : box.shown)
        if (s.caption == QLatin1String("Application Error"))
            ++n;
    return n;
}

// The recorded list, decoded back to its text.
QString recordedText(FakePlatform& fp)
{
    FakeEventPump pump;
    return textOfCodes(shiftDecode(pump, codesOfSetting(fp.settings.value(QStringLiteral("Snapshot"))), ShiftKey));
}

} // namespace

class TestSamples : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        setApplicationTitle(QStringLiteral("Corvane"));
        m_program = std::make_unique<QTemporaryDir>();
        QVERIFY(m_program->isValid());
    }

    void cleanup()
    {
        // By bytes: a name that is not UTF-8 is removed as well.
        m_program->setAutoRemove(false);
        fs::removeTree(m_program->path());
    }

    // ---- the shift codec ----

    void shiftCodec_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("encoded");
        // Key codes: p 112, i 105, n 110, e 101, c 99, o 111, n 110, e 101.
        QTest::newRow("sum 255 gives 255") << codes({143}) << codes({255});
        QTest::newRow("sum 256 gives 1") << codes({144}) << codes({1});
        QTest::newRow("sum 367 gives 112") << codes({255}) << codes({112});
        QTest::newRow("code 1") << codes({1}) << codes({113});
        QTest::newRow("key wraps after eight")
            << QByteArray("aaaaaaaaaa") << codes({209, 202, 207, 198, 196, 208, 207, 198, 209, 202});
        QTest::newRow("a path") << QByteArray("/S") << codes({47 + 112, 83 + 105});
        QTest::newRow("empty text") << QByteArray() << QByteArray();
    }
    void shiftCodec()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, encoded);
        FakeEventPump pump;
        QCOMPARE(shiftEncode(pump, text, ShiftKey), encoded);
        QCOMPARE(shiftDecode(pump, encoded, ShiftKey), text);
        QCOMPARE(pump.yields, 2LL * text.size()); // events run once per code
    }

    // Every code from 1 to 255 at every key position comes back, and every
    // encoded code lies from 1 to 255.
    void shiftRoundTripAllCodes()
    {
        FakeEventPump pump;
        QByteArray all;
        for (int shift = 0; shift < 8; ++shift)
            for (int c = 1; c <= 255; ++c)
                all.append(static_cast<char>(((c - 1 + shift * 31) % 255) + 1));
        const QByteArray enc = shiftEncode(pump, all, ShiftKey);
        QCOMPARE(enc.size(), all.size());
        QVERIFY(!enc.contains('\0'));
        QCOMPARE(shiftDecode(pump, enc, ShiftKey), all);
    }

    // More than 32767 codes fail with the overflow error, in both directions.
    void shiftOverflow()
    {
        FakeEventPump pump;
        const QByteArray limit(32767, 'a');
        QCOMPARE(shiftDecode(pump, shiftEncode(pump, limit, ShiftKey), ShiftKey), limit);
        for (int direction = 0; direction < 2; ++direction) {
            const QByteArray over(32768, 'a');
            try {
                if (direction == 0)
                    shiftEncode(pump, over, ShiftKey);
                else
                    shiftDecode(pump, over, ShiftKey);
                QFAIL("no overflow");
            } catch (const PlatformError& e) {
                QCOMPARE(e.number(), 6);
                QCOMPARE(e.description(), QStringLiteral("Overflow"));
            }
        }
    }

    // The setting keeps each code as the character with that code point; the
    // real settings store (an INI file) gives back exactly what was written,
    // whatever the codes (commas, quotes, backslashes, "@", spaces at the
    // ends, control codes, codes above 127).
    void settingRoundTripThroughTheSettingsFile()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        QtSettingsStore store;
        FakeEventPump pump;

        QList<QByteArray> values;
        QByteArray all;
        for (int c = 1; c <= 255; ++c)
            all.append(static_cast<char>(c));
        values << all;
        for (int c = 1; c <= 255; ++c)
            values << codes({c}) << codes({c, 'x', c});
        values << QByteArray("@Variant(x)") << QByteArray("  a, b = c ; \"d\" \\e  ")
               << shiftEncode(pump,
                              codesOfText(QStringLiteral("/opt/Corvane/Samples/\u00e9t\u00e9.zip|/x|") + QChar(0xDCE9)),
                              ShiftKey);
        for (const QByteArray& v : values) {
            writeSetting(store, QStringLiteral("Snapshot"), settingOfCodes(v));
            QCOMPARE(codesOfSetting(readSetting(store, QStringLiteral("Snapshot"), QStringLiteral("False"))), v);
        }

        // The file on disk, read by a fresh settings object with no cache.
        const QString file = config.path() + QStringLiteral("/Harrowdel.ini");
        QVERIFY2(QFile::exists(file), qPrintable(file));
        writeSetting(store, QStringLiteral("Snapshot"), settingOfCodes(all));
        const QString copy = config.path() + QStringLiteral("/copy.ini");
        QVERIFY(QFile::copy(file, copy));
        QSettings fresh(copy, QSettings::IniFormat);
        QCOMPARE(codesOfSetting(fresh.value(QStringLiteral("Corvane/Snapshot")).toString()), all);
    }

    // ---- recording at start-up ----

    // First start: the files of the samples folder, in listing order, joined
    // by "|", recorded once (step 6 finds the setting filled). Later starts
    // record nothing. A name that is not UTF-8 keeps its bytes.
    void firstStartRecordsTheSamples()
    {
        const QString samples = m_program->path() + QStringLiteral("/Samples");
        writeTestFile(samples + QStringLiteral("/c.zip"));
        writeTestFile(samples + QStringLiteral("/A.zip"));
        writeTestFile(samples + QStringLiteral("/b notes.zip"));
        const std::string raw = encodeNativePath(samples) + "/caf\xe9.zip";
        const int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(QDir().mkpath(samples + QStringLiteral("/folder.zip"))); // a folder is not a sample

        FakePlatform fp;
        fp.platform().programFolder = m_program->path();
        {
            MainWindow form(fp.platform());
            form.runStartup();
            QCOMPARE(errorReports(fp.messageBox), 0);
        }
        const QString p = m_program->path() + QStringLiteral("/Samples/");
        const QString expected = p + QStringLiteral("A.zip|") + p + QStringLiteral("b notes.zip|") + p +
                                 QStringLiteral("c.zip|") + p + QStringLiteral("caf") + QChar(0xDCE9) +
                                 QStringLiteral(".zip");
        QCOMPARE(recordedText(fp), expected);
        QCOMPARE(fp.settings.writes, 1);

        // The recorded value is the shift of the path bytes, one character per code.
        const QString stored = fp.settings.value(QStringLiteral("Snapshot"));
        FakeEventPump pump;
        QCOMPARE(stored, settingOfCodes(shiftEncode(pump, codesOfText(expected), ShiftKey)));
        for (QChar c : stored)
            QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);

        // A later start records nothing, even with a new file in the folder.
        writeTestFile(samples + QStringLiteral("/d.zip"));
        {
            MainWindow form(fp.platform());
            form.runStartup();
        }
        QCOMPARE(fp.settings.writes, 1);
        QCOMPARE(recordedText(fp), expected);

        // And the command adds them all, the raw-byte name included.
        MainWindow form(fp.platform());
        form.loadSamples();
        QCOMPARE(archiveEntries(form), expected.split(QLatin1Char('|')));
    }

    // An empty or missing samples folder records an empty list, so both
    // start-up steps record again, at every start, without a message; once
    // a file is there, the next start records it.
    void emptySamplesFolderRecordedAgainAtEveryStart_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("empty folder") << true;
        QTest::newRow("no folder") << false;
    }
    void emptySamplesFolderRecordedAgainAtEveryStart()
    {
        QFETCH(bool, folderExists);
        const QString samples = m_program->path() + QStringLiteral("/Samples");
        if (folderExists)
            QVERIFY(QDir().mkpath(samples));
        FakePlatform fp;
        fp.platform().programFolder = m_program->path();

        for (int start = 1; start <= 3; ++start) {
            MainWindow form(fp.platform());
            form.runStartup();
            QCOMPARE(fp.settings.writes, 2 * start);
            QVERIFY(fp.settings.has(QStringLiteral("Snapshot")));
            QCOMPARE(fp.settings.value(QStringLiteral("Snapshot")), QString());
        }
        QCOMPARE(errorReports(fp.messageBox), 0);

        writeTestFile(samples + QStringLiteral("/first.zip"));
        MainWindow form(fp.platform());
        form.runStartup();
        QCOMPARE(fp.settings.writes, 7);
        QCOMPARE(recordedText(fp), m_program->path() + QStringLiteral("/Samples/first.zip"));
    }

    // A recording that fails at first start (a list longer than the shift
    // takes) is reported by both start-up steps, and nothing is written.
    void recordingFailureReportedTwiceAtStart()
    {
        const QString samples = m_program->path() + QStringLiteral("/Samples");
        QVERIFY(QDir().mkpath(samples));
        // 150 names of 230 bytes: the joined list is well over 32767 codes.
        for (int i = 0; i < 150; ++i)
            writeTestFile(samples + QStringLiteral("/%1.zip").arg(i, 226, 10, QLatin1Char('0')));
        FakePlatform fp;
        fp.platform().programFolder = m_program->path();
        MainWindow form(fp.platform());
        form.runStartup();
        QCOMPARE(errorReports(fp.messageBox), 2);
        QVERIFY(fp.messageBox.shown[0].text.startsWith(
            QStringLiteral("Overflow\r\nin Trelmix2021/08/31.Form1.Form_Load at line 108\r\r")));
        QVERIFY(fp.messageBox.shown[1].text.startsWith(
            QStringLiteral("Overflow\r\nin Trelmix2021/08/31.Form1.Form_Load at line 124\r\r")));
        QCOMPARE(fp.settings.writes, 0);
    }

    // ---- "Load Sample/Example Zips" ----

    // Each sample is added once; the second press adds nothing and still
    // asks. Yes opens the samples folder through the shell, No does not.
    void secondPressAddsNothingAndStillAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << int(MessageBox::Yes);
        QTest::newRow("No") << int(MessageBox::No);
    }
    void secondPressAddsNothingAndStillAsks()
    {
        QFETCH(int, answer);
        FakePlatform fp;
        MainWindow form(fp.platform());
        const QStringList recorded = recordThree(fp);
        fp.messageBox.answers = {answer, answer};

        form.loadSamples();
        QCOMPARE(archiveEntries(form), recorded);
        form.loadSamples();
        QCOMPARE(archiveEntries(form), recorded);

        QCOMPARE(fp.messageBox.shown.size(), size_t(2));
        for (const auto& q : fp.messageBox.shown) {
            QCOMPARE(q.text, Question);
            QCOMPARE(q.caption, QStringLiteral("Corvane"));
            QCOMPARE(q.buttons, MessageBox::YesNo);
            QCOMPARE(q.defaultButton, int(MessageBox::Yes));
            QCOMPARE(q.icon, MessageBox::NoIcon);
        }
        const QString folder = m_program->path() + QStringLiteral("/Samples/");
        QCOMPARE(fp.shell.openedFolders, answer == MessageBox::Yes ? (QStringList{folder, folder}) : QStringList());
        QVERIFY(fp.shell.openedUrls.isEmpty());
    }

    // A sample deleted after the recording is skipped; one added later is not
    // loaded; an entry that differs only in letter case does not count as
    // the sample, an exact one does.
    void deletedSkippedAddedLaterIgnoredCaseCounts()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        const QStringList recorded = recordThree(fp); // A.zip, b.zip, c.zip
        const QString p = m_program->path() + QStringLiteral("/Samples/");
        QVERIFY(QFile::remove(p + QStringLiteral("b.zip")));
        writeTestFile(p + QStringLiteral("d.zip"));
        form.archiveList().append(p + QStringLiteral("a.zip")); // case differs from A.zip
        form.archiveList().append(p + QStringLiteral("c.zip")); // exactly c.zip

        form.loadSamples();

        QCOMPARE(archiveEntries(form),
                 (QStringList{p + QStringLiteral("a.zip"), p + QStringLiteral("c.zip"), p + QStringLiteral("A.zip")}));
        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        QCOMPARE(recorded.size(), 3);
    }

    void listContainsExactText()
    {
        ArchiveListModel list;
        QVERIFY(!corvane::listContains(list, QString()));
        list.append(QStringLiteral("/x/A.zip"));
        list.append(QStringLiteral("/x/b.zip"));
        QVERIFY(corvane::listContains(list, QStringLiteral("/x/A.zip")));
        QVERIFY(corvane::listContains(list, QStringLiteral("/x/b.zip")));
        QVERIFY(!corvane::listContains(list, QStringLiteral("/x/a.zip")));
        QVERIFY(!corvane::listContains(list, QStringLiteral("/x/b.zip ")));
    }

    // Never recorded: the setting reads as "False", which names no file;
    // the question still comes.
    void neverRecordedAddsNothing()
    {
        FakePlatform fp;
        fp.platform().programFolder = m_program->path();
        MainWindow form(fp.platform());
        form.loadSamples();
        QCOMPARE(form.archiveList().count(), 0);
        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        QCOMPARE(fp.messageBox.shown[0].text, Question);
    }

    // A recorded value longer than the shift takes: the overflow is reported
    // with the command's location and the command ends without asking.
    void overflowReportedByTheCommand()
    {
        FakePlatform fp;
        fp.platform().programFolder = m_program->path();
        fp.settings.values.insert(QStringLiteral("Harrowdel/Corvane/Snapshot"), QString(40000, QLatin1Char('q')));
        MainWindow form(fp.platform());
        form.loadSamples();
        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        QCOMPARE(fp.messageBox.shown[0].caption, QStringLiteral("Application Error"));
        QVERIFY(fp.messageBox.shown[0].text.startsWith(QStringLiteral("Overflow\r\n") + SamplesLocation +
                                                       QStringLiteral("at line 100\r\r")));
        QCOMPARE(form.archiveList().count(), 0);
        QVERIFY(fp.shell.openedFolders.isEmpty());
    }

    // A shell that fails to open the folder is not reported.
    void shellFailureNotReported()
    {
        class FailingShell : public Shell {
        public:
            void openUrl(const QString&) override {}
            void openFile(const QString&) override {}
            void openFolder(const QString& folder) override
            {
                throw PlatformError(QStringLiteral("no file manager for ") + folder);
            }
        } shell;
        FakePlatform fp;
        recordThree(fp);
        fp.platform().shell = &shell;
        MainWindow form(fp.platform());
        form.loadSamples();
        QCOMPARE(form.archiveList().count(), 3);
        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        QCOMPARE(fp.messageBox.shown[0].text, Question);
    }

    // ---- the archives that ship ----

    // The build puts three or more example archives beside the program; each
    // is a sound ZIP archive, and the recording lists them all.
    void shippedSamples()
    {
        const QString folder = builtProgramFolder() + QStringLiteral("/Samples");
        const QStringList zips = QDir(folder).entryList(QStringList{QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
        QVERIFY2(zips.size() >= 3, qPrintable(folder));
        const QString check = QStringLiteral("import sys, zipfile\n"
                                             "for p in sys.argv[1:]:\n"
                                             "    with zipfile.ZipFile(p) as z:\n"
                                             "        assert z.testzip() is None, p\n"
                                             "        assert len(z.namelist()) >= 3, p\n");
        QStringList paths;
        for (const QString& z : zips)
            paths << folder + QLatin1Char('/') + z;
        QCOMPARE(runPython(check, paths), 0);

        FakePlatform fp;
        fp.platform().programFolder = builtProgramFolder();
        recordSampleList(fp.platform());
        const QStringList recorded = recordedText(fp).split(QLatin1Char('|'));
        QCOMPARE(recorded.size(), QDir(folder).entryList(QDir::Files | QDir::Hidden).size());
        for (const QString& p : paths)
            QVERIFY2(recorded.contains(p), qPrintable(p));
    }

private:
    // Records a samples folder of A.zip, b.zip and c.zip in fp's settings;
    // returns the recorded paths in order.
    QStringList recordThree(FakePlatform& fp)
    {
        const QString p = m_program->path() + QStringLiteral("/Samples/");
        for (const char* n : {"c.zip", "A.zip", "b.zip"})
            writeTestFile(p + QLatin1String(n));
        fp.platform().programFolder = m_program->path();
        recordSampleList(fp.platform());
        return QStringList{p + QStringLiteral("A.zip"), p + QStringLiteral("b.zip"), p + QStringLiteral("c.zip")};
    }

    std::unique_ptr<QTemporaryDir> m_program; // a fresh program folder for every test
};

QTEST_MAIN(TestSamples)
#include "tst_samples.moc"
