#pragma once

#include <QString>

#include <cstdint>

namespace corvane {

// How one archive's turn in a listing run went.
struct ArchiveOutcome {
    enum Status {
        NotListedYet, // no run has reached it since it was added or changed
        Listed,       // the archiver extracted everything
        ListedPartly, // rows were listed, but the archiver reported errors or was stopped
        Failed,       // nothing could be listed
        NotReached,   // the run was stopped before its turn
    };
    Status status = NotListedYet;
    // The archiver's own exit code (0 all well, 1 warnings, 2 a fatal error,
    // 7 a command-line error, 8 out of memory, 255 stopped); negative when it
    // could not be started or was not started.
    int32_t exitCode = 0;
    bool stoppedForSpace = false;
    int64_t rows = 0;
    // Why it was not listed completely: the archiver's own words, or
    // Corvane's when the archiver was never run. Empty when all went well.
    QString reason;
    // The archiver could not open it as an archive of any kind (and listed
    // nothing): an ordinary file, most likely.
    bool notAnArchive = false;
};

// A line that says how the turn went: "Listed: 12 files", "Listed partly
// (3 files): <reason>", "Not listed: <reason>".
QString describeOutcome(const ArchiveOutcome& outcome);

// The outcome of an archive whose turn never came because the run was
// stopped: "Not listed: the run was stopped".
ArchiveOutcome notReachedOutcome();

} // namespace corvane
