#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvane {

class ChildProcess;
class FreeSpace;
class ProcessLauncher;
class ProgressDisplay;

// Keeps an archive from filling the disk: while the archiver runs, the wait
// reads the free space of the file system that holds `path` on every poll
// and stops the archiver when it falls below the reserve.
struct FreeSpaceGuard {
    FreeSpace* freeSpace = nullptr;
    QString path;
    // Set when the archiver was stopped for want of space, or found, when it
    // ended, to have left less than the reserve.
    bool stopped = false;
    // The reading that stopped it, and the reserves it was held against.
    uint64_t freeBytesSeen = 0;
    uint64_t reserveBytes = 0;
    uint64_t freeInodesSeen = 0;
    uint64_t inodeReserve = 0;
    // True when it was the file entries (inodes) that ran low.
    bool outOfInodes = false;
    // When set, the free bytes must also stay above this (a budget: the
    // archiver may use what is free above it).
    uint64_t floorBytes = 0;
    // The free bytes the archiver must leave: the reserve or the floor.
    uint64_t keptBytes() const { return floorBytes > reserveBytes ? floorBytes : reserveBytes; }
};

// Reads the guard's file system once: true when free bytes or free file
// entries are below their reserves (the reading is kept in the guard). No
// reading, no reason to stop: false.
bool belowReserve(FreeSpaceGuard& guard);

// The file entries (inodes) that must stay free: the smaller of 10,000 and
// 5 % of the file system's entries (0 where it does not count them).
uint64_t inodeReserve(uint64_t totalInodes);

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

// The exit code the wait gives a process that cannot be started: the run-time error number plus -2147221504.
int32_t startFailureCode(int errorNumber);

// Runs the archiver once and tells when it has ended, without blocking: the
// end of the process is seen the moment it happens (a process notification),
// and a poll timer (100 ms) drives the tick counter, the "Please wait.. "
// text and the creeping value of the display, and the free-space guard. The
// poll also looks at the process, so the end is seen even without a
// notification. Because it advances on events, a dialog opened meanwhile
// never stalls it: its event loop runs the timer and the notification too.
class ArchiverWait : public QObject {
    Q_OBJECT
public:
    struct Display {
        ProgressDisplay* bar = nullptr; // none: the display is left alone
        QString caption;                // shown around the wait
        int32_t value = 0;              // the bar's value when the wait begins
        int32_t count = 0;              // the number of items of the whole job
    };

    explicit ArchiverWait(ProcessLauncher& launcher, QObject* parent = nullptr);
    ~ArchiverWait() override; // ends an archiver still running

    static constexpr int PollMs = 100;
    // How often the free-space guard reads the file system.
    static constexpr int GuardMs = 10;
    // Tests with scripted processes poll faster.
    void setPollInterval(int ms) { m_pollMs = ms; }

    // Starts `program` with `arguments` (an argument vector: no shell, nothing
    // re-split; standard input the null device) in workingDirectory (none:
    // the caller's). False when it cannot be started: exitCode() is then
    // startFailureCode() and the display is untouched. Otherwise finished()
    // follows once the program has ended; at that moment the display's text
    // is set back to the caption ("Progress Bar" when the caption is empty).
    // A guard, when given, stops the program when free space runs low, and
    // is read once more when the program ends. The program's standard error
    // goes to errorOutput, its standard output to standardOutput, when given.
    bool start(const QString& program, const QStringList& arguments, const QString& workingDirectory,
               const Display& display, std::optional<int> windowStyle = 0, FreeSpaceGuard* guard = nullptr,
               const QString& errorOutput = QString(), const QString& standardOutput = QString());
    // Shows the wait on a display from now on (the tick counter starts
    // again), for a program started without one.
    void showOn(const Display& display);
    // Ends the program at once; finished() follows.
    void stop();
    bool isRunning() const { return m_process != nullptr; }
    int32_t exitCode() const { return m_exitCode; }

signals:
    void finished(int32_t exitCode);

private:
    void poll();
    void watchSpace();
    void end();

    ProcessLauncher& m_launcher;
    std::unique_ptr<ChildProcess> m_process;
    QTimer m_timer;
    QTimer m_guardTimer;
    int m_pollMs = PollMs;
    Display m_display;
    FreeSpaceGuard* m_guard = nullptr;
    int32_t m_tick = 0;
    int32_t m_exitCode = 0;
};

} // namespace corvane
