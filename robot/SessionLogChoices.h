#pragma once

#include <QObject>
#include <QStringList>

class RobotFleet;
class RobotStation;

// Which robots log their traffic to files, and the bound of the log folder: kept
// in a file of its own beside the settings file, applied to every robot the fleet
// has or gains, and following renames. `quorvel --log` logs every robot for that
// run without changing the file.
class SessionLogChoices : public QObject
{
    Q_OBJECT
public:
    SessionLogChoices(RobotFleet &fleet, const QString &file, const QString &folder);

    // The fleet's choices, or null where none were made (a fleet of a test).
    static SessionLogChoices *of(const RobotStation *robot);

    void setEveryRobotThisRun(bool on);
    void setLogged(RobotStation *robot, bool on);
    bool isLogged(const RobotStation *robot) const;
    void setLimitBytes(qint64 bytes);
    qint64 limitBytes() const { return m_limit; }
    QString folder() const { return m_folder; }
    // Why the choices could not be kept, or empty.
    QString problem() const { return m_problem; }

private:
    void load();
    bool save();
    void apply(RobotStation *robot);

    RobotFleet &m_fleet;
    QString m_file;
    QString m_folder;
    QStringList m_logged; // robot names
    qint64 m_limit;
    bool m_everyRobot = false;
    QString m_problem;
    QList<QByteArray> m_otherLines; // lines it did not use, kept for the next write
    bool m_keepFile = false; // a file it could not read is never written over
};
