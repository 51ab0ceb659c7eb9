#pragma once

#include "core/results/row_sink.h"

#include <QAbstractListModel>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// The results list: one row per file found in an archive, each with a check
// mark that the clipboard copy reads. Rows are added unchecked. Positions in
// the public operations are 1-based.
//
// A listing can produce millions of rows, so the rows are stored packed: each
// row is kept as the file-name bytes it stands for (native_path.h: UTF-8,
// and the raw bytes of names that are not UTF-8), so saving a row is a copy
// and its text comes back exactly; a row that begins like the row before it stores
// only the length of the shared beginning and the rest. After its bytes, each
// row keeps its entry's size, modification time and kind where the listing
// knew them, packed (entry_details.h: one byte when unknown, about nine for
// a file), and where a listed row's inner path begins (one byte, two for a
// long archive path), so the archive of each row is known. The bytes live in
// large blocks, one 64-bit position per row points into them, and the check
// marks are one bit per row. The display
// text is built only for the rows a view asks for; the details reach the
// views only through a row's tooltip (row_text.h), built when asked.
//
// append() stores the row at once (count() and textAt() are exact at every
// moment), but the views are told about new rows in batches, on a short
// timer, so a million appends are a few hundred view updates rather than a
// million, and the window keeps repainting while a listing runs.
class ResultsStore : public QAbstractListModel, public RowSink {
    Q_OBJECT
public:
    explicit ResultsStore(QObject* parent = nullptr);
    ~ResultsStore() override;

    void append(const QString& text);
    void appendRow(const QString& row) override { append(row); }
    // A row given as its file-name bytes.
    // Details attached to the row (entry_details.h) are kept with it.
    void appendNativeRow(const std::string& row) override;
    // A row given as its file-name bytes, with its entry's details.
    void appendEntry(std::string bytes, const EntryDetails& details) { appendEncoded(std::move(bytes), details); }
    void clearRows() override { clear(); }
    int count() const;
    QString textAt(int position) const;
    // The row's file-name bytes, as stored (see native_path.h). Replaces
    // out's content; the fast way to write rows out.
    void nativeBytesAt(int position, std::string& out) const;
    // The row's entry details as the listing gave them (all unknown for a
    // row appended as text).
    EntryDetails detailsAt(int position) const;
    // Where the row's inner path begins: the bytes of "ARCHIVE/" before it
    // in nativeBytesAt(), as the listing told it; 0 for a row that came
    // without (appended as text).
    size_t innerStartAt(int position) const;
    bool checkedAt(int position) const;
    void setCheckedAt(int position, bool checked);
    void removeAt(int position);
    // A run of rows to remove: its first and last positions (1-based,
    // inclusive).
    struct PositionRange {
        int first;
        int last;
    };
    // Removes the rows of every range at once; the ranges may come in any
    // order, overlap or touch. The views hear of each run of neighbouring
    // rows as one removal, from the last run to the first, or, for more than
    // MaxRemovalNotices runs, of one reset: each notice costs the views a pass
    // over all rows, a reset one pass in all.
    void removeRanges(std::vector<PositionRange> ranges);
    static constexpr size_t MaxRemovalNotices = 16;
    void clear();

    // Rows taken out of the list, to be put back (an undone removal): each
    // row's bytes and details, packed one after another, and its check
    // mark. first is the 1-based position the first of them held.
    struct KeptRows {
        int first = 0;
        std::string packed;
        std::vector<bool> checked;
        int count() const { return static_cast<int>(checked.size()); }
        size_t bytes() const { return packed.size() + checked.size() / 8 + sizeof(KeptRows); }
    };
    // A copy of rows first to last (1-based, inclusive); nothing changes.
    // Gives an empty copy (count() 0) when the rows would take more than
    // maxBytes.
    KeptRows keepRows(int first, int last, size_t maxBytes = SIZE_MAX) const;
    // Puts kept rows back at their position (the rows there and after move
    // down), or at the end when the list has grown shorter than that.
    void insertKept(const KeptRows& rows);
    // Puts several runs of kept rows back, in order of place: each run at
    // the position it held once the runs before it are back (as insertKept
    // one after another). Many runs go back in one pass, told to the views
    // as a reset, as many removals are.
    void insertKeptRuns(const std::vector<KeptRows>& runs);

    // Tells the views about every row appended so far (the timer does this
    // on its own shortly after an append).
    void flushPendingRows();
    // Rows appended but not yet announced to the views.
    int pendingRows() const { return count() - m_announced; }
    // How long after an append the views hear of it (once the event loop
    // runs): 20 ms, growing with the list to 200 ms at a million rows.
    static constexpr int FlushIntervalMs = 20;
    static constexpr int MaxFlushIntervalMs = 200;

    // Bytes held for the rows (blocks, positions and check bits; the
    // details are in the blocks).
    size_t storageBytes() const;

    // Reads rows in order, from a given position on. A reader keeps its own
    // copy of the row at hand (not the store's one-row cache), so readers on
    // several threads may walk parts of the list at once, as long as no row
    // is added, removed or changed while they do.
    class RowReader {
    public:
        RowReader(const ResultsStore& store, int position);
        // The next row's file-name bytes (valid until the next call), and in
        // shared how many of its first bytes are those of the row read
        // before it (0 for the first row read). A search can skip those
        // bytes when it knows what they held. Only while a row is left.
        std::string_view next(size_t& shared);
        bool atEnd() const { return m_row >= m_store.m_positions.size(); }
        // The 1-based position of the row next() returns next.
        int position() const { return static_cast<int>(m_row) + 1; }

    private:
        const ResultsStore& m_store;
        size_t m_row;
        bool m_first = true;
        std::string m_bytes;
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setHeader(const QString& header);

private:
    struct Record {
        size_t prefix;     // bytes shared with the row before
        size_t suffixSize; // bytes stored here
        const char* suffix;
        const char* details; // packed, right after the suffix
    };

    void checkPosition(int position) const;
    // Stores the row in full, for when the row before it goes.
    void storeInFull(size_t row);
    // Stores kept rows anew, appending where each now lies to positions.
    void storeKept(const KeptRows& rows, std::vector<uint64_t>& positions);
    Record record(size_t row) const;
    // The encoded bytes of a row, rebuilt from its chain of shared
    // beginnings; the last row built is kept for the next call.
    const std::string& rowBytes(size_t row) const;
    uint64_t store(size_t prefix, const char* suffix, size_t suffixSize, const EntryDetails& details,
                   size_t innerStart);
    void resetStorage();

    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<size_t> m_blockSizes;
    size_t m_lastBlockUsed = 0;
    std::vector<uint64_t> m_positions; // block << 32 | offset, one per row
    std::vector<bool> m_checked;
    std::string m_lastEncoded; // the bytes of the last row appended
    void appendEncoded(std::string encoded, const EntryDetails& details = EntryDetails(), size_t innerStart = 0);
    int m_chain = 0; // rows since the last one stored in full

    mutable long long m_cachedRow = -1;
    mutable std::string m_cachedBytes;

    int m_announced = 0;
    QTimer m_flushTimer;
    QString m_header;
};

} // namespace corvane
