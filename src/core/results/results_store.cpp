/*
 * Keeps the results list packed in large byte blocks and serves it to Qt views as a list model.
 * appendEncoded front-codes each row against the row before it, store() writes a header, the
 * suffix and the packed details into the current block, and m_positions keeps one block-and-offset
 * per row. record() and rowBytes() turn a position back into full bytes, with a one-row cache so
 * reading rows in order is cheap. Views learn of new rows only through flushPendingRows, which
 * runs on the timer or before any removal or insertion, so m_announced may trail count() while
 * rows are being appended. Removal and reinsertion follow one rule: a row whose preceding row
 * changes is first rewritten in full, so every chain still starts at a row with prefix 0.
 */
#include "core/results/results_store.h"
#include "core/results/varint.h"

#include "core/results/row_text.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane {

namespace {

// Raised for any position or range outside 1..count(), before anything is changed.
[[noreturn]] void outOfBounds()
{
    throw PlatformError(QStringLiteral("Index out of bounds"), PlatformError::IndexOutOfBounds);
}

// Rows stored in full at least every this many rows, so rebuilding any row
// reads a short chain.
constexpr int MaxChain = 16;
// Shared beginnings shorter than this are not worth a reference.
constexpr size_t MinPrefix = 4;
// Blocks are 1 MiB (1 << 20 bytes); a record larger than that gets a block of its own size.
constexpr size_t BlockSize = size_t(1) << 20;

// Length of the common beginning of a and b, e.g. 4 for "a/b/c.txt" and "a/b/d.txt".
size_t sharedPrefix(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

ResultsStore::ResultsStore(QObject* parent) : QAbstractListModel(parent)
{
    // Single shot and restarted by appendEncoded only when idle, so one flush covers every row
    // appended in the meantime.
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &ResultsStore::flushPendingRows);
}

ResultsStore::~ResultsStore() = default;

// Writes one record at the end of the last block: varint prefix, varint suffix size, suffix bytes,
// then packed details. Returns the block index in the upper 32 bits and the offset in the lower 32
// bits.
uint64_t ResultsStore::store(size_t prefix, const char* suffix, size_t suffixSize, const EntryDetails& details,
                             size_t innerStart)
{
    char header[20];
    size_t headerSize = putVarint(header, prefix);
    headerSize += putVarint(header + headerSize, suffixSize);
    // The details with where the inner path begins (nothing for a row
    // appended as text).
    char packed[MaxPackedDetails];
    const size_t packedSize = packDetails(packed, details, innerStart);
    const size_t need = headerSize + suffixSize + packedSize;
    // A record never spans two blocks; all of need must fit in what is left of the last one, or a
    // new block is opened.
    if (m_blocks.empty() || m_lastBlockUsed + need > m_blockSizes.back()) {
        const size_t size = std::max(BlockSize, need);
        m_blocks.push_back(std::make_unique<char[]>(size));
        m_blockSizes.push_back(size);
        m_lastBlockUsed = 0;
    }
    char* at = m_blocks.back().get() + m_lastBlockUsed;
    std::memcpy(at, header, headerSize);
    if (suffixSize)
        std::memcpy(at + headerSize, suffix, suffixSize);
    std::memcpy(at + headerSize + suffixSize, packed, packedSize);
    // E.g. the third block at offset 4096 gives (2 << 32) | 4096.
    const uint64_t position = (uint64_t(m_blocks.size() - 1) << 32) | uint64_t(m_lastBlockUsed);
    m_lastBlockUsed += need;
    return position;
}

// Parses the record at the row's position in the order store() wrote it: prefix, suffix size,
// suffix, then packed details.
ResultsStore::Record ResultsStore::record(size_t row) const
{
    const uint64_t p = m_positions[row];
    const char* at = m_blocks[static_cast<size_t>(p >> 32)].get() + (p & 0xFFFFFFFFu);
    Record r{};
    r.prefix = getVarint(at);
    r.suffixSize = getVarint(at);
    r.suffix = at;
    r.details = at + r.suffixSize;
    return r;
}

const std::string& ResultsStore::rowBytes(size_t row) const
{
    // Repeated reads of the same row skip the rebuild.
    if (m_cachedRow == static_cast<long long>(row))
        return m_cachedBytes;
    const Record own = record(row);
    // Valid only when the cached row is exactly row - 1, because prefix counts bytes of that row.
    // A row with prefix 0 takes the general path, which then starts and ends at that row.
    if (own.prefix != 0 && m_cachedRow >= 0 && m_cachedRow + 1 == static_cast<long long>(row)) {
        // Reading in order: the row before is at hand.
        m_cachedBytes.resize(own.prefix);
        m_cachedBytes.append(own.suffix, own.suffixSize);
        m_cachedRow = static_cast<long long>(row);
        return m_cachedBytes;
    }
    // Walks back to the nearest row stored in full. appendEncoded caps chains at MaxChain
    // continuations, and removals and insertions rewrite the affected rows in full, so the walk is
    // short and stops at row 0 at the latest.
    size_t start = row;
    while (record(start).prefix != 0)
        --start;
    m_cachedBytes.clear();
    // Each step cuts the buffer to the shared length and adds that row's own bytes; e.g.
    // "a/b/c.txt" followed by prefix 4 and suffix "d.txt" gives "a/b/d.txt".
    for (size_t r = start; r <= row; ++r) {
        const Record rec = record(r);
        m_cachedBytes.resize(rec.prefix);
        m_cachedBytes.append(rec.suffix, rec.suffixSize);
    }
    m_cachedRow = static_cast<long long>(row);
    return m_cachedBytes;
}

// The position is 1-based and clamped to at least 1. A position past the end leaves the reader at
// its end with nothing built.
ResultsStore::RowReader::RowReader(const ResultsStore& store, int position)
    : m_store(store), m_row(static_cast<size_t>(std::max(position, 1) - 1))
{
    if (m_row >= store.m_positions.size())
        return;
    // The row before, rebuilt from the last row stored in full, so that
    // next() only adds each row's own bytes.
    size_t start = m_row;
    while (store.record(start).prefix != 0)
        --start;
    for (size_t r = start; r < m_row; ++r) {
        const Record rec = store.record(r);
        m_bytes.resize(rec.prefix);
        m_bytes.append(rec.suffix, rec.suffixSize);
    }
}

std::string_view ResultsStore::RowReader::next(size_t& shared)
{
    const Record rec = m_store.record(m_row++);
    m_bytes.resize(rec.prefix);
    m_bytes.append(rec.suffix, rec.suffixSize);
    // The first row read reports 0, so a caller never skips bytes of a row it has not seen.
    shared = m_first ? 0 : rec.prefix;
    m_first = false;
    return m_bytes;
}

void ResultsStore::append(const QString& text)
{
    // The row is kept as the file-name bytes it stands for (see
    // native_path.h), so writing it out is a copy.
    appendEncoded(encodeNativePath(text));
}

void ResultsStore::appendNativeRow(const std::string& row)
{
    // A row with no attached details is stored as given, with empty details and an inner start of
    // 0.
    const RowWithDetails parts = detachDetails(row);
    if (!parts.hasDetails) {
        appendEncoded(row);
        return;
    }
    appendEncoded(std::string(parts.bytes), parts.details, parts.innerStart);
}

void ResultsStore::appendEncoded(std::string encoded, const EntryDetails& details, size_t innerStart)
{
    // Front-codes against m_lastEncoded. prefix stays 0 for the first row, after MaxChain
    // continuations, after a removal or insertion (which set m_chain to MaxChain), or when fewer
    // than MinPrefix bytes match.
    size_t prefix = 0;
    if (m_chain < MaxChain && !m_positions.empty()) {
        prefix = sharedPrefix(m_lastEncoded, encoded);
        if (prefix < MinPrefix)
            prefix = 0;
    }
    // m_chain counts continuations since the last full row, so with MaxChain 16 at most 16
    // consecutive rows build on earlier ones.
    m_chain = prefix == 0 ? 0 : m_chain + 1;
    m_positions.push_back(store(prefix, encoded.data() + prefix, encoded.size() - prefix, details, innerStart));
    m_checked.push_back(false);
    // Swapping keeps this row's bytes for the next comparison without copying them.
    m_lastEncoded.swap(encoded);
    // E.g. at 300,000 rows the delay is 300000 / 5000 = 60 ms; below 100,000 rows it is the 20 ms
    // floor, and from a million rows on it is the 200 ms cap.
    if (!m_flushTimer.isActive()) {
        // A view lays out all its rows again on every notice, so notices get
        // rarer as the list grows: at most about a fifth of the time goes to
        // that, and new rows still show within a fifth of a second.
        m_flushTimer.start(std::clamp(count() / 5000, FlushIntervalMs, MaxFlushIntervalMs));
    }
}

int ResultsStore::count() const
{
    return static_cast<int>(m_positions.size());
}

void ResultsStore::checkPosition(int position) const
{
    // Positions are 1-based, from 1 to count() inclusive, and this includes rows not yet announced
    // to the views.
    if (position < 1 || position > count())
        outOfBounds();
}

QString ResultsStore::textAt(int position) const
{
    checkPosition(position);
    // rowBytes takes 0-based rows. The reference points at the shared cache, so it is decoded
    // before any other read can overwrite it.
    const std::string& bytes = rowBytes(static_cast<size_t>(position - 1));
    return decodeNativePath(bytes.data(), bytes.size());
}

void ResultsStore::nativeBytesAt(int position, std::string& out) const
{
    checkPosition(position);
    // Copies out of the cache, because the cache is overwritten by the next read of a different
    // row.
    out.assign(rowBytes(static_cast<size_t>(position - 1)));
}

EntryDetails ResultsStore::detailsAt(int position) const
{
    checkPosition(position);
    const char* at = record(static_cast<size_t>(position - 1)).details;
    return unpackDetails(at);
}

size_t ResultsStore::innerStartAt(int position) const
{
    checkPosition(position);
    const char* at = record(static_cast<size_t>(position - 1)).details;
    size_t innerStart = 0;
    // unpackDetails also reports where the inner path starts, through its second argument; the
    // details themselves are dropped here.
    unpackDetails(at, &innerStart);
    return innerStart;
}

bool ResultsStore::checkedAt(int position) const
{
    checkPosition(position);
    return m_checked[static_cast<size_t>(position - 1)];
}

void ResultsStore::setCheckedAt(int position, bool checked)
{
    checkPosition(position);
    m_checked[static_cast<size_t>(position - 1)] = checked;
    // Views are told only about rows they already know exist. A pending row's mark shows once the
    // flush announces that row.
    if (position <= m_announced) {
        const QModelIndex i = index(position - 1);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
}

void ResultsStore::storeInFull(size_t row)
{
    // Rewrites the row as a prefix-0 record in a new place, keeping its details and inner start; a
    // row already stored in full is left as it is.
    const Record own = record(row);
    if (own.prefix == 0)
        return;
    const char* packed = own.details;
    size_t innerStart = 0;
    const EntryDetails details = unpackDetails(packed, &innerStart);
    const std::string bytes = rowBytes(row);
    m_positions[row] = store(0, bytes.data(), bytes.size(), details, innerStart);
}

void ResultsStore::removeAt(int position)
{
    removeRanges({{position, position}});
}

void ResultsStore::removeRanges(std::vector<PositionRange> ranges)
{
    // Every range is checked before anything changes, so a bad range throws with the list
    // untouched.
    for (const PositionRange& r : ranges) {
        checkPosition(r.first);
        checkPosition(r.last);
        if (r.first > r.last)
            outOfBounds();
    }
    if (ranges.empty())
        return;
    // Pending rows are announced first, so the views' row count matches count() and the removal
    // notices name rows the views know.
    flushPendingRows();
    std::sort(ranges.begin(), ranges.end(),
              [](const PositionRange& a, const PositionRange& b) { return a.first < b.first; });
    // Overlapping and touching ranges become one run (0-based rows from here).
    std::vector<std::pair<size_t, size_t>> runs;
    for (const PositionRange& r : ranges) {
        const auto first = static_cast<size_t>(r.first - 1);
        const auto last = static_cast<size_t>(r.last - 1);
        // Merging example: 1-based ranges (3,5), (6,8) and (10,10) become rows 2..7 and 9..9.
        if (!runs.empty() && first <= runs.back().second + 1)
            runs.back().second = std::max(runs.back().second, last);
        else
            runs.emplace_back(first, last);
    }
    // The row after a run may be stored as a continuation of the run's last
    // row: store it in full while the rows it builds on are still there.
    for (const auto& run : runs) {
        // The row right after a run is rebuilt while its chain is still intact; after the erase it
        // would be rebuilt from the wrong preceding row.
        if (run.second + 1 < m_positions.size())
            storeInFull(run.second + 1);
    }
    // Once rows shift, the cached row index no longer names the same row.
    m_cachedRow = -1;
    // The next row appended starts a chain of its own.
    m_lastEncoded.clear();
    // Forces the next append to store a full row, since m_lastEncoded no longer matches the last
    // row of the list.
    m_chain = MaxChain;

    if (runs.size() <= MaxRemovalNotices) {
        // Removes the last run first, so erasing never shifts the rows of runs still waiting to be
        // removed.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            beginRemoveRows(QModelIndex(), int(run->first), int(run->second));
            const auto from = static_cast<std::ptrdiff_t>(run->first);
            const auto to = static_cast<std::ptrdiff_t>(run->second + 1);
            m_positions.erase(m_positions.begin() + from, m_positions.begin() + to);
            m_checked.erase(m_checked.begin() + from, m_checked.begin() + to);
            // Set between the begin and end notices, so rowCount() already gives the smaller count
            // when endRemoveRows() runs.
            m_announced = count();
            endRemoveRows();
        }
        return;
    }

    beginResetModel();
    // The rows kept move down over the runs, in one pass.
    size_t kept = runs.front().first;
    for (size_t k = 0; k < runs.size(); ++k) {
        const size_t from = runs[k].second + 1;
        const size_t to = k + 1 < runs.size() ? runs[k + 1].first : m_positions.size();
        for (size_t r = from; r < to; ++r, ++kept) {
            m_positions[kept] = m_positions[r];
            m_checked[kept] = m_checked[r];
        }
    }
    m_positions.resize(kept);
    m_checked.resize(kept);
    m_announced = count();
    endResetModel();
}

void ResultsStore::resetStorage()
{
    // Swapping with empty vectors and strings releases their capacity as well as their contents.
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_blockSizes.clear();
    m_blockSizes.shrink_to_fit();
    m_lastBlockUsed = 0;
    std::vector<uint64_t>().swap(m_positions);
    std::vector<bool>().swap(m_checked);
    std::string().swap(m_lastEncoded);
    m_chain = 0;
    m_cachedRow = -1;
    std::string().swap(m_cachedBytes);
}

// Walks the rows in order with a RowReader, so each row is rebuilt from the one before it rather
// than from the start of its chain.
ResultsStore::KeptRows ResultsStore::keepRows(int first, int last, size_t maxBytes) const
{
    checkPosition(first);
    checkPosition(last);
    if (first > last)
        outOfBounds();
    KeptRows kept;
    kept.first = first;
    kept.checked.reserve(static_cast<size_t>(last - first + 1));
    RowReader reader(*this, first);
    char packed[MaxPackedDetails];
    for (int position = first; position <= last; ++position) {
        size_t shared = 0;
        const std::string_view bytes = reader.next(shared);
        const char* at = record(static_cast<size_t>(position - 1)).details;
        size_t innerStart = 0;
        const EntryDetails details = unpackDetails(at, &innerStart);
        const size_t packedSize = packDetails(packed, details, innerStart);
        const auto size = static_cast<uint64_t>(bytes.size());
        // Stops at the first row that would push the copy past maxBytes and returns an empty copy,
        // never a partial one.
        if (kept.packed.size() + sizeof size + bytes.size() + packedSize > maxBytes)
            return KeptRows();
        // Per row: its byte length as 8 raw bytes in the machine's byte order, then the bytes,
        // then its packed details. storeKept reads back this same layout.
        kept.packed.append(reinterpret_cast<const char*>(&size), sizeof size);
        kept.packed.append(bytes.data(), bytes.size());
        kept.packed.append(packed, packedSize);
        kept.checked.push_back(m_checked[static_cast<size_t>(position - 1)]);
    }
    return kept;
}

// Reads the layout keepRows wrote, row by row, and stores each row in full with prefix 0, so no
// kept row depends on the rows around it.
void ResultsStore::storeKept(const KeptRows& rows, std::vector<uint64_t>& positions)
{
    const char* from = rows.packed.data();
    for (size_t i = 0; i < rows.checked.size(); ++i) {
        uint64_t size = 0;
        std::memcpy(&size, from, sizeof size);
        from += sizeof size;
        const char* bytes = from;
        from += size;
        size_t innerStart = 0;
        const EntryDetails details = unpackDetails(from, &innerStart);
        positions.push_back(store(0, bytes, static_cast<size_t>(size), details, innerStart));
    }
}

void ResultsStore::insertKept(const KeptRows& rows)
{
    if (rows.count() == 0)
        return;
    flushPendingRows();
    // The 1-based first becomes a 0-based row, clamped to the end; e.g. first 50 in a 40-row list
    // inserts at row 40.
    const size_t at = std::min(static_cast<size_t>(std::max(rows.first, 1) - 1), m_positions.size());
    // The row that will follow the kept ones may be stored as a continuation
    // of the row before it, which is about to change.
    if (at < m_positions.size())
        storeInFull(at);
    // Chains and the cache refer to rows as they stood before the insert, and the next append will
    // start a new full row.
    m_cachedRow = -1;
    m_lastEncoded.clear();
    m_chain = MaxChain;
    std::vector<uint64_t> positions;
    positions.reserve(rows.checked.size());
    storeKept(rows, positions);
    const int first = static_cast<int>(at);
    // Pending rows were flushed above, so first..first+count-1 are exact view rows.
    beginInsertRows(QModelIndex(), first, first + rows.count() - 1);
    const auto where = static_cast<std::ptrdiff_t>(at);
    m_positions.insert(m_positions.begin() + where, positions.begin(), positions.end());
    m_checked.insert(m_checked.begin() + where, rows.checked.begin(), rows.checked.end());
    m_announced = count();
    endInsertRows();
}

void ResultsStore::insertKeptRuns(const std::vector<KeptRows>& runs)
{
    // A few runs go back one at a time, each with its own insert notice. More than
    // MaxRemovalNotices runs are rebuilt into new vectors under a single reset.
    if (runs.size() <= MaxRemovalNotices) {
        for (const KeptRows& rows : runs)
            insertKept(rows);
        return;
    }
    flushPendingRows();
    // Where each run goes among the rows there now (0-based): its place in
    // the whole list less the rows of the runs before it, at the end when
    // the list is shorter.
    std::vector<size_t> at;
    at.reserve(runs.size());
    size_t before = 0;
    size_t added = 0;
    for (const KeptRows& rows : runs) {
        const size_t place = static_cast<size_t>(std::max(rows.first, 1) - 1);
        // E.g. runs with first 3 (2 rows) and first 10 (1 row) have places 2 and 9, giving at 2
        // and 7, because the first run's two rows will sit ahead of the second run.
        const size_t here = place >= before ? place - before : 0;
        // Kept non-decreasing and at most the current row count, so the merge below walks
        // m_positions once, in order.
        at.push_back(std::min(std::max(here, at.empty() ? size_t(0) : at.back()), m_positions.size()));
        before += rows.checked.size();
        added += rows.checked.size();
    }
    // A row that will follow a run may be stored as a continuation of the
    // row before it, which is about to change.
    for (size_t a : at) {
        if (a < m_positions.size())
            storeInFull(a);
    }
    m_cachedRow = -1;
    m_lastEncoded.clear();
    m_chain = MaxChain;

    std::vector<uint64_t> positions;
    std::vector<bool> checked;
    positions.reserve(m_positions.size() + added);
    checked.reserve(m_positions.size() + added);
    size_t next = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        // Copies current rows up to the run's place, then appends the run's rows, keeping check
        // marks in step with positions.
        for (; next < at[k]; ++next) {
            positions.push_back(m_positions[next]);
            checked.push_back(m_checked[next]);
        }
        storeKept(runs[k], positions);
        checked.insert(checked.end(), runs[k].checked.begin(), runs[k].checked.end());
    }
    for (; next < m_positions.size(); ++next) {
        positions.push_back(m_positions[next]);
        checked.push_back(m_checked[next]);
    }
    // The reset wraps only the swaps, since every new row is already stored.
    beginResetModel();
    m_positions.swap(positions);
    m_checked.swap(checked);
    m_announced = count();
    endResetModel();
}

