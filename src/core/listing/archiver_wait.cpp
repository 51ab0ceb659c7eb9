/*
 * Runs one archiver process without blocking and reports its end through finished(). start()
 * creates the child through the launcher, caps its file size from a first free-space reading, and
 * starts the timers. The poll timer advances the progress text and creeping value and checks for
 * exit. The guard timer, or the poll itself when polling is no slower than GuardMs, re-reads free
 * space and kills the child below the reserve. end() collects the exit code, does a last space
 * check and emits finished().
 */
#include "core/listing/archiver_wait.h"

#include <QTimer>

#include "core/listing/progress_display.h"
#include "platform/child_process.h"
#include "platform/free_space.h"
#include "platform/platform_error.h"

#include <cmath>
#include <csignal>
#include <limits>

namespace corvane {

namespace {

constexpr int PollMs = 100;
constexpr int32_t FirstTextTick = 50;
constexpr int32_t TicksPerStep = 150;

} // namespace

bool belowReserve(FreeSpaceGuard& guard)
{
    SpaceReading r;
    try {
        r = guard.freeSpace->read(guard.path);
    } catch (const PlatformError&) {
        return false; // no reading, no reason to stop
    }
    // Each reading is stored in the guard even when it does not stop anything, so the values left
    // are those of the last read.
    guard.freeBytesSeen = r.freeBytes;
    guard.reserveBytes = freeSpaceReserve(r.totalBytes);
    guard.freeInodesSeen = r.freeInodes;
    guard.inodeReserve = inodeReserve(r.totalInodes);
    // A file system that reports zero total inodes is never counted as out of inodes.
    guard.outOfInodes = r.totalInodes > 0 && r.freeInodes < guard.inodeReserve;
    // For example, with a 1 GiB reserve and floorBytes of 2 GiB, 1.5 GiB free already stops the
    // archiver.
    return r.freeBytes < guard.keptBytes() || guard.outOfInodes;
}

uint64_t inodeReserve(uint64_t totalInodes)
{
    // For example, 100,000 inodes give 5,000, while 1,000,000 give 50,000, capped to 10,000.
    const uint64_t fivePercent = totalInodes / 20;
    return fivePercent < 10000 ? fivePercent : 10000;
}

uint64_t freeSpaceReserve(uint64_t totalBytes)
{
    const uint64_t oneGiB = uint64_t(1) << 30;
    // For example, an 8 GiB file system keeps about 410 MiB; a 100 GiB one would keep 5 GiB,
    // capped to 1 GiB.
    const uint64_t fivePercent = totalBytes / 20;
    return fivePercent < oneGiB ? fivePercent : oneGiB;
}

int validWindowStyle(std::optional<int> windowStyle)
{
    if (!windowStyle || *windowStyle < 0 || *windowStyle > 6)
        return 6;
    return *windowStyle;
}

int32_t nearestWhole(double v)
{
    if (!std::isfinite(v))
        throw PlatformError(QStringLiteral("Overflow"), PlatformError::Overflow);
    double r = std::floor(v);
    const double diff = v - r;
    // For example, -2.5 floors to -3, which is odd, so the result is -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    // The range is checked after rounding, so 2147483647.4 still gives 2147483647.
    if (r < double(std::numeric_limits<int32_t>::min()) || r > double(std::numeric_limits<int32_t>::max()))
        throw PlatformError(QStringLiteral("Overflow"), PlatformError::Overflow);
    return static_cast<int32_t>(r);
}

QString waitText(const QString& caption, int32_t k)
{
    QString text = caption;
    if (!caption.isEmpty())
        text += QStringLiteral(", ");
    // For example, caption "Scanning" with k 3 gives "Scanning, Please wait.. 3".
    text += QStringLiteral("Please wait.. ");
    text += QString::number(k);
    return text;
}

std::optional<double> creepingValue(int32_t tick, int32_t value, int32_t count)
{
    if (tick < FirstTextTick)
        return std::nullopt;
    const int32_t k = tick - FirstTextTick;
    // Integer steps fall on multiples of 150 ticks, which is every 15 s at the default 100 ms
    // poll.
    if (k % TicksPerStep != 0 || count <= 0)
        return std::nullopt;
    // For example, count 4 and value 20 give step nearest(2.5) = 2 and cap 43, so the value reads
    // 20, 22, ..., 42, then 43 at the twelfth step.
    const int32_t step = nearestWhole(100.0 / count / 10.0);
    const int32_t cap = nearestWhole(100.0 / count + value - step);
    const double x = double(value) + double(k / TicksPerStep) * double(step);
    return x >= cap ? double(cap) : x;
}

int32_t startFailureCode(int errorNumber)
{
    // The sum is done in uint32_t, so it wraps instead of overflowing a signed int before the cast
    // back.
    return static_cast<int32_t>(static_cast<uint32_t>(errorNumber) + static_cast<uint32_t>(-2147221504));
}

ArchiverWait::ArchiverWait(ProcessLauncher& launcher, QObject* parent) : QObject(parent), m_launcher(launcher)
{
    connect(&m_timer, &QTimer::timeout, this, &ArchiverWait::poll);
    connect(&m_guardTimer, &QTimer::timeout, this, &ArchiverWait::watchSpace);
}

ArchiverWait::~ArchiverWait() = default;

bool ArchiverWait::start(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                         const Display& display, std::optional<int> windowStyle, FreeSpaceGuard* guard,
                         const QString& errorOutput, const QString& standardOutput)
{
    // Every style starts the archiver without a window here; the style is
    // still validated as callers pass it.
    (void)validWindowStyle(windowStyle);

    std::unique_ptr<ChildProcess> process = m_launcher.create();
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    if (!errorOutput.isEmpty())
        process->setErrorOutput(errorOutput);
    if (!standardOutput.isEmpty())
        process->setStandardOutput(standardOutput);
    // The handler checks m_process, so end() does not run a second time after the poll has already
    // ended this process.
    process->setFinishedHandler([this] {
        if (m_process)
            end();
    });
    if (guard && guard->freeSpace) {
        // No single file may take more than what is free beyond the reserve:
        // the common bomb, one huge file, is then stopped by the system at
        // that size, however fast it is written.
        guard->freeBytesSeen = 0;
        guard->reserveBytes = 0;
        belowReserve(*guard);
        // For example, 10 GiB free with 1 GiB kept means no single file may exceed 9 GiB.
        if (guard->freeBytesSeen > guard->keptBytes())
            process->setFileSizeLimit(guard->freeBytesSeen - guard->keptBytes());
        else if (guard->keptBytes() > 0)
            process->setFileSizeLimit(1); // no room at all: the first byte stops it
    }
    // Reset before the attempt so exitCode() does not show the previous run's code while this one
    // runs.
    m_exitCode = 0;
    try {
        process->start(program, arguments);
    } catch (const PlatformError& e) {
        m_exitCode = startFailureCode(e.number());
        return false;
    }
    // Ownership moves to m_process only after a successful start; on failure the child object dies
    // with the local.
    m_process = std::move(process);
    m_display = display;
    m_guard = guard && guard->freeSpace ? guard : nullptr;
    // Stopped first, so a guard timer left from an earlier run does not keep firing for a run
    // without a guard.
    m_guardTimer.stop();
    // Many files are watched: every 10 ms, or on every poll when the poll is
    // faster.
    if (m_guard && m_pollMs > GuardMs)
        m_guardTimer.start(GuardMs);
    // The counter restarts each run, so the text appears 50 polls after the start (5 s at the
    // default interval).
    m_tick = 0;
    m_timer.start(m_pollMs);
    return true;
}

void ArchiverWait::showOn(const Display& display)
{
    m_display = display;
    m_tick = 0;
}

void ArchiverWait::stop()
{
    if (m_process)
        m_process->kill();
}

void ArchiverWait::poll()
{
    if (!m_process)
        return;
    if (m_process->hasFinished()) {
        end();
        return;
    }
    if (ProgressDisplay* bar = m_display.bar) {
        ++m_tick;
        if (m_tick >= FirstTextTick) {
            bar->setText(waitText(m_display.caption, m_tick - FirstTextTick));
            if (const std::optional<double> v = creepingValue(m_tick, m_display.value, m_display.count))
                bar->setValue(*v);
        }
    }
    // Without the guard timer (no guard, or polling at or faster than GuardMs), the space check
    // rides on each poll.
    if (!m_guardTimer.isActive())
        watchSpace();
}

void ArchiverWait::watchSpace()
{
    // stopped limits each run to one kill; the killed child's end then arrives through the handler
    // or the poll.
    if (m_process && m_guard && !m_guard->stopped && belowReserve(*m_guard)) {
        m_guard->stopped = true;
        m_process->kill();
    }
}

void ArchiverWait::end()
{
    m_timer.stop();
    m_guardTimer.stop();
    // Moving the process out clears m_process first, so isRunning() is false and a late handler or
    // poll finds nothing to end.
    std::unique_ptr<ChildProcess> process = std::move(m_process);
    m_exitCode = process->exitCode();
    // SIGXFSZ is the signal the system sends when a file exceeds the size limit set in start().
    const bool fileTooLarge = process->endingSignal() == SIGXFSZ;
    process.reset();
    // The system stopped a file at the size limit the guard set.
    if (m_guard && !m_guard->stopped && fileTooLarge) {
        // The reading is refreshed so callers see the space as it was at the end; the verdict is
        // set either way.
        belowReserve(*m_guard);
        m_guard->stopped = true;
    }
    // An archiver that filled the file system between two polls (or died of
    // it before the first) is caught here.
    if (m_guard && !m_guard->stopped && belowReserve(*m_guard))
        m_guard->stopped = true;
    if (m_display.bar)
        m_display.bar->setText(m_display.caption.isEmpty() ? QStringLiteral("Progress Bar") : m_display.caption);
    // Emitted after all cleanup with nothing touched afterwards, so a slot may call start() again
    // at once.
    emit finished(m_exitCode);
}

} // namespace corvane
