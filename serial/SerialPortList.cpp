#include "serial/SerialPortList.h"

#include <QSerialPortInfo>

#include <future>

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

std::optional<std::future<QStringList>> &prefetched()
{
    static std::optional<std::future<QStringList>> list;
    return list;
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
    QStringList paths;
    if (prefetched()) {
        paths = prefetched()->get();
        prefetched().reset();
    } else {
        paths = listSystemPorts();
    }
    for (const QString &path : paths)
        list.append(portForPath(path));
    return list;
}

void setExtraPorts(const QStringList &devicePaths)
{
    extraPorts() = devicePaths;
}

QStringList listSystemPorts()
{
    QStringList paths;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        paths.append(info.systemLocation());
    return paths;
}

void usePrefetchedSystemPorts(std::future<QStringList> list)
{
    prefetched() = std::move(list);
}

void setSystemPortsForTesting(std::optional<QStringList> devicePaths)
{
    systemOverride() = std::move(devicePaths);
}

} // namespace SerialPortList
