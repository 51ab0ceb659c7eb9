#pragma once

#include "platform/standard_streams.h"

namespace corvane {

// The whole of corvane-list: reads the command line, answers --help and
// --version, and lists the archives. closed tells which standard streams
// were closed at the start (holdClosedStandardStreams); rows or help meant
// for a closed standard output are refused with "standard output: Bad file
// descriptor". Returns the exit status.
int runCommandLine(int argc, char** argv, const ClosedStandardStreams& closed);

} // namespace corvane
