#include "platform/standard_streams.h"
#include "programs/corvane-list/run_command_line.h"

int main(int argc, char** argv)
{
    // First of all, before Qt opens any descriptor of its own.
    const corvane::ClosedStandardStreams closed = corvane::holdClosedStandardStreams();
    return corvane::runCommandLine(argc, argv, closed);
}
