/*
 * Turns a host and port into a connected, non-blocking socket without holding up the event loop.
 * start() resolves the host, onLookedUp() stores the addresses, and tryNext() takes them one by
 * one until onWritable() finds a connection made. An attempt ends with connected() or failed(),
 * unless cancel() ends it silently. At most one attempt runs at a time, and its descriptor belongs
 * to this object until connected() hands it over.
 */
#include "serial/NetworkConnector.h"

#include "serial/platform/LineDriver.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

NetworkConnector::NetworkConnector(QObject *parent)
    : QObject(parent)
{
    // One timer covers the look-up and every address together; tryNext() does not start it afresh.
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, [this] {
        giveUp(OpenFailure{OpenFailure::Reason::TimedOut, m_name, m_host, QString()});
    });
}

NetworkConnector::~NetworkConnector()
{
    cancel();
}

void NetworkConnector::start(const QString &name, const QString &host, quint16 port)
{
    cancel();
    m_name = name;
    m_host = host;
    m_port = port;
    m_busy = true;
    m_lastErrno = 0;
    m_timeout->start(TimeoutMs);
    const QHostAddress literal(host);
    // Answering later keeps the signals from firing inside start(), before the caller is done with
    // its own set-up.
    if (!literal.isNull()) {
        // An address needs no look-up; it is answered from the event loop all the same.
        QTimer::singleShot(0, this, [this, literal, attempt = m_attempt] {
            // cancel() raises m_attempt, so a call still queued for an earlier start() does
            // nothing.
            if (attempt == m_attempt)
                onLookedUp({literal});
        });
        return;
    }
    // Qt 6.4 leaks a functor's slot when the look-up is aborted or its receiver goes
    // first; a named slot costs nothing then. A late answer finds its id gone.
    m_lookupId = QHostInfo::lookupHost(host, this, SLOT(onHostInfo(QHostInfo)));
}

void NetworkConnector::onHostInfo(const QHostInfo &info)
{
    // cancel() sets the id to -1, and a new look-up replaces it, so an answer to an abandoned one
    // does not match.
    if (info.lookupId() != m_lookupId)
        return;
    m_lookupId = -1;
    onLookedUp(info.addresses());
}

// Drops whatever is under way and emits nothing. It is harmless when idle, so start(), giveUp()
// and the destructor call it without asking.
void NetworkConnector::cancel()
{
    ++m_attempt;
    m_lookupId = -1;
    m_addresses.clear();
    closeAttempt();
    m_timeout->stop();
    m_busy = false;
}

void NetworkConnector::closeAttempt()
{
    // The notifier goes before its descriptor is closed, as the event loop must not watch a closed
    // number that the system may give to another file.
    delete m_writable;
    m_writable = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void NetworkConnector::onLookedUp(const QList<QHostAddress> &addresses)
{
    if (!m_busy)
        return;
    if (addresses.isEmpty()) {
        // A name server that cannot be reached leaves the name as unknown as one that says so.
        giveUp(OpenFailure{OpenFailure::Reason::NameNotFound, m_name, m_host, QString()});
        return;
    }
    m_addresses = addresses;
    tryNext();
}

void NetworkConnector::tryNext()
{
    closeAttempt();
    while (!m_addresses.isEmpty()) {
        const QHostAddress address = m_addresses.takeFirst();
        // A held bridge ends the whole attempt instead of passing on to the next address, which
        // may well lead to the same bridge.
        if (const QString holder = m_holder ? m_holder(address, m_port) : QString(); !holder.isEmpty()) {
            giveUp(OpenFailure::usedByRobot(m_name, holder));
            return;
        }
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            auto *in = reinterpret_cast<sockaddr_in *>(&storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(m_port);
            // toIPv4Address() gives a number in host order, which needs turning; the IPv6 bytes
            // below are in network order already and are copied as they are.
            in->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof(sockaddr_in);
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(m_port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
            in6->sin6_scope_id = address.scopeId().toUInt();
            length = sizeof(sockaddr_in6);
        } else {
            continue;
        }
        m_fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            m_lastErrno = errno;
            continue;
        }
        tune(m_fd);
        // A connection made at once takes the same way out as a late one; there is no notifier
        // yet, and deleting a null one does nothing.
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&storage), length) == 0) {
            onWritable();
            return;
        }
        // The usual answer of a non-blocking connect: the outcome comes when the socket turns
        // writable.
        if (errno == EINPROGRESS) {
            m_writable = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
            connect(m_writable, &QSocketNotifier::activated, this, &NetworkConnector::onWritable);
            return;
        }
        m_lastErrno = errno;
        closeAttempt();
    }
    // Only the last error is told. It is still 0 if no address was of a usable family, which
    // ofNetworkError() has words for.
    giveUp(OpenFailure::ofNetworkError(m_name, m_host, m_port, m_lastErrno));
}

void NetworkConnector::onWritable()
{
    // Writable means only that the connect has ended, well or badly; SO_ERROR holds which.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    if (error != 0) {
        m_lastErrno = error;
        tryNext();
        return;
    }
    delete m_writable;
    m_writable = nullptr;
    // The descriptor leaves m_fd before the signal, so that a receiver that calls cancel() or
    // start() from its slot does not have its new socket closed.
    const int fd = m_fd;
    m_fd = -1;
    m_timeout->stop();
    m_busy = false;
    emit connected(fd);
}

void NetworkConnector::giveUp(const OpenFailure &failure)
{
    // Everything is cleared before the signal, so a receiver may call start() again from its slot.
    cancel();
    emit failed(failure);
}

void NetworkConnector::tune(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    LineDriver::endSilentConnectionWithin(fd, DeadAfterMs);
}
