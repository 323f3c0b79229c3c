#pragma once

#include "control/ControlFleet.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

class ControlDispatcher;
class ControlRemote;
class RobotDesk;
class RobotFleet;
class RobotStation;

// The command core on the app's robots: the dispatcher every transport shares, a desk
// for each robot, and what only the robots as a whole can do for a client. A child of
// its fleet, made on first need; it ends first when the fleet ends, so that clients'
// and phones' holds end while the robots are still there.
class ControlCore : public QObject, public ControlFleet
{
    Q_OBJECT
public:
    // The fleet's core, made now if it has none yet.
    static ControlCore *of(RobotFleet &fleet);
    // Null while the fleet has none (or once it is ending).
    static ControlCore *find(const RobotFleet &fleet);
    ~ControlCore() override;

    ControlDispatcher *dispatcher() const { return m_dispatcher; }
    // The first robot's desk.
    RobotDesk *desk() const { return m_desks.first(); }
    // Every desk switches the phone remote through it from now on.
    void setRemote(ControlRemote *remote);
    // The robot as clients and the broker see it: the dispatcher's one description.
    QJsonObject robotState(RobotStation &robot) const;
    // Listens for control clients at `path` (the default path when empty); the
    // reason on stderr and to the user when it cannot.
    void listen(const QString &path);

    QJsonArray robotList() const override;
    QString addRobot(const QString &name, const QString &port, RobotModel model, int baudRow = -1) override;
    QJsonArray unreadableLines() const override;
    QString removeRobot(const QString &name) override;
    void stopAll() override;
    void resume() override;
    QString playTogether(const QStringList &robots, const QString &name, MotionPlayer::Options options) override;
    QString match(const QString &action, const QJsonObject &arguments, QJsonObject *state) override;

private:
    explicit ControlCore(RobotFleet &fleet);
    // Every robot's wiring to the clients: its traffic, who pressed, its desk.
    void join(RobotStation *robot, RobotDesk *desk);
    RobotDesk *deskOf(const RobotStation *robot) const;

    RobotFleet &m_fleet;
    QList<RobotDesk *> m_desks; // beside the fleet's robots, the first's owning the dispatcher
    ControlDispatcher *m_dispatcher;
    ControlRemote *m_remote = nullptr;
};
