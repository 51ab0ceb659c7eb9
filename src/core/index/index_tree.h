#pragma once
#include "core/results/entry_details.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The rules an archive's index must follow to give exactly the rows of the
// extract-and-walk (see archive_index.cpp): how an entry's name becomes the
// path the archiver writes, which entries clash, and the walk's order. Both
// index readers (libarchive's and the archiver's own listing) share them.

enum class IndexEntryKind : uint8_t { File, Link, Folder };

// The parts of an entry's name as the archiver writes them: split on "/",
// with empty, "." and ".." parts dropped. False when the name is not one an
// index can be trusted with: a byte of 0x80 or above, "\\" or ":", nothing
// left after the split, a part over 255 bytes or a path over 2048 bytes.
bool splitIndexName(const char* name, std::vector<std::string>& parts);

// Whether the archiver writes the last part of an entry's name as it stands
// (a folder's trailing "/" aside): a file or link named with a trailing "/"
// is written as ".../_", and a last part "." or ".." (or none) is replaced.
// A folder named with "/" and "." alone is the extraction folder itself.
bool lastPartIsWrittenAsIs(std::string name, bool folder);

// A name made of "/" and "." alone: a folder entry for the scratch folder
// itself.
bool isRootIndexName(const char* name);

// The files, links and folders of an index, as the extraction would make
// them. Kept compact, as an index may hold a million entries: one record of
// fixed size per entry (its folder's number, where its name lies in one
// buffer of names, its kind, size and time) and a table of entry numbers
// hashed by folder and name for the look-ups of add(); the folders' contents
// are sorted only for the walk.
class IndexTree {
public:
    // Makes room for about this many entries (and the folders their names
    // imply) and bytes of names (an entry's last part each), for an index
    // whose size is known: the records then need not move while the tree
    // grows, which would hold them twice for a moment.
    void reserve(size_t entries, size_t nameBytes);

    // Adds one entry; false when it clashes with what is there: a file (or
    // link) that is also a folder, or a path given twice where one of the two
    // is a link (the archiver's result would depend on the order). A file
    // given twice is one file, with the details given last: the archiver
    // writes both, the later over the earlier. A file's details are its
    // size and time as the index gives them (its kind is taken from kind).
    bool add(const std::vector<std::string>& parts, IndexEntryKind kind, const EntryDetails& details = EntryDetails());

    // Whether the path is a link of the tree.
    bool isLink(const std::vector<std::string>& parts) const;
    // Whether a link's target (targets[i], relative to the folder of the link
    // at links[i]) is, or passes through, a link of the tree: the archiver
    // refuses such a link ("Dangerous link via another link").
    bool linksLeadThroughLinks(const std::vector<std::vector<std::string>>& links,
                               const std::vector<std::string>& targets) const;

    // The rows in the walk's order: level by level, the files of one folder,
    // then those of the next, each folder's files and sub-folders in
    // fs::listingLess order, folders of one level in the order of their
    // parents; a name beginning with "~" gives no row.
    QStringList rows() const;
    // The same rows as file-name bytes, each prefix followed by the path,
    // with the entry's details attached (entry_details.h; the inner path
    // begins after the prefix). Each row's string holds its bytes and no
    // more room.
    std::vector<std::string> nativeRows(const std::string& prefix) const;
    // A file's details, or nothing when the path is no file or link of the
    // tree.
    std::optional<EntryDetails> detailsOf(const std::vector<std::string>& parts) const;

private:
    // An entry's number; the root folder (the scratch folder itself) has
    // none of its own.
    using Number = uint32_t;
    static constexpr Number Root = (1u << 30) - 1;
    static constexpr Number NoEntry = UINT32_MAX;

    // 24 bytes: an entry's name runs from its nameAt to the next entry's (the
    // names are added in the entries' order), and its folder's number and
    // kind share one field.
    struct Entry {
        uint64_t size = EntryDetails::UnknownSize;
        int64_t mtime = EntryDetails::UnknownTime;
        uint32_t nameAt = 0; // in m_names
        uint32_t folderAndKind = 0;

        Number folder() const { return folderAndKind >> 2; }
        IndexEntryKind kind() const { return static_cast<IndexEntryKind>(folderAndKind & 3); }
    };

    std::string_view nameOf(Number n) const;
    EntryDetails detailsOf(const Entry& e) const;
    // The entry named name in the folder, or NoEntry.
    Number find(Number folder, std::string_view name) const;
    // Where the entry named name in the folder is in m_slots, or the empty
    // slot where it would go.
    size_t slotOf(Number folder, std::string_view name) const;
    // A new entry; NoEntry when the tree can number no more (a thousand
    // million entries, or 4 GiB of names: far more than memory holds).
    Number append(Number folder, std::string_view name, IndexEntryKind kind);
    void growSlots();

    // Calls row(folder path with "/", file name, entry) for every row, in
    // order.
    template <typename Row> void walk(Row&& row) const;

    std::vector<Entry> m_entries;
    std::string m_names;
    // Entry numbers hashed by folder and name (open addressing, linear
    // probing, at most half full); NoEntry marks an empty slot.
    std::vector<Number> m_slots;
};

} // namespace corvane
