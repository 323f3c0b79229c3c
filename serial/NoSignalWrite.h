#pragma once

#include <cerrno>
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

} // namespace NoSignalWrite
