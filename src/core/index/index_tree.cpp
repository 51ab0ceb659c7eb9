/*
 * Builds and walks the tree of files, links and folders that an archive's index describes. Entries
 * are stored in a flat, compact form. add() splits nothing itself: it takes parts from
 * splitIndexName and walks them from Root. Along the way it looks each part up through
 * find()/slotOf() in an open-addressed table, and append() creates any folders that are missing.
 * Every name is appended to one shared buffer in entry order, so nameOf() finds where a name ends
 * from the next entry's nameAt. walk() sorts entry numbers by folder and then by name, and visits
 * the folders level by level. rows() and nativeRows() turn what walk() visits into strings.
 */
#include "core/index/index_tree.h"

#include "platform/file_system.h"
#include "platform/native_path.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace corvane {

namespace {

constexpr size_t MaxPartBytes = 255;
// The inner path's length past which the archiver might fail to make the
// file below a long scratch-folder path.
constexpr size_t MaxPathBytes = 2048;

} // namespace

bool splitIndexName(const char* name, std::vector<std::string>& parts)
{
    // Parts are cleared first, so a name whose parts are all dropped (such as "./") fails with
    // parts empty, which readers test to tell a root folder entry apart; a rejected byte returns
    // with parts only partly filled.
    parts.clear();
    if (name == nullptr)
        return false;
    size_t total = 0;
    std::string part;
    auto endPart = [&]() {
        if (!part.empty() && part != "." && part != "..") {
            // Each kept part counts its bytes plus one separator, so "a/bc" totals 2 + 3 = 5
            // against MaxPathBytes.
            total += part.size() + 1;
            parts.push_back(part);
        }
        part.clear();
    };
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x80 || c == '\\' || c == ':')
            return false;
        if (c == '/')
            endPart();
        else
            part += static_cast<char>(c);
    }
    // The last part has no "/" after it and is flushed here.
    endPart();
    if (parts.empty() || total > MaxPathBytes)
        return false;
    return std::all_of(parts.begin(), parts.end(), [](const std::string& s) { return s.size() <= MaxPartBytes; });
}

bool lastPartIsWrittenAsIs(std::string name, bool folder)
{
    if (name.empty())
        return false;
    if (folder) {
        // A folder named only of "." and "/", such as "./", is the extraction folder itself.
        if (name.find_first_not_of("./") == std::string::npos)
            return true;
        // Trailing slashes are stripped so "a/b/" yields the last part "b".
        while (!name.empty() && name.back() == '/')
            name.pop_back();
    } else if (name.back() == '/') {
        return false;
    }
    const size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    // For example "a/.." yields ".." and gives false, while "a/b" yields "b" and gives true.
    return !last.empty() && last != "." && last != "..";
}

bool isRootIndexName(const char* name)
{
    // True when every byte is "/" or ".": "./" and ".." qualify, "" and "a/" do not.
    return name != nullptr && *name != '\0' && std::strspn(name, "/.") == std::strlen(name);
}

void IndexTree::reserve(size_t entries, size_t nameBytes)
{
    // Room never written to takes no memory: an eighth more records for the
    // folders the names imply.
    m_entries.reserve(entries + entries / 8);
    m_names.reserve(nameBytes);
    // The slot count is a power of two of at least 16 and at least twice the entries, keeping the
    // table at most half full; 100 entries give 256 slots.
    size_t wanted = 16;
    while (wanted < 2 * entries)
        wanted *= 2;
    if (wanted > m_slots.size()) {
        // Entries already there are hashed anew into the larger table.
        std::vector<Number>().swap(m_slots);
        m_slots.assign(wanted, NoEntry);
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_slots[slotOf(m_entries[i].folder(), nameOf(static_cast<Number>(i)))] = static_cast<Number>(i);
    }
}

namespace {

size_t hashOf(uint32_t folder, std::string_view name)
{
    // The folder's number mixed in (multiplied by an odd constant, the
    // result's upper bits folded down), so that one name in many folders
    // spreads over the table.
    uint64_t h = std::hash<std::string_view>()(name) ^ (uint64_t(folder) * 0x9E3779B97F4A7C15ull);
    // XOR-ing the upper bits down matters because slotOf keeps only the low bits through its mask.
    h ^= h >> 29;
    return static_cast<size_t>(h);
}

} // namespace

size_t IndexTree::slotOf(Number folder, std::string_view name) const
{
    // The mask is valid only because the slot count is always a power of two; the probe loop ends
    // because append keeps the table at most half full, so an empty slot always exists.
    const size_t mask = m_slots.size() - 1;
    for (size_t at = hashOf(folder, name) & mask;; at = (at + 1) & mask) {
        const Number n = m_slots[at];
        if (n == NoEntry)
            return at;
        if (m_entries[n].folder() == folder && nameOf(n) == name)
            return at;
    }
}

