/*
 * Reads each list of PATHs that the command line names, whole, from a file or from standard input,
 * splits it on the separator that -0 selects, and inserts its paths into options.paths at the
 * position recorded for that list. The lists are handled from the last one back to the first, and
 * the first list that cannot be opened or read ends the work with its message.
 */
#include "programs/corvane-list/path_lists.h"

#include "platform/native_path.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace corvane {

namespace {

QString systemMessage(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The whole content of fd, or the errno of the read that failed.
int readEverything(int fd, std::string& content)
{
    // The buffer is 64 KiB, and each read appends what it got; a read interrupted by a signal
    // (EINTR) is retried, and a return of 0 is the end of the input.
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            content.append(buffer, static_cast<size_t>(got));
        } else if (got == 0) {
            return 0;
        } else if (errno != EINTR) {
            return errno;
        }
    }
}

QStringList splitPaths(const std::string& content, char separator)
{
    QStringList paths;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find(separator, start);
        if (end == std::string::npos)
            end = content.size();
        // Two separators in a row, or one at the very start, give an empty entry, and it is
        // skipped: "a\n\nb\n" gives "a" and "b".
        if (end > start)
            paths.append(decodeNativePath(content.substr(start, end - start)));
        // When no separator is left, end is the size, so start passes it and the loop ends.
        start = end + 1;
    }
    return paths;
}

} // namespace

QString readPathLists(CommandLineOptions& options, const ClosedStandardStreams& closed)
{
    const char separator = options.lineEnd == LineEnd::Nul ? '\0' : '\n';
    // From the last list back, so each list's place in paths still holds
    // when it is filled.
    for (auto list = options.pathLists.rbegin(); list != options.pathLists.rend(); ++list) {
        std::string content;
        if (list->file == QLatin1String("-")) {
            // When standard input was closed at start, the list is refused with EBADF's message
            // and is not read.
            if (closed.input)
                return QStringLiteral("standard input: %1").arg(systemMessage(EBADF));
            if (const int err = readEverything(STDIN_FILENO, content))
                return QStringLiteral("standard input: %1").arg(systemMessage(err));
        } else {
            const UniqueFd fd(::open(encodeNativePath(list->file).c_str(), O_RDONLY | O_CLOEXEC));
            if (!fd.isValid())
                return QStringLiteral("%1: %2").arg(list->file, systemMessage(errno));
            if (const int err = readEverything(fd.get(), content))
                return QStringLiteral("%1: %2").arg(list->file, systemMessage(err));
        }
        const QStringList paths = splitPaths(content, separator);
        // A list at position 1 that holds x and y turns paths [a, b] into [a, x, y, b]. A later
        // list, already inserted, sits after this position and leaves it unchanged.
        for (qsizetype i = 0; i < paths.size(); ++i)
            options.paths.insert(list->position + i, paths.at(i));
    }
    // Cleared so that a second call inserts nothing.
    options.pathLists.clear();
    return QString();
}

} // namespace corvane
