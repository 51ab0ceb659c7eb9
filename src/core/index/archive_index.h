#pragma once

#include <QStringList>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The rows the archive's own index gives, without extracting anything: the
// inner paths of its files and links, exactly as the extract-and-walk lists
// them (see archive_index.cpp), or nothing when the index cannot be trusted
// to give exactly those rows; the caller then extracts the archive. It may
// run on any thread. When `abandoned` is given and becomes true, it stops
// soon and gives nothing.
std::optional<QStringList> readArchiveIndex(const QString& archivePath, const std::atomic<bool>* abandoned = nullptr);

// The same rows as whole rows in file-name bytes (see native_path.h), each
// rowPrefix followed by the inner path; the form a listing run stores.
std::optional<std::vector<std::string>> readArchiveIndexRows(const QString& archivePath, const std::string& rowPrefix,
                                                             const std::atomic<bool>* abandoned = nullptr);

// Settles what every read needs once per process (the time zone); called by
// the first read, and to be called on the main thread before reads run on
// other threads.
void prepareIndexReading();

} // namespace corvane