IndexTree::Number IndexTree::find(Number folder, std::string_view name) const
{
    // Before any reserve or append the table is empty and slotOf would index nothing.
    if (m_slots.empty())
        return NoEntry;
    return m_slots[slotOf(folder, name)];
}

void IndexTree::growSlots()
{
    std::vector<Number> old;
    old.swap(m_slots);
    // slotOf reads m_slots, so the entries are rehashed only after the new, doubled table is in
    // place.
    m_slots.assign(old.empty() ? 16 : old.size() * 2, NoEntry);
    for (const Number n : old)
        if (n != NoEntry)
            m_slots[slotOf(m_entries[n].folder(), nameOf(n))] = n;
}

IndexTree::Number IndexTree::append(Number folder, std::string_view name, IndexEntryKind kind)
{
    // Keeping entry numbers below Root (2^30 - 1) lets folder << 2 fit in 32 bits with the kind in
    // the low two bits, and leaves Root as no entry's own number.
    if (m_entries.size() >= Root || m_names.size() + name.size() > UINT32_MAX)
        return NoEntry;
    // Growth happens before insertion: 8 entries in 16 slots, adding a 9th, gives 2 * 9 = 18 > 16
    // and doubles the table to 32.
    if (2 * (m_entries.size() + 1) > m_slots.size())
        growSlots();
    const Number n = static_cast<Number>(m_entries.size());
    Entry e;
    e.nameAt = static_cast<uint32_t>(m_names.size());
    e.folderAndKind = folder << 2 | static_cast<uint32_t>(kind);
    m_names.append(name);
    // The record is pushed before slotOf runs; otherwise the previous last entry's name would run
    // to the end of m_names and take in the new name during probing.
    m_entries.push_back(e);
    m_slots[slotOf(folder, name)] = n;
    return n;
}

bool IndexTree::add(const std::vector<std::string>& parts, IndexEntryKind kind, const EntryDetails& details)
{
    if (parts.empty())
        return false;
    Number at = Root;
    // For a folder entry every part is a folder; otherwise the last part is the file or link
    // itself.
    const size_t folderParts = kind == IndexEntryKind::Folder ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < folderParts; ++i) {
        Number next = find(at, parts[i]);
        if (next == NoEntry)
            next = append(at, parts[i], IndexEntryKind::Folder);
        // An existing file or link standing where a folder is needed is a clash.
        if (next == NoEntry || m_entries[next].kind() != IndexEntryKind::Folder)
            return false;
        at = next;
    }
    if (kind == IndexEntryKind::Folder)
        return true;
    Number file = find(at, parts.back());
    if (file == NoEntry) {
        file = append(at, parts.back(), kind);
        if (file == NoEntry)
            return false;
    } else if (m_entries[file].kind() != IndexEntryKind::File || kind != IndexEntryKind::File) {
        // A folder, or a link on either side.
        return false;
    }
    // Details are overwritten, so the last of repeated entries wins.
    m_entries[file].size = details.size;
    m_entries[file].mtime = details.mtime;
    return true;
}

std::string_view IndexTree::nameOf(Number n) const
{
    // With entries at nameAt 0, 3 and 5, entry 1's name is bytes 3 and 4; the last entry's name
    // runs to the end of m_names.
    const size_t end = n + 1 < m_entries.size() ? m_entries[n + 1].nameAt : m_names.size();
    return std::string_view(m_names).substr(m_entries[n].nameAt, end - m_entries[n].nameAt);
}

EntryDetails IndexTree::detailsOf(const Entry& e) const
{
    EntryDetails d;
    d.size = e.size;
    d.mtime = e.mtime;
    // Folders never reach this point, so any kind other than Link maps to File.
    d.kind = e.kind() == IndexEntryKind::Link ? EntryKind::Link : EntryKind::File;
    return d;
}

bool IndexTree::isLink(const std::vector<std::string>& parts) const
{
    const std::optional<EntryDetails> details = detailsOf(parts);
    return details && details->kind == EntryKind::Link;
}

std::optional<EntryDetails> IndexTree::detailsOf(const std::vector<std::string>& parts) const
{
    if (parts.empty())
        return std::nullopt;
    Number at = Root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        at = find(at, parts[i]);
        if (at == NoEntry || m_entries[at].kind() != IndexEntryKind::Folder)
            return std::nullopt;
    }
    const Number file = find(at, parts.back());
    // A path that ends at a folder has no details.
    if (file == NoEntry || m_entries[file].kind() == IndexEntryKind::Folder)
        return std::nullopt;
    return detailsOf(m_entries[file]);
}

