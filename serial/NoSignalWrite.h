#pragma once

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NoSignalWrite {

// write() that never raises SIGPIPE: on a socket whose peer has gone it fails with
// EPIPE instead of ending the process. Async-signal-safe, for the exit guard too.
inline ssize_t write(int fd, const void *data, size_t length)
{
#ifdef MSG_NOSIGNAL
    const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n >= 0 || errno != ENOTSOCK)
        return n;
#endif
    return ::write(fd, data, length);
}

// Writes what the line takes now, without waiting; how much went out. Async-signal-safe.
inline size_t writeNow(int fd, const char *data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(fd, data + done, length - done);
        if (n > 0)
            done += size_t(n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
    return done;
}

// Writes all of it, waiting up to timeoutMs for a line that flow control stopped;
// how much went out. System calls only: the guardian process calls it too.
inline size_t writeWithin(int fd, const char *data, size_t length, int timeoutMs)
{
    const auto nowMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
    };
    const long long deadline = nowMs() + timeoutMs;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(fd, data + done, length - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            break;
        const long long left = deadline - nowMs();
        pollfd p{fd, POLLOUT, 0};
        if (left <= 0 || (::poll(&p, 1, int(left)) < 0 && errno != EINTR))
            break;
    }
    return done;
}

} // namespace NoSignalWrite
