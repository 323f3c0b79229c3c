#pragma once

#include <QString>

// What makes a device the same one when it comes back, perhaps under another name:
// its /dev/serial/by-id link, else the USB adapter's serial number, else its path.
struct DeviceIdentity
{
    QString path;
    QString byIdLink;
    // Vendor, product and serial number of a USB adapter that has one.
    QString usbSerial;

    // Read while the device is there: once it is gone, its links and numbers are too.
    static DeviceIdentity of(const QString &path, const QString &byIdFolder = QStringLiteral("/dev/serial/by-id"));
    bool isSameDevice(const DeviceIdentity &other) const;
};
