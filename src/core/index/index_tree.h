#pragma once
#include "core/results/entry_details.h"

#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The rules an archive's index must follow to give exactly the rows of the
// extract-and-walk (see archive_index.cpp): how an entry's name becomes the
// path the archiver writes, which entries clash, and the walk's order. Both
// index readers (libarchive's and the archiver's own listing) share them.

enum class IndexEntryKind { File, Link, Folder };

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
// them.
class IndexTree {
public:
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
    // begins after the prefix).
    std::vector<std::string> nativeRows(const std::string& prefix) const;
    // A file's details, or nothing when the path is no file or link of the
    // tree.
    std::optional<EntryDetails> detailsOf(const std::vector<std::string>& parts) const;

private:
    // Calls row(folder path with "/", file name, file) for every row, in
    // order.
    template <typename Row> void walk(Row&& row) const;

    struct File {
        bool link = false;
        EntryDetails details;
    };
    struct Folder {
        std::map<std::string, File> files;
        std::map<std::string, std::unique_ptr<Folder>> folders;
    };
    Folder m_root;
};

} // namespace corvane
