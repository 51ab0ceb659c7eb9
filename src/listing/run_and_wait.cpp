/*
 * Starts one child program and waits for it in a loop that polls it and yields to the event pump
 * between polls, so the window keeps working meanwhile. Each poll that does not see the end
 * advances a tick counter, and the side-effect-free helpers turn that counter into the bar's text
 * and value. A free-space guard, when given, is checked both in the loop and from a timer, and
 * kills the child once free space drops below the reserve.
 */
#include "listing/run_and_wait.h"

#include <QTimer>

#include "app/progress_bar.h"
#include "platform/child_process.h"
#include "platform/event_pump.h"
#include "platform/free_space.h"
#include "platform/platform_error.h"

#include <cmath>
#include <limits>

namespace {

constexpr int PollMs = 100;
constexpr int32_t FirstTextTick = 50;
constexpr int32_t TicksPerStep = 150;

// Reads once and records what it saw for the caller's message; a failed read answers false and
// leaves the recorded values as they were, so an unknown reading never stops the archiver.
bool belowReserve(FreeSpaceGuard& guard)
{
    SpaceReading r;
    try {
        r = guard.freeSpace->read(guard.path);
    } catch (const PlatformError&) {
        return false; // no reading, no reason to stop
    }
    guard.freeBytesSeen = r.freeBytes;
    guard.reserveBytes = freeSpaceReserve(r.totalBytes);
    return r.freeBytes < guard.reserveBytes;
}

} // namespace

// Example: a 100 GiB file system gives 5 GiB, capped to 1 GiB; a 10 GiB one gives 512 MiB, which
// stays.
uint64_t freeSpaceReserve(uint64_t totalBytes)
{
    const uint64_t oneGiB = uint64_t(1) << 30;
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
    // Halves go to the even neighbour: 3.5 floors to 3, which is odd, so 4; 2.5 stays 2; -2.5
    // floors to -3, which is odd, so -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    // Checked after rounding, so 2147483647.4 rounds down and passes while 2147483647.5 rounds up
    // and overflows.
    if (r < double(std::numeric_limits<int32_t>::min()) || r > double(std::numeric_limits<int32_t>::max()))
        throw PlatformError(QStringLiteral("Overflow"), PlatformError::Overflow);
    return static_cast<int32_t>(r);
}

QString waitText(const QString& caption, int32_t k)
{
    QString text = caption;
    if (!caption.isEmpty())
        text += QStringLiteral(", ");
    text += QStringLiteral("Please wait.. ");
    text += QString::number(k);
    return text;
}

std::optional<double> creepingValue(int32_t tick, int32_t value, int32_t count)
{
    if (tick < FirstTextTick)
        return std::nullopt;
    const int32_t k = tick - FirstTextTick;
    // Moves only on every 150th tick from tick 50 on; a count of 0 or less never moves, which also
    // keeps the divisions below from dividing by zero.
    if (k % TicksPerStep != 0 || count <= 0)
        return std::nullopt;
    // Example: count 4 and value 50 give step 2 and cap 73, so ticks 50, 200 and 350 give 50, 52
    // and 54; a count of 20 or more rounds step to 0 and the value stays.
    const int32_t step = nearestWhole(100.0 / count / 10.0);
    const int32_t cap = nearestWhole(100.0 / count + value - step);
    const double x = double(value) + double(k / TicksPerStep) * double(step);
    return x >= cap ? double(cap) : x;
}

int32_t startFailureCode(int errorNumber)
{
    // Added in unsigned arithmetic so the sum wraps instead of overflowing a signed int; 53 gives
    // -2147221451.
    return static_cast<int32_t>(static_cast<uint32_t>(errorNumber) + static_cast<uint32_t>(-2147221504));
}

int32_t RunAndWait(ProcessLauncher& launcher, EventPump& pump, const QString& program, const QStringList& arguments,
                   std::optional<int> windowStyle, ProgressDisplay* bar, const QString& caption, int32_t value,
                   int32_t count, FreeSpaceGuard* guard, const QString& workingDirectory)
{
    // Every style starts the archiver without a window here; the style is
    // still validated as callers pass it.
    (void)validWindowStyle(windowStyle);

    std::unique_ptr<ChildProcess> process = launcher.create();
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    try {
        // A failure to start returns at once, before the timer starts or the bar changes.
        process->start(program, arguments);
    } catch (const PlatformError& e) {
        return startFailureCode(e.number());
    }

    // The guard also runs from a timer: a handler that runs during the wait
    // (a dialog, a long folder search) may keep its own event loop going for
    // as long as the user likes, and the archiver must not fill the disk
    // meanwhile. Timers fire in every event loop.
    QTimer guardTimer;
    if (guard && guard->freeSpace) {
        QObject::connect(&guardTimer, &QTimer::timeout, [&] {
            // The stopped flag keeps the timer and the loop from killing the child a second time.
            if (!guard->stopped && belowReserve(*guard)) {
                guard->stopped = true;
                process->kill();
            }
        });
        guardTimer.start(PollMs);
    }

    int32_t tick = 0;
    for (;;) {
        // Waits up to one poll; ends early the moment the process ends.
        const bool ended = process->waitForFinished(PollMs);
        pump.yield();
        if (ended)
            break;
        if (bar) {
            pump.yield();
            ++tick;
            // The text appears after 50 polls that did not see the end and then counts the polls
            // since, starting from 0.
            if (tick >= FirstTextTick) {
                pump.yield();
                bar->setText(waitText(caption, tick - FirstTextTick));
                if (const std::optional<double> v = creepingValue(tick, value, count))
                    bar->setValue(*v);
                pump.yield();
            }
            pump.yield();
        }
        pump.yield();
        if (guard && guard->freeSpace && !guard->stopped && belowReserve(*guard)) {
            guard->stopped = true;
            process->kill();
        }
    }
    guardTimer.stop();
    const int32_t exitCode = process->exitCode();
    process.reset();
    if (bar)
        bar->setText(caption.isEmpty() ? QStringLiteral("Progress Bar") : caption);
    return exitCode;
}
