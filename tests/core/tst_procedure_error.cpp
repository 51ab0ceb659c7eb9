#include "core/report/procedure.h"
#include "fake_platform.h"
#include "platform/platform_error.h"

#include <QtTest>

using namespace corvane;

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

    void boxForm()
    {
        FakeMessageBox box;
        showErrorReport(box, QStringLiteral("in L "), 100, QStringLiteral("D"));
        QCOMPARE(box.shown.size(), size_t(1));
        QCOMPARE(box.shown[0].caption, QStringLiteral("Application Error"));
        QCOMPARE(box.shown[0].icon, MessageBox::Warning);
        QCOMPARE(box.shown[0].buttons, MessageBox::OkOnly);
    }

    void continuesAfterFailingStatements()
    {
        FakeMessageBox box;
        MessageBoxErrorSink sink(box);
        Procedure p(sink, QStringLiteral("in L "));
        QStringList trace;
        p.run(100, [&] { trace << "a"; });
        p.run(102, [&] { throw PlatformError(QStringLiteral("first")); });
        p.run(102, [&] { throw std::runtime_error("second"); }); // same line, second report
        p.run(104, [&] { trace << "b"; });
        auto deep = [] { throw PlatformError(QStringLiteral("deep")); };
        p.run(106, [&] {
            trace << "c";
            deep();
            trace << "never";
        });
        QCOMPARE(trace, (QStringList{"a", "b", "c"}));
        QCOMPARE(box.shown.size(), size_t(3));
        QVERIFY(box.shown[0].text.startsWith("first\r\nin L at line 102\r\r"));
        QVERIFY(box.shown[1].text.startsWith("second\r\nin L at line 102\r\r"));
        QVERIFY(box.shown[2].text.startsWith("deep\r\nin L at line 106\r\r"));
    }

    void failingTestRunsTheConditionalPart()
    {
        FakeMessageBox box;
        MessageBoxErrorSink sink(box);
        Procedure p(sink, QStringLiteral("in L "));
        bool ran = false;
        if (p.test(104, []() -> bool { throw PlatformError(QStringLiteral("test failed")); }))
            p.run(106, [&] { ran = true; });
        QVERIFY(ran);
        bool skipped = true;
        if (p.test(108, [] { return false; }))
            skipped = false;
        QVERIFY(skipped);
        QCOMPARE(box.shown.size(), size_t(1));
        QVERIFY(box.shown[0].text.contains("at line 104"));
    }
};

QTEST_MAIN(TestProcedureError)
#include "tst_procedure_error.moc"
