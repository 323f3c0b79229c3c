#include "serial/SerialLink.h"

#include "serial/ExitGuard.h"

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

bool SerialLink::open(const QString &deviceName, const LineSettings &settings)
{
    // A close still owed its last frames finishes first, within its deadline.
    if (m_closing)
        drainBlocking();
    closeNow();
    m_lastFailure = OpenFailure();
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
    return true;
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
    if (!m_port.isOpen() || m_closing)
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
        std::fprintf(stderr, "quorvel: %s did not take the last %lld bytes within %d s; closing it anyway\n",
                     qPrintable(m_deviceName), static_cast<long long>(m_partial.size() + m_next.size()),
                     DrainTimeoutMs / 1000);
    }
    closeNow();
}

void SerialLink::closeNow()
{
    m_partial.clear();
    m_next.clear();
    m_lastWord.bytes.clear();
    m_closing = false;
    if (m_writable) {
        delete m_writable;
        m_writable = nullptr;
    }
    m_retry->stop();
    m_closeTimer->stop();
    ExitGuard::disarm();
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

SerialLink::~SerialLink()
{
    if (m_port.isOpen() && hasUnsent()) {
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
    return m_port.isOpen() ? int(m_port.handle()) : -1;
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
            if (m_next.isEmpty())
                break;
            // The driver still shifting out an earlier state (a real UART): keep this one
            // replaceable until the line has room for it.
            if (driverBusy()) {
                scheduleRetry(false, true);
                return true;
            }
            m_partialState = m_next.takeFirst();
            m_partial = m_partialState.bytes;
        }
        const ssize_t n = ::write(handle, m_partial.constData(), size_t(m_partial.size()));
        if (n > 0) {
            m_partial.remove(0, qsizetype(n));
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
        // About one frame time: the driver's queue is read again then.
        m_retry->start(qMax(1, int(8 * 11 * 1000 / qMax<qint32>(m_baud, 1))));
    } else {
        m_retry->stop();
    }
}

bool SerialLink::driverBusy() const
{
#ifdef Q_OS_UNIX
    int queued = 0;
    return ::ioctl(fd(), TIOCOUTQ, &queued) == 0 && queued > 0;
#else
    return false;
#endif
}

void SerialLink::updateGuard()
{
    if (!m_port.isOpen()) {
        ExitGuard::disarm();
        return;
    }
    // A state begun must be finished before the release, or the robot reads a cut frame.
    const QByteArray last = m_partial + m_next.bytes(m_lastWord);
    if (last.isEmpty())
        ExitGuard::disarm();
    else
        ExitGuard::arm(fd(), last);
}

void SerialLink::drainBlocking()
{
    while (m_port.isOpen() && hasUnsent() && !m_closeDeadline.hasExpired()) {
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
    if (!m_port.isOpen())
        return;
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

QByteArray SerialLink::readAll()
{
    if (!m_port.isOpen())
        return {};
    return m_port.readAll();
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
