// quorvel-guard: the app's guardian process (see Guardian.h). The app starts it with
// its end of their socket pair as descriptor 3 and the shared armed states as 4. A
// program of its own, not a fork of the app: the app's pages stay its own (no
// copy-on-write faults while the window is built) and this holds about a megabyte
// instead of a copy of the app's start.
#include "serial/GuardianProtocol.h"
#include "serial/NoSignalWrite.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace GuardianProtocol;

struct Held
{
    int line = -1;
    std::uint32_t id = 0;
};

struct LastWord
{
    int line = -1;
    std::size_t done = 0;
    std::size_t length = 0;
    char bytes[MaxBytes];
};

bool isSocket(int fd)
{
    struct stat st
    {
    };
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

long long nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1'000'000;
}

// Its one job is urgent when it comes and takes microseconds, on a machine that may
// be busy then. Where the system lets it (the capability, or a real-time limit as
// audio users have), it runs in the lowest real-time class, ahead of every ordinary
// process, so that the app's end wakes it at once and not after a busy process's
// time slice; else at nice -10 (a privileged or raised nice limit); else as it is.
// It never spins: it sleeps on the channel, on the app's life, and on a stopped line.
void beUrgent()
{
    sched_param lowestRealTime{};
    lowestRealTime.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
    if (::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &lowestRealTime) != 0)
        (void)::setpriority(PRIO_PROCESS, 0, -10);
}

void keepPagesIn()
{
    // Its pages stay in memory while it waits, perhaps for hours: the moment the app
    // ends never waits for them to be read back from disk. The stack it will use is
    // touched first, so that it is there too. Where the lock limit is too low, as is.
    volatile char stack[32 * 1024];
    for (std::size_t i = 0; i < sizeof stack; i += 4096)
        stack[i] = 0;
    (void)::mlockall(MCL_CURRENT);
}

// Once every release is out, what is left (a UART draining, a bridge passing the
// bytes on) is no longer urgent.
void beOrdinary()
{
    sched_param ordinary{};
    (void)::sched_setscheduler(0, SCHED_OTHER, &ordinary);
}

// A bridge (ser2net and the like) that reads the last word and the end of its
// connection in one go closes its serial device at once, and that close drops what
// it has just written to the device. So a bridge's connection stays open until its
// end has taken every byte and the bridge has had its moment to pass them on, or
// until it hangs up itself. Nothing is left unread, so that the close is an end and
// not a reset.
constexpr int BridgeGraceMs = 500;

void waitForBridges(const LastWord *words, int count)
{
    pollfd bridges[MaxSlots];
    int open = 0;
    for (int i = 0; i < count; ++i) {
        if (words[i].done > 0 && isSocket(words[i].line))
            bridges[open++] = {words[i].line, POLLRDHUP, 0};
    }
    if (open == 0)
        return;
    const long long deadline = nowMs() + BridgeGraceMs;
    for (int i = 0; i < open; ++i) {
        int queued = 0;
        while (::ioctl(bridges[i].fd, TIOCOUTQ, &queued) == 0 && queued > 0 && nowMs() < deadline)
            ::usleep(1000);
    }
    // Ended early only when every bridge has hung up.
    while (open > 0) {
        const long long left = deadline - nowMs();
        if (left <= 0)
            break;
        const int n = ::poll(bridges, nfds_t(open), int(left));
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; n > 0 && i < open;) {
            if (bridges[i].revents & (POLLRDHUP | POLLHUP | POLLERR))
                bridges[i] = bridges[--open];
            else
                ++i;
        }
    }
    char unread[512];
    for (int i = 0; i < count; ++i) {
        if (words[i].done > 0 && isSocket(words[i].line)) {
            while (::recv(words[i].line, unread, sizeof unread, MSG_DONTWAIT) > 0) {
            }
        }
    }
}

// Every armed release goes to its own line, each as soon as that line takes it: a
// stopped line (XOFF, CTS low) holds up no other, and keeps its release for as long
// as it stays stopped and its device is there. Only a line that fails (the device
// gone, the bridge's connection closed) gives up its release.
void writeLastWords(LastWord *words, int count)
{
    pollfd waiting[MaxSlots];
    for (;;) {
        int open = 0;
        for (int i = 0; i < count; ++i) {
            LastWord &w = words[i];
            while (w.line >= 0 && w.done < w.length) {
                const ssize_t n = NoSignalWrite::write(w.line, w.bytes + w.done, w.length - w.done);
                if (n > 0) {
                    w.done += std::size_t(n);
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    waiting[open++] = {w.line, POLLOUT, 0};
                    break;
                } else {
                    w.line = -1;
                }
            }
        }
        if (open == 0)
            break;
        // A line that hung up takes nothing any more; its next write says so.
        if (::poll(waiting, nfds_t(open), -1) < 0 && errno != EINTR)
            break;
    }
    beOrdinary();
    // A UART still shifting the bytes out, perhaps stopped by CTS: wait for it, or the
    // driver would drop them when the last copy of the line closes.
    for (int i = 0; i < count; ++i) {
        if (words[i].line >= 0 && ::isatty(words[i].line))
            ::tcdrain(words[i].line);
    }
    waitForBridges(words, count);
}

// At namespace scope, set up before main: nothing here needs the C++ run-time, so
// the program maps the C library alone (less to keep in memory, a quicker start).
Held held[MaxSlots];
LastWord words[MaxSlots];

