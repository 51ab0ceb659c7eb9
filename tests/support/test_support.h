#pragma once

#include <QByteArray>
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

class ChildProcess;
class MainWindow;
class ArchiveListModel;

// Waits up to ms milliseconds, running events, until the process has ended.
bool waitForExit(ChildProcess& process, int ms);

// The archive list's entries, first to last.
QStringList archiveEntries(const ArchiveListModel& list);
QStringList archiveEntries(MainWindow& form);

} // namespace corvane
