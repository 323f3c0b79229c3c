#include "serial/platform/LineDriver.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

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

int openHangUpWatch(int fd)
{
    const int watch = ::epoll_create1(EPOLL_CLOEXEC);
    if (watch < 0)
        return -1;
    // Hang-up and error are reported whatever is asked. Input is asked for too because
    // a tty driver wakes its waiters on a hang-up as "readable", a wake an entry that
    // asks for nothing would pass over; edge-triggered, so unread input (a full read
    // buffer) does not keep the watch ready.
    epoll_event event{};
    event.events = EPOLLIN | EPOLLET;
    event.data.fd = fd;
    if (::epoll_ctl(watch, EPOLL_CTL_ADD, fd, &event) != 0) {
        ::close(watch);
        return -1;
    }
    return watch;
}

bool hangUpReported(int watchFd)
{
    epoll_event event{};
    return ::epoll_wait(watchFd, &event, 1, 0) > 0 && (event.events & (EPOLLHUP | EPOLLERR)) != 0;
}

bool addSoftwareFlow(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    t.c_iflag |= IXON | IXOFF;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

void endSilentConnectionWithin(int fd, int ms)
{
    // Idle: a probe after 1 s of quiet, then one a second, three unanswered ending it.
    const int idle = 1, interval = 1, count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    // Sending: frames unacknowledged this long mean the bridge is gone.
    const unsigned int userTimeout = unsigned(ms);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

} // namespace LineDriver
