/*
 * Loads, applies and saves the choice of which robots log and how large the log folder may grow.
 * The constructor reads the file, pushes the choices into the session log of each robot the fleet
 * has, then follows the fleet's signals for robots added or renamed. Setters change the members,
 * save, and pass the result to the robots; a choice made for this run alone skips the save.
 */
#include "robot/SessionLogChoices.h"

#include "robot/RobotFleet.h"
#include "robot/RobotSessionLog.h"
#include "robot/RobotStation.h"

#include <QFile>
#include <QSaveFile>

namespace {

constexpr qint64 MiB = 1024 * 1024;
// The file is a few lines; anything larger is not ours to read.
constexpr qint64 FileBound = 64 * 1024;

} // namespace

SessionLogChoices::SessionLogChoices(RobotFleet &fleet, const QString &file, const QString &folder)
    : QObject(&fleet)
    , m_fleet(fleet)
    , m_file(file)
    , m_folder(folder)
    , m_limit(RobotSessionLog::DefaultLimitBytes)
{
    // of() finds this object by this name among the fleet's direct children, so the name and the
    // parent must both stay as they are.
    setObjectName(QStringLiteral("SessionLogChoices"));
    load();
    for (RobotStation *robot : fleet.robots())
        apply(robot);
    connect(&fleet, &RobotFleet::robotAdded, this, &SessionLogChoices::apply);
    connect(&fleet, &RobotFleet::robotRenamed, this, [this](const QString &from, const QString &to) {
        // Choices are held by name, so a rename must move the entry; the file is written only if
        // that robot was logged.
        if (m_logged.removeAll(from) > 0) {
            m_logged << to;
            save();
        }
    });
}

SessionLogChoices *SessionLogChoices::of(const RobotStation *robot)
{
    QObject *fleet = robot ? robot->parent() : nullptr;
    return fleet ? fleet->findChild<SessionLogChoices *>(QStringLiteral("SessionLogChoices"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void SessionLogChoices::load()
{
    QFile file(m_file);
    // A missing file is no problem to report: the default limit stands and no robot is chosen.
    if (m_file.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    if (file.size() > FileBound) {
        m_problem = QStringLiteral("%1 is larger than a log choice file can be; it was not read, and is left as it is.")
                        .arg(m_file);
        // From here on save() writes nothing for the rest of the run, so choices still take effect
        // but are not stored.
        m_keepFile = true;
        return;
    }
    // "limit-mib N", then "robot NAME" lines; anything else is not used, but written
    // back as it was.
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        bool used = false;
        if (line.startsWith(QLatin1String("limit-mib "))) {
            bool ok = false;
            const qint64 mib = line.mid(10).trimmed().toLongLong(&ok);
            // The upper bound also keeps the multiplication by MiB far from overflowing.
            used = ok && mib > 0 && mib < 1024 * 1024;
            if (used)
                m_limit = mib * MiB;
        } else if (line.startsWith(QLatin1String("robot ")) && line.size() > 6) {
            // The name is taken untrimmed, as it must equal the robot's name exactly: "robot Arm
            // 2" gives "Arm 2".
            m_logged << line.mid(6);
            used = true;
        }
        if (!used && !raw.isEmpty())
            m_otherLines << raw;
    }
}

bool SessionLogChoices::save()
{
    // With no file there is nothing to keep, which counts as success; a file that must not be
    // touched counts as failure.
    if (m_file.isEmpty() || m_keepFile)
        return m_file.isEmpty();
    QByteArray text = "limit-mib " + QByteArray::number(m_limit / MiB) + '\n';
    for (const QString &name : std::as_const(m_logged))
        text += "robot " + name.toUtf8() + '\n';
    for (const QByteArray &other : std::as_const(m_otherLines))
        text += other + '\n';
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        m_problem = QStringLiteral("Which robots log could not be kept in %1: %2.").arg(m_file, file.errorString());
        return false;
    }
    m_problem.clear();
    return true;
}

void SessionLogChoices::apply(RobotStation *robot)
{
    RobotSessionLog *log = robot->sessionLog();
    log->setFolder(m_folder);
    log->setLimitBytes(m_limit);
    log->setEnabled(m_everyRobot || m_logged.contains(robot->name()));
}

void SessionLogChoices::setEveryRobotThisRun(bool on)
{
    m_everyRobot = on;
    for (RobotStation *robot : m_fleet.robots())
        apply(robot);
}

void SessionLogChoices::setLogged(RobotStation *robot, bool on)
{
    // Removing first keeps the name from being listed twice when a robot is ticked again.
    m_logged.removeAll(robot->name());
    if (on)
        m_logged << robot->name();
    save();
    apply(robot);
    // Unticked in the monitor: off now, whatever --log asked for this run.
    if (!on)
        robot->sessionLog()->setEnabled(false);
}

bool SessionLogChoices::isLogged(const RobotStation *robot) const
{
    return m_everyRobot || m_logged.contains(robot->name());
}

void SessionLogChoices::setLimitBytes(qint64 bytes)
{
    m_limit = qMax(RobotSessionLog::MinimumLimitBytes, bytes);
    save();
    // Only the limit is passed on; apply() would also switch logging back on for a robot unticked
    // during a run that logs every robot.
    for (RobotStation *robot : m_fleet.robots())
        robot->sessionLog()->setLimitBytes(m_limit);
}
