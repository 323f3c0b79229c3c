#pragma once

#include <QSerialPort>
#include <QStringList>

#include <optional>

// What the settings popups' rows mean for the port. Rows are stored and bound by
// index; the baud popup's row text is the rate itself.
namespace LineSettings {

const QStringList &baudRows();   // "2400" … "921600"
const QStringList &bitsRows();   // "5" … "8"
const QStringList &parityRows(); // "No", "Odd", "Even"
const QStringList &stopRows();   // "1", "1.5", "2"

// None for a code that names no row, or that this platform cannot apply.
std::optional<QSerialPort::DataBits> dataBits(int code);
std::optional<QSerialPort::Parity> parity(int code);
std::optional<QSerialPort::StopBits> stopBits(int code);

// The rate of a baud row's text, read as the text's leading number (0 for none).
qint32 baudFromText(const QString &text);

} // namespace LineSettings

// The seven settings of one open, taken from the window's controls at that moment.
struct PortSettings
{
    qint32 baud = 0;
    int bitsCode = 3;
    int parityCode = 0;
    int stopCode = 0;
    bool xon = false;
    bool cts = false;
    bool dtr = false;
};
