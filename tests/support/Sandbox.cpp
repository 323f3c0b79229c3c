#include "support/Sandbox.h"

#include "app/Alert.h"
#include "serial/SerialPortList.h"
#include "settings/Module1.h"

Sandbox::Sandbox(const QStringList &systemPorts)
{
    TermPreferClass::setPreferencesFolderOverride(m_prefs.path());
    SerialPortList::setExtraPorts({});
    SerialPortList::setSystemPortsOverride(systemPorts);
    Alert::setHookForTesting([this] { ++m_beeps; });
}

Sandbox::~Sandbox()
{
    Module1::gPref.reset();
    Alert::setHookForTesting({});
    SerialPortList::setSystemPortsOverride(QStringList{});
    TermPreferClass::setPreferencesFolderOverride(QString());
}

QString Sandbox::settingsFile() const
{
    return m_prefs.path() + QStringLiteral("/Vorlane Utilities/Quorvel_DovoDed/Quorvel_DovoDed.Pref");
}

void Sandbox::setSystemPorts(const QStringList &ports)
{
    SerialPortList::setSystemPortsOverride(ports);
}

void Sandbox::loadSettings()
{
    Module1::Init();
}