// The serving thread and the one that waits on the app's life (below) both end in the
// last words; whichever comes first holds this to the end.
pthread_mutex_t heldLock = PTHREAD_MUTEX_INITIALIZER;
const Table *table = nullptr;
int channelSocket = SocketFd;

// Takes every message waiting, under heldLock; false once the app's end has closed.
bool takeMessages(int socket)
{
    for (;;) {
        char buffer[2 + MaxBytes];
        alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
        iovec iov{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        const int slot = n >= 2 ? (unsigned char)buffer[1] : -1;
        Held *h = slot >= 0 && slot < MaxSlots ? &held[slot] : nullptr;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (!h || buffer[0] != Line || n != 2 + ssize_t(sizeof(std::uint32_t))) {
                    ::close(fd);
                    continue;
                }
                if (h->line >= 0)
                    ::close(h->line);
                h->line = fd;
                std::memcpy(&h->id, buffer + 2, sizeof h->id);
            }
        }
        // The app has gone, however it ended: the armed releases, if any, are all that is left.
        if (n <= 0)
            return false;
        if (h && buffer[0] == Forget) {
            if (h->line >= 0)
                ::close(h->line);
            h->line = -1;
            h->id = 0;
            // The app waits for this before it closes its own copy.
            (void)!::send(socket, buffer + 2, std::size_t(n) - 2, MSG_NOSIGNAL);
        }
    }
}

// Once the app has gone: every armed release, then the end. Called holding heldLock,
// which it never lets go of.
[[noreturn]] void sayLastWords()
{
    // What the app sent before it ended (a line it had just opened) counts too.
    (void)takeMessages(channelSocket);
    // The newest state of every slot, as the app left it; only for the line it names.
    int count = 0;
    for (int slot = 0; table && slot < MaxSlots; ++slot) {
        const Slot &s = table->entries[slot];
        const int current = s.current.load(std::memory_order_acquire);
        if (held[slot].line < 0 || current < 0 || current > 1)
            continue;
        const Half &half = s.halves[current];
        if (half.line != held[slot].id || half.length == 0 || half.length > MaxBytes)
            continue;
        LastWord &w = words[count++];
        w.line = held[slot].line;
        w.length = half.length;
        std::memcpy(w.bytes, half.bytes, half.length);
        // The app's descriptor was non-blocking, but this must never wait on one line.
        const int flags = ::fcntl(w.line, F_GETFL);
        if (flags >= 0)
            ::fcntl(w.line, F_SETFL, flags | O_NONBLOCK);
    }
    writeLastWords(words, count);
    ::_exit(0);
}

[[noreturn]] void serve()
{
    for (;;) {
        pollfd ready{channelSocket, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0 && errno == EINTR)
            continue;
        (void)::pthread_mutex_lock(&heldLock);
        if (!takeMessages(channelSocket))
            sayLastWords(); // the lock is this thread's already: it goes on holding it
        (void)::pthread_mutex_unlock(&heldLock);
    }
}

// The app's main thread holds the lock of its life for as long as it lives. As that
// thread ends, the kernel hands the lock on (EOWNERDEAD) before it tears down the
// app's memory and closes its descriptors: on a large app, or a busy machine, that
// comes well before its end of the channel closes.
void *waitForTheAppsEnd(void *shared)
{
    auto *alive = static_cast<Alive *>(shared);
    if (::pthread_mutex_lock(&alive->lock) == EOWNERDEAD) {
        (void)::pthread_mutex_lock(&heldLock);
        sayLastWords();
    }
    // Let go of on purpose (never done): the channel's end alone tells.
    return nullptr;
}

Alive *mapAlive()
{
    struct stat st
    {
    };
    Alive *alive = nullptr;
    // Only the app's own lock, a sealed memfd of exactly its size, is ever written to.
    const int seals = ::fcntl(AliveFd, F_GET_SEALS);
    if (::fstat(AliveFd, &st) == 0 && st.st_size == off_t(sizeof(Alive)) && seals >= 0
        && (seals & AliveSeals) == AliveSeals) {
        void *mapped = ::mmap(nullptr, sizeof(Alive), PROT_READ | PROT_WRITE, MAP_SHARED, AliveFd, 0);
        if (mapped != MAP_FAILED)
            alive = static_cast<Alive *>(mapped);
    }
    ::close(AliveFd);
    return alive;
}

void watchTheApp(Alive *alive)
{
    if (!alive)
        return;
    pthread_attr_t small;
    pthread_attr_init(&small);
    // Its frames are few; a default stack would be megabytes to lock in memory.
    pthread_attr_setstacksize(&small, 64 * 1024);
    pthread_t watcher;
    if (::pthread_create(&watcher, &small, waitForTheAppsEnd, alive) == 0)
        ::pthread_detach(watcher);
    pthread_attr_destroy(&small);
}

const Table *mapTable()
{
    struct stat st
    {
    };
    const Table *table = nullptr;
    if (::fstat(TableFd, &st) == 0 && st.st_size >= off_t(sizeof(Table))) {
        void *mapped = ::mmap(nullptr, sizeof(Table), PROT_READ, MAP_SHARED, TableFd, 0);
        if (mapped != MAP_FAILED)
            table = static_cast<const Table *>(mapped);
    }
    // The mapping stays; the descriptor is not needed any more.
    ::close(TableFd);
    return table;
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
    table = mapTable();
    Alive *alive = mapAlive();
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
    beUrgent();
    // Started after the class is set, which it takes over, and before the pages are locked.
    watchTheApp(alive);
    keepPagesIn();
    serve();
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