bool IndexTree::linksLeadThroughLinks(const std::vector<std::vector<std::string>>& links,
                                      const std::vector<std::string>& targets) const
{
    for (size_t i = 0; i < links.size() && i < targets.size(); ++i) {
        // The target taken from the link's own folder ("." and empty parts
        // dropped; ".." never gets here).
        std::vector<std::string> path(links[i].begin(), links[i].end() - 1);
        std::string part;
        // The appended "/" flushes the target's last part.
        for (const char c : targets[i] + '/') {
            if (c != '/') {
                part += c;
                continue;
            }
            if (!part.empty() && part != ".")
                path.push_back(part);
            part.clear();
        }
        // Every prefix is checked: link a/l with target "b/c" tests a, a/b and a/b/c.
        for (size_t n = 1; n <= path.size(); ++n)
            if (isLink(std::vector<std::string>(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n))))
                return true;
    }
    return false;
}

namespace {

int asciiLower(char c)
{
    // Bytes other than "A" to "Z" are returned unchanged as unsigned values, so no byte compares
    // as negative.
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : static_cast<unsigned char>(c);
}

} // namespace

template <typename Row> void IndexTree::walk(Row&& row) const
{
    // fs::listingLess on the names' bytes: names hold only bytes below 0x80
    // (see splitIndexName), for which it compares with ASCII letters folded
    // to lower case, then byte by byte.
    auto less = [](std::string_view a, std::string_view b) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const int x = asciiLower(a[i]);
            const int y = asciiLower(b[i]);
            if (x != y)
                return x < y;
        }
        // When one name is a prefix of the other after folding, the shorter one comes first.
        if (a.size() != b.size())
            return a.size() < b.size();
        // Names equal after folding, such as "A" and "a", are ordered by their raw bytes, which
        // puts "A" first.
        return a < b;
    };
    // Every entry by its folder, then in listingLess order within the
    // folder: each folder's contents are one run of this order. Within a
    // folder no two entries have one name (add() allows none), so the order
    // is whole.
    std::vector<Number> order(m_entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<Number>(i);
    // Sorting by folder number makes each folder's entries one contiguous run, which the
    // partition_point searches below rely on.
    std::sort(order.begin(), order.end(), [&](Number a, Number b) {
        const Number x = m_entries[a].folder();
        const Number y = m_entries[b].folder();
        if (x != y)
            return x < y;
        return less(nameOf(a), nameOf(b));
    });

    struct Level {
        Number folder;
        std::string inner;
    };
    // The walk is breadth-first: each pass handles one level of folders and collects their
    // sub-folders for the next pass, in run order.
    std::vector<Level> level{Level{Root, std::string()}};
    while (!level.empty()) {
        std::vector<Level> next;
        for (const Level& l : level) {
            // The folder's run: the first entry whose folder is not below
            // l.folder, up to the first whose folder is above it.
            const auto first = std::partition_point(order.begin(), order.end(),
                                                    [&](Number n) { return m_entries[n].folder() < l.folder; });
            const auto last =
                std::partition_point(first, order.end(), [&](Number n) { return m_entries[n].folder() == l.folder; });
            // Sub-folders go to the next level, files give their rows, each
            // kind in the run's order.
            for (auto it = first; it != last; ++it) {
                const Entry& e = m_entries[*it];
                const std::string_view name = nameOf(*it);
                if (e.kind() == IndexEntryKind::Folder) {
                    std::string inner = l.inner;
                    inner.append(name).push_back('/');
                    next.push_back(Level{*it, std::move(inner)});
                } else if (name.empty() || name.front() != '~') {
                    row(l.inner, name, e);
                }
            }
        }
        level = std::move(next);
    }
}

QStringList IndexTree::rows() const
{
    QStringList rows;
    walk([&](const std::string& folder, std::string_view name, const Entry&) {
        // The folder path and the name are decoded separately and then joined.
        rows << decodeNativePath(folder) + decodeNativePath(name.data(), name.size());
    });
    return rows;
}

std::vector<std::string> IndexTree::nativeRows(const std::string& prefix) const
{
    // This pre-count applies the same test walk uses for rows, so the vector below is reserved at
    // exactly its final size.
    size_t count = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const std::string_view name = nameOf(static_cast<Number>(i));
        if (m_entries[i].kind() != IndexEntryKind::Folder && (name.empty() || name.front() != '~'))
            ++count;
    }
    std::vector<std::string> rows;
    rows.reserve(count);
    std::string details;
    walk([&](const std::string& folder, std::string_view name, const Entry& e) {
        details.clear();
        // Passing the prefix length tells attachDetails where the inner path begins.
        attachDetails(details, detailsOf(e), prefix.size());
        std::string row;
        // Reserving the exact byte count leaves each row's string without spare capacity.
        row.reserve(prefix.size() + folder.size() + name.size() + details.size());
        row.append(prefix).append(folder).append(name).append(details);
        rows.push_back(std::move(row));
    });
    return rows;
}

} // namespace corvane