void ResultsStore::clear()
{
    // Stopped first so that no flush fires on the emptied list.
    m_flushTimer.stop();
    beginResetModel();
    resetStorage();
    m_announced = 0;
    endResetModel();
}

void ResultsStore::flushPendingRows()
{
    m_flushTimer.stop();
    const int total = count();
    // Nothing is pending, so no empty insert notice is sent.
    if (total <= m_announced)
        return;
    // Appends only add rows at the end, so pending rows are always the tail and announcing them is
    // one insert of m_announced..count()-1.
    beginInsertRows(QModelIndex(), m_announced, total - 1);
    m_announced = total;
    endInsertRows();
}

size_t ResultsStore::storageBytes() const
{
    // Counts whole blocks as allocated, whether used or not, and vector capacities rather than
    // sizes.
    size_t bytes = 0;
    for (size_t s : m_blockSizes)
        bytes += s;
    bytes += m_positions.capacity() * sizeof(uint64_t);
    bytes += m_checked.capacity() / 8;
    return bytes;
}

int ResultsStore::rowCount(const QModelIndex& parent) const
{
    // Views see only announced rows; rows appended since wait for the flush.
    return parent.isValid() ? 0 : m_announced;
}

QVariant ResultsStore::data(const QModelIndex& index, int role) const
{
    // Rows appended but not yet announced are answered as invalid.
    if (!index.isValid() || index.row() >= m_announced)
        return {};
    const auto row = static_cast<size_t>(index.row());
    if (role == Qt::DisplayRole) {
        // Shown with its control characters as "?" (row_text.h); textAt()
        // still gives the row as it is.
        const std::string& bytes = rowBytes(row);
        // The text is decoded fresh on each call; only the bytes are cached.
        return rowText(decodeNativePath(bytes.data(), bytes.size()));
    }
    if (role == Qt::CheckStateRole)
        return m_checked[row] ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ToolTipRole) {
        // Built for the one row the pointer rests on; nothing is kept.
        const std::string& bytes = rowBytes(row);
        const QString shown = rowText(decodeNativePath(bytes.data(), bytes.size()));
        const char* at = record(row).details;
        return rowToolTip(shown, unpackDetails(at));
    }
    return {};
}

bool ResultsStore::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_announced || role != Qt::CheckStateRole)
        return false;
    // Converts the 0-based view row back to the 1-based position that setCheckedAt checks.
    setCheckedAt(index.row() + 1, value.toInt() == Qt::Checked);
    return true;
}

QVariant ResultsStore::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return m_header;
    return {};
}

Qt::ItemFlags ResultsStore::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid row is user-checkable; setData stores the mark through setCheckedAt.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

void ResultsStore::setHeader(const QString& header)
{
    m_header = header;
    // The list has a single column, so only section 0 changes.
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

} // namespace corvane
