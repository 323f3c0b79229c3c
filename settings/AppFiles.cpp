/*
 * Builds the paths of the app's files from the settings file's path, and those of its folders from
 * the system's data location. The functions named after a file pass one fixed suffix to
 * besideSettings, which puts it after the settings file's base name and lets adopted deal with a
 * file left under its former name. So merely asking for a path can rename a file on disk. No
 * folder is made here.
 */
#include "settings/AppFiles.h"

#include "settings/ControlPath.h"
#include "settings/Module1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppFiles {

namespace {

// The name an earlier version gave a file, where it had another.
QString formerName(const QString &what)
{
    // The former name had no base name in front: beside "X.Pref", "Remote.ini" becomes "X.Remote".
    if (what == QLatin1String("Remote"))
        return QStringLiteral("Remote.ini");
    return {};
}

// Moves a file kept under its former name to its name now; where it cannot be moved
// (a read-only folder), it is read where it is.
QString adopted(const QString &path, const QString &former)
{
    // A file already at the new path wins, and the old one is left alone.
    if (former.isEmpty() || QFileInfo::exists(path))
        return path;
    const QString old = QFileInfo(path).dir().filePath(former);
    // With no old file either, the new path is still returned, for a file yet to be written.
    if (!QFileInfo::exists(old) || QFile::rename(old, path))
        return path;
    return old;
}

} // namespace

QString settingsFile()
{
    // gPref is null until Module1::Init has made it.
    return Module1::gPref ? Module1::gPref->mFile : QString();
}

QString besideSettings(const QString &settingsFile, const QString &what)
{
    if (settingsFile.isEmpty())
        return {};
    const QFileInfo settings(settingsFile);
    // completeBaseName drops only the last suffix: "a.b.Pref" with "Mqtt" gives "a.b.Mqtt".
    const QString path = settings.dir().filePath(settings.completeBaseName() + QLatin1Char('.') + what);
    return adopted(path, formerName(what));
}

QString networkRobots(const QString &settingsFile)
{
    return besideSettings(settingsFile, QStringLiteral("NetworkRobots"));
}

QString robots(const QString &settingsFile)
{
    return besideSettings(settingsFile, QStringLiteral("Robots"));
}

QString remote(const QString &settingsFile)
{
    return besideSettings(settingsFile, QStringLiteral("Remote"));
}

QString mqtt(const QString &settingsFile)
{
    return besideSettings(settingsFile, QStringLiteral("Mqtt"));
}

QString mqttPassword(const QString &settingsFile)
{
    return besideSettings(settingsFile, QStringLiteral("MqttPassword"));
}

QString pads(const QString &settingsFile)
{
    return besideSettings(settingsFile, QStringLiteral("Pads"));
}

QString menuLanguage(const QString &settingsFile)
{
    return besideSettings(settingsFile, QStringLiteral("MenuLanguage"));
}

QString padProfiles(const QString &settingsFile)
{
    return besideSettings(settingsFile, QStringLiteral("PadProfiles"));
}

QString padMappings(const QString &settingsFile)
{
    return besideSettings(settingsFile, QStringLiteral("PadMappings"));
}

QString sessionLogChoices(const QString &settingsFile)
{
    return besideSettings(settingsFile, QStringLiteral("Logs"));
}

QString sessionLogsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quorvel/logs");
}

QString motionsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quorvel/motions");
}

QString controlSocket()
{
    return QString::fromLocal8Bit(ControlPath::defaultPath().c_str());
}

} // namespace AppFiles
