#include "serial/SerialLink.h"

#include "serial/ExitGuard.h"
#include "serial/NetworkAddress.h"
#include "serial/NetworkStream.h"
#include "serial/NoSignalWrite.h"
#include "serial/TelnetComPort.h"

#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <utility>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

SerialLink::SerialLink(QObject *parent)
    : QObject(parent)
{
    m_port.setReadBufferSize(ReadBufferBound);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::dataAvailable);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_closeTimer, &QTimer::timeout, this, [this] {
        if (m_closing)
            finishClose();
    });
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this] {
        if (!pump())
            fail();
        updateGuard();
    });
}

namespace {

// True when the state is the release command of its model, however many times repeated.
bool isRelease(const PendingFrames::State &state)
{
    const QByteArray release = FrameEncoder::frame(state.robot, FrameEncoder::ReleaseCommand);
    if (state.bytes.isEmpty() || state.bytes.size() % release.size() != 0)
        return false;
    return state.bytes == release.repeated(state.bytes.size() / release.size());
}

} // namespace

bool SerialLink::hasLine() const
{
    return m_port.isOpen() || (m_net && m_net->isUp());
}

bool SerialLink::isConnecting() const
{
    return m_net && !m_net->isUp();
}

bool SerialLink::open(const QString &deviceName, const LineSettings &settings)
{
    // A close still waiting for a stopped line ends now, without holding up the window:
    // what it could not send is owed to its port, and goes first when that port opens.
    if (m_closing && hasUnsent())
        rememberOwedRelease();
    closeNow();
    m_lastFailure = OpenFailure();
    m_lossCause = OpenFailure();
    if (NetworkAddress::isNetworkName(deviceName))
        return openNetwork(deviceName, settings);
    if (!settings.isApplicable() || deviceName.isEmpty()) {
        m_lastFailure = deviceName.isEmpty() ? OpenFailure::notListed(deviceName)
                                             : OpenFailure::unsupportedSettings(deviceName, settings);
        return false;
    }
    m_lastFailure = OpenFailure::refusedBeforeOpen(deviceName);
    if (m_lastFailure.reason != OpenFailure::Reason::None)
        return false;

    m_port.setPortName(deviceName);
    m_deviceName = deviceName;
    m_baud = settings.rate();
    // Unheard, the error stays readable for the explanation (onError would clear it).
    QSignalBlocker quiet(m_port);
    if (!m_port.setBaudRate(settings.rate()) || !m_port.setDataBits(*settings.dataBits())
        || !m_port.setParity(*settings.parity()) || !m_port.setStopBits(*settings.stopBits())
        || !m_port.setFlowControl(settings.flowControl()) || !m_port.open(QIODevice::ReadWrite)) {
        m_lastFailure = OpenFailure::classify(deviceName, settings, m_port.error(), m_port.errorString());
        m_port.clearError();
        return false;
    }
    quiet.unblock();
    if (!applyExtraSettings(settings)) {
        m_port.close();
        m_lastFailure = OpenFailure{OpenFailure::Reason::UnsupportedSetting, deviceName,
                                    QStringLiteral("XON together with CTS"), QString()};
        return false;
    }
    sendOwedRelease();
    return true;
}

bool SerialLink::openNetwork(const QString &name, const LineSettings &settings)
{
    const std::optional<NetworkAddress> address = NetworkAddress::parse(name);
    if (!address) {
        m_lastFailure = OpenFailure{
            OpenFailure::Reason::Other, name,
            QStringLiteral("the address is malformed: %1").arg(NetworkAddress::problemWith(name)), QString()};
        return false;
    }
    // RFC 2217 has one outbound flow control; anything it cannot name is refused before connecting.
    if (address->kind == NetworkAddress::Kind::Rfc2217 && !TelnetComPort::settingsCommands(settings)) {
        m_lastFailure = settings.xon && settings.cts ? OpenFailure{OpenFailure::Reason::UnsupportedSetting, name,
                                                                   QStringLiteral("XON together with CTS"), QString()}
                                                     : OpenFailure::unsupportedSettings(name, settings);
        return false;
    }
    m_deviceName = name;
    m_baud = 0;
    m_net = new NetworkStream(name, *address, settings, ReadBufferBound, this);
    connect(m_net, &NetworkStream::up, this, &SerialLink::onNetworkUp);
    connect(m_net, &NetworkStream::connectFailed, this, &SerialLink::onNetworkFailed);
    connect(m_net, &NetworkStream::readyRead, this, &SerialLink::dataAvailable);
    connect(m_net, &NetworkStream::controlPending, this, [this] {
        if (!pump())
            fail();
        updateGuard();
    });
    connect(m_net, &NetworkStream::broken, this, [this](const OpenFailure &cause) {
        m_lossCause = cause;
        fail();
    });
    m_net->start();
    return true;
}

