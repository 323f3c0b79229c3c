/*
 * Runs a TCP connection to a bridge and reports its stages by signal. start() leaves connecting to
 * the connector, whose descriptor arrives in onConnected(); a raw line is up after a settling
 * wait, a telnet one when the settings are agreed and the answers written. onReadable() gathers
 * data in m_inbound up to a bound, and readAll() empties it. Telnet answers gather in m_control,
 * written from here while negotiating and left to takeControl() once up. Socket errors and a
 * bridge's refusal end in fault().
 */
#include "serial/transport/NetworkTransport.h"

#include "serial/NetworkConnector.h"
#include "serial/NoSignalWrite.h"
#include "serial/PortIdentity.h"
#include "serial/TelnetComPort.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

OpenFailure NetworkTransport::refusal(const QString &name, const LineSettings &settings)
{
    const std::optional<NetworkAddress> address = NetworkAddress::parse(name);
    if (!address)
        return OpenFailure{OpenFailure::Reason::Other, name,
                           QStringLiteral("the address is malformed: %1").arg(NetworkAddress::problemWith(name)),
                           QString()};
    // RFC 2217 has one outbound flow control; anything it cannot name is refused before connecting.
    if (address->kind == NetworkAddress::Kind::Rfc2217 && !TelnetComPort::settingsCommands(settings))
        return settings.xon && settings.cts ? OpenFailure{OpenFailure::Reason::UnsupportedSetting, name,
                                                          QStringLiteral("XON together with CTS"), QString()}
                                            : OpenFailure::unsupportedSettings(name, settings);
    return OpenFailure();
}

NetworkTransport::NetworkTransport(const QString &name, const LineSettings &settings, qint64 readBound,
                                   QObject *parent)
    : LineTransport(parent)
    , m_name(name)
    , m_address(*NetworkAddress::parse(name))
    , m_settings(settings)
    , m_readBound(readBound)
{
    m_connector = new NetworkConnector(this);
    connect(m_connector, &NetworkConnector::connected, this, &NetworkTransport::onConnected);
    connect(m_connector, &NetworkConnector::failed, this, &LineTransport::connectFailed);
    // Lets the connector ask by address who holds a port. This only asks; the identity is taken in
    // onConnected(), from the peer really reached.
    m_connector->setHolder(
        [this](const QHostAddress &address, quint16 port) { return holderOf(PortIdentity::ofAddress(address, port)); });
    m_negotiation = new QTimer(this);
    m_negotiation->setSingleShot(true);
    // One timer serves both kinds of bridge. Without m_telnet its end is good news: the raw
    // connection outlived SettleMs. With it, the negotiation ran out of time.
    connect(m_negotiation, &QTimer::timeout, this, [this] {
        if (!m_telnet) {
            m_up = true;
            emit up();
            // Bytes that came during the settling wait were kept without a signal, so they are
            // announced now, unless a slot of up() has already read them.
            if (m_up && !m_inbound.isEmpty())
                emit readyRead();
            return;
        }
        // Connected, but no telnet answer: most likely a raw bridge.
        fault(OpenFailure{OpenFailure::Reason::Other, m_name,
                          QStringLiteral("the bridge did not answer the RFC 2217 serial options within %1 s; if it "
                                         "serves a raw byte stream, use tcp:// instead")
                              .arg(NegotiationTimeoutMs / 1000),
                          QString()});
    });
    m_flushRetry = new QTimer(this);
    m_flushRetry->setSingleShot(true);
    connect(m_flushRetry, &QTimer::timeout, this, &NetworkTransport::flushWhileNegotiating);
}

NetworkTransport::~NetworkTransport()
{
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number.
    delete m_readable;
    if (m_fd >= 0)
        ::close(m_fd);
}

void NetworkTransport::start()
{
    m_connector->start(m_name, m_address.host, m_address.port);
}

QByteArray NetworkTransport::encode(const QByteArray &data) const
{
    return m_telnet ? m_telnet->encode(data) : data;
}

QByteArray NetworkTransport::takeControl()
{
    QByteArray out;
    out.swap(m_control);
    return out;
}

QByteArray NetworkTransport::readAll()
{
    QByteArray out;
    out.swap(m_inbound);
    // Emptying the buffer makes room again, so reading resumes if onReadable() had stopped it at
    // the bound.
    if (m_readable)
        m_readable->setEnabled(true);
    return out;
}

void NetworkTransport::onConnected(int fd)
{
    // The bridge is known only by the address the name led to. Nothing has been said
    // to it yet: a telnet bridge would take this connection's settings for the robot's.
    if (const QString holder = claim(PortIdentity::ofPeer(fd)); !holder.isEmpty()) {
        ::close(fd);
        // m_fd and the notifier are not set yet, so there is nothing for fault() to undo and the
        // failure is reported directly.
        emit connectFailed(OpenFailure::usedByRobot(m_name, holder));
        return;
    }
    m_fd = fd;
    m_readable = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, &NetworkTransport::onReadable);
    if (m_address.kind == NetworkAddress::Kind::RawTcp) {
        // A raw bridge gets no telnet bytes: some firmwares switch telnet on when they see them.
        m_negotiation->start(SettleMs);
        return;
    }
    m_telnet = std::make_unique<TelnetComPort>(m_settings);
    m_control += m_telnet->greeting();
    // Started before the first write: if that write fails, fault() stops the timer. Started
    // afterwards, it would run on and report a second failure.
    m_negotiation->start(NegotiationTimeoutMs);
    flushWhileNegotiating();
}

