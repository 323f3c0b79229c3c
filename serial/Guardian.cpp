#include "serial/Guardian.h"

#include "serial/NoSignalWrite.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// As much as the exit guard ever arms.
constexpr std::size_t MaxBytes = 256;
// How long the guardian waits for a line stopped by flow control, as the app does.
constexpr int DrainMs = 2000;

// One message a datagram, so that a descriptor always travels with its own message.
enum Kind : char { Arm = 'A', Disarm = 'D', Forget = 'F' };

int channel = -1;
pid_t guardianPid = 0;
// What the guardian holds, as far as the app knows: the descriptor's number on this
// side and the armed bytes.
int heldFd = -1;
bool armed = false;
std::size_t armedLength = 0;
char armedBytes[MaxBytes];
unsigned char forgetCount = 0;

bool sendMessage(Kind kind, const char *bytes, std::size_t length, int fd)
{
    if (channel < 0 || length > MaxBytes)
        return false;
    char buffer[1 + MaxBytes];
    buffer[0] = kind;
    if (length > 0)
        std::memcpy(buffer + 1, bytes, length);
    iovec iov{buffer, 1 + length};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    for (;;) {
        // Never blocks the window: a guardian that does not read (stopped) only
        // misses states, and the next one that fits carries the whole state again.
        if (::sendmsg(channel, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void lost()
{
    static const char words[] =
        "quorvel: the guardian process has gone; a killed Quorvel would leave a held button held\n";
    (void)!::write(2, words, sizeof words - 1);
    ::close(channel);
    channel = -1;
    heldFd = -1;
    armed = false;
    ::waitpid(guardianPid, nullptr, WNOHANG);
    guardianPid = 0;
}

bool send(Kind kind, const char *bytes, std::size_t length, int fd)
{
    if (sendMessage(kind, bytes, length, fd))
        return true;
    if (errno == EPIPE || errno == ECONNRESET || errno == ECONNREFUSED)
        lost();
    return false;
}

long long nowMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The guardian's side. Only system calls from here on: the process is a copy of the
// app at its start, and nothing of its libraries is used.
// A line stopped by flow control gets the wait the app would have given it.
void writeLastWord(int line, const char *bytes, std::size_t length)
{
    NoSignalWrite::writeWithin(line, bytes, length, DrainMs);
}

[[noreturn]] void serve(int socket)
{
    int line = -1;
    char armed[MaxBytes];
    std::size_t armedLength = 0;
    for (;;) {
        char buffer[1 + MaxBytes];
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
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (line >= 0)
                    ::close(line);
                line = fd;
            }
        }
        // The app has gone, however it ended: the armed release, if any, is all that is left.
        if (n <= 0)
            break;
        switch (buffer[0]) {
        case Arm:
            armedLength = std::size_t(n) - 1;
            std::memcpy(armed, buffer + 1, armedLength);
            break;
        case Disarm: armedLength = 0; break;
        case Forget:
            armedLength = 0;
            if (line >= 0)
                ::close(line);
            line = -1;
            // The app waits for this before it closes its own copy.
            (void)!::send(socket, buffer + 1, std::size_t(n) - 1, MSG_NOSIGNAL);
            break;
        default: break;
        }
    }
    if (line >= 0 && armedLength > 0)
        writeLastWord(line, armed, armedLength);
    ::_exit(0);
}

[[noreturn]] void becomeGuardian(int socket)
{
    // Out of the terminal's process group and session: Ctrl+C, Ctrl+\ and a closed
    // terminal reach the app alone, which then releases and ends, and this ends with it.
    ::setsid();
    ::prctl(PR_SET_NAME, "quorvel-guard", 0, 0, 0);
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::sigaction(sig, &ignore, nullptr);
    // Nothing of the app's is kept open here: not its terminal or pipes (whoever
    // waits for their end would wait for this process too), nor its folder.
    socket = ::fcntl(socket, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd < 3; ++fd) {
        if (null >= 0 && null != fd)
            ::dup2(null, fd);
    }
    if (socket != 3 && ::dup2(socket, 3) == 3)
        socket = 3;
    if (::close_range(unsigned(socket) + 1, ~0U, 0) != 0) {
        rlimit limit{};
        const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? limit.rlim_cur : 65536;
        for (int fd = socket + 1; fd < int(top); ++fd)
            ::close(fd);
    }
    if (::chdir("/") != 0) {
        // Harmless: the folder stays in use a little longer.
    }
    serve(socket);
}

} // namespace

namespace Guardian {

bool start()
{
    if (channel >= 0)
        return true;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    if (pid == 0) {
        ::close(pair[0]);
        becomeGuardian(pair[1]);
    }
    ::close(pair[1]);
    channel = pair[0];
    guardianPid = pid;
    return true;
}

bool isRunning()
{
    return channel >= 0;
}

int pid()
{
    return int(guardianPid);
}

void arm(int fd, const char *bytes, std::size_t length)
{
    if (channel < 0)
        return;
    if (fd < 0 || length == 0 || length > MaxBytes) {
        disarm();
        return;
    }
    if (armed && fd == heldFd && length == armedLength && std::memcmp(bytes, armedBytes, length) == 0)
        return;
    if (!send(Arm, bytes, length, fd == heldFd ? -1 : fd))
        return;
    heldFd = fd;
    armed = true;
    armedLength = length;
    std::memcpy(armedBytes, bytes, length);
}

void disarm()
{
    if (channel < 0 || !armed)
        return;
    if (send(Disarm, nullptr, 0, -1))
        armed = false;
}

void forget()
{
    if (channel < 0 || heldFd < 0)
        return;
    const char ticket = char(++forgetCount);
    if (!send(Forget, &ticket, 1, -1))
        return;
    heldFd = -1;
    armed = false;
    // Until the guardian has closed its copy, the device stays open and a bridge's
    // connection stays up; the wait is one round trip, bounded for a guardian that
    // does not answer (stopped).
    const long long deadline = nowMs() + 250;
    for (;;) {
        const long long left = deadline - nowMs();
        pollfd p{channel, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) == 0)
            return;
        char answer = 0;
        const ssize_t n = ::recv(channel, &answer, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            lost();
            return;
        }
        if (n == 1 && answer == ticket)
            return;
    }
}

void finish(int waitMs)
{
    if (channel < 0)
        return;
    ::close(channel);
    channel = -1;
    heldFd = -1;
    armed = false;
    // A release still armed (a stopped line) keeps it a while longer, on its own.
    const long long deadline = nowMs() + waitMs;
    while (::waitpid(guardianPid, nullptr, WNOHANG) == 0 && nowMs() < deadline)
        ::usleep(1000);
    guardianPid = 0;
}

void armFromSignal(int fd, const char *bytes, std::size_t length)
{
    if (fd >= 0 && length > 0)
        (void)sendMessage(Arm, bytes, length, fd);
}

void disarmFromSignal()
{
    (void)sendMessage(Disarm, nullptr, 0, -1);
}

} // namespace Guardian
