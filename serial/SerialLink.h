#pragma once

#include "serial/FrameSink.h"
#include "serial/LineSettings.h"
#include "serial/OpenFailure.h"

#include <QObject>
#include <QSerialPort>

// The window's one serial connection. It opens by device name with all seven
// settings, writes whole frames and waits for them to leave, and hands over what
// arrives. A port that breaks while open is closed at once and reported.
class SerialLink : public QObject, public FrameSink
{
    Q_OBJECT
public:
    // What may wait unread in memory; a steady stream must not grow the process.
    static constexpr qint64 ReadBufferBound = 64 * 1024;

    explicit SerialLink(QObject *parent = nullptr);

    // False, with the port closed, when the device is missing or busy or a
    // setting cannot be applied as chosen.
    bool open(const QString &deviceName, const LineSettings &settings);
    // Why the last open failed; reason None after a successful one.
    const OpenFailure &lastFailure() const { return m_lastFailure; }
    void close();
    bool isOpen() const { return m_port.isOpen(); }
    QString deviceName() const { return m_deviceName; }

    // Flush, one write of the whole frame, then wait until it has been sent; the
    // wait is bounded by a few frame times so a line held by flow control cannot
    // freeze the caller.
    void sendFrame(const QByteArray &frame);

    bool canSend() const override { return isOpen(); }
    void sendFrames(const QByteArray &frames) override { sendFrame(frames); }

    qint64 bytesAvailable() const { return m_port.isOpen() ? m_port.bytesAvailable() : 0; }
    // Everything buffered so far; empty when closed.
    QByteArray readAll();

signals:
    void dataAvailable();
    void failed();

private:
    void onError(QSerialPort::SerialPortError error);
    bool applyExtraSettings(const LineSettings &settings);
    void waitUntilSent(qsizetype frameBytes);
    bool deviceGone() const;

    QSerialPort m_port;
    qint32 m_baud = 0;
    QString m_deviceName;
    OpenFailure m_lastFailure;
};
