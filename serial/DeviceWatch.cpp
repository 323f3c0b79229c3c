#include "serial/DeviceWatch.h"

#include "serial/DeviceSource.h"
#include "serial/NetworkAddress.h"
#include "serial/SerialPortList.h"

#include <algorithm>

#ifdef Q_OS_LINUX
#include "serial/PathDeviceSource.h"
#include "serial/UdevDeviceSource.h"
#endif

namespace {
QPointer<DeviceSource> &testSource()
{
    static QPointer<DeviceSource> source;
    return source;
}
} // namespace

DeviceWatch::DeviceWatch(QObject *parent)
    : QObject(parent)
{
    if (testSource()) {
        listen(testSource());
        return;
    }
#ifdef Q_OS_LINUX
    if (auto udev = UdevDeviceSource::create(this))
        listen(udev.release());
    QStringList named = SerialPortList::extraPorts();
    // A network robot has no device to watch: its reconnect retries on a timer.
    named.erase(std::remove_if(named.begin(), named.end(), &NetworkAddress::isNetworkName), named.end());
    if (!named.isEmpty())
        listen(new PathDeviceSource(named, this));
#endif
}

void DeviceWatch::listen(DeviceSource *source)
{
    m_sources.append(source);
    connect(source, &DeviceSource::deviceAdded, this, &DeviceWatch::deviceAdded);
    connect(source, &DeviceSource::deviceRemoved, this, &DeviceWatch::deviceRemoved);
}

bool DeviceWatch::covers(const QString &path) const
{
    for (const QPointer<DeviceSource> &source : m_sources) {
        if (source && source->covers(path))
            return true;
    }
    return false;
}

void DeviceWatch::setSourceForTesting(DeviceSource *source)
{
    testSource() = source;
}