void SerialLink::onNetworkUp()
{
    sendOwedRelease();
    emit connectFinished(true);
}

void SerialLink::onNetworkFailed(const OpenFailure &failure)
{
    m_lastFailure = failure;
    closeNow();
    emit connectFinished(false);
}

QByteArray SerialLink::wire(const QByteArray &frames) const
{
    return m_net ? m_net->encode(frames) : frames;
}

void SerialLink::rememberOwedRelease()
{
    PendingFrames owed;
    if (!m_begunRelease.bytes.isEmpty())
        owed.supersede(m_begunRelease.robot, m_begunRelease.bytes);
    for (PendingFrames copy = m_next; !copy.isEmpty();) {
        const PendingFrames::State state = copy.takeFirst();
        if (isRelease(state))
            owed.supersede(state.robot, state.bytes);
    }
    if (!m_lastWord.bytes.isEmpty())
        owed.supersede(m_lastWord.robot, m_lastWord.bytes);
    m_owed.owe(m_deviceName, owed);
}

void SerialLink::sendOwedRelease()
{
    for (PendingFrames owed = m_owed.take(m_deviceName); !owed.isEmpty();) {
        const PendingFrames::State state = owed.takeFirst();
        sendFrames(state.bytes, state.robot);
    }
}

bool SerialLink::applyExtraSettings(const LineSettings &settings)
{
    if (settings.xon && settings.cts) {
#ifdef Q_OS_UNIX
        termios t{};
        if (::tcgetattr(int(m_port.handle()), &t) != 0)
            return false;
        t.c_iflag |= IXON | IXOFF;
        if (::tcsetattr(int(m_port.handle()), TCSANOW, &t) != 0)
            return false;
#else
        return false;
#endif
    }
    // A device without modem lines (a pseudo-terminal, some bridges) refuses DTR
    // changes; it is still a usable port.
    m_port.setDataTerminalReady(settings.dtr);
    m_port.clearError();
    return true;
}

void SerialLink::close()
{
    // A connect still on its way is simply given up.
    if (isConnecting()) {
        closeNow();
        return;
    }
    if (!hasLine() || m_closing)
        return;
    if (!hasUnsent()) {
        closeNow();
        return;
    }
    // A stopped line still owes the robot its last frames: wait for it, briefly.
    m_closing = true;
    m_closeDeadline = QDeadlineTimer(DrainTimeoutMs);
    m_closeTimer->start(DrainTimeoutMs);
}

void SerialLink::finishClose()
{
    if (hasUnsent()) {
        std::fprintf(stderr,
                     "quorvel: %s did not take the last %lld bytes within %d s; closing it anyway, its release "
                     "kept for when it is connected again\n",
                     qPrintable(m_deviceName), static_cast<long long>(m_partial.size() + m_next.size()),
                     DrainTimeoutMs / 1000);
        rememberOwedRelease();
    }
    closeNow();
}

void SerialLink::closeNow()
{
    m_partial.clear();
    m_next.clear();
    m_lastWord.bytes.clear();
    m_begunRelease.bytes.clear();
    m_closing = false;
    if (m_writable) {
        delete m_writable;
        m_writable = nullptr;
    }
    m_retry->stop();
    m_closeTimer->stop();
    ExitGuard::forgetLine();
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
    if (m_net) {
        // Perhaps inside one of its signals: it goes once that has returned.
        m_net->disconnect(this);
        m_net->deleteLater();
        m_net = nullptr;
    }
}

SerialLink::~SerialLink()
{
    if (hasLine() && hasUnsent()) {
        if (!m_closing)
            m_closeDeadline = QDeadlineTimer(DrainTimeoutMs);
        m_closing = true;
        drainBlocking();
        finishClose();
    }
    closeNow();
}

int SerialLink::fd() const
{
    if (m_port.isOpen())
        return int(m_port.handle());
    return m_net && m_net->isUp() ? m_net->fd() : -1;
}

void SerialLink::sendFrames(const QByteArray &frames, Robot robot)
{
    if (!isOpen() || frames.isEmpty())
        return;
    m_next.supersede(robot, frames);
    if (!pump())
        fail();
    updateGuard();
}

void SerialLink::setLastWord(const QByteArray &release, Robot robot)
{
    m_lastWord = {robot, release};
    updateGuard();
}

