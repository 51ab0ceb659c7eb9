#pragma once

#include "core/listing/listing_observer.h"
#include "core/listing/listing_run.h"
#include "programs/corvane-list/command_line_options.h"
#include "programs/corvane-list/problem_report.h"
#include "programs/corvane-list/row_output.h"
#include "programs/corvane-list/terminal_progress.h"

namespace corvane {

// One listing from the command line: collects the archives the PATHs name,
// runs the engine's listing over them with the rows going to the chosen
// output, reports every archive that was not listed whole, and stops the
// run cleanly (archiver ended, run folder removed) on SIGINT, SIGTERM or
// SIGHUP. Needs a QCoreApplication.
class ListingSession : public ListingObserver {
public:
    explicit ListingSession(const CommandLineOptions& options) : m_options(options) {}

    // Lists everything and gives the exit status: 0 when every archive was
    // listed whole, 1 after any problem, 128 + the signal's number when a
    // signal stopped it.
    int run();

    void archiveStarting(int64_t index, int64_t total, const QString& archive) override;
    void archiveListed(int64_t index, const QString& archive, const ArchiveOutcome& outcome) override;

private:
    void stop();

    const CommandLineOptions& m_options;
    // Set while the listing runs.
    ListingRun* m_run = nullptr;
    RowOutput* m_output = nullptr;
    TerminalProgress* m_progress = nullptr;
    ProblemReport* m_problems = nullptr;
    bool m_stopping = false;
};

} // namespace corvane
