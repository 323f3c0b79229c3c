#include "serial/LineSettings.h"

#include <limits>

namespace LineSettings {

const QStringList &baudRows()
{
    static const QStringList rows{"2400",  "4800",  "7200",   "9600",   "14400",  "19200",  "28800",
                                  "38400", "57600", "76800", "115200", "230400", "460800", "921600"};
    return rows;
}

const QStringList &bitsRows()
{
    static const QStringList rows{"5", "6", "7", "8"};
    return rows;
}

const QStringList &parityRows()
{
    static const QStringList rows{"No", "Odd", "Even"};
    return rows;
}

const QStringList &stopRows()
{
    static const QStringList rows{"1", "1.5", "2"};
    return rows;
}

std::optional<QSerialPort::DataBits> dataBits(int code)
{
    switch (code) {
    case 0: return QSerialPort::Data5;
    case 1: return QSerialPort::Data6;
    case 2: return QSerialPort::Data7;
    case 3: return QSerialPort::Data8;
    default: return std::nullopt;
    }
}

std::optional<QSerialPort::Parity> parity(int code)
{
    switch (code) {
    case 0: return QSerialPort::NoParity;
    case 1: return QSerialPort::OddParity;
    case 2: return QSerialPort::EvenParity;
    default: return std::nullopt;
    }
}

std::optional<QSerialPort::StopBits> stopBits(int code)
{
    switch (code) {
    case 0: return QSerialPort::OneStop;
#ifndef Q_OS_UNIX
    // termios has no 1.5 stop bits; Qt would quietly send one instead.
    case 1: return QSerialPort::OneAndHalfStop;
#endif
    case 2: return QSerialPort::TwoStop;
    default: return std::nullopt;
    }
}

qint32 baudFromText(const QString &text)
{
    qint64 value = 0;
    for (const QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        value = value * 10 + c.digitValue();
        if (value > std::numeric_limits<qint32>::max())
            return 0;
    }
    return qint32(value);
}

} // namespace LineSettings
