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
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using GuardianProtocol::Half;
using GuardianProtocol::MaxSlots;
using GuardianProtocol::Table;

// The armed states live in memory the guardian process maps too (see
// GuardianProtocol.h): what is armed here is what the guardian would write, at once,
// without a message. Each slot has two halves, so that arming never changes the
// bytes a signal handler or the guardian may be reading: a new state is written to
// the idle half, then published by one atomic store.
Table *table = nullptr;
int tableFd = -1;

// What only this process needs of a line.
struct Line
{
    int fd = -1; // the descriptor the guardian was handed for this slot
    std::uint32_t id = 0; // its id there
    std::atomic<bool> claimed{false};
    std::atomic<bool> writing{false}; // a handler nested in another must not write the bytes twice
};
Line lines[MaxSlots];
std::uint32_t lastLineId = 0;
static_assert(std::atomic<bool>::is_always_lock_free, "read from signal handlers");

Table &shared()
{
    if (table)
        return *table;
    // A memfd both processes map; without one (no such call), memory of this process
    // alone, and the guardian then has nothing to read.
    const int fd = ::memfd_create("quorvel-last-words", MFD_CLOEXEC);
    void *mapped = MAP_FAILED;
    if (fd >= 0 && ::ftruncate(fd, sizeof(Table)) == 0)
        mapped = ::mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        if (fd >= 0)
            ::close(fd);
        mapped = ::operator new(sizeof(Table));
    } else {
        tableFd = fd;
    }
    auto *made = static_cast<Table *>(mapped);
    for (GuardianProtocol::Slot &slot : made->entries)
        slot.current.store(-1);
    table = made;
    return *table;
}

bool valid(int line)
{
    return line >= 0 && line < MaxSlots;
}

// Publishes bytes as the slot's armed state (async-signal-safe).
void publish(int line, int fd, std::uint32_t id, const char *bytes, std::size_t length)
{
    GuardianProtocol::Slot &slot = table->entries[line];
    const int half = slot.current.load() == 0 ? 1 : 0;
    Half &h = slot.halves[half];
    h.fd = fd;
    h.line = id;
    h.length = std::uint32_t(length);
    std::memmove(h.bytes, bytes, length);
    slot.current.store(half, std::memory_order_release);
}

// Writes the slot's armed state once, as far as the line takes it now (or within
// timeoutMs for a stopped line). The state stays armed until the line has taken it, so
// that the guardian still has it should the process be killed in the middle; what the
// line did not take stays armed for the guardian. True when nothing is left.
bool writeArmed(int line, int timeoutMs)
{
    if (!table || lines[line].writing.exchange(true))
        return true;
    GuardianProtocol::Slot &slot = table->entries[line];
    const int current = slot.current.load(std::memory_order_acquire);
    bool whole = true;
    if (current >= 0) {
        const Half &h = slot.halves[current];
        const std::size_t done = timeoutMs > 0 ? NoSignalWrite::writeWithin(h.fd, h.bytes, h.length, timeoutMs)
                                               : NoSignalWrite::writeNow(h.fd, h.bytes, h.length);
        if (done == h.length) {
            slot.current.store(-1);
        } else {
            whole = false;
            publish(line, h.fd, h.line, h.bytes + done, h.length - done);
        }
    }
    lines[line].writing.store(false);
    return whole;
}

void writeAllArmedOnce()
{
    for (int line = 0; line < MaxSlots; ++line)
        writeArmed(line, 0);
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

int sharedTable()
{
    shared();
    return tableFd;
}

int claimSlot()
{
    shared();
    for (int line = 0; line < MaxSlots; ++line) {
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
    if (fd < 0 || release.isEmpty() || std::size_t(release.size()) > GuardianProtocol::MaxBytes) {
        disarm(slot);
        return;
    }
    shared();
    Line &l = lines[slot];
    if (fd != l.fd) {
        // A line the guardian does not have yet: a new id, so that it never writes this
        // state to the line it held before.
        l.fd = fd;
        l.id = ++lastLineId;
        Guardian::passLine(slot, fd, l.id);
    }
    publish(slot, fd, l.id, release.constData(), std::size_t(release.size()));
}

void disarm(int slot)
{
    if (!valid(slot) || !table)
        return;
    table->entries[slot].current.store(-1);
}

void forgetLine(int slot)
{
    if (!valid(slot))
        return;
    disarm(slot);
    if (lines[slot].fd < 0)
        return;
    lines[slot].fd = -1;
    Guardian::forget(slot);
}

void sendArmed(int timeoutMs)
{
    for (int line = 0; line < MaxSlots; ++line) {
        // A line stopped by flow control: wait for it, briefly; then the guardian keeps the rest.
        if (!writeArmed(line, timeoutMs))
            std::fputs(Guardian::isRunning() ? "quorvel: the serial line did not take the release frames in time; "
                                               "the guardian process keeps them for it\n"
                                             : "quorvel: the serial line did not take the release frames in time\n",
                       stderr);
    }
}

void sendArmedFromSignal()
{
    writeAllArmedOnce();
}

void installLastResort()
{
    shared();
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
