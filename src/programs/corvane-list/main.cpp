#include "programs/corvane-list/run_command_line.h"

int main(int argc, char** argv)
{
    return corvane::runCommandLine(argc, argv);
}
