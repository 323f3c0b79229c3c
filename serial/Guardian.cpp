#include "serial/Guardian.h"

#include "serial/GuardianProtocol.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace GuardianProtocol;

int channel = -1;
pid_t guardianPid = 0;
// What the guardian holds for each slot, as far as the app knows: the descriptor's
// number on this side and the armed bytes.
struct Held
{
    int fd = -1;
    bool armed = false;
    std::size_t armedLength = 0;
    char armedBytes[MaxBytes];
};
Held held[MaxSlots];
unsigned char forgetCount = 0;

bool validSlot(int slot)
{
    return slot >= 0 && slot < MaxSlots;
}

void clearHeld()
{
    for (Held &h : held) {
        h.fd = -1;
        h.armed = false;
    }
}

bool sendMessage(Kind kind, int slot, const char *bytes, std::size_t length, int fd)
{
    if (channel < 0 || length > MaxBytes || !validSlot(slot))
        return false;
    char buffer[2 + MaxBytes];
    buffer[0] = kind;
    buffer[1] = char(slot);
    if (length > 0)
        std::memcpy(buffer + 2, bytes, length);
    iovec iov{buffer, 2 + length};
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
    clearHeld();
    ::waitpid(guardianPid, nullptr, WNOHANG);
    guardianPid = 0;
}

bool send(Kind kind, int slot, const char *bytes, std::size_t length, int fd)
{
    if (sendMessage(kind, slot, bytes, length, fd))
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

// The guardian's program, where it is installed relative to the app's executable
// (the build tree mirrors that layout).
std::optional<std::string> helperPath()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::nullopt;
    std::string path(self, std::size_t(n));
    path.erase(path.find_last_of('/') + 1);
    path += "../" QUORVEL_GUARD_SUBDIR "/quorvel-guard";
    if (::access(path.c_str(), X_OK) != 0)
        return std::nullopt;
    return path;
}

} // namespace

namespace Guardian {

bool start()
{
    if (channel >= 0)
        return true;
    const std::optional<std::string> program = helperPath();
    if (!program)
        return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    // Its end becomes the guardian's descriptor 3 across the exec; a copy already
    // there would keep its close-on-exec flag.
    if (pair[1] == SocketFd) {
        const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, SocketFd + 1);
        ::close(pair[1]);
        pair[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, pair[1], SocketFd);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char *const argv[] = {const_cast<char *>("quorvel-guard"), nullptr};
    pid_t pid = 0;
    const bool spawned =
        pair[1] >= 0 && ::posix_spawn(&pid, program->c_str(), &actions, &attributes, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pair[1] >= 0)
        ::close(pair[1]);
    if (!spawned) {
        ::close(pair[0]);
        return false;
    }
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

void arm(int slot, int fd, const char *bytes, std::size_t length)
{
    if (channel < 0 || !validSlot(slot))
        return;
    if (fd < 0 || length == 0 || length > MaxBytes) {
        disarm(slot);
        return;
    }
    Held &h = held[slot];
    if (h.armed && fd == h.fd && length == h.armedLength && std::memcmp(bytes, h.armedBytes, length) == 0)
        return;
    if (!send(Arm, slot, bytes, length, fd == h.fd ? -1 : fd))
        return;
    h.fd = fd;
    h.armed = true;
    h.armedLength = length;
    std::memcpy(h.armedBytes, bytes, length);
}

void disarm(int slot)
{
    if (channel < 0 || !validSlot(slot) || !held[slot].armed)
        return;
    if (send(Disarm, slot, nullptr, 0, -1))
        held[slot].armed = false;
}

void forget(int slot)
{
    if (channel < 0 || !validSlot(slot) || held[slot].fd < 0)
        return;
    const char ticket = char(++forgetCount);
    if (!send(Forget, slot, &ticket, 1, -1))
        return;
    held[slot].fd = -1;
    held[slot].armed = false;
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
    clearHeld();
    // A release still armed (a stopped line) keeps it a while longer, on its own.
    const long long deadline = nowMs() + waitMs;
    while (::waitpid(guardianPid, nullptr, WNOHANG) == 0 && nowMs() < deadline)
        ::usleep(1000);
    guardianPid = 0;
}

void armFromSignal(int slot, int fd, const char *bytes, std::size_t length)
{
    if (fd >= 0 && length > 0)
        (void)sendMessage(Arm, slot, bytes, length, fd);
}

void disarmFromSignal(int slot)
{
    (void)sendMessage(Disarm, slot, nullptr, 0, -1);
}

} // namespace Guardian
