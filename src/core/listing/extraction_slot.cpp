/*
 * Derives each extraction slot's per-slot names and paths from its number, moves a leftover
 * scratch folder aside, and resets a slot for a new turn. Slot 1 keeps the bare scratch-folder and
 * error-file names, and the others add "-N". Batch, batch-list and listing names always carry the
 * number, even for slot 1.
 */
#include "core/listing/extraction_slot.h"

#include "core/listing/archive_batch.h"
#include "core/listing/archiver_command.h"
#include "platform/file_system.h"
#include "platform/native_path.h"

#include <cstdio>
#include <optional>
#include <string>

namespace corvane {

QString ExtractionSlot::scratchName() const
{
    // The first slot's folder keeps the one name a one-at-a-time run uses.
    return number == 1 ? ScratchFolderName : ScratchFolderName + QLatin1Char('-') + QString::number(number);
}

QString ExtractionSlot::batchName() const
{
    return BatchFolderName + QLatin1Char('-') + QString::number(number);
}

QString ExtractionSlot::batchListFile(const QString& runFolder) const
{
    return runFolder + QStringLiteral("/archiver-batch-") + QString::number(number);
}

QString ExtractionSlot::errorOutput(const QString& runFolder) const
{
    const QString name = QStringLiteral("/archiver-errors");
    // For example, slot 1 gives runFolder + "/archiver-errors", and slot 3 gives runFolder +
    // "/archiver-errors-3".
    return number == 1 ? runFolder + name : runFolder + name + QLatin1Char('-') + QString::number(number);
}

void setAsideScratchFolder(const QString& scratch, long long archiveIndex)
{
    // When the path is not a folder, nothing is moved.
    if (!fs::isFolder(scratch))
        return;
    const std::string from = encodeNativePath(scratch);
    // For archive 7 the folder becomes its own path + "-left-7", so each turn's leftover gets a
    // distinct name.
    const std::string to = from + "-left-" + std::to_string(archiveIndex);
    ::rename(from.c_str(), to.c_str());
}

QString ExtractionSlot::listingOutput(const QString& runFolder) const
{
    return runFolder + QStringLiteral("/archiver-listing-") + QString::number(number);
}

void ExtractionSlot::clearTurn(int64_t archiveIndex, const QString& archivePath)
{
    index = archiveIndex;
    archive = archivePath;
    phase = Phase::Ready;
    outcome = ArchiveOutcome();
    // With this false, the turn reads no error file or scratch folder left by an earlier archive.
    extractionStarted = false;
    listingReader = nullptr;
    // Dropping the old index rows keeps an earlier archive's rows from being stored under this
    // one.
    indexRows.reset();
    batchMemberFolder.clear();
    batchMemberVerdict = BatchVerdict::Unsure;
}

} // namespace corvane
