/*
 * Exchanges newline-ended lines with the app over a Unix stream socket. connectTo() opens the
 * descriptor that the other calls use, and send() writes a whole request. readLine() and
 * skipArrived() share m_buffer, which holds bytes read but not yet handed out, so a line may
 * arrive in pieces or together with others.
 */
#include "tools/ctl/ControlClient.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

ControlClient::~ControlClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ControlClient::connectTo(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path exactly is refused too, which leaves room for the closing zero
    // already there from the zeroed struct.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // close() may overwrite errno, so the reason for the failed connect is kept for the
        // caller. Resetting m_fd stops the destructor from closing the number again.
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        errno = error;
        return false;
    }
    return true;
}

bool ControlClient::send(const std::string &request)
{
    const std::string line = request + '\n';
    size_t done = 0;
    while (done < line.size()) {
        // MSG_NOSIGNAL: an app that went away is an answer, not a reason to die.
        const ssize_t n = ::send(m_fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

ControlClient::Read ControlClient::readLine(std::string &line, int timeoutMs, int otherFd)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer comes before poll(): if one read brought "a\nb\n", no new data would announce
        // the second line.
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return Read::Line;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            // The deadline is fixed before the loop, so signals and partial lines don't prolong
            // the wait. A timeout of 0 returns just what is already buffered.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return Read::TimedOut;
            wait = int(left);
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {otherFd, POLLIN, 0}};
        const int ready = ::poll(fds, otherFd >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Read::Closed;
        // The other descriptor wins when both are ready; the socket's data stays unread for the
        // next call.
        if (otherFd >= 0 && fds[1].revents != 0)
            return Read::Other;
        if (fds[0].revents != 0) {
            char chunk[4096];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return Read::Closed;
            m_buffer.append(chunk, size_t(n));
        }
    }
}

bool ControlClient::skipArrived()
{
    char chunk[4096];
    ssize_t n;
    do {
        // This blocks when nothing has arrived, so call it once fd() polls as readable.
        n = ::read(m_fd, chunk, sizeof chunk);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    m_buffer.append(chunk, size_t(n));
    // "a\nb\nc" leaves "c", the start of a line still arriving.
    const size_t lastEnd = m_buffer.rfind('\n');
    if (lastEnd != std::string::npos)
        m_buffer.erase(0, lastEnd + 1);
    return true;
}
