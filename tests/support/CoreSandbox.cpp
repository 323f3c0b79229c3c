/*
 * Redirects process-wide settings for the length of one test: the constructor installs the
 * temporary folders, port list and device source, and the destructor undoes that. Because these
 * settings are static, two sandboxes alive at once would overwrite each other. Settings are loaded
 * separately, after the folder is in place.
 */
#include "support/CoreSandbox.h"

#include "motion/MotionLibrary.h"
#include "serial/DeviceWatch.h"
#include "serial/SerialPortList.h"
#include "settings/Module1.h"

#include <QFile>

CoreSandbox::CoreSandbox(const QStringList &systemPorts)
{
    TermPreferClass::setPreferencesFolderForTesting(m_prefs.path());
    MotionLibrary::setFolderForTesting(m_motions.path());
    SerialPortList::setExtraPorts({});
    SerialPortList::setSystemPortsForTesting(systemPorts);
    DeviceWatch::setSourceForTesting(&m_devices);
}

CoreSandbox::~CoreSandbox()
{
    // The source is a member of this object, so the pointer to it must be withdrawn before the
    // members go.
    DeviceWatch::setSourceForTesting(nullptr);
    // Dropped so that the next test does not start with this one's settings.
    Module1::gPref.reset();
    SerialPortList::setExtraPorts({});
    // An empty list, not the machine's: nothing after a test may reach a real port.
    SerialPortList::setSystemPortsForTesting(QStringList{});
    TermPreferClass::setPreferencesFolderForTesting(QString());
    MotionLibrary::setFolderForTesting(QString());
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

bool CoreSandbox::writeMotion(const QString &name, const QByteArray &text)
{
    QFile file(m_motions.path() + QLatin1Char('/') + name + QStringLiteral(".motion"));
    // True only when the whole text was accepted, so a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}
