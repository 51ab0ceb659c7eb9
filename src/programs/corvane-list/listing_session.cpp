#include "programs/corvane-list/listing_session.h"

#include "core/archive_list/archive_list_model.h"
#include "platform/platform_error.h"
#include "platform/resource_store.h"
#include "platform/signal_stop.h"
#include "platform/system_services.h"
#include "programs/corvane-list/archive_paths.h"
#include "programs/corvane-list/saved_file_row_output.h"
#include "programs/corvane-list/stream_row_output.h"

#include <QEventLoop>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace corvane {

int ListingSession::run()
{
    // A reader that goes away early (corvane-list ... | head) makes the next
    // write fail with EPIPE, which stops the run the clean way, instead of
    // ending the program with the archiver running and the run folder left.
    std::signal(SIGPIPE, SIG_IGN);
    SignalStop signalStop;

    QtEventPump pump;
    SpawnedProcessLauncher processes;
    EmbeddedResourceStore resources;
    SystemFreeSpace freeSpace;
    TerminalProgress progress(STDERR_FILENO);
    ProblemReport problems(STDERR_FILENO, progress);

    std::unique_ptr<RowOutput> output;
    if (m_options.outputFile.isEmpty()) {
        auto stream = std::make_unique<StreamRowOutput>(STDOUT_FILENO, m_options.lineEnd, m_options.style);
        // The columns are named for a reader at a terminal, never for a
        // program reading the rows.
        if (m_options.style == RowStyle::Long && ::isatty(STDOUT_FILENO) == 1)
            stream->writeHeader(LongHeader);
        output = std::move(stream);
    } else {
        auto file = std::make_unique<SavedFileRowOutput>(m_options.outputFile, m_options.lineEnd, m_options.style);
        try {
            file->open();
        } catch (const PlatformError& e) {
            problems.message(file->failureText(e));
            return 1;
        }
        output = std::move(file);
    }

    m_output = output.get();
    m_progress = &progress;
    m_problems = &problems;
    QObject::connect(&signalStop, &SignalStop::stopRequested, &signalStop, [this] { stop(); });
    output->onFailure = [this](const QString& description) {
        if (!m_output->readerGone())
            m_problems->message(description);
        stop();
    };

    ArchiveListModel archives;
    collectArchives(m_options.paths, m_options.extensions, archives, pump, problems);

    ListingRun run(ListingServices{processes, resources, pump, &freeSpace}, archives, *output, progress, *this,
                   problems);
    run.setReadIndexes(m_options.readIndexes);
    run.setJobs(m_options.jobs > 0 ? m_options.jobs : ListingRun::defaultJobs());
    run.setRamScratch(m_options.ramScratch);
    run.setBatching(m_options.batches);
    run.setNested(m_options.nested);
    run.setStagingOnDemand(true);
    QEventLoop loop;
    QObject::connect(&run, &ListingRun::finished, &loop, &QEventLoop::quit);
    m_run = &run;
    // A run whose every archive fails at once is over before start()
    // returns; there is then nothing to wait for.
    if (!m_stopping && run.start() == ListingRun::Start::Started && run.isRunning())
        loop.exec();
    m_run = nullptr;

    progress.clear();
    if (signalStop.signalNumber() != 0)
        output->abandon();
    else
        output->finish();
    m_output = nullptr;
    m_progress = nullptr;
    m_problems = nullptr;

    // The status a shell shows for a program ended by that signal, though
    // this one ended on its own after cleaning up.
    if (signalStop.signalNumber() != 0)
        return 128 + signalStop.signalNumber();
    if (output->readerGone())
        return 128 + SIGPIPE;
    return problems.count() > 0 || output->failed() ? 1 : 0;
}

void ListingSession::stop()
{
    m_stopping = true;
    if (m_run)
        m_run->cancel();
}

void ListingSession::archiveStarting(int64_t index, int64_t total, const QString& archive)
{
    if (m_progress)
        m_progress->showArchive(index, total, archive);
    // A stop that came while the run was between two archives found no
    // archiver to end; the one starting now is ended as soon as it runs.
    if (m_stopping && m_run) {
        ListingRun* run = m_run;
        QMetaObject::invokeMethod(
            run, [run] { run->cancel(); }, Qt::QueuedConnection);
    }
}

void ListingSession::archiveListed(int64_t, const QString& archive, const ArchiveOutcome& outcome)
{
    if (m_output)
        m_output->flush();
    // The archiver's own reason for an archive it could not list completely,
    // as the window shows it on the archive list.
    const bool passedOver = m_options.skipNonArchives && outcome.notAnArchive;
    if (outcome.status != ArchiveOutcome::Listed && m_problems && !passedOver)
        m_problems->problem(archive, describeOutcome(outcome));
}

} // namespace corvane
