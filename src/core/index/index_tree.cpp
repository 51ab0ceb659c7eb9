#include "core/index/index_tree.h"

#include "platform/file_system.h"
#include "platform/native_path.h"

#include <algorithm>
#include <cstring>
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
    parts.clear();
    if (name == nullptr)
        return false;
    size_t total = 0;
    std::string part;
    auto endPart = [&]() {
        if (!part.empty() && part != "." && part != "..") {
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
        if (name.find_first_not_of("./") == std::string::npos)
            return true;
        while (!name.empty() && name.back() == '/')
            name.pop_back();
    } else if (name.back() == '/') {
        return false;
    }
    const size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    return !last.empty() && last != "." && last != "..";
}

bool isRootIndexName(const char* name)
{
    return name != nullptr && *name != '\0' && std::strspn(name, "/.") == std::strlen(name);
}

bool IndexTree::add(const std::vector<std::string>& parts, IndexEntryKind kind, const EntryDetails& details)
{
    Folder* at = &m_root;
    const size_t folderParts = kind == IndexEntryKind::Folder ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < folderParts; ++i) {
        if (at->files.count(parts[i]) != 0)
            return false;
        std::unique_ptr<Folder>& next = at->folders[parts[i]];
        if (!next)
            next = std::make_unique<Folder>();
        at = next.get();
    }
    if (kind == IndexEntryKind::Folder)
        return true;
    const std::string& name = parts.back();
    if (at->folders.count(name) != 0)
        return false;
    File file;
    file.link = kind == IndexEntryKind::Link;
    file.details = details;
    file.details.kind = file.link ? EntryKind::Link : EntryKind::File;
    const auto found = at->files.find(name);
    if (found != at->files.end()) {
        if (found->second.link || file.link)
            return false;
        found->second = file;
        return true;
    }
    at->files.emplace(name, file);
    return true;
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
    const Folder* at = &m_root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto next = at->folders.find(parts[i]);
        if (next == at->folders.end())
            return std::nullopt;
        at = next->second.get();
    }
    const auto file = at->files.find(parts.back());
    if (file == at->files.end())
        return std::nullopt;
    return file->second.details;
}

bool IndexTree::linksLeadThroughLinks(const std::vector<std::vector<std::string>>& links,
                                      const std::vector<std::string>& targets) const
{
    for (size_t i = 0; i < links.size() && i < targets.size(); ++i) {
        // The target taken from the link's own folder ("." and empty parts
        // dropped; ".." never gets here).
        std::vector<std::string> path(links[i].begin(), links[i].end() - 1);
        std::string part;
        for (const char c : targets[i] + '/') {
            if (c != '/') {
                part += c;
                continue;
            }
            if (!part.empty() && part != ".")
                path.push_back(part);
            part.clear();
        }
        for (size_t n = 1; n <= path.size(); ++n)
            if (isLink(std::vector<std::string>(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n))))
                return true;
    }
    return false;
}

namespace {

int asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : static_cast<unsigned char>(c);
}

} // namespace

template <typename Row> void IndexTree::walk(Row&& row) const
{
    struct Level {
        const Folder* folder;
        std::string inner;
    };
    // fs::listingLess on the names' bytes: names hold only bytes below 0x80
    // (see splitIndexName), for which it compares with ASCII letters folded
    // to lower case, then byte by byte.
    auto less = [](const std::string& a, const std::string& b) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const int x = asciiLower(a[i]);
            const int y = asciiLower(b[i]);
            if (x != y)
                return x < y;
        }
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    };
    std::vector<Level> level{Level{&m_root, std::string()}};
    while (!level.empty()) {
        std::vector<Level> next;
        for (const Level& l : level) {
            std::vector<std::pair<std::string, const Folder*>> folders;
            for (const auto& [name, sub] : l.folder->folders)
                folders.emplace_back(name, sub.get());
            std::sort(folders.begin(), folders.end(),
                      [&](const auto& a, const auto& b) { return less(a.first, b.first); });
            for (const auto& [name, sub] : folders)
                next.push_back(Level{sub, l.inner + name + '/'});

            std::vector<const std::pair<const std::string, File>*> files;
            for (const auto& file : l.folder->files)
                if (file.first.front() != '~')
                    files.push_back(&file);
            std::sort(files.begin(), files.end(),
                      [&](const auto* a, const auto* b) { return less(a->first, b->first); });
            for (const auto* f : files)
                row(l.inner, f->first, f->second);
        }
        level = std::move(next);
    }
}

QStringList IndexTree::rows() const
{
    QStringList rows;
    walk([&](const std::string& folder, const std::string& name, const File&) {
        rows << decodeNativePath(folder) + decodeNativePath(name);
    });
    return rows;
}

std::vector<std::string> IndexTree::nativeRows(const std::string& prefix) const
{
    std::vector<std::string> rows;
    walk([&](const std::string& folder, const std::string& name, const File& file) {
        std::string row = prefix + folder + name;
        attachDetails(row, file.details, prefix.size());
        rows.push_back(std::move(row));
    });
    return rows;
}

} // namespace corvane
