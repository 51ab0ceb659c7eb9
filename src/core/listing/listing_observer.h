#pragma once

#include "core/archive_list/archive_outcome.h"

#include <QString>

#include <cstdint>

namespace corvane {

// What a listing run tells the one who started it, besides the progress it
// shows and the failures it reports.
class ListingObserver {
public:
    virtual ~ListingObserver() = default;
    // The run is at work (true) or done (false): the window shows its busy
    // pointer; set again before every archive.
    virtual void busyChanged(bool /*busy*/) {}
    // Archive `index` (1-based) of `total` is about to be extracted.
    virtual void archiveStarting(int64_t /*index*/, int64_t /*total*/, const QString& /*archive*/) {}
    // Archive `index` has had its turn: its rows were taken, and outcome
    // says how it went (the run has also put it on the archive list).
    virtual void archiveListed(int64_t /*index*/, const QString& /*archive*/, const ArchiveOutcome& /*outcome*/) {}
    // The last archive is done and everything the run made is gone. The
    // window says "Done." here; the run counts as busy until this returns.
    virtual void runFinished() {}
};

} // namespace corvane
