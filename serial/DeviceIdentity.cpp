/*
 * Collects what identifies a device while it is present, then compares two such records by the
 * strongest mark the first one has.
 */
#include "serial/DeviceIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

DeviceIdentity DeviceIdentity::of(const QString &path, const QString &byIdFolder)
{
    DeviceIdentity id;
    id.path = path;
    // Empty when nothing exists at the path; the identity then rests on the path alone.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return id;
    for (const QFileInfo &link : QDir(byIdFolder).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (link.canonicalFilePath() == target) {
            id.byIdLink = link.absoluteFilePath();
            break;
        }
    }
    // Only system ports are looked up: the list names no pseudo-terminal.
    if (target.startsWith(QLatin1String("/dev/")) && !target.startsWith(QLatin1String("/dev/pts/"))) {
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
            if (info.systemLocation() == target && info.hasVendorIdentifier() && !info.serialNumber().isEmpty()) {
                // Zero-padded hex: vendor 0x403, product 0x6001 and serial A1 give "0403:6001:A1".
                id.usbSerial = QStringLiteral("%1:%2:%3")
                                   .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                                   .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'))
                                   .arg(info.serialNumber());
                break;
            }
        }
    }
    return id;
}

bool DeviceIdentity::isSameDevice(const DeviceIdentity &other) const
{
    // The first mark set on this side decides, with no fallback: if this has a link and other has
    // none, equal paths still give false. The result can therefore change when the two sides are
    // swapped.
    if (!byIdLink.isEmpty())
        return byIdLink == other.byIdLink;
    if (!usbSerial.isEmpty())
        return usbSerial == other.usbSerial;
    return !path.isEmpty() && path == other.path;
}
