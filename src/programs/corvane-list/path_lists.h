#pragma once

#include "platform/standard_streams.h"
#include "programs/corvane-list/command_line_options.h"

#include <QString>

namespace corvane {

// Reads every list of PATHs the command line names (--files-from FILE, "-"
// for standard input) and puts its paths into options.paths at the list's
// place. A list holds one path a line, or with -0 one path per NUL-ended
// part (the form find -print0 writes); each path keeps its bytes exactly,
// and empty entries are skipped. Returns an empty string, or why a list
// could not be read ("FILE: reason"; "standard input: Bad file descriptor"
// when standard input was closed).
QString readPathLists(CommandLineOptions& options, const ClosedStandardStreams& closed);

} // namespace corvane
