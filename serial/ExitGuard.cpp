#include "serial/ExitGuard.h"

#include "serial/Guardian.h"
#include "serial/GuardianProtocol.h"
#include "serial/NoSignalWrite.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Two halves a line, so that arming never changes the bytes a signal handler may be reading:
// a new release is written to the idle half, then published by one atomic store.
struct Slot
{
    int fd = -1;
    std::size_t length = 0;
    char bytes[256]; // a begun state, an earlier model's release and the held one's, 0xFF doubled for a telnet bridge
};
// One a line.
struct Line
{
    Slot halves[2];
    std::atomic<int> current{-1};
    std::atomic<bool> claimed{false};
};
Line lines[GuardianProtocol::MaxSlots];
static_assert(std::atomic<int>::is_always_lock_free, "read from signal handlers");
static_assert(std::atomic<bool>::is_always_lock_free, "read from signal handlers");

bool valid(int line)
{
    return line >= 0 && line < GuardianProtocol::MaxSlots;
}

// Async-signal-safe: write() or send() only; a socket whose bridge has gone must not
// raise SIGPIPE and end the process before the other exit work.
void writeArmedOnce(int line)
{
    const int slot = lines[line].current.exchange(-1);
    if (slot < 0)
        return;
    const Slot &s = lines[line].halves[slot];
    std::size_t done = 0;
    while (done < s.length) {
        const ssize_t n = NoSignalWrite::write(s.fd, s.bytes + done, s.length - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    // What the line did not take, the guardian writes once this process is gone.
    if (done == s.length)
        Guardian::disarmFromSignal(line);
    else
        Guardian::armFromSignal(line, s.fd, s.bytes + done, s.length - done);
}

void writeAllArmedOnce()
{
    for (int line = 0; line < GuardianProtocol::MaxSlots; ++line)
        writeArmedOnce(line);
}

void onCrash(int sig)
{
    writeAllArmedOnce();
    // SA_RESETHAND restored the default action: re-raising ends the process as the signal would.
    ::raise(sig);
}

void atExit()
{
    ExitGuard::sendArmed(2000);
}

} // namespace

namespace ExitGuard {

int claimSlot()
{
    for (int line = 0; line < GuardianProtocol::MaxSlots; ++line) {
        bool free = false;
        if (lines[line].claimed.compare_exchange_strong(free, true))
            return line;
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (!valid(slot))
        return;
    forgetLine(slot);
    lines[slot].claimed.store(false);
}

void arm(int slot, int fd, const QByteArray &release)
{
    if (!valid(slot))
        return;
    if (fd < 0 || release.isEmpty() || std::size_t(release.size()) > sizeof(Slot::bytes)) {
        disarm(slot);
        return;
    }
    Line &l = lines[slot];
    const int half = l.current.load() == 0 ? 1 : 0;
    l.halves[half].fd = fd;
    l.halves[half].length = std::size_t(release.size());
    std::memcpy(l.halves[half].bytes, release.constData(), l.halves[half].length);
    l.current.store(half);
    Guardian::arm(slot, fd, l.halves[half].bytes, l.halves[half].length);
}

void disarm(int slot)
{
    if (!valid(slot))
        return;
    lines[slot].current.store(-1);
    Guardian::disarm(slot);
}

void forgetLine(int slot)
{
    disarm(slot);
    Guardian::forget(slot);
}

void sendArmed(int timeoutMs)
{
    for (int line = 0; line < GuardianProtocol::MaxSlots; ++line) {
        const int half = lines[line].current.exchange(-1);
        if (half < 0)
            continue;
        const Slot &s = lines[line].halves[half];
        // A line stopped by flow control: wait for it, briefly.
        const std::size_t done = NoSignalWrite::writeWithin(s.fd, s.bytes, s.length, timeoutMs);
        if (done < s.length)
            std::fprintf(stderr, "quorvel: the serial line did not take the release frames in time\n");
        if (done == s.length)
            Guardian::disarm(line);
        else
            Guardian::arm(line, s.fd, s.bytes + done, s.length - done);
    }
}

void sendArmedFromSignal()
{
    writeAllArmedOnce();
}

void installLastResort()
{
    struct sigaction sa
    {
    };
    sa.sa_handler = onCrash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        ::sigaction(sig, &sa, nullptr);
    // Every other signal whose default ends the process ends it the same way, core
    // dump and all, after the release. One that something already handles or that
    // the parent ignored (nohup) is left as it is.
    const auto takeIfDefault = [&sa](int sig) {
        struct sigaction now
        {
        };
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL && !(now.sa_flags & SA_SIGINFO))
            ::sigaction(sig, &sa, nullptr);
    };
    for (int sig : {SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPWR,
                    SIGIO, SIGPIPE})
        takeIfDefault(sig);
#ifdef SIGSTKFLT
    takeIfDefault(SIGSTKFLT);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        takeIfDefault(sig);
    std::atexit(atExit);
}

} // namespace ExitGuard
