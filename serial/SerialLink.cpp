#include "serial/SerialLink.h"

#include <QDeadlineTimer>
#include <QSignalBlocker>
#include <QThread>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#endif

SerialLink::SerialLink(QObject *parent)
    : QObject(parent)
{
    m_port.setReadBufferSize(ReadBufferBound);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::dataAvailable);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

bool SerialLink::open(const QString &deviceName, const LineSettings &settings)
{
    close();
    m_lastFailure = OpenFailure();
    if (!settings.isApplicable() || deviceName.isEmpty()) {
        m_lastFailure = deviceName.isEmpty() ? OpenFailure::notListed(deviceName)
                                             : OpenFailure::unsupportedSettings(deviceName, settings);
        return false;
    }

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
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

void SerialLink::sendFrame(const QByteArray &frame)
{
    if (!m_port.isOpen())
        return;
    m_port.flush();
    if (!m_port.isOpen())
        return;
    m_port.write(frame);
    // Hands the frame to the driver now, without blocking; the wait below is then
    // only for a line that could not take it all.
    m_port.flush();
    waitUntilSent(frame.size());
}

void SerialLink::waitUntilSent(qsizetype frameBytes)
{
    // Up to 11 bits a byte on the wire (start, 8 data, parity, 2 stop), four times
    // over, plus a margin for the driver.
    const qint64 frameMs = qint64(frameBytes) * 11 * 1000 / qMax<qint64>(m_baud, 1);
    QDeadlineTimer deadline(frameMs * 4 + 20);
    while (m_port.isOpen() && m_port.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!m_port.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 1))))
            break;
    }
#ifdef Q_OS_UNIX
    // The driver's own queue: a real UART reports what it still has to shift out.
    while (m_port.isOpen() && !deadline.hasExpired()) {
        int queued = 0;
        if (::ioctl(int(m_port.handle()), TIOCOUTQ, &queued) != 0 || queued <= 0)
            break;
        QThread::usleep(200);
    }
#endif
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
    if (fatal && m_port.isOpen()) {
        m_port.close();
        emit failed();
    }
}
