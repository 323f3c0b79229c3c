#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class DeviceSource;

// Where serial devices come and go, from every source there is: udev for the system's
// ports, the folders of the --port paths. Where neither can be set up it stays silent.
class DeviceWatch : public QObject
{
    Q_OBJECT
public:
    explicit DeviceWatch(QObject *parent = nullptr);

    // True when a device returning at path would be told.
    bool covers(const QString &path) const;

    // Tests announce devices through this source instead of the system's.
    static void setSourceForTesting(DeviceSource *source);

signals:
    void deviceAdded(const QString &path);
    void deviceRemoved(const QString &path);

private:
    void listen(DeviceSource *source);
    // The system's own sources; one implementation per system.
    void listenToSystem();

    QList<QPointer<DeviceSource>> m_sources;
};
