#include "programs/corvane-list/archive_paths.h"

#include "core/archive_list/archive_list_model.h"
#include "core/archive_list/folder_tree_add.h"
#include "core/folder_tree/folder_search.h"
#include "core/report/operation.h"
#include "core/report/procedure.h"
#include "platform/native_path.h"
#include "platform/unique_fd.h"
#include "programs/corvane-list/problem_report.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace corvane {

namespace {

QString systemMessage(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

void appendFolderTree(const QString& folder, const QStringList& extensions, ArchiveListModel& archives, EventPump& pump,
                      ProblemReport& problems)
{
    // The search quietly skips a folder it may not read, which is right for
    // the folders deep in a tree but would make a folder named on the
    // command line look empty: that one is reported.
    if (!UniqueDir(::opendir(encodeNativePath(folder).c_str()))) {
        problems.problem(folder, systemMessage(errno));
        return;
    }

    // The same steps, tests and report location as the window's folder add.
    // With several extensions the tree is searched once for every file and
    // the found files are then kept when any extension matches them: the
    // search's order stays, and a file matching two extensions comes once.
    using namespace AddFolderStep;
    Procedure p(problems);
    const bool single = extensions.size() == 1;
    FolderTree tree(single ? QStringLiteral("*.") + extensions.first() : QStringLiteral("*"));
    p.run(SearchTree, [&] { tree = searchFolderTree(folder, tree.files.pattern(), pump, problems); });
    if (single) {
        appendFoundArchives(tree, archives, pump, p);
        return;
    }
    ArchiveListModel found;
    appendFoundArchives(tree, found, pump, p);
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    QStringList kept;
    for (int position = 1; position <= found.count(); ++position) {
        const QString path = found.textAt(position);
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        for (const QString& pattern : std::as_const(patterns)) {
            if (matchesWildcard(name, pattern)) {
                kept.append(path);
                break;
            }
        }
    }
    archives.appendMany(kept);
}

void collectArchives(const QStringList& paths, const QStringList& extensions, ArchiveListModel& archives,
                     EventPump& pump, ProblemReport& problems)
{
    for (const QString& path : paths) {
        struct stat st {};
        if (::stat(encodeNativePath(path).c_str(), &st) != 0) {
            problems.problem(path, systemMessage(errno));
            continue;
        }
        if (S_ISREG(st.st_mode))
            archives.append(path);
        else if (S_ISDIR(st.st_mode))
            appendFolderTree(path, extensions, archives, pump, problems);
        else
            problems.problem(path, QStringLiteral("Not a regular file or folder; not listed"));
    }
}

} // namespace corvane
