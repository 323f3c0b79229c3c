#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One serial port as the system names it. On Linux every name is the device path.
struct SystemSerialPort
{
    QString Name;
    QString InputDriverName;
    QString OutputDriverName;
};

// The ports that the app offers: the devices named with --port first (pseudo-terminals,
// bridges and adapters that the system does not list), then the system's own list.
namespace SerialPortList {

QList<SystemSerialPort> ports();

// Device paths given on the command line, in their order.
void setExtraPorts(const QStringList &devicePaths);

// Starts listing the system's ports on a thread of its own; the next ports() takes
// that list instead of making one. Listing reads every tty device's udev record,
// a wait that start-up need not sit through.
void prefetchSystemPorts();

// Tests replace the system's list; they must never open a port that the machine lists.
void setSystemPortsForTesting(std::optional<QStringList> devicePaths);

} // namespace SerialPortList
