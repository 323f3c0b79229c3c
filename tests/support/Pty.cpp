/*
 * Opens a pseudo-terminal pair and moves bytes through its master end without blocking. Reads and
 * writes turn the Qt event loop while they wait, since the app under test runs in the same thread.
 * A master of -1 means closed or never opened, and it ends the loops at once.
 */
#include "support/Pty.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

Pty::Pty()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return;
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(ptsname(m_master));
    // Holding the slave open keeps the master readable after the app closes its end.
    m_slaveKeepAlive = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Without this a full line would block write() and the app could never run to drain it.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty()
{
    closeMaster();
    if (m_slaveKeepAlive >= 0)
        ::close(m_slaveKeepAlive);
}

qsizetype Pty::readSome(QByteArray &out)
{
    // Keep the app's event loop turning: it may be the writer.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pollfd p{m_master, POLLIN, 0};
    // A timeout and an error both count as nothing read; the callers' deadlines decide when to
    // give up.
    if (::poll(&p, 1, 5) <= 0)
        return 0;
    char buf[4096];
    const ssize_t got = ::read(m_master, buf, sizeof buf);
    if (got <= 0)
        return 0;
    out.append(buf, qsizetype(got));
    return got;
}

QByteArray Pty::read(int n, int timeoutMs)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    // One pass takes up to 4096 bytes, so the result can be longer than n: asking for 3 when 6 are
    // waiting returns 6.
    while (out.size() < n && !deadline.hasExpired() && m_master >= 0)
        readSome(out);
    return out;
}

QByteArray Pty::readUntilQuiet(int quietMs)
{
    QByteArray out;
    QDeadlineTimer quiet(quietMs);
    while (!quiet.hasExpired() && m_master >= 0) {
        // Each arrival restarts the whole quiet period, so a steady sender keeps this running.
        if (readSome(out) > 0)
            quiet.setRemainingTime(quietMs);
    }
    return out;
}

bool Pty::write(const QByteArray &bytes, int timeoutMs)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(timeoutMs);
    while (m_master >= 0 && done < bytes.size() && !deadline.hasExpired()) {
        const ssize_t put = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0) {
            // EAGAIN means the line is full, so the app gets a turn to read before the next try.
            if (errno != EAGAIN)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            continue;
        }
        done += put;
    }
    return done == bytes.size();
}

void Pty::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // Marks it closed, so a second call, such as the destructor's, does nothing.
    m_master = -1;
}
