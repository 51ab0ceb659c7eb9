#include "programs/corvane-list/run_command_line.h"

#include "programs/corvane-list/command_line_options.h"
#include "programs/corvane-list/listing_session.h"

#include <QCoreApplication>

#include <cstdio>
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

int runCommandLine(int argc, char** argv)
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
    if (parsed.options.showHelp) {
        print(stdout, helpText());
        return 0;
    }
    if (parsed.options.showVersion) {
        print(stdout, QStringLiteral("corvane-list %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }

    ListingSession session(parsed.options);
    return session.run();
}

} // namespace corvane
