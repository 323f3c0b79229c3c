#include "serial/SerialPortList.h"

#include <QSerialPortInfo>

namespace {

QStringList &extraPorts()
{
    static QStringList paths;
    return paths;
}

std::optional<QStringList> &systemOverride()
{
    static std::optional<QStringList> paths;
    return paths;
}

SystemSerialPort portForPath(const QString &path)
{
    return SystemSerialPort{path, path, path};
}

} // namespace

namespace SerialPortList {

QList<SystemSerialPort> ports()
{
    QList<SystemSerialPort> list;
    for (const QString &path : extraPorts())
        list.append(portForPath(path));
    if (systemOverride()) {
        for (const QString &path : *systemOverride())
            list.append(portForPath(path));
        return list;
    }
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        list.append(portForPath(info.systemLocation()));
    return list;
}

void setExtraPorts(const QStringList &devicePaths)
{
    extraPorts() = devicePaths;
}

void setSystemPortsForTesting(std::optional<QStringList> devicePaths)
{
    systemOverride() = std::move(devicePaths);
}

} // namespace SerialPortList
