#include "serial/Guardian.h"

#include "serial/ExitGuard.h"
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
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace GuardianProtocol;

int channelFd = -1;
pid_t guardianPid = 0;
int restartCount = 0;
void (*unsentHook)() = nullptr;
// Each slot's line on this side, and whether the guardian may not have it yet.
struct Held
{
    int fd = -1;
    std::uint32_t line = 0;
    bool unsent = false;
};
Held held[MaxSlots];
unsigned char forgetCount = 0;

bool validSlot(int slot)
{
    return slot >= 0 && slot < MaxSlots;
}

bool sendMessage(Kind kind, int slot, const void *bytes, std::size_t length, int fd)
{
    if (channelFd < 0 || length > MaxBytes || !validSlot(slot))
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
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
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
        // Never blocks the window: what a guardian that does not read cannot take
        // now stays unsent, and goes, newest only, once it reads again.
        if (::sendmsg(channelFd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

long long nowMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Sends the slot's newest line (or that it has none); false when the channel would not take it.
bool sendSlot(int slot, bool waitForForget)
{
    Held &h = held[slot];
    if (h.fd >= 0) {
        if (!sendMessage(Line, slot, &h.line, sizeof h.line, h.fd))
            return false;
        h.unsent = false;
        return true;
    }
    const char ticket = char(++forgetCount);
    if (!sendMessage(Forget, slot, &ticket, 1, -1))
        return false;
    h.unsent = false;
    if (!waitForForget)
        return true;
    // Until the guardian has closed its copy, the device stays open and a bridge's
    // connection stays up; the wait is one round trip, bounded for a guardian that
    // does not answer (stopped).
    const long long deadline = nowMs() + 250;
    for (;;) {
        const long long left = deadline - nowMs();
        pollfd p{channelFd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) == 0)
            return true;
        char answer = 0;
        const ssize_t n = ::recv(channelFd, &answer, 1, MSG_DONTWAIT);
        // A guardian gone: the watch sees it too, and starts another.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return true;
        if (n == 1 && answer == ticket)
            return true;
    }
}

void leftUnsent(int slot)
{
    held[slot].unsent = true;
    if (unsentHook)
        unsentHook();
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

// Above the numbers the child's descriptors take: one already there would keep its
// close-on-exec flag, or be overwritten.
constexpr int FirstFree = AliveFd + 1;
int keptAbove(int fd)
{
    if (fd >= FirstFree || fd < 0)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, FirstFree);
    ::close(fd);
    return moved;
}

// The app's life (GuardianProtocol::Alive), made and taken once, by the thread that
// starts the first guardian: main's. -1 where it cannot be made: the channel's end
// alone tells the guardian then.
int aliveLock()
{
    static const int fd = [] {
        const int made = ::memfd_create("quorvel-alive", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (made < 0)
            return -1;
        void *mapped = MAP_FAILED;
        if (::ftruncate(made, sizeof(Alive)) == 0 && ::fcntl(made, F_ADD_SEALS, AliveSeals) == 0)
            mapped = ::mmap(nullptr, sizeof(Alive), PROT_READ | PROT_WRITE, MAP_SHARED, made, 0);
        if (mapped == MAP_FAILED) {
            ::close(made);
            return -1;
        }
        auto *alive = static_cast<Alive *>(mapped);
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        const bool held = ::pthread_mutex_init(&alive->lock, &attributes) == 0 && ::pthread_mutex_lock(&alive->lock) == 0;
        pthread_mutexattr_destroy(&attributes);
        if (!held) {
            ::munmap(mapped, sizeof(Alive));
            ::close(made);
            return -1;
        }
        // The mapping stays for the whole run: the lock lives in it.
        return made;
    }();
    return fd;
}

bool spawnGuardian()
{
    const std::optional<std::string> program = helperPath();
    const int table = ExitGuard::sharedTable();
    if (!program || table < 0)
        return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    // Its end becomes the guardian's descriptor 3 and the table its 4 across the exec.
    pair[1] = keptAbove(pair[1]);
    const int tableCopy = ::fcntl(table, F_DUPFD_CLOEXEC, FirstFree);
    const int alive = aliveLock();
    const int aliveCopy = alive >= 0 ? ::fcntl(alive, F_DUPFD_CLOEXEC, FirstFree) : -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, pair[1], SocketFd);
    posix_spawn_file_actions_adddup2(&actions, tableCopy, TableFd);
    if (aliveCopy >= 0)
        posix_spawn_file_actions_adddup2(&actions, aliveCopy, AliveFd);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char *const argv[] = {const_cast<char *>("quorvel-guard"), nullptr};
    pid_t pid = 0;
    const bool spawned = pair[1] >= 0 && tableCopy >= 0
        && ::posix_spawn(&pid, program->c_str(), &actions, &attributes, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pair[1] >= 0)
        ::close(pair[1]);
    if (tableCopy >= 0)
        ::close(tableCopy);
    if (aliveCopy >= 0)
        ::close(aliveCopy);
    if (!spawned) {
        ::close(pair[0]);
        return false;
    }
    channelFd = pair[0];
    guardianPid = pid;
    return true;
}

} // namespace

namespace Guardian {

bool start()
{
    if (channelFd >= 0)
        return true;
    return spawnGuardian();
}

bool isRunning()
{
    return channelFd >= 0;
}

int pid()
{
    return int(guardianPid);
}

int restarts()
{
    return restartCount;
}

void passLine(int slot, int fd, std::uint32_t line)
{
    if (!validSlot(slot) || fd < 0)
        return;
    held[slot] = {fd, line, true};
    if (channelFd < 0)
        return;
    sendUnsent();
    if (held[slot].unsent)
        leftUnsent(slot);
}

void forget(int slot)
{
    if (!validSlot(slot))
        return;
    Held &h = held[slot];
    if (h.fd < 0 && !h.unsent)
        return;
    h = {-1, 0, true};
    if (channelFd < 0)
        return;
    if (!sendSlot(slot, true))
        return leftUnsent(slot);
    sendUnsent();
}

bool hasUnsent()
{
    for (const Held &h : held) {
        if (h.unsent)
            return true;
    }
    return false;
}

void sendUnsent()
{
    if (channelFd < 0)
        return;
    for (int slot = 0; slot < MaxSlots; ++slot) {
        if (held[slot].unsent && !sendSlot(slot, false))
            return;
    }
}

void setUnsentHook(void (*hook)())
{
    unsentHook = hook;
}

int channel()
{
    return channelFd;
}

bool isAlive()
{
    if (channelFd < 0)
        return false;
    for (;;) {
        char answer[8];
        const ssize_t n = ::recv(channelFd, answer, sizeof answer, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue; // a late answer to a forget
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool restart()
{
    if (channelFd >= 0)
        ::close(channelFd);
    channelFd = -1;
    if (guardianPid > 0) {
        // Gone already, or about to be; never two guardians of one line.
        ::kill(guardianPid, SIGKILL);
        ::waitpid(guardianPid, nullptr, 0);
    }
    guardianPid = 0;
    if (!spawnGuardian())
        return false;
    ++restartCount;
    // A new guardian has no line yet; the armed states it finds in the table.
    for (Held &h : held)
        h.unsent = h.fd >= 0;
    sendUnsent();
    if (hasUnsent() && unsentHook)
        unsentHook();
    return true;
}

void finish(int waitMs)
{
    if (channelFd < 0)
        return;
    ::close(channelFd);
    channelFd = -1;
    for (Held &h : held)
        h = {};
    // A release still armed (a stopped line) keeps it as long as the device is there, on its own.
    const long long deadline = nowMs() + waitMs;
    while (::waitpid(guardianPid, nullptr, WNOHANG) == 0 && nowMs() < deadline)
        ::usleep(1000);
    guardianPid = 0;
}

} // namespace Guardian
