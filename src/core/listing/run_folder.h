#pragma once

#include "platform/unique_fd.h"

#include <QString>

namespace corvane {

class EventPump;
class ResourceStore;

// The private folder of one listing run, made fresh under the temporary
// folder with owner-only permissions. It holds the staged archiver (program
// "7z" and its library "7z.so"), the scratch folder "tempUnzip" and a lock
// file that marks the run as alive while this process holds it.
class RunFolder {
public:
    static constexpr const char* Prefix = "corvane-run-";

    // Removes private folders of earlier runs whose process is gone, then
    // makes a new one. Throws PlatformError when it cannot.
    static RunFolder create(const QString& temporaryFolder);

    RunFolder() = default;
    RunFolder(RunFolder&& other) noexcept;
    RunFolder& operator=(RunFolder&& other) noexcept;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder();

    bool isValid() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }
    QString scratchFolder() const { return m_path + QStringLiteral("/tempUnzip"); }
    QString archiverProgramPath() const { return m_path + QStringLiteral("/7z"); }
    QString archiverLibraryPath() const { return m_path + QStringLiteral("/7z.so"); }

    // Removes the whole private folder and drops the lock; quiet.
    void release();

    // Removes every private folder under temporaryFolder whose run is no
    // longer alive; folders of live runs (other Corvane windows) stay.
    // Returns how many were removed.
    static int removeStale(const QString& temporaryFolder);

private:
    QString m_path;
    UniqueFd m_lock; // held while the run is alive
};

// Writes the archiver's library (resource 101) and program (resource 102)
// into the run's private folder unless present, and checks the staged bytes
// against the carried copy. Throws PlatformError on any failure.
void stageArchiverLibrary(EventPump& pump, ResourceStore& resources, const RunFolder& run);
void stageArchiverProgram(EventPump& pump, ResourceStore& resources, const RunFolder& run);

} // namespace corvane
