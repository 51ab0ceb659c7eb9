// Saves 1,000,000 results rows of 80 characters through "Save Results As
// Text File", headless, and prints the time beside a plain buffered write of
// the same bytes in the same run. Then copies 100,000 checked rows through
// "Copy Results To Clipboard" (the offscreen platform's clipboard) and prints
// the time beside putting the same text on that clipboard directly.
//
//   bench_save [rows] [folder]
#include "desktop/desktop_services.h"
#include "fake_platform.h"
#include "platform/retrying_clipboard.h"
#include "platform/system_services.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvane;

namespace {

QString rowText(int i)
{
    // Archive path, "/", inner path, padded to 80 characters.
    QString s = QStringLiteral("/home/user/archives/batch-%1/archive-%2.zip/docs/part-%3/file-%4.txt")
                    .arg(i / 100000)
                    .arg(i / 1000, 4, 10, QLatin1Char('0'))
                    .arg((i / 10) % 100, 2, 10, QLatin1Char('0'))
                    .arg(i, 7, 10, QLatin1Char('0'));
    s = s.leftJustified(80, QLatin1Char('_'), true);
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench_save-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/bench_save-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder for the files\n");
        return 1;
    }

    FakePlatform fake;
    QtEventPump pump; // the real, throttled pump
    fake.platform().pump = &pump;
    MainWindow form(fake.platform());

    QByteArray lines; // the same bytes, for the plain write
    lines.reserve(static_cast<qsizetype>(rows) * 82);
    std::vector<qsizetype> ends;
    ends.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        const QString t = rowText(i);
        form.results().append(t);
        lines += t.toUtf8();
        lines += "\r\n";
        ends.push_back(lines.size());
    }
    app.processEvents();

    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));

    std::vector<double> saveMs;    // to a new file
    std::vector<double> replaceMs; // over the file of the round before
    std::vector<double> plainMs;
    std::vector<double> readMs; // reading the rows' texts alone
    for (int round = 0; round < 3; ++round) {
        QFile::remove(saved);
        QFile::remove(plain);

        QElapsedTimer t;
        t.start();
        {
            // A plain buffered write: stdio, line by line, then close.
            std::FILE* f = std::fopen(QFile::encodeName(plain).constData(), "wb");
            if (!f)
                return 1;
            qsizetype from = 0;
            for (qsizetype end : ends) {
                std::fwrite(lines.constData() + from, 1, static_cast<size_t>(end - from), f);
                from = end;
            }
            std::fclose(f);
        }
        plainMs.push_back(t.nsecsElapsed() / 1e6);

        fake.dialogs.saveAnswers.push_back(saved);
        t.start();
        form.saveResults();
        saveMs.push_back(t.nsecsElapsed() / 1e6);

        fake.dialogs.saveAnswers.push_back(saved); // the overwrite question answers Yes
        t.start();
        form.saveResults();
        replaceMs.push_back(t.nsecsElapsed() / 1e6);

        t.start();
        qsizetype total = 0;
        for (int i = 1; i <= form.results().count(); ++i)
            total += form.results().textAt(i).size();
        readMs.push_back(t.nsecsElapsed() / 1e6);
        if (total != static_cast<qsizetype>(rows) * 80)
            return 1;
    }

    QFile a(saved);
    QFile b(plain);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll() ||
        fake.messageBox.shown.size() != 3) {
        std::fprintf(stderr, "the saved file differs from the plain write, or the save reported a failure\n");
        return 1;
    }

    std::printf("rows: %d of 80 characters, %lld bytes per file, folder %s\n", rows,
                static_cast<long long>(lines.size()), qPrintable(dir.path()));
    for (size_t i = 0; i < saveMs.size(); ++i)
        std::printf("round %zu: save (new file) %.1f ms, save (replacing, with fsync) %.1f ms, "
                    "plain buffered write %.1f ms, textAt over all rows alone %.1f ms\n",
                    i + 1, saveMs[i], replaceMs[i], plainMs[i], readMs[i]);
    const double s = median(saveMs);
    const double r = median(replaceMs);
    const double p = median(plainMs);
    std::printf("median: save (new file) %.1f ms, save (replacing) %.1f ms, plain buffered write %.1f ms, "
                "textAt alone %.1f ms\n",
                s, r, p, median(readMs));
    std::printf("ratio save/plain: new file %.2f, replacing %.2f (target 1.5 or less)\n", s / p, r / p);

    // The copy of 100,000 checked rows.
    const int copyRows = std::min(rows, 100000);
    QtClipboard clipboard;
    // The window's copy goes through the retries, as the program's does.
    RetryingClipboard retrying(clipboard);
    FakePlatform copyFake;
    copyFake.platform().pump = &pump;
    copyFake.platform().clipboard = &retrying;
    MainWindow copyForm(copyFake.platform());
    QString expected;
    for (int i = 0; i < copyRows; ++i) {
        const QString text = rowText(i);
        copyForm.results().append(text);
        copyForm.results().setCheckedAt(i + 1, true);
        expected += text;
        expected += QLatin1String("\r\n");
    }
    app.processEvents();
    std::vector<double> copyMs;
    std::vector<double> directMs;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        clipboard.clear();
        clipboard.setText(expected, 0);
        directMs.push_back(t.nsecsElapsed() / 1e6);
        clipboard.clear();

        t.start();
        copyForm.copyCheckedResults();
        copyMs.push_back(t.nsecsElapsed() / 1e6);
        if (QGuiApplication::clipboard()->text() != expected) {
            std::fprintf(stderr, "the clipboard holds another text than expected\n");
            return 1;
        }
    }
    std::printf("copy of %d checked rows: %.1f ms (median of 3); putting the same text on the clipboard directly "
                "%.1f ms\n",
                copyRows, median(copyMs), median(directMs));
    return 0;
}
