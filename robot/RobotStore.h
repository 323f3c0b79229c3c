#pragma once

#include "pad/UserText.h"
#include "robot/RobotsFile.h"
#include "serial/LineSettings.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QStringList>

#include <functional>

class RobotStation;

// Where each robot's own settings are kept, and the one place that reads and writes
// them: the first robot's port, model and line in the settings file (gPref), the
// others' name, colour, model, port and line in the robots file. At start it puts them
// into the robots themselves, so that nothing waits for a window to see them.
class RobotStore : public QObject
{
    Q_OBJECT
public:
    explicit RobotStore(const RobotStation &first, QObject *parent = nullptr);

    // The first robot takes the settings file's port (while the port list has it, else
    // the list's first), model and line as read; nothing when it has not been read.
    void loadFirst(RobotStation &robot);
    // loadFirst() has given the first robot the settings file's settings.
    bool firstLoaded() const { return m_firstLoaded; }
    // The robots the file at `path` keeps (none when empty); every later change is
    // written there at once. Lines it cannot use are said on stderr, kept in the file
    // and shown by problems(). A file refused whole is moved aside, never cut to fit.
    QList<RobotsFile::Entry> load(const QString &path);
    // A further robot takes its entry's settings: its line the file's, else the first
    // robot's stored one; from then on a change of its port or model is kept.
    void give(RobotStation &robot, const RobotsFile::Entry &entry);
    void forget(const RobotStation *robot);

    // Save Setting: the robot's port, model and line as they are now go to its file.
    // Empty words when kept, else why not (and the file keeps what it held).
    UserText save(RobotStation &robot);
    // The file a robot is kept in, for the words of a failed save.
    QString fileOf(const RobotStation *robot) const;

    // The line last saved for a robot (the first's: the settings file's).
    LineSettings storedLine(const RobotStation *robot) const;
    // What a robot added now starts with.
    LineSettings firstStoredLine() const;
    // The port the settings file names, listed or not.
    QString firstStoredPort() const;

    // The fleet's changes, each written first: empty words when done, else why not.
    UserText add(const RobotsFile::Entry &entry);
    UserText remove(const QString &name);
    UserText rename(const RobotStation &robot, const QString &name);
    UserText recolour(const RobotStation &robot, const QString &colour);

    // What the robots file holds that Quorvel could not use, in words, one a line; empty when none.
    QList<UserText> problems() const;
    QJsonArray unreadableLines() const;

signals:
    // problems() changed.
    void problemsChanged();

private:
    RobotsFile::Entry entryOf(const RobotStation &robot) const;
    // Puts the entry in the file in place of the one of its name, or after the others.
    UserText keep(const RobotsFile::Entry &entry);
    // A robot's port or model changed: kept, or said.
    void keepChange(const RobotStation &robot);
    // The robots file, changed under its lock as it is now; empty words when done.
    UserText write(const std::function<UserText(RobotsFile::Contents &)> &change);

    const RobotStation &m_first;
    QString m_file;
    QHash<const RobotStation *, LineSettings> m_storedLines; // the robots beyond the first
    QList<RobotsFile::Unreadable> m_unreadable; // in the file as it is now
    UserText m_fileProblem; // the file as a whole: why it was not read
    bool m_firstLoaded = false;
};
