#include "core/listing/extracted_tree_walk.h"

#include "core/listing/nested_archives.h"
#include "core/report/operation.h"
#include "core/report/procedure.h"
#include "core/results/row_sink.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <numeric>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvane {

namespace {

using namespace FolderSearchStep;

// How many handles of found folders the walk keeps open for opening their
// sub-folders, a share of the process's descriptor limit. Past it, a folder's
// handle is given up and opened again, name by name, from the scratch folder.
size_t handleBudget()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 4), 4, 1024);
}

// Failures that mean the folder went away, is no longer a folder (a file or
// a link stands there now) or cannot be read: it is left out with everything
// below it, without a report.
bool isQuietFailure(int err)
{
    return err == ENOENT || err == ENOTDIR || err == ELOOP || err == EACCES || err == EPERM;
}

bool isOutOfHandles(int err)
{
    return err == EMFILE || err == ENFILE;
}

// The walk of one extracted tree, level by level. Every folder is opened from
// its parent's handle (never by a path), so the depth of the tree and the
// length of the scratch folder's own path never matter, and a link is never
// entered: the walk cannot leave the scratch folder.
class TreeWalk {
public:
    TreeWalk(const QString& folder, const QString& archivePath, RowSink& rows, EventPump& pump, ErrorSink& errors,
             AfterWalk after, const NestedContents* nested, size_t innerStart = SIZE_MAX)
        : m_folder(folder), m_archivePath(archivePath), m_rowPrefix(archivePath), m_rows(rows), m_pump(pump),
          m_after(after), m_errors(errors), m_nested(nested), m_proc(errors), m_budget(handleBudget())
    {
        // A row is the archive path in place of the scratch folder, then the
        // inner path.
        if (!folder.endsWith(QLatin1Char('/')))
            m_rowPrefix += QLatin1Char('/');
        // Inside an archive within the archive, the inner path still begins
        // after the listed archive's path.
        m_innerStart = innerStart != SIZE_MAX ? innerStart : encodeNativePath(m_rowPrefix).size();
    }

    void run();

private:
    // A folder found at some level: its parent's index in the level above
    // and its own name's bytes.
    struct Found {
        size_t parent;
        std::string name;
    };

    int openFolder(size_t level, size_t index, UniqueFd& fd);
    int parentHandle(size_t level, size_t parent, int& fd);
    int openFromRoot(size_t level, size_t index, UniqueFd& fd);
    void giveUpKeptHandles();
    void readFolder(size_t level, size_t index, int fd, UniqueFd& owned);
    void report(FolderSearchStep::Step step, int err, size_t level, size_t index);
    void walkNested(const QString& innerPath);

    QString m_folder;
    QString m_archivePath;
    QString m_rowPrefix;
    size_t m_innerStart = 0; // bytes of the row prefix
    RowSink& m_rows;
    EventPump& m_pump;
    AfterWalk m_after;
    ErrorSink& m_errors;
    const NestedContents* m_nested;
    Procedure m_proc;
    size_t m_budget;

    UniqueFd m_root;
    // m_levels[k]: the folders found k levels below the scratch folder (the
    // scratch folder itself alone at level 0). Kept for opening a folder
    // again from the scratch folder.
    std::vector<std::vector<Found>> m_levels;
    // Inner paths ("" or ending with "/") of the level being read and of the
    // next one.
    std::vector<QString> m_inner;
    std::vector<QString> m_nextInner;
    // Handles of the level above (parents of the level being read) and of the
    // level being read (parents of the next one); invalid when not kept.
    std::vector<UniqueFd> m_parents;
    std::vector<UniqueFd> m_kept;
    size_t m_openHandles = 0;
    // A parent whose handle was not kept, opened again for its children.
    size_t m_reopenedParent = SIZE_MAX;
    UniqueFd m_reopened;
    size_t m_currentParent = SIZE_MAX;
};

