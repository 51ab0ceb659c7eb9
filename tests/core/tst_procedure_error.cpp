/*
 * Checks how a failing step is reported: the exact text procedureErrorText builds from a
 * description, a location and a line, the location and line that reportLocation and reportLine
 * give for each kind of step, and the warning box that showErrorReport shows. Procedure ties these
 * together: run and test pass each statement's exception to an ErrorSink as a Failure and then let
 * the caller go on with the next statement. Each test checks the trace of statements that still
 * ran and the sink's failures, in order. FakeMessageBox and a recording sink take the place of the
 * screen, so the text can be compared byte for byte.
 */
#include "core/report/procedure.h"
#include "fake_platform.h"
#include "platform/platform_error.h"
#include "ui/window_reports.h"

#include <QtTest>

// Operation is used as a QTest column type, so addColumn<Operation> and QFETCH need it registered
// as a metatype.
Q_DECLARE_METATYPE(corvane::Operation)

using namespace corvane;

namespace {
// The trailing space is part of the location, so appending "at line N" gives "PushButton2_Click at
// line N" with a single space, as in the expected texts below.
const QString ListingLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton2_Click ");
}

class TestProcedureError : public QObject {
    Q_OBJECT
private slots:
    void reportTextByteForByte()
    {
        const QString text = procedureErrorText(QStringLiteral("in Trelmix2021/08/31.Form1.Form_Load "), 126,
                                                QStringLiteral("File not found"));
        QCOMPARE(text, QStringLiteral("File not found\r\nin Trelmix2021/08/31.Form1.Form_Load at line 126\r\r"
                                      "Please email screenshot of this message to support@harrowdel.example"));
        // An empty description keeps the line break and everything after it.
        QVERIFY(procedureErrorText(QStringLiteral("in X "), 334, QString())
                    .startsWith(QStringLiteral("\r\nin X at line 334\r\r")));
    }

    // Each task's location, and a step's line, as support looks them up.
    void locationsAndLines_data()
    {
        QTest::addColumn<Operation>("step");
        // A location carries its own trailing space, as ListingLocation does.
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("line");
        const QString form = QStringLiteral("in Trelmix2021/08/31.Form1.");
        QTest::newRow("startup") << Operation(StartupStep::SetTitleAndIcon) << form + "Form_Load " << 126;
        QTest::newRow("closing") << Operation(ClosingStep::FirstYield) << form + "Form_QueryUnload " << 102;
        QTest::newRow("add files") << Operation(AddFilesStep::AppendEntries) << form + "PushButton1_Click " << 114;
        QTest::newRow("listing") << Operation(ListingStep::WalkExtractedTree) << form + "PushButton2_Click " << 146;
        QTest::newRow("copy") << Operation(CopyStep::ShowCopied) << form + "PushButton3_Click " << 108;
        QTest::newRow("add folder") << Operation(AddFolderStep::ShowDefaultPointer) << form + "PushButton4_Click "
                                    << 333;
        QTest::newRow("clear archives") << Operation(ClearArchiveListStep::Clear) << form + "PushButton5_Click " << 100;
        QTest::newRow("save") << Operation(SaveStep::WriteRow) << form + "PushButton6_Click " << 136;
        QTest::newRow("clear results") << Operation(ClearResultsStep::Clear) << form + "PushButton7_Click " << 100;
        QTest::newRow("samples") << Operation(SamplesStep::AddSamples) << form + "PushButton8_Click " << 100;
        QTest::newRow("help") << Operation(HelpStep::ShowHelp) << form + "PushButton9_Click " << 100;
        // This is the only row whose location does not start with the form's prefix.
        QTest::newRow("folder search") << Operation(FolderSearchStep::ListFolder)
                                       << QStringLiteral("in PemroseTitle2021/08/31.AddFolder.GetSubDirectories2016 ")
                                       << 110;
    }
    void locationsAndLines()
    {
        QFETCH(Operation, step);
        QFETCH(QString, location);
        QFETCH(int, line);
        QCOMPARE(reportLocation(step), location);
        QCOMPARE(reportLine(step), line);
    }

    void boxForm()
    {
        FakeMessageBox box;
        showErrorReport(box, Failure{ListingStep::TestBusy, QStringLiteral("D"), QString(), QStringLiteral("D")});
        QCOMPARE(box.shown.size(), size_t(1));
        QCOMPARE(box.shown[0].text, procedureErrorText(ListingLocation, 100, QStringLiteral("D")));
        QCOMPARE(box.shown[0].caption, QStringLiteral("Application Error"));
        QCOMPARE(box.shown[0].icon, MessageBox::Warning);
        QCOMPARE(box.shown[0].buttons, MessageBox::OkOnly);
    }

