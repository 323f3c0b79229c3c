/*
 * Turns udev's netlink events for tty devices into deviceAdded and deviceRemoved signals. create()
 * sets up the udev context and monitor and passes both to the object, which releases them in its
 * destructor. A socket notifier on the monitor's descriptor calls receive() from the event loop.
 */
#include "serial/UdevDeviceSource.h"

#include <QSocketNotifier>

#include <libudev.h>
#include <unistd.h>

std::unique_ptr<UdevDeviceSource> UdevDeviceSource::create(QObject *parent)
{
    // Without the daemon a monitor binds but never hears anything.
    if (::access("/run/udev/control", F_OK) != 0)
        return nullptr;
    udev *context = udev_new();
    if (!context)
        return nullptr;
    udev_monitor *monitor = udev_monitor_new_from_netlink(context, "udev");
    // The filter has to be added before receiving is enabled, which is when it takes effect.
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(monitor) < 0 || udev_monitor_get_fd(monitor) < 0) {
        if (monitor)
            udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<UdevDeviceSource>(new UdevDeviceSource(context, monitor, parent));
}

UdevDeviceSource::UdevDeviceSource(udev *context, udev_monitor *monitor, QObject *parent)
    : DeviceSource(parent)
    , m_udev(context)
    , m_monitor(monitor)
    , m_notifier(new QSocketNotifier(udev_monitor_get_fd(monitor), QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevDeviceSource::receive);
}

UdevDeviceSource::~UdevDeviceSource()
{
    // The notifier watches the monitor's descriptor, so it goes before the monitor that closes it.
    delete m_notifier;
    udev_monitor_unref(m_monitor);
    udev_unref(m_udev);
}

bool UdevDeviceSource::covers(const QString &path) const
{
    return path.startsWith(QLatin1String("/dev/")) && !path.startsWith(QLatin1String("/dev/pts/"));
}

void UdevDeviceSource::receive()
{
    // Takes one event per activation; if more are queued, the descriptor stays readable and the
    // notifier fires again.
    udev_device *device = udev_monitor_receive_device(m_monitor);
    if (!device)
        return;
    const char *action = udev_device_get_action(device);
    const char *node = udev_device_get_devnode(device);
    if (action && node) {
        // The node's text belongs to the device, so it is copied before the unref below.
        const QString path = QString::fromLocal8Bit(node);
        if (qstrcmp(action, "add") == 0)
            emit deviceAdded(path);
        else if (qstrcmp(action, "remove") == 0)
            emit deviceRemoved(path);
    }
    udev_device_unref(device);
}
