/*
 * Checks what the main window's start-up routine leaves behind by driving a MainWindow over a
 * FakePlatform, whose message box, random source, shell, session, event pump and settings record
 * what start-up did. Each window test builds a fresh fake and window, calls runStartup, then reads
 * geometry, fonts, captions, pointer state and the recorded calls. The helper reportedLines pulls
 * the "at line" numbers out of error boxes, so a failing step can be checked without start-up
 * stopping. The pure helpers applicationTitleFor and cursorHotSpot are tested directly from data
 * rows.
 */
#include "fake_platform.h"
#include "platform/app_title.h"
#include "platform/platform_error.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "ui/pointer_picture.h"
#include "ui/startup_routines.h"
#include "ui/window_layout.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace corvane;

namespace {

// A SkinEngine whose loadSkin always throws PlatformError, so the skin step of start-up fails on
// demand; it must be installed with setSkinFramework before runStartup.
class FailingSkin : public SkinEngine {
public:
    void loadSkin(const QString&, const QString&) override
    {
        throw PlatformError(QStringLiteral("The skin file is damaged"));
    }
};

QStringList reportedLines(const FakeMessageBox& box)
{
    QStringList lines;
    for (const auto& s : box.shown) {
        if (s.caption == QLatin1String("Application Error")) {
            const qsizetype at = s.text.indexOf(QStringLiteral("at line "));
            lines << s.text.mid(at + 8, s.text.indexOf(QLatin1Char('\r'), at) - at - 8);
        }
    }
    return lines;
}

} // namespace

