#pragma once

namespace corvane {

// The whole of corvane-list: reads the command line, answers --help and
// --version, and lists the archives. Returns the exit status.
int runCommandLine(int argc, char** argv);

} // namespace corvane