void TreeWalk::run()
{
    if (m_folder.isEmpty())
        return;
    // Nothing extracted (or no scratch folder at all): no rows. The scratch
    // folder itself is taken as the caller names it.
    const int err = fs::openFolder(m_folder, m_root);
    if (err != 0) {
        if (!isQuietFailure(err))
            report(ListFolder, err, 0, 0);
        return;
    }
    m_levels.push_back({Found{0, std::string()}});
    m_inner = {QString()};
    for (size_t level = 0; level < m_levels.size(); ++level) {
        m_levels.emplace_back();
        m_nextInner.clear();
        m_kept.clear();
        m_kept.resize(m_levels[level].size());
        m_currentParent = SIZE_MAX;
        for (size_t i = 0; i < m_levels[level].size(); ++i) {
            try {
                m_pump.yield();
            } catch (...) {
                m_proc.report(YieldForFolder, std::current_exception());
            }
            UniqueFd fd;
            if (level > 0) {
                if (const int openErr = openFolder(level, i, fd)) {
                    if (!isQuietFailure(openErr))
                        report(ListFolder, openErr, level, i);
                    continue;
                }
            }
            readFolder(level, i, level > 0 ? fd.get() : m_root.get(), fd);
        }
        // The level above is done with: its handles go.
        m_openHandles -= static_cast<size_t>(
            std::count_if(m_parents.begin(), m_parents.end(), [](const UniqueFd& f) { return f.isValid(); }));
        m_parents = std::move(m_kept);
        m_kept.clear();
        m_reopened.reset();
        m_reopenedParent = SIZE_MAX;
        m_inner = std::move(m_nextInner);
        m_nextInner.clear();
        if (m_levels.back().empty())
            m_levels.pop_back();
    }
}

// The handle of folder `parent` of level `level` - 1, through which the
// folders of `level` are opened.
int TreeWalk::parentHandle(size_t level, size_t parent, int& fd)
{
    if (level == 1) {
        fd = m_root.get();
        return 0;
    }
    if (parent != m_currentParent) {
        // The children of one parent stand together: once the walk has moved
        // past them, the parent's handle is not needed any more.
        if (m_currentParent < m_parents.size() && m_parents[m_currentParent].isValid()) {
            m_parents[m_currentParent].reset();
            --m_openHandles;
        }
        m_currentParent = parent;
    }
    if (m_parents[parent].isValid()) {
        fd = m_parents[parent].get();
        return 0;
    }
    if (m_reopenedParent != parent) {
        m_reopened.reset();
        m_reopenedParent = SIZE_MAX;
        if (const int err = openFromRoot(level - 1, parent, m_reopened))
            return err;
        m_reopenedParent = parent;
    }
    fd = m_reopened.get();
    return 0;
}

// Opens folder `index` of `level` (below the scratch folder) from its
// parent's handle.
int TreeWalk::openFolder(size_t level, size_t index, UniqueFd& fd)
{
    for (int attempt = 0;; ++attempt) {
        int parent = -1;
        int err = parentHandle(level, m_levels[level][index].parent, parent);
        if (err == 0)
            err = fs::openFolderAt(parent, m_levels[level][index].name, fd);
        if (err == 0 || !isOutOfHandles(err) || attempt > 0)
            return err;
        // Out of descriptors: give up every kept handle (those folders are
        // opened again from the scratch folder later) and try once more.
        giveUpKeptHandles();
    }
}

// Opens folder `index` of `level` name by name from the scratch folder.
int TreeWalk::openFromRoot(size_t level, size_t index, UniqueFd& fd)
{
    std::vector<const std::string*> names;
    for (size_t l = level, i = index; l > 0; i = m_levels[l][i].parent, --l)
        names.push_back(&m_levels[l][i].name);
    UniqueFd at;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        UniqueFd next;
        if (const int err = fs::openFolderAt(at.isValid() ? at.get() : m_root.get(), **it, next))
            return err;
        at = std::move(next);
    }
    fd = std::move(at);
    return 0;
}

void TreeWalk::giveUpKeptHandles()
{
    // Keep fewer from now on; with none kept, every parent is opened again.
    m_budget = m_openHandles / 2;
    for (UniqueFd& f : m_kept) {
        if (f.isValid()) {
            f.reset();
            --m_openHandles;
        }
    }
    for (size_t i = 0; i < m_parents.size(); ++i) {
        if (i != m_currentParent && m_parents[i].isValid()) {
            m_parents[i].reset();
            --m_openHandles;
        }
    }
}

// The size, time and kind of the extracted file (a link itself, not what
// it leads to), all unknown when it cannot be read.
EntryDetails detailsOf(int folder, const std::string& name)
{
    EntryDetails d;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return d;
    d.kind = S_ISREG(st.st_mode) ? EntryKind::File : S_ISLNK(st.st_mode) ? EntryKind::Link : EntryKind::Other;
    if (st.st_size >= 0)
        d.size = static_cast<uint64_t>(st.st_size);
    d.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
    return d;
}

