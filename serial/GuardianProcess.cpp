// quorvel-guard: the app's guardian process (see Guardian.h). The app starts it with
// its end of their socket pair as descriptor 3. A program of its own, not a fork of
// the app: the app's pages stay its own (no copy-on-write faults while the window is
// built) and this holds about a megabyte instead of a copy of the app's start.
#include "serial/GuardianProtocol.h"
#include "serial/NoSignalWrite.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace GuardianProtocol;

// A line stopped by flow control gets the wait the app would have given it.
void writeLastWord(int line, const char *bytes, std::size_t length)
{
    NoSignalWrite::writeWithin(line, bytes, length, DrainMs);
}

struct Held
{
    int line = -1;
    std::size_t armedLength = 0;
    char armed[MaxBytes];
};

[[noreturn]] void serve(int socket)
{
    static Held held[MaxSlots];
    for (;;) {
        char buffer[2 + MaxBytes];
        alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
        iovec iov{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        const int slot = n >= 2 ? (unsigned char)buffer[1] : -1;
        Held *h = slot >= 0 && slot < MaxSlots ? &held[slot] : nullptr;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (!h) {
                    ::close(fd);
                    continue;
                }
                if (h->line >= 0)
                    ::close(h->line);
                h->line = fd;
            }
        }
        // The app has gone, however it ended: the armed releases, if any, are all that is left.
        if (n <= 0)
            break;
        if (!h)
            continue;
        switch (buffer[0]) {
        case Arm:
            h->armedLength = std::size_t(n) - 2;
            std::memcpy(h->armed, buffer + 2, h->armedLength);
            break;
        case Disarm: h->armedLength = 0; break;
        case Forget:
            h->armedLength = 0;
            if (h->line >= 0)
                ::close(h->line);
            h->line = -1;
            // The app waits for this before it closes its own copy.
            (void)!::send(socket, buffer + 2, std::size_t(n) - 2, MSG_NOSIGNAL);
            break;
        default: break;
        }
    }
    for (const Held &h : held) {
        if (h.line >= 0 && h.armedLength > 0)
            writeLastWord(h.line, h.armed, h.armedLength);
    }
    ::_exit(0);
}

[[noreturn]] void becomeGuardian()
{
    // Out of the terminal's process group and session: Ctrl+C, Ctrl+\ and a closed
    // terminal reach the app alone, which then releases and ends, and this ends with it.
    ::setsid();
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::sigaction(sig, &ignore, nullptr);
    // Nothing of the app's is kept open here: not its terminal or pipes (whoever
    // waits for their end would wait for this process too), nor its folder.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd < 3; ++fd) {
        if (null >= 0 && null != fd)
            ::dup2(null, fd);
    }
    if (::close_range(unsigned(SocketFd) + 1, ~0U, 0) != 0) {
        rlimit limit{};
        const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? limit.rlim_cur : 65536;
        for (int fd = SocketFd + 1; fd < int(top); ++fd)
            ::close(fd);
    }
    if (::chdir("/") != 0) {
        // Harmless: the folder stays in use a little longer.
    }
    serve(SocketFd);
}

} // namespace

int main()
{
    // Started by hand, without the app's socket, it has nothing to guard.
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(SocketFd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET)
        return 2;
    becomeGuardian();
}
