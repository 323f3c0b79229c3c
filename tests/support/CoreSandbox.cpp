#include "support/CoreSandbox.h"

#include "serial/DeviceWatch.h"
#include "serial/SerialPortList.h"
#include "settings/Module1.h"

CoreSandbox::CoreSandbox(const QStringList &systemPorts)
{
    TermPreferClass::setPreferencesFolderForTesting(m_prefs.path());
    SerialPortList::setExtraPorts({});
    SerialPortList::setSystemPortsForTesting(systemPorts);
    DeviceWatch::setSourceForTesting(&m_devices);
}

CoreSandbox::~CoreSandbox()
{
    DeviceWatch::setSourceForTesting(nullptr);
    Module1::gPref.reset();
    SerialPortList::setExtraPorts({});
    // An empty list, not the machine's: nothing after a test may reach a real port.
    SerialPortList::setSystemPortsForTesting(QStringList{});
    TermPreferClass::setPreferencesFolderForTesting(QString());
}

void CoreSandbox::setPreferencesFolder(const QString &path)
{
    TermPreferClass::setPreferencesFolderForTesting(path);
}

QString CoreSandbox::settingsFile() const
{
    return m_prefs.path() + QStringLiteral("/Vorlane Utilities/Quorvel_DovoDed/Quorvel_DovoDed.Pref");
}

void CoreSandbox::setSystemPorts(const QStringList &ports)
{
    SerialPortList::setSystemPortsForTesting(ports);
}

void CoreSandbox::setDescribedSystemPorts(const QList<SystemSerialPort> &ports)
{
    SerialPortList::setSystemPortsForTesting(ports);
}

void CoreSandbox::loadSettings()
{
    Module1::Init();
}