    void continuesAfterFailingStatements()
    {
        FakeMessageBox box;
        MessageBoxErrorSink sink(box);
        Procedure p(sink);
        QStringList trace;
        // Statement "a" runs cleanly and reports nothing; each of the next two throws once, and
        // both are reported.
        p.run(ListingStep::TestBusy, [&] { trace << "a"; });
        p.run(ListingStep::SetBusy, [&] { throw PlatformError(QStringLiteral("first")); });
        // A std::runtime_error is reported like a PlatformError, and a second failure of the same
        // step is reported again rather than merged, so the box count rises to 3.
        p.run(ListingStep::SetBusy, [&] { throw std::runtime_error("second"); }); // same step, second report
        p.run(ListingStep::TestEmptyList, [&] { trace << "b"; });
        auto deep = [] { throw PlatformError(QStringLiteral("deep")); };
        // The throw from the nested call leaves this statement at once, so "never" is not traced,
        // but the following run calls would still run.
        p.run(ListingStep::ShowBusyPointer, [&] {
            trace << "c";
            deep();
            trace << "never";
        });
        QCOMPARE(trace, (QStringList{"a", "b", "c"}));
        QCOMPARE(box.shown.size(), size_t(3));
        QVERIFY(box.shown[0].text.startsWith("first\r\n" + ListingLocation + "at line 102\r\r"));
        QVERIFY(box.shown[1].text.startsWith("second\r\n" + ListingLocation + "at line 102\r\r"));
        QVERIFY(box.shown[2].text.startsWith("deep\r\n" + ListingLocation + "at line 106\r\r"));
    }

    void failingTestRunsTheConditionalPart()
    {
        FakeMessageBox box;
        MessageBoxErrorSink sink(box);
        Procedure p(sink);
        bool ran = false;
        // When the condition itself throws, the failure is reported and test returns true, so the
        // guarded statement runs.
        if (p.test(ListingStep::TestEmptyList, []() -> bool { throw PlatformError(QStringLiteral("test failed")); }))
            p.run(ListingStep::ShowBusyPointer, [&] { ran = true; });
        QVERIFY(ran);
        bool skipped = true;
        // A condition that returns false is not a failure: test returns false, nothing is
        // reported, and the guarded part is skipped.
        if (p.test(ListingStep::MakeRunFolder, [] { return false; }))
            skipped = false;
        QVERIFY(skipped);
        QCOMPARE(box.shown.size(), size_t(1));
        QVERIFY(box.shown[0].text.contains("at line 104"));
    }

    // What a command-line line is worded from: a path's failure keeps the
    // path and the reason apart; any other failure is its description.
    void failureParts()
    {
        // This sink keeps each Failure instead of showing it, so its fields can be read back.
        struct Sink : ErrorSink {
            QList<Failure> seen;
            void report(const Failure& f) override { seen << f; }
        } sink;
        Procedure p(sink);
        p.run(FolderSearchStep::ListFolder, [] {
            // The arguments are the description, the error kind, the path and the reason; the
            // Failure keeps the path as subject and the reason apart from the description.
            throw PlatformError(QStringLiteral("Path not found: /a/b"), PlatformError::PathNotFound,
                                QStringLiteral("/a/b"), QStringLiteral("Path not found"));
        });
        // std::bad_alloc carries no path, so the subject stays empty and the reason becomes "Out
        // of memory".
        p.run(SaveStep::OpenFile, [] { throw std::bad_alloc(); });
        QCOMPARE(sink.seen.size(), 2);
        // The operation holds one of the step enums; std::get with the wrong alternative would
        // throw std::bad_variant_access, so this also checks which kind of step was recorded.
        QVERIFY(std::get<FolderSearchStep::Step>(sink.seen[0].operation) == FolderSearchStep::ListFolder);
        QCOMPARE(sink.seen[0].description, QStringLiteral("Path not found: /a/b"));
        QCOMPARE(sink.seen[0].subject, QStringLiteral("/a/b"));
        QCOMPARE(sink.seen[0].reason, QStringLiteral("Path not found"));
        QVERIFY(std::get<SaveStep::Step>(sink.seen[1].operation) == SaveStep::OpenFile);
        QCOMPARE(sink.seen[1].subject, QString());
        QCOMPARE(sink.seen[1].reason, QStringLiteral("Out of memory"));
    }
};

QTEST_MAIN(TestProcedureError)
#include "tst_procedure_error.moc"
