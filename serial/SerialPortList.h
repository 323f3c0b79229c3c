#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <future>
#include <optional>

// One serial port as the system names it. On Linux every name is the device path.
struct SystemSerialPort
{
    QString Name;
    QString InputDriverName;
    QString OutputDriverName;
    // What the system tells about the device (adapter, maker, USB serial number), so
    // that two adapters can be told apart; empty when it tells nothing.
    QString Description = {};
};

// The ports that the app offers: the devices and addresses named with --port first
// (pseudo-terminals, bridges and adapters that the system does not list), then the
// network robots the user added, then the system's own list.
namespace SerialPortList {

QList<SystemSerialPort> ports();

// Network robots (tcp://, rfc2217:// addresses) the user added, in their order.
void setNetworkRobots(const QStringList &addresses);
QStringList networkRobots();

// Device paths and network addresses given on the command line, in their order, each once.
void setExtraPorts(const QStringList &devicePaths);
QStringList extraPorts();
// The description of a port by its name alone: a network robot's kind, a Bluetooth
// port; empty when the name tells nothing.
QString describeByName(const QString &name);

// The device paths of the system's own ports, listed now. Listing reads every tty
// device's udev record, a wait that start-up need not sit through: see below.
QList<SystemSerialPort> listSystemPorts();

// A list being made elsewhere (by listSystemPorts() on another thread); the next
// ports() waits for it and takes it instead of making one.
void usePrefetchedSystemPorts(std::future<QList<SystemSerialPort>> list);

// Tests replace the system's list; they must never open a port that the machine lists.
void setSystemPortsForTesting(std::optional<QStringList> devicePaths);
void setSystemPortsForTesting(const QList<SystemSerialPort> &ports);

} // namespace SerialPortList
