#pragma once

#include "serial/LineSettings.h"

#include <QSerialPort>
#include <QString>

// Why a port did not open, found out after the fact from the device itself, so that
// the user reads a cause and a fix instead of hearing a beep.
struct OpenFailure
{
    enum class Reason {
        None,
        // The name is not in the port list (or the list is empty: device is then empty).
        NotListed,
        // Nothing at that path, or a link that leads nowhere: unplugged.
        Missing,
        // A folder, a plain file, a pipe, a socket, a disk, or a device that is no
        // terminal; detail names which.
        NotSerialDevice,
        // Permission denied; detail is the device's group, which the account is not in.
        NotInGroup,
        // The account is in the device's group, but this session started before it joined.
        GroupNeedsNewLogin,
        // Permission denied, and no group membership would help; detail names the owner.
        OwnerOnly,
        // Another program has it open; detail names it when it can be found.
        Busy,
        // A line setting the device cannot take; detail names it.
        UnsupportedSetting,
        // A Bluetooth port (/dev/rfcommN) that is not bound to a module: rfcomm bind.
        BluetoothNotBound,
        // The Bluetooth module did not answer the open; detail is the system's words.
        BluetoothUnreachable,
        // A network robot: the bridge's name is unknown; detail is the host.
        NameNotFound,
        // Nothing listens at the bridge's port; detail is the host.
        Refused,
        // The network has no way to the bridge; detail is the host.
        NoRoute,
        // The bridge did not answer in time; detail is the host.
        TimedOut,
        // The bridge ended the connection (at once, or while connected).
        ClosedByBridge,
        // The bridge would not take a line setting; detail names it.
        SettingRefused,
        // Another of this app's robots has it; detail is that robot's name.
        UsedByRobot,
        // Anything else; detail is the system's own words.
        Other,
    };

    Reason reason = Reason::None;
    QString device;
    QString detail;
    // The user's account, for the permission reasons.
    QString account;

    // What the user reads: the port, the cause, the fix. Short, in plain words.
    // English for scripts and logs; in the desktop's language for the user's own eyes.
    enum class Words { English, UserLanguage };
    QString text(Words words = Words::English) const;

    static OpenFailure notListed(const QString &device);
    static OpenFailure usedByRobot(const QString &device, const QString &robot);
    // The settings that this platform cannot apply at all (they are refused before any open).
    static OpenFailure unsupportedSettings(const QString &device, const LineSettings &settings);
    // A device that opens but can never be a robot's line (a pseudo-terminal
    // multiplexer makes a new terminal at every open); Reason None otherwise.
    static OpenFailure refusedBeforeOpen(const QString &device);
    // A network connect that failed with the system's errno.
    static OpenFailure ofNetworkError(const QString &name, const QString &host, quint16 port, int error);
    // True for /dev/rfcommN, the ports that Bluetooth serial modules get.
    static bool isBluetoothPort(const QString &device);
    // After QSerialPort refused to open device: looks at the device to tell why.
    static OpenFailure classify(const QString &device, const LineSettings &settings, QSerialPort::SerialPortError error,
                                const QString &errorText);
    // What the device file itself tells of a refused open (missing, no terminal,
    // permission, in use); Reason None when it tells nothing. One per system.
    static OpenFailure fromDeviceFile(const QString &device, QSerialPort::SerialPortError error);
};
