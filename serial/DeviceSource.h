#pragma once

#include <QObject>
#include <QString>

// Tells when serial devices appear and disappear, by device path, without polling.
class DeviceSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // True when the arrival of a device at path would be told.
    virtual bool covers(const QString &path) const = 0;

signals:
    void deviceAdded(const QString &path);
    void deviceRemoved(const QString &path);
};
