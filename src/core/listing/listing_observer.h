#pragma once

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
    // The archiver has ended for that archive and its rows were taken. The
    // exit code is the archiver's own (0 all well, 1 warnings, 2 a fatal
    // error, 8 out of memory, 255 stopped), or negative when it could not be
    // started; stoppedForSpace when the free-space guard stopped it.
    virtual void archiveListed(int64_t /*index*/, const QString& /*archive*/, int32_t /*exitCode*/,
                               bool /*stoppedForSpace*/)
    {
    }
    // The last archive is done and everything the run made is gone. The
    // window says "Done." here; the run counts as busy until this returns.
    virtual void runFinished() {}
};

} // namespace corvane