bool SerialLink::pump()
{
    const int handle = fd();
    if (handle < 0)
        return true;
    bool stopped = false;
    for (;;) {
        if (m_partial.isEmpty()) {
            m_begunRelease.bytes.clear();
            // Answers to the bridge go between states, never inside one.
            if (m_net && m_net->hasControl()) {
                m_partial = m_net->takeControl();
                m_partialState.bytes.clear();
                continue;
            }
            if (m_next.isEmpty())
                break;
            // A bridge whose serial line is stopped says so: the state waits here,
            // replaceable, rather than in the bridge's queue. At the end of the process
            // it goes all the same, the bridge keeping it for the robot.
            if (m_net && m_net->isSuspended() && !m_finalDrain)
                break;
            // The driver still shifting out an earlier state (a real UART): keep this one
            // replaceable until the line has room for it.
            if (driverBusy()) {
                scheduleRetry(false, true);
                return true;
            }
            m_partialState = m_next.takeFirst();
            m_partial = wire(m_partialState.bytes);
        }
        const ssize_t n = NoSignalWrite::write(handle, m_partial.constData(), size_t(m_partial.size()));
        if (n > 0) {
            m_partial.remove(0, qsizetype(n));
            if (isRelease(m_partialState))
                m_begunRelease = m_partialState;
            m_partialState.bytes.clear();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        stopped = true;
        // Nothing of a fresh state was taken: it stays replaceable.
        if (!m_partialState.bytes.isEmpty()) {
            m_next.putBack(std::exchange(m_partialState, {}));
            m_partial.clear();
        }
        break;
    }
    scheduleRetry(stopped, false);
    if (!hasUnsent() && m_closing)
        closeNow();
    return true;
}

void SerialLink::scheduleRetry(bool lineStopped, bool busy)
{
    if (m_writable)
        m_writable->setEnabled(lineStopped);
    else if (lineStopped) {
        m_writable = new QSocketNotifier(qintptr(fd()), QSocketNotifier::Write, this);
        connect(m_writable, &QSocketNotifier::activated, this, [this] {
            if (!pump())
                fail();
            updateGuard();
        });
    }
    if (busy) {
        // About one frame time: the driver's queue is read again then. A socket's queue
        // empties when the bridge acknowledges, about a round trip.
        m_retry->start(m_net ? 5 : qMax(1, int(8 * 11 * 1000 / qMax<qint32>(m_baud, 1))));
    } else {
        m_retry->stop();
    }
}

bool SerialLink::driverBusy() const
{
#ifdef Q_OS_UNIX
    // On a TCP socket the same request counts the bytes the bridge has not acknowledged:
    // a stalled connection keeps the newest state here, replaceable, not in the kernel.
    int queued = 0;
    return ::ioctl(fd(), TIOCOUTQ, &queued) == 0 && queued > 0;
#else
    return false;
#endif
}

void SerialLink::updateGuard()
{
    if (!hasLine()) {
        ExitGuard::disarm();
        return;
    }
    // A state begun must be finished before the release, or the robot reads a cut frame.
    const QByteArray last = m_partial + wire(m_next.bytes(m_lastWord));
    if (last.isEmpty())
        ExitGuard::disarm();
    else
        ExitGuard::arm(fd(), last);
}

void SerialLink::drainBlocking()
{
    m_finalDrain = true;
    while (hasLine() && hasUnsent() && !m_closeDeadline.hasExpired()) {
        if (!pump())
            return;
        if (!hasUnsent())
            return;
        pollfd p{fd(), POLLOUT, 0};
        ::poll(&p, 1, int(qBound(qint64(1), m_closeDeadline.remainingTime(), qint64(20))));
        if (driverBusy())
            QThread::usleep(1000);
    }
}

void SerialLink::fail()
{
    if (!hasLine())
        return;
    rememberOwedRelease();
    closeNow();
    emit failed();
}

bool SerialLink::deviceGone() const
{
#ifdef Q_OS_UNIX
    pollfd p{int(m_port.handle()), POLLOUT, 0};
    return ::poll(&p, 1, 0) < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
#else
    return true;
#endif
}

qint64 SerialLink::bytesAvailable() const
{
    if (m_port.isOpen())
        return m_port.bytesAvailable();
    return m_net ? m_net->bytesAvailable() : 0;
}

QByteArray SerialLink::readAll()
{
    if (m_port.isOpen())
        return m_port.readAll();
    return m_net && m_net->isUp() ? m_net->readAll() : QByteArray();
}

void SerialLink::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    bool fatal = false;
    switch (error) {
    case QSerialPort::ReadError: fatal = true; break;
    case QSerialPort::ResourceError:
    case QSerialPort::WriteError:
        // A line stopped by flow control refuses writes for a while (Qt reports
        // that as a resource error too); only a device that has gone is a failure.
        fatal = deviceGone();
        break;
    default: break;
    }
    m_port.clearError();
    // Left open, a vanished device repeats its error without end.
    if (fatal)
        fail();
}
