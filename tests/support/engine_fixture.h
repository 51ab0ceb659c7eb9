#pragma once

// A listing run without a window, for tests: its lists, a recording
// observer, error sink and progress display, and a FakePlatform that starts
// the program's own carried 7-Zip.

#include "core/archive_list/archive_list_model.h"
#include "core/listing/listing_observer.h"
#include "core/listing/listing_run.h"
#include "core/listing/progress_display.h"
#include "core/report/error_sink.h"
#include "core/results/results_store.h"
#include "fake_platform.h"
#include "platform/resource_store.h"
#include "platform/system_services.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace corvane {

// FakePlatform with the real archiver: the program's own carried copy,
// started as a real process.
class RealArchiver {
public:
    RealArchiver();
    FakePlatform fp;
    SpawnedProcessLauncher launcher;
    EmbeddedResourceStore resources;
};

// A progress display that keeps what it was last told.
class RecordingBar : public ProgressDisplay {
public:
    double v = 0;
    QString t = QStringLiteral("Progress Bar");
    double value() const override { return v; }
    void setValue(double value) override { v = value; }
    QString text() const override { return t; }
    void setText(const QString& text) override { t = text; }
};

// Records every report as the text the window would show, in order.
class RecordingSink : public ErrorSink {
public:
    explicit RecordingSink(QStringList& out) : m_out(out) {}
    void report(const Failure& failure) override;

private:
    QStringList& m_out;
};

// The engine with its lists, a recording observer, sink and display. shown
// holds the reports and, at the end of a run, "Done." as the window would
// show them; started the archives whose turn began; outcomes how each went.
class Engine : public ListingObserver {
public:
    explicit Engine(Platform& platform);

    // Starts a run and waits for its end.
    ListingRun::Start listAll();
    // The rows of the results store, first to last.
    QStringList rows() const;

    void busyChanged(bool b) override { busy = b; }
    void archiveStarting(int64_t index, int64_t total, const QString& archive) override;
    void archiveListed(int64_t index, const QString& archive, const ArchiveOutcome& outcome) override;
    void runFinished() override { shown << QStringLiteral("Done."); }

    QStringList shown;
    QStringList started;
    QList<ArchiveOutcome> outcomes;
    bool busy = false;
    std::function<void(int64_t, const QString&)> onArchiveStarting;
    ArchiveListModel archives;
    ResultsStore results;
    RecordingBar bar;
    RecordingSink sink{shown};
    ListingRun run;
};

// An Engine on its own RealArchiver: the carried 7-Zip started for real,
// its FakePlatform as fp.
class RealEngine : public RealArchiver, public Engine {
public:
    RealEngine() : Engine(fp.platform()) {}
};

// A FakePlatform whose archiver is scripted (fp.processes), carrying
// stand-ins of the archiver's files to stage.
class ScriptedArchiver {
public:
    ScriptedArchiver() { fp.resources.holdArchiverStandIns(); }
    FakePlatform fp;
};

// An Engine on its own ScriptedArchiver.
class ScriptedEngine : public ScriptedArchiver, public Engine {
public:
    ScriptedEngine() : Engine(fp.platform()) {}
};

// The inner paths a listing run that extracts the archive (its index is not
// read) lists for one archive, with the carried 7-Zip; a row of another
// archive shows as "<foreign row> ROW".
QStringList extractedRows(const QString& archive);

// Each row as the file-name bytes it stands for (see native_path.h), for
// comparing rows byte for byte.
QList<QByteArray> bytesOf(const QStringList& rows);

} // namespace corvane
