#pragma once

#include "core/listing/nested_archives.h"
#include "core/results/text_export.h"
#include "programs/corvane-list/row_style.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace corvane {

// A list of PATHs to read (--files-from FILE, or a lone "-"): "-" is
// standard input. Its paths go before paths[position], after the PATHs given
// before it on the command line.
struct PathListArgument {
    QString file;
    qsizetype position = 0;
};

// What the command line asks of corvane-list.
struct CommandLineOptions {
    QStringList paths;                             // archives and folders, in the order given
    std::vector<PathListArgument> pathLists;       // lists of further PATHs, read before the listing
    QStringList extensions{QStringLiteral("zip")}; // what a folder is searched for: "*." + each
    LineEnd lineEnd = LineEnd::Lf;                 // how each row ends
    RowStyle style = RowStyle::Plain;              // the row alone, or with its details (--long, --json)
    QString outputFile;                            // none: the rows go to standard output
    bool readIndexes = true;                       // read archive indexes where they give the same rows
    int jobs = 0;                                  // archivers at once; 0: one per core (at most 4)
    bool batches = true;                           // one archiver extracts a batch of small archives
    bool skipNonArchives = false;                  // files the archiver cannot open at all are no problem
    bool ramScratch = true;                        // extract in a RAM folder when there is room
    NestedOptions nested;                          // archives inside archives looked into (depth 0: none)
    bool showHelp = false;
    bool showVersion = false;
};

struct ParsedCommandLine {
    CommandLineOptions options;
    QString error; // empty when the command line is usable
    bool ok() const { return error.isEmpty(); }
};

// Reads the arguments that follow the program's name. They are taken as
// the bytes the system passed: a path whose name is not UTF-8 keeps its
// bytes (see native_path.h). Options and paths may be mixed; everything
// after "--" is a path. A lone "-" stands for the list of PATHs on standard
// input, as "--files-from -" does. --ext values are comma lists, and every
// --ext adds to the extensions; one holding a character the folder search
// cannot match is a usage error. --help and --version end the reading at
// once.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// Why the folder search cannot match extension (empty when it can): it
// knows "*" and "?" and takes every other character literally, so glob
// brackets and braces would quietly match nothing; "/" never stands in a
// name.
QString unsupportedExtensionReason(const QString& extension);

// The one-line synopsis and the full help text.
QString usageLine();
QString helpText();

} // namespace corvane
