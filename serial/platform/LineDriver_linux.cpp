#include "serial/platform/LineDriver.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace LineDriver {

bool hasQueuedOutput(int fd)
{
    // On a TCP socket the same request counts the bytes the bridge has not acknowledged.
    int queued = 0;
    return ::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0;
}

void waitWritable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, timeoutMs);
}

bool deviceGone(int fd)
{
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

bool addSoftwareFlow(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    t.c_iflag |= IXON | IXOFF;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

} // namespace LineDriver
