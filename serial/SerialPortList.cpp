/*
 * Builds the list of ports on offer from function-local statics that the setters fill and ports()
 * reads. Ports named by the user come first, then added robots, then the system's, which come from
 * a test override, a prefetched future or a fresh listing, in that order of preference. Entries
 * pass through portForPath(), which puts what the name alone reveals in front of the device's own
 * description. listSystemPorts() touches none of the shared statics, so it can run on another
 * thread while ports() waits on its future.
 */
#include "serial/SerialPortList.h"

#include "serial/NetworkAddress.h"
#include "serial/OpenFailure.h"

#include <QSerialPortInfo>

#include <future>

namespace {

QStringList &extraPaths()
{
    static QStringList paths;
    return paths;
}

QStringList &addedRobots()
{
    static QStringList addresses;
    return addresses;
}

std::optional<QList<SystemSerialPort>> &systemOverride()
{
    static std::optional<QList<SystemSerialPort>> ports;
    return ports;
}

std::optional<std::future<QList<SystemSerialPort>>> &prefetched()
{
    static std::optional<std::future<QList<SystemSerialPort>>> list;
    return list;
}

SystemSerialPort portForPath(const QString &path, const QString &description = QString())
{
    // The containment test makes a second pass harmless: the test override may already hold
    // described ports, and described() runs them through here again without repeating the prefix.
    const QString byName = SerialPortList::describeByName(path);
    QString told = description;
    if (!byName.isEmpty() && !told.contains(byName))
        told = told.isEmpty() ? byName : byName + QStringLiteral(", ") + told;
    return SystemSerialPort{path, path, path, told};
}

QList<SystemSerialPort> described(QList<SystemSerialPort> ports)
{
    for (SystemSerialPort &port : ports)
        port = portForPath(port.Name, port.Description);
    return ports;
}

QString describe(const QSerialPortInfo &info)
{
    QStringList parts;
    // An adapter that reports the same text as description and as manufacturer shows it once;
    // empty fields leave no stray comma.
    for (const QString &part : {info.description(), info.manufacturer()}) {
        if (!part.isEmpty() && !parts.contains(part))
            parts << part;
    }
    if (!info.serialNumber().isEmpty())
        parts << QStringLiteral("serial number %1").arg(info.serialNumber());
    return parts.join(QStringLiteral(", "));
}

} // namespace

namespace SerialPortList {

QList<SystemSerialPort> ports()
{
    QList<SystemSerialPort> list;
    for (const QString &path : extraPaths())
        list.append(portForPath(path));
    for (const QString &address : addedRobots()) {
        // An address both named by the user and added as a robot keeps its earlier place and is
        // not listed twice.
        if (!extraPaths().contains(address))
            list.append(portForPath(address));
    }
    // Returning here leaves a prefetched list untouched, so it is still there once the override is
    // lifted.
    if (systemOverride())
        return list + described(*systemOverride());
    if (prefetched()) {
        list += prefetched()->get();
        // A future gives its result only once. Without the reset the next call would use a spent
        // future instead of listing the ports anew.
        prefetched().reset();
    } else {
        list += listSystemPorts();
    }
    return list;
}

void setExtraPorts(const QStringList &devicePaths)
{
    extraPaths() = devicePaths;
    // A path given twice is one port.
    extraPaths().removeDuplicates();
}

QStringList extraPorts()
{
    return extraPaths();
}

void setNetworkRobots(const QStringList &addresses)
{
    addedRobots() = addresses;
    addedRobots().removeDuplicates();
}

QStringList networkRobots()
{
    return addedRobots();
}

QString describeByName(const QString &name)
{
    if (const std::optional<NetworkAddress> address = NetworkAddress::parse(name))
        return address->description();
    if (OpenFailure::isBluetoothPort(name))
        return QStringLiteral("Bluetooth serial port");
    return QString();
}

QList<SystemSerialPort> listSystemPorts()
{
    QList<SystemSerialPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append(portForPath(info.systemLocation(), describe(info)));
    return ports;
}

void usePrefetchedSystemPorts(std::future<QList<SystemSerialPort>> list)
{
    prefetched() = std::move(list);
}

void setSystemPortsForTesting(std::optional<QStringList> devicePaths)
{
    if (!devicePaths) {
        systemOverride().reset();
        return;
    }
    QList<SystemSerialPort> ports;
    for (const QString &path : *devicePaths)
        ports.append(portForPath(path));
    systemOverride() = ports;
}

void setSystemPortsForTesting(const QList<SystemSerialPort> &ports)
{
    systemOverride() = ports;
}

} // namespace SerialPortList
