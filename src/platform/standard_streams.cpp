#include "platform/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvane {

namespace {

// True when fd was closed; /dev/null then holds its number.
bool holdIfClosed(int fd)
{
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return false;
    // open() takes the lowest free number; the lower standard descriptors
    // are open by now, so that is fd itself.
    // Not close-on-exec: a child started later inherits /dev/null there
    // rather than a free number.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
    }
    return true;
}

} // namespace

ClosedStandardStreams holdClosedStandardStreams()
{
    ClosedStandardStreams closed;
    closed.input = holdIfClosed(STDIN_FILENO);
    closed.output = holdIfClosed(STDOUT_FILENO);
    closed.error = holdIfClosed(STDERR_FILENO);
    return closed;
}

} // namespace corvane
