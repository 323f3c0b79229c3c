#pragma once

#include "serial/DeviceSource.h"

#include <memory>

struct udev;
struct udev_monitor;
class QSocketNotifier;

// The system's terminal devices as udev announces them.
class UdevDeviceSource : public DeviceSource
{
    Q_OBJECT
public:
    // Null where udev does not run (containers, some embedded systems).
    static std::unique_ptr<UdevDeviceSource> create(QObject *parent = nullptr);
    ~UdevDeviceSource() override;

    bool covers(const QString &path) const override;

private:
    UdevDeviceSource(udev *context, udev_monitor *monitor, QObject *parent);
    void receive();

    udev *m_udev;
    udev_monitor *m_monitor;
    QSocketNotifier *m_notifier;
};