// Reads the folder open as fd: its files and links become rows, its folders
// join the next level. owned (the handle, when the walk opened it for this)
// is kept for opening those folders while there is room, else closed.
void TreeWalk::readFolder(size_t level, size_t index, int fd, UniqueFd& owned)
{
    std::vector<fs::NativeEntry> entries;
    if (const int err = fs::readFolder(fd, entries)) {
        if (!isQuietFailure(err))
            report(ListFolder, err, level, index);
        return;
    }
    // Names as text, in the listing order.
    std::vector<QString> names;
    names.reserve(entries.size());
    for (const fs::NativeEntry& e : entries)
        names.push_back(decodeNativePath(e.name));
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return fs::listingLess(names[a], names[b]); });

    const QString& inner = m_inner[index];
    std::vector<Found>& next = m_levels[level + 1];
    bool hasFolders = false;
    for (const size_t k : order) {
        const fs::NativeEntry& e = entries[k];
        if (e.kind == fs::Entry::Folder) {
            next.push_back(Found{index, e.name});
            m_nextInner.push_back(inner + names[k] + QLatin1Char('/'));
            hasFolders = true;
        }
    }
    for (const size_t k : order) {
        const fs::NativeEntry& e = entries[k];
        // Files and links give rows; a name beginning with "~" never does.
        if ((e.kind == fs::Entry::File || e.kind == fs::Entry::Link) && e.name.front() != '~') {
            std::string row = encodeNativePath(m_rowPrefix + inner + names[k]);
            attachDetails(row, detailsOf(fd, e.name), m_innerStart);
            m_rows.appendNativeRow(row);
            if (m_nested != nullptr && e.kind == fs::Entry::File)
                walkNested(inner + names[k]);
        }
    }
    if (m_after == AfterWalk::RemoveFiles) {
        // Through the folder's own handle: the name read a moment ago.
        for (const fs::NativeEntry& e : entries) {
            if (e.kind != fs::Entry::Folder)
                ::unlinkat(fd, e.name.c_str(), 0);
        }
    }

    // Keep the handle for opening the sub-folders, while there is room.
    if (hasFolders && owned.isValid() && m_openHandles < m_budget) {
        m_kept[index] = std::move(owned);
        ++m_openHandles;
    }
    owned.reset();
}

// The contents of the file at innerPath, when it was looked into as an
// archive, under its own row.
void TreeWalk::walkNested(const QString& innerPath)
{
    QString key = m_folder;
    if (!key.endsWith(QLatin1Char('/')))
        key += QLatin1Char('/');
    key += innerPath;
    const auto found = m_nested->folderOf.constFind(key);
    if (found == m_nested->folderOf.constEnd())
        return;
    TreeWalk(found.value(), m_rowPrefix + innerPath, m_rows, m_pump, m_errors, m_after, m_nested, m_innerStart).run();
}

// Reports an unexpected failure on folder `index` of the level being read.
void TreeWalk::report(FolderSearchStep::Step step, int err, size_t level, size_t index)
{
    QString shown = m_folder;
    QString inner;
    if (level > 0 && index < m_inner.size()) {
        inner = m_inner[index];
        inner.chop(1);
        if (!shown.endsWith(QLatin1Char('/')))
            shown += QLatin1Char('/');
        shown += inner;
    }
    // The window's report names the folder where it was extracted; a
    // command-line line names the archive as the user gave it, and the
    // folder inside it.
    QString reason = QString::fromLocal8Bit(std::strerror(err));
    if (!inner.isEmpty())
        reason += QStringLiteral(" (folder %1 inside the archive)").arg(inner);
    const PlatformError shownFailure = PlatformError::fromErrno(err, shown);
    try {
        throw PlatformError(shownFailure.description(), shownFailure.number(), m_archivePath, reason);
    } catch (...) {
        m_proc.report(step, std::current_exception());
    }
}

} // namespace

void walkExtractedTree(const QString& folder, const QString& archivePath, RowSink& rows, EventPump& pump,
                       ErrorSink& errors, AfterWalk after, const NestedContents* nested)
{
    TreeWalk(folder, archivePath, rows, pump, errors, after, nested).run();
}

} // namespace corvane
