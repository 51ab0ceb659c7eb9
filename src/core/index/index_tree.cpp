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

QStringList IndexTree::rows() const
{
    struct Level {
        const Folder* folder;
        QString inner;
    };
    QStringList rows;
    std::vector<Level> level{Level{&m_root, QString()}};
    while (!level.empty()) {
        std::vector<Level> next;
        for (const Level& l : level) {
            std::vector<std::pair<QString, const Folder*>> folders;
            for (const auto& [name, sub] : l.folder->folders)
                folders.emplace_back(decodeNativePath(name), sub.get());
            std::sort(folders.begin(), folders.end(),
                      [](const auto& a, const auto& b) { return fs::listingLess(a.first, b.first); });
            for (const auto& [name, sub] : folders)
                next.push_back(Level{sub, l.inner + name + QLatin1Char('/')});

            QStringList files;
            for (const auto& file : l.folder->files)
                if (file.first.front() != '~')
                    files << decodeNativePath(file.first);
            std::sort(files.begin(), files.end(), fs::listingLess);
            for (const QString& f : files)
                rows << l.inner + f;
        }
        level = std::move(next);
    }
    return rows;
}

} // namespace corvane
