#include "programs/corvane-list/run_command_line.h"

#include "programs/corvane-list/command_line_options.h"
#include "programs/corvane-list/listing_session.h"
#include "programs/corvane-list/path_lists.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace corvane {

namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int runCommandLine(int argc, char** argv, const ClosedStandardStreams& closed)
{
    // The arguments as the system passed them, before Qt sees them: paths
    // are bytes and keep them exactly.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Harrowdel"));
    QCoreApplication::setApplicationName(QStringLiteral("corvane-list"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));

    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.ok()) {
        print(stderr, QStringLiteral("corvane-list: %1\n%2\nTry 'corvane-list --help' for more information.\n")
                          .arg(parsed.error, usageLine()));
        return 2;
    }
    // Standard output was closed by the caller (corvane-list ... >&-):
    // /dev/null holds its number, and writing there would quietly lose
    // everything that was asked for.
    if (closed.output &&
        (parsed.options.showHelp || parsed.options.showVersion || parsed.options.outputFile.isEmpty())) {
        print(stderr,
              QStringLiteral("corvane-list: standard output: %1\n").arg(QString::fromLocal8Bit(std::strerror(EBADF))));
        return 1;
    }
    if (parsed.options.showHelp) {
        print(stdout, helpText());
        return 0;
    }
    if (parsed.options.showVersion) {
        print(stdout, QStringLiteral("corvane-list %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }

    CommandLineOptions options = parsed.options;
    const QString listError = readPathLists(options, closed);
    if (!listError.isEmpty()) {
        print(stderr, QStringLiteral("corvane-list: %1\n").arg(listError));
        return 2;
    }
    // Lists that named nothing leave nothing to do (find ... -print0 |
    // corvane-list -0 - found no archive).
    if (options.paths.isEmpty())
        return 0;

    ListingSession session(options);
    return session.run();
}

} // namespace corvane
