#pragma once

#include <QSerialPort>
#include <QStringList>

#include <optional>

// The seven line settings as the panel shows them and the settings file stores them:
// the four popups by row, the three handshakes as flags. What a row means for the
// port is defined here and nowhere else.
struct LineSettings
{
    // The design-time rows of the panel; the stored defaults differ (9600 bit/s).
    int baudRow = 0;
    int bitsRow = 3;
    int parityRow = 0;
    int stopRow = 0;
    bool xon = false;
    bool cts = false;
    bool dtr = false;

    static const QStringList &baudRows(); // "2400" … "921600"
    static const QStringList &bitsRows(); // "5" … "8"
    static const QStringList &parityRows(); // "No", "Odd", "Even"
    static const QStringList &stopRows(); // "1", "1.5", "2"

    // Each popup row's value, as carried in the popup's item data.
    static qint32 rateOfRow(int row); // 0 for no row
    static std::optional<QSerialPort::DataBits> dataBitsOfRow(int row);
    static std::optional<QSerialPort::Parity> parityOfRow(int row);
    // None for 1.5 stop bits where termios has none: Qt would quietly send one instead.
    static std::optional<QSerialPort::StopBits> stopBitsOfRow(int row);

    qint32 rate() const { return rateOfRow(baudRow); }
    std::optional<QSerialPort::DataBits> dataBits() const { return dataBitsOfRow(bitsRow); }
    std::optional<QSerialPort::Parity> parity() const { return parityOfRow(parityRow); }
    std::optional<QSerialPort::StopBits> stopBits() const { return stopBitsOfRow(stopRow); }
    // The one flow-control mode QSerialPort takes; XON with CTS gets its extra flag on open.
    QSerialPort::FlowControl flowControl() const;
    // True when every row names a setting this platform can apply.
    bool isApplicable() const;

    bool operator==(const LineSettings &o) const;
    bool operator!=(const LineSettings &o) const { return !(*this == o); }
};
