#pragma once

#include "serial/LineSettings.h"
#include "serial/transport/LineTransport.h"

#include <QSerialPort>

class QSocketNotifier;
class QTimer;

// A robot's serial line on a device of this machine (a UART, a USB adapter, a bound
// Bluetooth port, a pseudo-terminal), through QSerialPort. A device that breaks while
// open is reported broken, at once when it hangs up (the far side of a pseudo-terminal
// closed, an adapter pulled) even while nothing is written or read; a line merely
// stopped by flow control is not.
class TtyTransport : public LineTransport
{
    Q_OBJECT
public:
    // Why the device is not even tried: no name, settings it cannot take as chosen,
    // or a device that is no serial port. Reason None otherwise.
    static OpenFailure refusal(const QString &deviceName, const LineSettings &settings);

    // How often a quiet line is looked at for a hang-up when the system gives no way to
    // be told of one.
    static constexpr int HangUpCheckMs = 200;

    explicit TtyTransport(qint64 readBound, QObject *parent = nullptr);
    ~TtyTransport() override;

    // Opens with all seven settings; why it failed, reason None when open. A device
    // another has open (claim check), under whatever name, is refused untouched.
    OpenFailure open(const QString &deviceName, const LineSettings &settings);

    bool isUp() const override { return m_port.isOpen(); }
    int fd() const override { return int(m_port.handle()); }
    // About one frame time at the line's rate: the driver's queue is read again then.
    int busyRetryMs() const override;
    qint64 bytesAvailable() const override;
    QByteArray readAll() override;
    void shutDown() override;

private:
    bool applyExtraSettings(const LineSettings &settings);
    void onError(QSerialPort::SerialPortError error);
    // QSerialPort sees a hang-up only while it reads, and it stops reading once its
    // buffer is full: the device's own hang-up is watched beside it.
    void watchForHangUp();
    void stopWatching();
    void hangUpSeen();

    QSerialPort m_port;
    int m_hangUpWatch = -1;
    QSocketNotifier *m_hangUpNotifier = nullptr;
    QTimer *m_hangUpCheck = nullptr; // only where no watch could be made
    qint32 m_baud = 0;
};
