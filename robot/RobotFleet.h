#pragma once

#include "control/ControlFleet.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

class ControlDispatcher;
class DeviceWatch;
class RemoteHost;
class RobotDesk;
class RobotStation;

// The app's robots, and what reaches them from outside a window: the command core
// with a desk per robot, the phone remote's host, the one device watch and STOP ALL.
// The first robot is the one the window shows and the settings file keeps; the others
// are kept in the robots file. Created before the window and ended after it.
class RobotFleet : public QObject, public ControlFleet
{
    Q_OBJECT
public:
    // The app's fleet is the one every window shows; a private one serves only the
    // window that made it.
    enum Scope { Private, App };
    explicit RobotFleet(Scope scope = Private, QObject *parent = nullptr);
    ~RobotFleet() override;
    // Null when none was made for the app.
    static RobotFleet *app();

    // The first robot.
    RobotStation *robot() const { return m_robot; }
    QList<RobotStation *> robots() const { return m_robots; }
    // Null when there is none of that name.
    RobotStation *robot(const QString &name) const;
    // The robots beyond the first come from `path` (none when empty), not connected,
    // and every later change is written there at once.
    void loadRobots(const QString &path);

    QJsonArray robotList() const override;
    // The robot as clients and the broker see it: the dispatcher's one description.
    QJsonObject robotState(RobotStation &robot) const;
    QString addRobot(const QString &name, const QString &port, Robot model) override;
    QString removeRobot(const QString &name) override;
    // Empty words when done, else why not; kept in the robots file at once.
    QString renameRobot(RobotStation *robot, const QString &name);
    QString recolourRobot(RobotStation *robot, const QString &colour);
    // The robot has a panel of its own now: its connects take that panel's line.
    void giveOwnLine(RobotStation *robot);
    // Writes the robots beyond the first; false when the file could not be written.
    bool saveRobots() const;
    // Every input bound to the robot shows itself for about a second.
    void identify(RobotStation *robot);
    // The latch: until the desk resumes, every source's press is refused.
    void stopAll() override;
    void resume() override;
    bool isStopped() const { return m_stopped; }
    // The motion on several robots in step, one part each (robot/RobotFleetMotions.cpp).
    QString playTogether(const QStringList &robots, const QString &name, MotionPlayer::Options options) override;
    RobotDesk *desk() const { return m_desk; }
    ControlDispatcher *dispatcher() const { return m_dispatcher; }
    RemoteHost *remoteHost() const { return m_remote; }

    // Not on the way to the first paint: udev takes a moment to set up. Once.
    void watchDevices();
    // Listens for control clients at `path` (the default path when empty) and, when
    // `remote` names [ADDRESS:]PORT, switches the phone remote on there. A reason on
    // stderr for what cannot be.
    void listen(const QString &path, const QString &remote = QString());

signals:
    void stoppedChanged(bool stopped);
    void robotAdded(RobotStation *robot);
    // The robot is about to go, with its release: its views go first.
    void robotRemoving(RobotStation *robot);
    // The robot is already gone.
    void robotRemoved(const QString &name);
    // Once the robot answers to its new name.
    void robotRenamed(const QString &from, const QString &to);
    // Its name or colour changed.
    void robotChanged(RobotStation *robot);
    void identifyRequested(RobotStation *robot);
    // After the robots have heard of it.
    void deviceAdded(const QString &device);
    void deviceRemoved(const QString &device);

private:
    // Every robot's common wiring: the STOP ALL gate, one port a robot.
    void join(RobotStation *robot);
    RobotStation *makeRobot(const QString &name, const QString &colour, Robot model, const QString &port);
    QString nextName() const;
    QString nextColour() const;
    void save() const { saveRobots(); }
    RobotDesk *deskOf(const RobotStation *robot) const;

    RobotStation *m_robot;
    QList<RobotStation *> m_robots; // the first first
    QList<RobotDesk *> m_desks; // beside m_robots, the first's being m_desk
    QString m_file;
    bool m_stopped = false;
    RobotDesk *m_desk;
    ControlDispatcher *m_dispatcher;
    RemoteHost *m_remote;
    QPointer<DeviceWatch> m_watch;
};
