#include "serial/transport/TtyTransport.h"

#include "serial/platform/LineDriver.h"

#include "serial/PortIdentity.h"

#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

OpenFailure TtyTransport::refusal(const QString &deviceName, const LineSettings &settings)
{
    if (deviceName.isEmpty())
        return OpenFailure::notListed(deviceName);
    if (!settings.isApplicable())
        return OpenFailure::unsupportedSettings(deviceName, settings);
    return OpenFailure::refusedBeforeOpen(deviceName);
}

TtyTransport::TtyTransport(qint64 readBound, QObject *parent)
    : LineTransport(parent)
{
    m_port.setReadBufferSize(readBound);
    connect(&m_port, &QSerialPort::readyRead, this, &LineTransport::readyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &TtyTransport::onError);
}

TtyTransport::~TtyTransport()
{
    stopWatching();
}

void TtyTransport::watchForHangUp()
{
    stopWatching();
    m_hangUpWatch = LineDriver::openHangUpWatch(fd());
    if (m_hangUpWatch >= 0) {
        m_hangUpNotifier = new QSocketNotifier(qintptr(m_hangUpWatch), QSocketNotifier::Read, this);
        connect(m_hangUpNotifier, &QSocketNotifier::activated, this, [this] {
            if (LineDriver::hangUpReported(m_hangUpWatch))
                hangUpSeen();
        });
        return;
    }
    if (!m_hangUpCheck) {
        m_hangUpCheck = new QTimer(this);
        m_hangUpCheck->setInterval(HangUpCheckMs);
        connect(m_hangUpCheck, &QTimer::timeout, this, [this] {
            if (LineDriver::deviceGone(fd()))
                hangUpSeen();
        });
    }
    m_hangUpCheck->start();
}

void TtyTransport::stopWatching()
{
    if (m_hangUpNotifier) {
        // Before its descriptor closes; later, as it may be the one reporting.
        m_hangUpNotifier->setEnabled(false);
        m_hangUpNotifier->deleteLater();
        m_hangUpNotifier = nullptr;
    }
    if (m_hangUpWatch >= 0)
        ::close(m_hangUpWatch);
    m_hangUpWatch = -1;
    if (m_hangUpCheck)
        m_hangUpCheck->stop();
}

void TtyTransport::hangUpSeen()
{
    if (!m_port.isOpen())
        return;
    // Once: a hung-up device stays so until the line is closed.
    stopWatching();
    emit broken(OpenFailure());
}

OpenFailure TtyTransport::open(const QString &deviceName, const LineSettings &settings)
{
    // Before the open: opening sets the line, which would change another robot's.
    if (const QString holder = claim(PortIdentity::ofPath(deviceName)); !holder.isEmpty())
        return OpenFailure::usedByRobot(deviceName, holder);
    m_port.setPortName(deviceName);
    m_baud = settings.rate();
    // Unheard, the error stays readable for the explanation (onError would clear it).
    QSignalBlocker quiet(m_port);
    if (!m_port.setBaudRate(settings.rate()) || !m_port.setDataBits(*settings.dataBits())
        || !m_port.setParity(*settings.parity()) || !m_port.setStopBits(*settings.stopBits())
        || !m_port.setFlowControl(settings.flowControl()) || !m_port.open(QIODevice::ReadWrite)) {
        const OpenFailure failure = OpenFailure::classify(deviceName, settings, m_port.error(), m_port.errorString());
        m_port.clearError();
        return failure;
    }
    quiet.unblock();
    // What was opened, should the name have been re-pointed since it was looked at.
    if (const QString holder = claim(PortIdentity::ofDescriptor(fd())); !holder.isEmpty()) {
        m_port.close();
        return OpenFailure::usedByRobot(deviceName, holder);
    }
    if (!applyExtraSettings(settings)) {
        m_port.close();
        return OpenFailure{OpenFailure::Reason::UnsupportedSetting, deviceName, QStringLiteral("XON together with CTS"),
                           QString()};
    }
    watchForHangUp();
    return OpenFailure();
}

bool TtyTransport::applyExtraSettings(const LineSettings &settings)
{
    if (settings.xon && settings.cts && !LineDriver::addSoftwareFlow(fd()))
        return false;
    // A device without modem lines (a pseudo-terminal, some bridges) refuses DTR
    // changes; it is still a usable port.
    m_port.setDataTerminalReady(settings.dtr);
    m_port.clearError();
    return true;
}

int TtyTransport::busyRetryMs() const
{
    return qMax(1, int(8 * 11 * 1000 / qMax<qint32>(m_baud, 1)));
}

qint64 TtyTransport::bytesAvailable() const
{
    return m_port.isOpen() ? m_port.bytesAvailable() : 0;
}

QByteArray TtyTransport::readAll()
{
    return m_port.isOpen() ? m_port.readAll() : QByteArray();
}

void TtyTransport::shutDown()
{
    stopWatching();
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

void TtyTransport::onError(QSerialPort::SerialPortError error)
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
        fatal = LineDriver::deviceGone(fd());
        break;
    default: break;
    }
    m_port.clearError();
    // Left open, a vanished device repeats its error without end.
    if (fatal)
        emit broken(OpenFailure());
}
