#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace corvane {

// Shared helpers for Corvane's tests.

// A file's bytes, or "<unreadable>".
QByteArray readAll(const QString& path);

// The names in a folder (hidden ones too, not "." and ".."), sorted.
QStringList namesIn(const QString& folder);

// Writes a file (creating folders on the way); fails the test on error.
void writeTestFile(const QString& path, const QByteArray& bytes = QByteArray("x"));

// The folder of the built corvane program (the build tree), where its own
// files (HAND-M.CUR, drag.ico, Samples) stand.
QString builtProgramFolder();

// Runs python3 with a script; returns its exit code. Used to build archive
// fixtures with the zipfile and tarfile modules.
int runPython(const QString& script, const QStringList& arguments = {});

// Removes a tree by the bytes of its names: QTemporaryDir cannot remove a
// name that is not UTF-8.
void removeTreeByBytes(const QString& root);

// The first of the temporary folder, /var/tmp and /tmp that every user may
// pass through (it and every folder above it let others search them), for
// a test that drops to another user; empty when none does.
QString placeOthersCanPass();

// A private folder as TEMP while it lives (TEMP as it was again after), for
// the run folders a test makes; entries() says what is left in it.
class TemporaryTemp {
public:
    TemporaryTemp();
    ~TemporaryTemp();
    TemporaryTemp(const TemporaryTemp&) = delete;
    TemporaryTemp& operator=(const TemporaryTemp&) = delete;
    QString path() const { return m_dir.path(); }
    QStringList entries() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// Sets an environment variable for the life of the object (a null value
// unsets it), then puts the old value back, or unsets it again.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const QByteArray& value);
    // A path, by its file-name bytes.
    EnvironmentValue(const char* name, const QString& value);
    ~EnvironmentValue();
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// A test's own temporary folder, removed by the bytes of its names at the
// end whatever was left in it, with whatever was mounted in it taken away
// first.
class TestFolder {
public:
    TestFolder() = default;
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Mounts a small tmpfs at folder (made here) from which no program may
    // be run; false when that cannot be done here.
    bool mountNoexecTmpfs(const QString& folder);

private:
    QTemporaryDir m_dir;
    QStringList m_mounts;
};

// Writes a zip (deflated) holding each entry's name with its text; false
// when it could not.
struct ZipEntry {
    QString name;
    QString text;
};
[[nodiscard]] bool writeZip(const QString& path, const QList<ZipEntry>& entries);

// Writes a zip of one entry, "zeros.bin", 300 MB of zeros in about 300 KB:
// seconds of extraction, long enough to meet its archiver at work. False
// when it could not.
[[nodiscard]] bool writeSlowZip(const QString& path);

class ChildProcess;
class ArchiveListModel;
class ResultsStore;

// Waits up to ms milliseconds, running events, until the process has ended.
bool waitForExit(ChildProcess& process, int ms);

// The archive list's entries, first to last.
QStringList archiveEntries(const ArchiveListModel& list);

// Each of relative after folder and a "/": the full paths.
QStringList prefixed(const QString& folder, const QStringList& relative);

// The rows of a results store, first to last.
QStringList rowsOf(const ResultsStore& results);

} // namespace corvane
