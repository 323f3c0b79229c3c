#pragma once

#include "serial/SerialPortList.h"
#include "support/StandInDeviceSource.h"

#include <QStringList>
#include <QTemporaryDir>

// Points the core's outside dependencies at test-owned things: the Preferences
// folder and the motions folder at temporary ones, the system's port list at the given devices only
// (never the machine's own ports) and device arrivals at a source the test drives.
// Everything it sets is reset when it goes.
class CoreSandbox
{
public:
    explicit CoreSandbox(const QStringList &systemPorts = {});
    virtual ~CoreSandbox();
    CoreSandbox(const CoreSandbox &) = delete;
    CoreSandbox &operator=(const CoreSandbox &) = delete;

    QString preferencesFolder() const { return m_prefs.path(); }
    // Another Preferences folder for this test; empty means the system's.
    void setPreferencesFolder(const QString &path);
    QString settingsFile() const;
    QString motionsFolder() const { return m_motions.path(); }
    // Writes NAME.motion there.
    bool writeMotion(const QString &name, const QByteArray &text);
    void setSystemPorts(const QStringList &ports);
    // With what the system tells about each (the rows' tool tips).
    void setDescribedSystemPorts(const QList<SystemSerialPort> &ports);
    // Devices appear and go when the test says so.
    StandInDeviceSource &devices() { return m_devices; }

    // Runs the application's start-up step that loads the settings.
    void loadSettings();

private:
    QTemporaryDir m_prefs;
    QTemporaryDir m_motions;
    StandInDeviceSource m_devices;
};
