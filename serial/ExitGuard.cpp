#include "serial/ExitGuard.h"

#include "serial/Guardian.h"
#include "serial/NoSignalWrite.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Two slots, so that arming never changes the bytes a signal handler may be reading:
// a new release is written to the idle slot, then published by one atomic store.
struct Slot
{
    int fd = -1;
    std::size_t length = 0;
    char bytes[256]; // a begun state, an earlier model's release and the held one's, 0xFF doubled for a telnet bridge
};
Slot armedSlots[2];
std::atomic<int> current{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from signal handlers");

// Async-signal-safe: write() or send() only; a socket whose bridge has gone must not
// raise SIGPIPE and end the process before the other exit work.
void writeArmedOnce()
{
    const int slot = current.exchange(-1);
    if (slot < 0)
        return;
    const Slot &s = armedSlots[slot];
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
        Guardian::disarmFromSignal();
    else
        Guardian::armFromSignal(s.fd, s.bytes + done, s.length - done);
}

void onCrash(int sig)
{
    writeArmedOnce();
    // SA_RESETHAND restored the default action: re-raising ends the process as the signal would.
    ::raise(sig);
}

void atExit()
{
    ExitGuard::sendArmed(2000);
}

} // namespace

namespace ExitGuard {

void arm(int fd, const QByteArray &release)
{
    if (fd < 0 || release.isEmpty() || std::size_t(release.size()) > sizeof(Slot::bytes)) {
        disarm();
        return;
    }
    const int slot = current.load() == 0 ? 1 : 0;
    armedSlots[slot].fd = fd;
    armedSlots[slot].length = std::size_t(release.size());
    std::memcpy(armedSlots[slot].bytes, release.constData(), armedSlots[slot].length);
    current.store(slot);
    Guardian::arm(fd, armedSlots[slot].bytes, armedSlots[slot].length);
}

void disarm()
{
    current.store(-1);
    Guardian::disarm();
}

void forgetLine()
{
    disarm();
    Guardian::forget();
}

void sendArmed(int timeoutMs)
{
    const int slot = current.exchange(-1);
    if (slot < 0)
        return;
    const Slot &s = armedSlots[slot];
    // A line stopped by flow control: wait for it, briefly.
    const std::size_t done = NoSignalWrite::writeWithin(s.fd, s.bytes, s.length, timeoutMs);
    if (done < s.length)
        std::fprintf(stderr, "quorvel: the serial line did not take the release frames in time\n");
    if (done == s.length)
        Guardian::disarm();
    else
        Guardian::arm(s.fd, s.bytes + done, s.length - done);
}

void sendArmedFromSignal()
{
    writeArmedOnce();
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
