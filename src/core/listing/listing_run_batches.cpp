// Batched extraction: one archiver extracts several archives of the list,
// each into a folder of its own, and each archive's turn then takes its
// rows from that folder. An archive the batch's output does not show as
// extracted cleanly is extracted again on its own at its turn, so what a
// turn gives is always what a run of one archive at a time gives.
#include "core/listing/listing_run.h"

#include "core/archive_list/archive_list_model.h"
#include "core/index/archive_signature.h"
#include "core/index/index_reader.h"
#include "core/listing/archive_batch.h"
#include "core/listing/archiver_command.h"
#include "platform/file_routines.h"
#include "platform/file_system.h"
#include "platform/free_space.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QSet>

#include <algorithm>
#include <sys/stat.h>

namespace corvane {

namespace {

// The size of a regular file (links followed), or nothing for anything
// else.
std::optional<uint64_t> regularFileSize(const QString& path)
{
    struct stat st {};
    if (::stat(encodeNativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

} // namespace

bool ListingRun::launchBatch(ExtractionSlot& slot)
{
    if (!m_runFolder.isValid() || m_nextLaunch == m_readAlone)
        return false;
    // Small batches first, so the first rows come at once; then larger.
    const int most = std::min(MostArchivesInBatch, FirstBatchSize << std::min(m_batchesLaunched, 4));
    std::vector<ExtractionSlot::BatchMember> members;
    QStringList paths;
    QSet<QString> folderNames;
    uint64_t bytes = 0;
    // In a run that reads indexes a batch is of one kind, set by its first
    // archive: archives no index reader bids for (what the run would extract
    // anyway) are extracted together, and archives a reader of the
    // archiver's listing takes are listed together. An archive a reader
    // reads in the program goes alone at its turn.
    enum class Kind { Open, Extraction, Listing };
    Kind kind = m_readIndexes ? Kind::Open : Kind::Extraction;
    // The batch takes the next archives while each may join it; the first
    // that may not ends it (it goes alone or starts the next batch).
    for (int64_t k = m_nextLaunch; k <= m_count && static_cast<int>(members.size()) < most; ++k) {
        QString archive;
        if (k == m_index) {
            archive = m_archive;
        } else {
            try {
                archive = m_archives.textAt(static_cast<int>(k));
            } catch (const PlatformError&) {
            }
        }
        if (archive.isEmpty())
            break;
        const QString path = absoluteArchivePath(archive);
        const QString folderName = batchFolderFor(path);
        const std::optional<uint64_t> size = regularFileSize(path);
        if (folderName.isEmpty() || !size)
            break;
        const IndexReader* reader = nullptr;
        if (m_readIndexes) {
            const ArchiveHead head = readArchiveHead(path);
            reader = IndexReaders::standard().choose(head);
            // A compressed stream looked into is not listed: a tar inside is
            // read in the program, anything else extracted.
            const bool lookedInto = m_nested.enabled() && isSingleCompressedStream(head);
            if (lookedInto)
                reader = nullptr;
            const bool listed = reader != nullptr && !reader->archiverArguments(path).isEmpty();
            const Kind its = listed ? Kind::Listing : Kind::Extraction;
            if ((reader != nullptr && !listed) || (lookedInto && readsTarStream(path, head))) {
                // Read at its turn: no batch starts with it, so a later try
                // need not read its head again.
                if (members.empty())
                    m_readAlone = k;
                break;
            }
            if (kind != Kind::Open && its != kind)
                break;
            kind = its;
        }
        // An extraction batch makes a folder of each archive's name, and
        // holds a bounded size; a listing writes nothing.
        if (kind == Kind::Extraction && (*size > LargestBatchedArchive || folderNames.contains(folderName) ||
                                         (bytes + *size > MostBytesInBatch && !members.empty())))
            break;
        bytes += *size;
        folderNames.insert(folderName);
        paths.append(path);
        ExtractionSlot::BatchMember member;
        member.index = k;
        member.archive = archive;
        member.folderName = folderName;
        if (kind == Kind::Listing)
            member.listingReader = reader;
        members.push_back(std::move(member));
    }
    // The archiver is staged (in a run that put it off) only for a batch.
    if (members.size() < 2 || !archiverReady())
        return false;

    const QString runFolder = m_runFolder.path();
    const QString listFile = slot.batchListFile(runFolder);
    try {
        fs::writeNewFile(listFile, batchListText(paths), 0600);
    } catch (const PlatformError&) {
        return false;
    }
    slot.clearTurn(0, QString());
    const bool listing = kind == Kind::Listing;
    if (listing) {
        // As an archive listed alone: in the run folder, which takes only
        // the listing.
        placeExtraction(slot, false);
    } else {
        placeExtraction(slot, roomInRam(slot, paths));
    }
    slot.batchBase = slot.folder;
    slot.batchIsListing = listing;
    slot.batch = std::move(members);
    // The archiver's messages go to standard output in their order (see
    // batchArchiverArguments); its standard error should stay empty.
    const QStringList arguments =
        listing ? batchListingArguments(listFile) : batchArchiverArguments(slot.batchName(), listFile);
    const bool started = slot.wait->start(m_archiver, arguments, slot.folder, ArchiverWait::Display(), 0,
                                          slot.space.path.isEmpty() ? nullptr : &slot.space,
                                          slot.errorOutput(runFolder), slot.listingOutput(runFolder));
    if (!started) {
        removeBatch(slot);
        slot.phase = ExtractionSlot::Phase::Free;
        return false;
    }
    slot.phase = listing ? ExtractionSlot::Phase::ListingBatch : ExtractionSlot::Phase::ExtractingBatch;
    m_nextLaunch += static_cast<int64_t>(slot.batch.size());
    ++m_batchesLaunched;
    return true;
}

void ListingRun::batchEnded(ExtractionSlot& slot)
{
    const QString runFolder = m_runFolder.path();
    QByteArray output;
    QByteArray errors;
    try {
        output = fs::readFile(slot.listingOutput(runFolder));
    } catch (const PlatformError&) {
    }
    try {
        errors = fs::readFile(slot.errorOutput(runFolder));
    } catch (const PlatformError&) {
    }
    removeFileQuietly(slot.listingOutput(runFolder));
    removeFileQuietly(slot.errorOutput(runFolder));
    removeFileQuietly(slot.batchListFile(runFolder));

    QStringList paths;
    for (const ExtractionSlot::BatchMember& member : slot.batch)
        paths.append(absoluteArchivePath(member.archive));
    if (slot.batchIsListing) {
        // Each archive keeps its part of the listing for its turn. An
        // archiver that did not end as it ends after listing everything
        // (stopped, killed, out of memory) may have cut a part short: none
        // is kept then, nor when anything went to standard error.
        const int code = slot.wait->exitCode();
        const bool ended = !slot.space.stopped && code >= 0 && code <= 2 && errors.isEmpty();
        std::vector<QByteArray> parts = ended ? batchListingParts(output, paths) : std::vector<QByteArray>();
        for (size_t i = 0; i < slot.batch.size(); ++i)
            slot.batch[i].listing = i < parts.size() ? std::move(parts[i]) : QByteArray();
        return;
    }
    std::vector<BatchVerdict> verdicts = batchVerdicts(output, paths);
    // Anything on standard error was not placed among the archives: none is
    // trusted then.
    if (!errors.isEmpty())
        std::fill(verdicts.begin(), verdicts.end(), BatchVerdict::Unsure);

    // Each archive the output shows as extracted must have its folder where
    // the archiver's naming puts it, one it could not open none, and nothing
    // else may be there.
    const QString folder = slot.batchFolder();
    QSet<QString> expected;
    for (size_t i = 0; i < slot.batch.size(); ++i)
        expected.insert(slot.batch[i].folderName);
    QSet<QString> present;
    bool strangers = false;
    try {
        if (fs::isFolder(folder)) {
            for (const fs::Entry& entry : fs::listFolder(folder)) {
                if (entry.kind == fs::Entry::Folder && expected.contains(entry.name))
                    present.insert(entry.name);
                else
                    strangers = true;
            }
        }
    } catch (const PlatformError&) {
        strangers = true;
    }
    for (size_t i = 0; i < slot.batch.size(); ++i) {
        ExtractionSlot::BatchMember& member = slot.batch[i];
        const bool folderThere = present.contains(member.folderName);
        member.verdict = BatchVerdict::Unsure;
        if (!strangers && verdicts[i] == BatchVerdict::Extracted && folderThere)
            member.verdict = BatchVerdict::Extracted;
        else if (!strangers && verdicts[i] == BatchVerdict::NotAnArchive && !folderThere)
            member.verdict = BatchVerdict::NotAnArchive;
        // What an archive left that is not trusted goes now: it is
        // extracted again on its own, and its files must not take the
        // room it needs then.
        if (member.verdict != BatchVerdict::Extracted && !m_cancelled)
            removeFolderQuietly(folder + QLatin1Char('/') + member.folderName);
    }
    if (strangers && !m_cancelled)
        removeFolderQuietly(folder);
}

void ListingRun::takeBatchMember(ExtractionSlot& slot, int64_t index)
{
    const auto found = std::find_if(slot.batch.begin(), slot.batch.end(),
                                    [index](const ExtractionSlot::BatchMember& m) { return m.index == index; });
    const ExtractionSlot::BatchMember member = *found;
    slot.batch.erase(found);
    const QString folder = slot.batchFolder() + QLatin1Char('/') + member.folderName;

    slot.clearTurn(index, m_archive);
    // The list may have changed since the batch took the archive: the turn
    // lists what is at its place now.
    if (slot.batchIsListing && member.archive == m_archive && !m_cancelled && rowsFromBatchListing(slot, member))
        return;
    if (member.archive == m_archive && member.verdict == BatchVerdict::Extracted) {
        slot.batchMemberFolder = folder;
        slot.batchMemberVerdict = BatchVerdict::Extracted;
        return;
    }
    removeFolderQuietly(folder);
    if (member.archive == m_archive && member.verdict == BatchVerdict::NotAnArchive) {
        slot.batchMemberVerdict = BatchVerdict::NotAnArchive;
        return;
    }
    if (m_cancelled) {
        // Stopped: the archive is not extracted again; it keeps no mark of
        // its own, as an archive the run never reached.
        if (!m_archive.isEmpty())
            slot.outcome.status = ArchiveOutcome::NotListedYet;
        return;
    }
    launch(slot, index);
}

bool ListingRun::rowsFromBatchListing(ExtractionSlot& slot, const ExtractionSlot::BatchMember& member)
{
    if (member.listingReader == nullptr || member.listing.isEmpty())
        return false;
    // The archive's part is what the archiver prints for it alone, and it
    // holds no message of an error: the reader takes it as the listing of
    // an archiver that ended well, and proves the rest as it does there.
    IndexRequest request;
    request.archivePath = absoluteArchivePath(member.archive);
    request.archiverOutput = member.listing;
    request.archiverExitCode = 0;
    const std::optional<IndexTree> tree = member.listingReader->read(request);
    if (!tree)
        return false;
    std::vector<std::string> rows = tree->nativeRows(encodeNativePath(member.archive + QLatin1Char('/')));
    if (rowsNeedExtraction(rows))
        return false;
    slot.indexRows = std::move(rows);
    return true;
}

void ListingRun::releaseTurn(ExtractionSlot& slot)
{
    if (slot.batch.empty()) {
        freeSlot(slot);
        return;
    }
    // Archives of the slot's batch still wait for their turns.
    if (m_waitingFor == &slot)
        m_waitingFor = nullptr;
    slot.clearTurn(0, QString());
}

void ListingRun::removeBatch(ExtractionSlot& slot)
{
    if (m_runFolder.isValid()) {
        const QString runFolder = m_runFolder.path();
        removeFolderQuietly(slot.batchFolder());
        removeFileQuietly(slot.batchListFile(runFolder));
        removeFileQuietly(slot.listingOutput(runFolder));
    }
    slot.batch.clear();
    slot.batchBase.clear();
    slot.batchIsListing = false;
    slot.batchMemberFolder.clear();
    slot.batchMemberVerdict = BatchVerdict::Unsure;
}

} // namespace corvane
