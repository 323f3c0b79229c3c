/*
 * Plays one motion on several robots in step. Names become stations first, then the stop latch,
 * the motion file, the options and the connections are checked, and the first refusal is returned
 * with nothing started. A MotionEnsemble owned by the fleet then plays it, with each robot's
 * player and model as one part.
 */
#include "robot/RobotFleet.h"

#include "motion/MotionEnsemble.h"
#include "motion/MotionLibrary.h"
#include "robot/RobotStation.h"

#include <vector>

UserText RobotFleet::playTogether(const QStringList &names, const QString &name, MotionPlayer::Options options)
{
    QList<RobotStation *> robots;
    QStringList unknown;
    for (const QString &named : names) {
        RobotStation *robot = this->robot(named);
        // A repeated name counts once, so "2", "2" becomes one robot and takes the single-robot
        // path below.
        if (!robot)
            unknown << named;
        else if (!robots.contains(robot))
            robots << robot;
    }
    if (!unknown.isEmpty()) {
        QStringList all;
        for (RobotStation *robot : std::as_const(m_robots))
            all << robot->name();
        // The joiner carries the inner quotes: A and B unknown reads no robot named "A", "B".
        return UserText::translate("RobotFleet", "no robot named \"%1\"; the robots are: %2")
            .arg(unknown.join(QLatin1String("\", \"")), all.join(QLatin1String(", ")));
    }
    if (robots.isEmpty())
        return UserText::translate("RobotFleet", "no robot to play on");
    if (robots.size() == 1)
        return robots.front()->playMotion(name, options);
    for (RobotStation *robot : robots) {
        if (robot->hold().isStopped())
            return robot->hold().stopWords();
    }
    // The file as it is now; every robot's folder is the same one.
    const MotionFile::Parsed parsed = robots.front()->motions()->load(name);
    if (!parsed.ok())
        return parsed.error;
    if (const UserText problem = MotionEnsemble::optionsProblem(options); !problem.isEmpty())
        return problem;
    QStringList offline;
    for (RobotStation *robot : std::as_const(robots)) {
        // Checked for all robots before any part starts, so the motion does not begin on some of
        // them only.
        if (!robot->hold().canSend())
            offline << robot->name();
    }
    if (!offline.isEmpty())
        return UserText::translate("RobotFleet", "not connected: %1").arg(offline.join(QLatin1String(", ")));
    std::vector<MotionEnsemble::Part> parts;
    for (RobotStation *robot : std::as_const(robots))
        parts.push_back({robot->player(), robot->model()});
    // Lives as long as one of its parts plays.
    auto *play = new MotionEnsemble(this);
    connect(play, &MotionEnsemble::ended, play, &QObject::deleteLater);
    const UserText error = play->play(name, parsed.motion, parts, options);
    if (!error.isEmpty())
        delete play;
    return error;
}
