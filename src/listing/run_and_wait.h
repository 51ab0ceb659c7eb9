#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class EventPump;
class FreeSpace;
class ProcessLauncher;
class ProgressDisplay;

// Keeps an archive from filling the disk: while the archiver runs, the wait
// reads the free space of the file system that holds `path` on every poll
// and stops the archiver when it falls below the reserve.
struct FreeSpaceGuard {
    FreeSpace* freeSpace = nullptr;
    QString path;
    // Set when the archiver was stopped for want of space.
    bool stopped = false;
    uint64_t freeBytesSeen = 0;
    uint64_t reserveBytes = 0;
};

// The space that must stay free: the smaller of 1 GiB and 5 % of the file
// system's size.
uint64_t freeSpaceReserve(uint64_t totalBytes);

// A window style outside 0 to 6 (or none) becomes 6.
int validWindowStyle(std::optional<int> windowStyle);

// A number taken to the nearest whole number, a half going to the even
// neighbour (2.5 gives 2, 3.5 gives 4). Throws PlatformError 6 (overflow)
// outside the 32-bit range.
int32_t nearestWhole(double v);

// The bar's text during the wait at counter k: the caption, ", " when the
// caption is not empty, "Please wait.. " and k.
QString waitText(const QString& caption, int32_t k);

// The bar's value at poll `tick` when it moves there, or nothing: it moves
// on ticks 50, 200, 350, ... by nearest(100 / count / 10) from `value`, never
// past nearest(100 / count + value - step). With a count of 0 or less the
// value stays.
std::optional<double> creepingValue(int32_t tick, int32_t value, int32_t count);

// The error number of a process that cannot be started, as RunAndWait
// returns it: the run-time error number plus -2147221504.
int32_t startFailureCode(int errorNumber);

// Starts `program` with `arguments` (an argument vector: no shell, nothing
// re-split; standard input the null device) and waits until it has ended,
// in a nested event loop that ends the moment it does. A 100 ms poll drives
// the tick counter, the "Please wait.. " text and the creeping value of the
// bar, if one is given; the bar's text is set back to the caption (or
// "Progress Bar" when the caption is empty) at the end. Returns the exit
// code, or startFailureCode() at once when the program cannot be started,
// without touching the bar. When a guard is given and the free space falls
// below the reserve, the program is stopped and guard->stopped set. The
// program starts in workingDirectory when one is given.
int32_t RunAndWait(ProcessLauncher& launcher, EventPump& pump, const QString& program, const QStringList& arguments,
                   std::optional<int> windowStyle, ProgressDisplay* bar, const QString& caption, int32_t value,
                   int32_t count, FreeSpaceGuard* guard = nullptr, const QString& workingDirectory = QString());
