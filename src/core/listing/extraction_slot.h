#pragma once

#include "core/archive_list/archive_outcome.h"
#include "core/index/archive_index.h"
#include "core/listing/archive_batch.h"
#include "core/listing/archiver_wait.h"
#include "core/listing/nested_archives.h"

#include <QFutureWatcher>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One archive's turn at the archiver. A run keeps as many slots as it lets
// archivers run at once; a slot takes the next archive of the list ahead of
// its turn, extracts it into a scratch folder of its own, and holds what came
// out until the run reaches that archive, walks it into rows and frees the
// slot again.
struct ExtractionSlot {
    // The slot's number, from 1; it names the slot's scratch folder and
    // error file.
    int number = 1;
    std::unique_ptr<ArchiverWait> wait;
    // The index read of the archive, while it runs, and its flag that tells
    // the reader its result is no longer wanted.
    std::unique_ptr<QFutureWatcher<IndexReadResult>> indexRead;
    std::shared_ptr<std::atomic<bool>> indexAbandoned;

    // The archive the slot holds (its place in the list, from 1), 0 when the
    // slot is free.
    int64_t index = 0;
    QString archive;
    // The folder the archiver starts in: the run folder, or the run's folder
    // on a RAM file system.
    QString folder;
    bool inRam = false;
    // Bytes the archive may take in the RAM folder before it is extracted
    // again in the temporary folder.
    uint64_t ramBudget = 0;
    FreeSpaceGuard space;

    // Where the slot is with its archive.
    enum class Phase {
        Free,                // no archive
        ReadingIndex,        // its index is read on a worker thread
        ListingWithArchiver, // the archiver lists it (its index) before any extraction
        Extracting,          // the archiver extracts it
        ExtractingBatch,     // the archiver extracts a batch of archives (see batch)
        ListingBatch,        // the archiver lists a batch of archives (see batch)
        ExpandingNested,     // the archives inside its extracted tree are looked into (see nested)
        Ready,               // done ahead of its turn: rows, an extracted folder or a failure wait for it
    };
    Phase phase = Phase::Free;
    // The archives looked into inside the archive's extracted tree, from
    // when that began until the turn has walked them.
    std::unique_ptr<NestedExpansion> nested;
    // The reader that reads the archiver's listing, while it runs.
    const IndexReader* listingReader = nullptr;
    // The archiver was started to extract this archive (its scratch folder
    // and error file are there to read and remove).
    bool extractionStarted = false;
    // Whether something runs for the slot (a read or an archiver).
    bool isWorking() const
    {
        return phase == Phase::ReadingIndex || phase == Phase::ListingWithArchiver || phase == Phase::Extracting ||
               phase == Phase::ExtractingBatch || phase == Phase::ListingBatch || phase == Phase::ExpandingNested;
    }

    // An archive of the slot's batch that waits for its turn.
    struct BatchMember {
        int64_t index = 0;
        QString archive;
        // Its folder inside the batch folder, as the archiver names it.
        QString folderName;
        // What the archiver's output showed of it.
        BatchVerdict verdict = BatchVerdict::Unsure;
        // In a batch the archiver lists: the reader that takes the archive's
        // listing, and its part of the batch's listing (empty: none).
        const IndexReader* listingReader = nullptr;
        QByteArray listing;
    };
    // The archives one archiver extracts at once (in the list's order), and
    // then those whose turns have not come yet. While the slot holds them,
    // an archive among them that has to be extracted on its own is extracted
    // in the slot's scratch folder as usual.
    std::vector<BatchMember> batch;
    // The archiver lists the batch's archives instead of extracting them.
    bool batchIsListing = false;
    // Where the batch's archives go (a folder in `batchBase`), and the
    // archiver's output that tells how each went.
    QString batchBase;
    // The batch member whose turn it is, when its rows come from the batch:
    // its folder (when it was extracted) and the verdict on it (Unsure when
    // the turn's archive is not one the batch dealt with).
    QString batchMemberFolder;
    BatchVerdict batchMemberVerdict = BatchVerdict::Unsure;
    bool holdsInBatch(int64_t archiveIndex) const
    {
        for (const BatchMember& member : batch) {
            if (member.index == archiveIndex)
                return true;
        }
        return false;
    }
    // Ready for the turn of this archive (0 and "": for none), with nothing
    // of an earlier turn's left in it (its batch and folder stay).
    void clearTurn(int64_t archiveIndex, const QString& archivePath);
    QString batchName() const;
    QString batchFolder() const { return batchBase + QLatin1Char('/') + batchName(); }
    QString batchListFile(const QString& runFolder) const;
    // The rows of the archive's index, when it was read instead of
    // extracted: whole rows (the archive's path, "/", the inner path) as
    // the file-name bytes they stand for.
    std::optional<std::vector<std::string>> indexRows;
    // How it went so far (for an archive that was never extracted: all of it).
    ArchiveOutcome outcome;

    // The scratch folder's name inside `folder`, and its path.
    QString scratchName() const;
    QString scratch() const { return folder + QLatin1Char('/') + scratchName(); }
    // Where the archiver's standard error goes (always in the run folder).
    QString errorOutput(const QString& runFolder) const;
    // Where the archiver's listing goes (in the run folder).
    QString listingOutput(const QString& runFolder) const;

    bool isFree() const { return phase == Phase::Free; }
};

// A slot's scratch folder that could not be removed is moved aside within
// the run folder (which goes as a whole at the end), so the next archive is
// never extracted on top of it and listed with its files.
void setAsideScratchFolder(const QString& scratch, long long archiveIndex);

// An index this big is read with its memory given back afterwards.
constexpr size_t BigIndexRows = 100000;

} // namespace corvane
