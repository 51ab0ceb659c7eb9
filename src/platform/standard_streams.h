#pragma once

namespace corvane {

// Which of the standard descriptors 0, 1 and 2 were closed when the program
// started.
struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, and
// tells which ones were. Called first thing in main, before Qt or anything
// else opens a descriptor: a descriptor made later would otherwise take the
// free number, and rows written to "standard output" would land in an event
// descriptor or a file (and fail with a meaningless reason, or worse, not
// fail). /dev/null held there keeps the numbers taken; the caller reports a
// closed stream it needs.
ClosedStandardStreams holdClosedStandardStreams();

} // namespace corvane
