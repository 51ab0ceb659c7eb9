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

bool IndexTree::add(const std::vector<std::string>& parts, IndexEntryKind kind)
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
    const auto found = at->files.find(name);
    if (found != at->files.end())
        return !found->second && kind != IndexEntryKind::Link;
    at->files.emplace(name, kind == IndexEntryKind::Link);
    return true;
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

            std::vector<const std::string*> files;
            for (const auto& file : l.folder->files)
                if (file.first.front() != '~')
                    files.push_back(&file.first);
            std::sort(files.begin(), files.end(),
                      [&](const std::string* a, const std::string* b) { return less(*a, *b); });
            for (const std::string* f : files)
                row(l.inner, *f);
        }
        level = std::move(next);
    }
}

QStringList IndexTree::rows() const
{
    QStringList rows;
    walk([&](const std::string& folder, const std::string& name) {
        rows << decodeNativePath(folder) + decodeNativePath(name);
    });
    return rows;
}

std::vector<std::string> IndexTree::nativeRows(const std::string& prefix) const
{
    std::vector<std::string> rows;
    walk([&](const std::string& folder, const std::string& name) { rows.push_back(prefix + folder + name); });
    return rows;
}

} // namespace corvane
