#pragma once
#include <QStringList>
#include <optional>
namespace corvane {
// The rows the archive's own index gives, without extracting anything: the
// inner paths of its files and links, exactly as the extract-and-walk lists
// them (see archive_index.cpp), or nothing when the index cannot be trusted
// to give exactly those rows; the caller then extracts the archive.
std::optional<QStringList> readArchiveIndex(const QString& archivePath);
} // namespace corvane