class TestForm1Startup : public QObject {
    Q_OBJECT
private slots:
    // Each row gives one control's name, its rectangle in window pixels and its caption. Buttons
    // come in two columns 256 wide at x=8 and x=272 (8+256+8), and their rows lie 34 pixels apart
    // (27 high plus a 7 gap): 140, 174, 208.
    void layoutTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels");
        QTest::addColumn<QString>("caption");
        // Written out in pixels, not computed from the layout table: a wrong
        // figure in the table must fail here.
        const struct {
            const char* name;
            QRect pixels;
            const char* caption;
        } expected[] = {
            {"archiveList", QRect(8, 8, 520, 125), "Zip File(s)"},
            {"addFilesButton", QRect(8, 140, 256, 27), "Add Zip File(s)"},
            {"addFolderButton", QRect(272, 140, 256, 27), "Add All Zip Files In Folder"},
            {"clearArchivesButton", QRect(8, 174, 256, 27), "Clear List"},
            {"samplesButton", QRect(272, 174, 256, 27), "Load Sample/Example Zips"},
            {"startButton", QRect(8, 208, 520, 27), "Start Listing Contents"},
            {"resultsList", QRect(8, 242, 520, 195), "File(s)"},
            {"saveButton", QRect(8, 444, 256, 27), "Save Results As Text File"},
            {"copyButton", QRect(272, 444, 256, 27), "Copy Results To Clipboard"},
            {"clearResultsButton", QRect(8, 478, 256, 27), "Clear List"},
            {"helpButton", QRect(272, 478, 256, 27), "Help"},
            {"progressBar", QRect(8, 512, 520, 27), "Progress Bar"},
        };
        for (const auto& e : expected)
            QTest::newRow(e.name) << QString::fromLatin1(e.name) << e.pixels << QString::fromLatin1(e.caption);
    }

    // Finds the control by object name after a full start-up and checks its geometry, then
    // branches on the widget type. Buttons get their caption and a bold Arial 11.25 pt font; tree
    // and table views get their header caption, first-column width and 9 pt font; anything else is
    // taken to be the progress bar, whose text holds the caption.
    void layoutTable()
    {
        QFETCH(QString, name);
        QFETCH(QRect, pixels);
        QFETCH(QString, caption);
        FakePlatform fake;
        MainWindow form(fake.platform());
        form.runStartup();
        QWidget* w = form.control(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), pixels);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            QCOMPARE(b->text(), caption);
            QCOMPARE(b->font().family(), QStringLiteral("Arial"));
            QVERIFY(b->font().bold());
            QCOMPARE(b->font().pointSizeF(), 11.25);
        } else if (auto* v = qobject_cast<QTreeView*>(w)) {
            QCOMPARE(v->model()->headerData(0, Qt::Horizontal).toString(), caption);
            QCOMPARE(v->columnWidth(0), 467); // 7000 twips
            QCOMPARE(v->font().pointSizeF(), 9.0);
        } else if (auto* t = qobject_cast<QTableView*>(w)) {
            QCOMPARE(t->model()->headerData(0, Qt::Horizontal).toString(), caption);
            QCOMPARE(t->columnWidth(0), 467);
            // The table's first column must stay resizable by the user, not stretched or fixed.
            QCOMPARE(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
            QCOMPARE(t->font().pointSizeF(), 9.0);
        } else {
            QCOMPARE(form.progressBar().text(), caption);
        }
    }

    void windowFrameAndOrder()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        form.runStartup();
        QCOMPARE(form.windowTitle(), QStringLiteral("Corvane"));
        // 536 is the 520-wide controls plus an 8 margin on each side; 547 is the progress bar's
        // bottom edge (512+27=539) plus an 8 margin.
        QCOMPARE(form.size(), QSize(536, 547));
        // Equal minimum and maximum sizes pin the window to one size.
        QCOMPARE(form.minimumSize(), form.maximumSize()); // not resizable
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form.backgroundColour(), QColor(Qt::white));
        QVERIFY(!form.windowIcon().isNull());
        const QList<QSize> sizes = form.windowIcon().availableSizes();
        // The icon must offer each of these square sizes; a failure prints the missing size.
        for (int s : {32, 48, 128, 256})
            QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
        QCOMPARE(form.resultsView()->columnWidth(0), 467); // start-up ran to its last step
        QVERIFY(!form.listingBusy());
        QCOMPARE(form.pointer(), int(MainWindow::DefaultPointer));
        QVERIFY(
            form.archiveListView()->toolTip().startsWith("Drag and drop files here. Double-click item to remove it."));
        QVERIFY(form.resultsView()->toolTip().startsWith(
            QStringLiteral("Move | line to right and out of window to reveal full names.")));
        QCOMPARE(form.resultsView()->toolTip(),
                 QStringLiteral("Move | line to right and out of window to reveal full names."));
        // Tab order follows the table: walk nextInFocusChain from tab 0.
        std::vector<ControlPlacement> byTab(windowLayout().begin(), windowLayout().end());
        // Works on a copy of the layout table ordered by tab index, so consecutive entries are the
        // expected focus neighbours.
        std::sort(byTab.begin(), byTab.end(), [](auto& a, auto& b) { return a.tab < b.tab; });
        for (size_t i = 0; i + 1 < byTab.size(); ++i) {
            QWidget* w = form.control(byTab[i].name)->nextInFocusChain();
            // Passes over any widget in the focus chain that form.control does not know, so only
            // layout controls are compared.
            while (w && !form.control(w->objectName()))
                w = w->nextInFocusChain();
            QCOMPARE(w ? w->objectName() : QString(), byTab[i + 1].name);
        }
        // A default fake platform lets start-up finish with no error box.
        QVERIFY(fake.messageBox.shown.empty());
    }

    // A product name containing a blank always loses its last word; one over 40 characters loses
    // words from the end until it fits. "Corvane the very best archive contents" is 38 characters,
    // and adding " lister" would make it 45. A name with no blank is kept whole, even at 45 or 50
    // characters.
    void applicationTitle_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("title");
        QTest::newRow("no blank") << "Corvane"
                                  << "Corvane";
        QTest::newRow("no blank, long") << QString(50, 'x') << QString(50, 'x');
        QTest::newRow("blank within 40 loses last word") << "Corvane Archive Lister"
                                                         << "Corvane Archive";
        QTest::newRow("over 40 cut until it fits") << "Corvane the very best archive contents lister there is"
                                                   << "Corvane the very best archive contents";
        QTest::newRow("over 40, one long word left") << (QString(45, 'y') + " tail") << QString(45, 'y');
    }

    void applicationTitle()
    {
        QFETCH(QString, product);
        QFETCH(QString, title);
        QCOMPARE(applicationTitleFor(product), title);
    }

    void failingSkinReportsLine100AndStartupGoesOn()
    {
        QTemporaryDir dir;
        writeTestFile(dir.path() + "/x/o.cjs", "QPushButton { color: navy; }");
        FakePlatform fake;
        fake.platform().programFolder = dir.path();
        MainWindow form(fake.platform());
        form.setSkinFramework(std::make_unique<FailingSkin>());
        form.runStartup();
        QCOMPARE(reportedLines(fake.messageBox), QStringList{"100"});
        QVERIFY(fake.messageBox.shown[0].text.contains("in Trelmix2021/08/31.Form1.Form_Load at line 100"));
        // Steps done before the failure stay done, and start-up reached its end.
        QCOMPARE(form.backgroundColour(), QApplication::palette().color(QPalette::Button));
        QCOMPARE(form.resultsView()->columnWidth(0), 467); // start-up ran to its last step
        QCOMPARE(form.windowTitle(), QStringLiteral("Corvane"));
    }

    // Without x/o.cjs the window keeps a white background and no stylesheet. With the file present
    // the sheet is applied verbatim, the background takes the button colour, and the skin engine
    // gets option bit 0 set and applies to child widgets.
    void skinPresentAndAbsent()
    {
        QTemporaryDir dir;
        FakePlatform fake;
        fake.platform().programFolder = dir.path();
        {
            // Scoped so this window is destroyed before the skin file is written.
            MainWindow plain(fake.platform());
            plain.runStartup();
            QCOMPARE(plain.backgroundColour(), QColor(Qt::white));
            QVERIFY(plain.styleSheet().isEmpty());
        }
        const QByteArray sheet = "QPushButton { color: navy; }";
        writeTestFile(dir.path() + "/x/o.cjs", sheet);
        MainWindow skinned(fake.platform());
        skinned.runStartup();
        QCOMPARE(skinned.backgroundColour(), QApplication::palette().color(QPalette::Button));
        QCOMPARE(skinned.styleSheet(), QString::fromUtf8(sheet));
        QCOMPARE(skinned.skinFramework().options() & 1, 1);
        QVERIFY(skinned.skinFramework().applyToChildren());
        QVERIFY(fake.messageBox.shown.empty());
        // Clears any application-wide stylesheet so later tests start without it.
        qApp->setStyleSheet(QString());
    }

    // Makes every file-existence check throw, so the custom pointer test fails; the load that
    // follows then fails too, giving two reports.
    void failingPointerTestRunsTheLoadToo()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        fake.session.onFileExists = [](const QString&) -> bool {
            throw PlatformError(QStringLiteral("Device unavailable"));
        };
        form.runStartup();
        // The failing test (104) leads into the load (106), which fails on
        // the missing picture; start-up still reaches its last step.
        QCOMPARE(reportedLines(fake.messageBox), (QStringList{"104", "106"}));
        // The reported text begins with the thrown message followed by CR LF.
        QVERIFY(fake.messageBox.shown[0].text.startsWith("Device unavailable\r\n"));
        QCOMPARE(form.resultsView()->columnWidth(0), 467); // start-up ran to its last step
        QVERIFY(!form.hasCustomPointer());
    }

    // Needs HAND-M.CUR in the built program folder. Over a button, the pointer becomes the custom
    // bitmap cursor; over the window, it returns to the default. A busy pointer is replaced by
    // neither.
    void customPointerAndPointerRules()
    {
        FakePlatform fake;
        fake.platform().programFolder = builtProgramFolder();
        MainWindow form(fake.platform());
        form.runStartup();
        QVERIFY2(form.hasCustomPointer(), "HAND-M.CUR beside the built program should load");
        form.pointerMovedOverButton(2);
        QCOMPARE(form.pointer(), int(MainWindow::CustomPointer));
        QCOMPARE(form.button(2)->cursor().shape(), Qt::BitmapCursor);
        // The hand clicks at its fingertip, the hot spot HAND-M.CUR names.
        QCOMPARE(form.button(2)->cursor().hotSpot(), QPoint(12, 1));
        form.pointerMovedOverWindow();
        QCOMPARE(form.pointer(), int(MainWindow::DefaultPointer));
        form.setPointer(MainWindow::BusyPointer);
        form.pointerMovedOverButton(5);
        form.pointerMovedOverWindow();
        QCOMPARE(form.pointer(), int(MainWindow::BusyPointer)); // the hourglass is left alone
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
    }

    // The hot spot comes from the cursor file's own header: the first
    // ICONDIRENTRY of a directory of type 2. The same fields of an icon
    // (type 1) hold its planes and bit count.
    void pointerHotSpotFromTheFileHeader_data()
    {
        QTest::addColumn<QByteArray>("fileStart");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("hotSpot");
        // reserved, type, count; width, height, colours, reserved, x, y, bytes, offset
        const auto header = [](int type, int count, int x, int y) {
            QByteArray b;
            // Each value is written as two little-endian bytes, low byte first.
            for (int v : {0, type, count})
                b.append(char(v & 0xff)).append(char(v >> 8));
            // Width and height are 32, and the colour count and reserved byte are 0.
            b.append(char(32)).append(char(32)).append(char(0)).append(char(0));
            for (int v : {x, y})
                b.append(char(v & 0xff)).append(char(v >> 8));
            b.append(QByteArray("\xa8\x10\x00\x00\x16\x00\x00\x00", 8));
            return b;
        };
        QFile hand(builtProgramFolder() + QStringLiteral("/HAND-M.CUR"));
        QVERIFY(hand.open(QIODevice::ReadOnly));
        QTest::newRow("HAND-M.CUR") << hand.readAll() << QSize(32, 32) << QPoint(12, 1);
        QTest::newRow("cursor") << header(2, 1, 5, 17) << QSize(32, 32) << QPoint(5, 17);
        // 300 needs both bytes of its field (0x012C), and a 512 picture keeps it inside.
        QTest::newRow("two-byte fields") << header(2, 1, 300, 258) << QSize(512, 512) << QPoint(300, 258);
        // An x of 40 lies past a 32-wide picture, so it is held to the last column, 31.
        QTest::newRow("outside the picture: its edge") << header(2, 1, 40, 3) << QSize(32, 32) << QPoint(31, 3);
        // Type 1 marks an icon, whose entry holds no hot spot, so the result is (0,0).
        QTest::newRow("icon: planes and bit count") << header(1, 1, 1, 32) << QSize(32, 32) << QPoint(0, 0);
        QTest::newRow("no entry") << header(2, 0, 5, 5) << QSize(32, 32) << QPoint(0, 0);
        // Thirteen bytes end inside the y field: 6 directory bytes, 4 size bytes, 2 for x, then
        // only one byte of y.
        QTest::newRow("cut short") << header(2, 1, 5, 5).left(13) << QSize(32, 32) << QPoint(0, 0);
        // Data that does not start with a cursor directory yields (0,0).
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x20", 20) << QSize(32, 32)
                             << QPoint(0, 0);
    }
    void pointerHotSpotFromTheFileHeader()
    {
        QFETCH(QByteArray, fileStart);
        QFETCH(QSize, picture);
        QFETCH(QPoint, hotSpot);
        QCOMPARE(cursorHotSpot(fileStart, picture), hotSpot);
    }

    // The draw picks n = floor(draw*100)+1, and the home page opens only when n is 7. So 0.06 and
    // 0.0699 open it, while 0.0599 (n=6) and 0.07 (n=8) do not.
    void homePageOnAboutOneStartInAHundred_data()
    {
        QTest::addColumn<double>("draw");
        QTest::addColumn<bool>("opens");
        QTest::newRow("n=1") << 0.0 << false;
        QTest::newRow("n=6") << 0.0599 << false;
        QTest::newRow("n=7 low") << 0.06 << true;
        QTest::newRow("n=7 high") << 0.0699 << true;
        QTest::newRow("n=8") << 0.07 << false;
        QTest::newRow("n=100") << 0.9999 << false;
    }

    void homePageOnAboutOneStartInAHundred()
    {
        QFETCH(double, draw);
        QFETCH(bool, opens);
        FakePlatform fake;
        fake.random.draws = {draw};
        MainWindow form(fake.platform());
        form.runStartup();
        // The random source is seeded exactly once per start-up.
        QCOMPARE(fake.random.seeds, 1);
        QCOMPARE(fake.shell.openedUrls, opens ? QStringList{HomePageAddress} : QStringList{});
    }

    // Closing must end the session after exactly two event-pump yields and write no settings.
    // onEnd records the yield count when the session ends, which is compared with the count taken
    // just before close.
    void closingReleasesYieldsTwiceAndEnds()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        form.runStartup();
        bool ended = false;
        long long yieldsAtEnd = -1;
        fake.session.onEnd = [&] {
            ended = true;
            yieldsAtEnd = fake.pump.yields;
        };
        const long long before = fake.pump.yields;
        const int writesBefore = fake.settings.writes;
        form.close();
        QVERIFY(ended);
        QCOMPARE(yieldsAtEnd - before, 2LL);
        QCOMPARE(fake.settings.writes, writesBefore); // nothing is saved at close
    }
};

QTEST_MAIN(TestForm1Startup)
#include "tst_window_startup.moc"