void NetworkTransport::onReadable()
{
    char buffer[16 * 1024];
    // Reads until the kernel has nothing more, which needs a non-blocking descriptor. The
    // condition is checked again each round because afterTelnet() may end in fault(), which closes
    // the socket.
    while (m_fd >= 0) {
        // With a bound of 65536 and 60000 bytes unread, room is 5536, so the read asks for that
        // much and not the whole 16384 of the buffer.
        const qint64 room = m_readBound - m_inbound.size();
        if (room <= 0) {
            // Unread data stays with the kernel, and then the bridge, until the window drains it.
            m_readable->setEnabled(false);
            return;
        }
        const ssize_t got = ::read(m_fd, buffer, size_t(qMin<qint64>(room, qint64(sizeof buffer))));
        if (got > 0) {
            const QByteArray wire(buffer, qsizetype(got));
            // A telnet chunk may hold commands alone and add no data; comparing sizes keeps
            // readyRead() for real growth.
            const qsizetype before = m_inbound.size();
            m_inbound += m_telnet ? m_telnet->receive(wire) : wire;
            if (m_telnet)
                afterTelnet();
            if (m_fd >= 0 && m_up && m_inbound.size() > before)
                emit readyRead();
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // A read of 0 is the bridge closing in good order and sets no errno, so it has a reason of
        // its own.
        fault(got == 0 ? OpenFailure{OpenFailure::Reason::ClosedByBridge, m_name, QString(), QString()}
                       : OpenFailure::ofNetworkError(m_name, m_address.host, m_address.port, errno));
        return;
    }
}

bool NetworkTransport::isSuspended() const
{
    return m_telnet && m_telnet->isSuspended();
}

void NetworkTransport::afterTelnet()
{
    // Compared with the state after the previous chunk, so a resume is signalled once, when it
    // happens, and the link can send what it held back.
    if (m_up && m_wasSuspended && !m_telnet->isSuspended())
        emit controlPending();
    m_wasSuspended = m_telnet->isSuspended();
    if (m_telnet->hasReplies()) {
        m_control += m_telnet->takeReplies();
        if (m_up)
            emit controlPending();
        else
            flushWhileNegotiating();
    }
    // The flush above may have called back into this method and brought the line up, or failed and
    // closed the socket; in both cases the outcome is already reported.
    if (m_up || m_fd < 0)
        return;
    if (m_telnet->state() == TelnetComPort::State::Refused) {
        fault(OpenFailure{OpenFailure::Reason::SettingRefused, m_name, m_telnet->refusal(), QString()});
    } else if (m_telnet->state() == TelnetComPort::State::Ready && m_control.isEmpty()) {
        // Up only with m_control empty: from here on the link writes to the descriptor itself, and
        // its frames must not land inside a half-sent answer.
        m_negotiation->stop();
        m_up = true;
        emit up();
        if (m_up && !m_inbound.isEmpty())
            emit readyRead();
    }
}

void NetworkTransport::flushWhileNegotiating()
{
    if (m_up || m_fd < 0)
        return;
    while (!m_control.isEmpty()) {
        const ssize_t n = NoSignalWrite::write(m_fd, m_control.constData(), size_t(m_control.size()));
        if (n > 0) {
            // A short write keeps its rest at the front: if 6 of 10 bytes go out, the last 4 are
            // tried next, in order.
            m_control.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // The socket is full for now; the rest stays in m_control and the timer calls this
            // method again in 10 ms.
            m_flushRetry->start(10);
            return;
        }
        fault(OpenFailure::ofNetworkError(m_name, m_address.host, m_address.port, errno));
        return;
    }
    // Every answer is out: the settings may have been the last thing owed.
    if (m_telnet && m_telnet->state() == TelnetComPort::State::Ready)
        afterTelnet();
}

void NetworkTransport::fault(const OpenFailure &failure)
{
    // Both timers stop first, so that neither acts on a connection already given up.
    m_negotiation->stop();
    m_flushRetry->stop();
    if (m_readable)
        m_readable->setEnabled(false);
    if (m_up) {
        // The socket stays until the link has disarmed the exit guard that names it.
        emit broken(failure);
        return;
    }
    if (m_readable) {
        // Perhaps inside its own signal: it goes once that has returned.
        m_readable->deleteLater();
        m_readable = nullptr;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    // Cleared before the signal, so that the loop in onReadable() and the checks in afterTelnet()
    // stop, and the destructor does not close the number twice.
    m_fd = -1;
    emit connectFailed(failure);
}
