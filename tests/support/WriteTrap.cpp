/*
 * Kills a process right after its nth successful write to a given file, by following its system
 * calls with ptrace. attach() must succeed first: it leaves the process stopped, which
 * killAfterWrite() needs to set it going from one system call stop to the next. Both put the
 * reason for a failure in m_why, and m_attached tells the destructor whether there is still
 * something to detach from.
 */
#include "support/WriteTrap.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

WriteTrap::WriteTrap(pid_t pid)
    : m_pid(pid)
{
}

WriteTrap::~WriteTrap()
{
    if (m_attached)
        ::ptrace(PTRACE_DETACH, m_pid, nullptr, nullptr);
}

bool WriteTrap::attach()
{
    // PTRACE_SEIZE does not stop the process, hence the interrupt and wait below. TRACESYSGOOD
    // marks system call stops with bit 0x80; EXITKILL ends the process if the test dies.
    if (::ptrace(PTRACE_SEIZE, m_pid, nullptr, (void *)(long)(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) != 0) {
        m_why = QStringLiteral("PTRACE_SEIZE: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_attached = true;
    if (::ptrace(PTRACE_INTERRUPT, m_pid, nullptr, nullptr) != 0) {
        m_why = QStringLiteral("PTRACE_INTERRUPT: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, __WALL) != m_pid || !WIFSTOPPED(status)) {
        m_why = QStringLiteral("the child did not stop");
        return false;
    }
    return true;
}

bool WriteTrap::killAfterWrite(const QString &path, int nth, int waitMs)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDeadlineTimer deadline(waitMs);
    int signal = 0;
    int writes = 0;
    int lastFd = -1;
    long long lastCall = -1;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, m_pid, nullptr, (void *)(long)signal) != 0) {
            m_why = QStringLiteral("PTRACE_SYSCALL: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        signal = 0;
        int status = 0;
        pid_t got = 0;
        // Polls instead of blocking, so that the deadline also holds while the process makes no
        // system call.
        while ((got = ::waitpid(m_pid, &status, __WALL | WNOHANG)) == 0) {
            if (deadline.hasExpired()) {
                m_why = QStringLiteral("no write %1 to %2 in time (%3 seen)").arg(nth).arg(target).arg(writes);
                return false;
            }
            ::usleep(100);
        }
        if (got != m_pid || WIFEXITED(status) || WIFSIGNALED(status)) {
            m_attached = false;
            m_why = QStringLiteral("the child ended after %1 writes").arg(writes);
            return false;
        }
        const int stop = WSTOPSIG(status);
        if (stop == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, m_pid, (void *)sizeof info, &info) <= 0)
                continue;
            // The stop at the exit carries just the result, so the call's number and first
            // argument, the descriptor, are kept from the entry.
            if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                lastCall = (long long)info.entry.nr;
                lastFd = int(info.entry.args[0]);
                continue;
            }
            // Failed calls and those that wrote nothing do not count.
            if (info.op != PTRACE_SYSCALL_INFO_EXIT || info.exit.rval <= 0)
                continue;
            if (lastCall != SYS_write && lastCall != SYS_sendto && lastCall != SYS_writev && lastCall != SYS_sendmsg)
                continue;
            const QString file = QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(m_pid).arg(lastFd)).canonicalFilePath();
            // With nth = 2 the first match makes writes 1 and goes on; the second falls through to
            // the kill, its bytes already with the kernel and no later code of the process run.
            if (file != target || ++writes < nth)
                continue;
            ::kill(m_pid, SIGKILL);
            ::ptrace(PTRACE_DETACH, m_pid, nullptr, nullptr);
            m_attached = false;
            return true;
        }
        // A group stop or the interrupt: go on; a signal: deliver it.
        if ((status >> 16) == PTRACE_EVENT_STOP)
            continue;
        // Handed over by the next PTRACE_SYSCALL; without that the process would never get the
        // signal.
        signal = stop;
    }
}
