#include "serial/DeviceWatch.h"

#include "serial/NetworkAddress.h"
#include "serial/PathDeviceSource.h"
#include "serial/SerialPortList.h"
#include "serial/UdevDeviceSource.h"

#include <algorithm>

void DeviceWatch::listenToSystem()
{
    if (auto udev = UdevDeviceSource::create(this))
        listen(udev.release());
    QStringList named = SerialPortList::extraPorts();
    // A network robot has no device to watch: its reconnect retries on a timer.
    named.erase(std::remove_if(named.begin(), named.end(), &NetworkAddress::isNetworkName), named.end());
    if (!named.isEmpty())
        listen(new PathDeviceSource(named, this));
}
