#pragma once

#include "platform/unique_fd.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace corvane {

class EventPump;
class ResourceStore;

// The private folder of one listing run, made fresh under the temporary
// folder with owner-only permissions. It holds the scratch folder
// "tempUnzip", a lock file that marks the run as alive while this process
// holds it, and the staged archiver (program "7z" and its library "7z.so").
//
// When the temporary folder's file system does not allow running programs
// (mounted noexec), the archiver is staged in a second private folder of the
// same kind, with its own lock, in a place that allows it (see
// programFolderCandidates); the scratch folder stays in the run folder.
class RunFolder {
public:
    static constexpr const char* Prefix = "corvane-run-";

    // Removes private folders of earlier runs whose process is gone, then
    // makes a new one (and the archiver's folder elsewhere when needed).
    // Throws PlatformError when the run folder cannot be made; a missing
    // place for the archiver is told by stageArchiverProgram instead.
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
    // The folder the archiver is staged in: the run folder, or the private
    // folder in a place that allows running programs.
    const QString& programFolder() const { return m_programFolder; }
    QString archiverProgramPath() const { return m_programFolder + QStringLiteral("/7z"); }
    QString archiverLibraryPath() const { return m_programFolder + QStringLiteral("/7z.so"); }
    // Why the archiver has no place where it could run (every folder tried,
    // each with its reason); empty when it has one.
    const QString& programFolderProblem() const { return m_programProblem; }

    // Makes a second private folder of the same kind (own lock) for
    // scratch folders in the first of `parents` that is a RAM file system
    // (see ramFolderCandidates). False, and nothing made, when none will do.
    bool addRamFolder(const QStringList& parents);
    // The RAM folder, empty when there is none.
    const QString& ramFolder() const { return m_ramFolder; }

    // Removes the private folder(s) and drops the lock(s); quiet.
    void release();

    // Removes every private folder under parentFolder whose run is no longer
    // alive; folders of live runs (other Corvane windows) stay. The lock
    // file of a folder goes last, so a clean-up cut short leaves a folder
    // that the next one still recognises. Returns how many were removed.
    static int removeStale(const QString& parentFolder);

private:
    QString m_path;
    UniqueFd m_lock; // held while the run is alive
    QString m_programFolder;
    UniqueFd m_programLock; // held for the archiver's own folder, when it has one
    QString m_programProblem;
    QString m_ramFolder;
    UniqueFd m_ramLock; // held for the RAM folder, when there is one
};

// Places on a RAM file system where a run may keep its scratch folders, in
// the order they are tried: the user's runtime folder ($XDG_RUNTIME_DIR,
// when it is a real folder of the user's with mode 0700), then /dev/shm.
// Whether each really is a RAM file system is checked when it is used
// (isRamFileSystem, platform/private_folder.h).
QStringList ramFolderCandidates();

// A place for the archiver's private folder when the temporary folder's file
// system does not allow running programs, in the order they are tried:
// the user's runtime folder ($XDG_RUNTIME_DIR), only when it is a real
// folder of the user's with mode 0700, then the folder "corvane" in the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache), which Corvane makes
// (mode 0700) when it is missing.
struct ProgramFolderCandidate {
    QString folder;
    QString refusal;       // why it cannot be used; empty when it may be
    bool madeByUs = false; // Corvane's own folder: made when missing, kept at 0700
};
std::vector<ProgramFolderCandidate> programFolderCandidates();

// Writes the carried archiver's library and program into the run's
// archiver folder unless present, and checks the staged bytes against the
// carried copy. Throws PlatformError on any failure, and from
// stageArchiverProgram when the archiver has no place where it could run.
void stageArchiverLibrary(EventPump& pump, ResourceStore& resources, const RunFolder& run);
void stageArchiverProgram(EventPump& pump, ResourceStore& resources, const RunFolder& run);

} // namespace corvane
