#pragma once

#include "motion/MotionPlayer.h"
#include "pad/RobotModel.h"
#include "robot/RobotsFile.h"
#include "serial/LineSettings.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class DeviceWatch;
class GuardianWatch;
class RobotStation;
class RobotStore;

// The app's robots: the one device watch, STOP ALL and the match gate. What reaches
// them from outside a window (the command core) is made on the fleet and told of
// each robot by its signals.
// What each robot keeps across runs is its store's. Created before the window and
// ended after it.
class RobotFleet : public QObject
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
    // Where the robots' settings are kept.
    RobotStore *store() const { return m_store; }
    // The first robot takes the settings file's stored settings; the others come from
    // the robots file at `path` (none when empty), not connected (RobotStore::load).
    void loadRobots(const QString &path);
    // What the robots file holds that Quorvel could not use, in words, one a line; empty when none.
    QList<UserText> robotsFileProblems() const;
    // The lines of the robots file that could not be used: {"line": N, "why": WORDS}.
    QJsonArray unreadableLines() const;

    // A new robot starts with the first robot's stored line settings (another baud row
    // when baudRow is one), its own from then on.
    // Scripts read the English; a window shows the try's words in the user's language.
    QString addRobot(const QString &name, const QString &port, RobotModel model, int baudRow = -1);
    UserText tryAddRobot(const QString &name, const QString &port, RobotModel model, int baudRow = -1);
    QString removeRobot(const QString &name);
    UserText tryRemoveRobot(const QString &name);
    // Each change is kept in the robots file at once, or not made: empty words when
    // done, else why not.
    UserText renameRobot(RobotStation *robot, const QString &name);
    UserText recolourRobot(RobotStation *robot, const QString &colour);
    // Every input bound to the robot shows itself for about a second.
    void identify(RobotStation *robot);
    // The latch: until the desk resumes, every source's press is refused.
    void stopAll();
    void resume();
    bool isStopped() const { return m_stopped; }
    // A further reason a robot's presses are refused (a match not running): its
    // words, or empty while the robot may be driven.
    void setMatchGate(std::function<QString(const RobotStation *)> gate) { m_matchGate = std::move(gate); }
    // The match clock: "arm" (with "seconds", "rounds", "countdown", "between",
    // "robots"), "start", "pause", "resume", "abort" or "state". Empty words when
    // done, else why not; *state is the clock afterwards.
    QString match(const QString &action, const QJsonObject &arguments, QJsonObject *state);
    // The motion on several robots in step, one part each (robot/RobotFleetMotions.cpp).
    // Its own refusals in both languages; what the motion's file and player say, in English.
    UserText playTogether(const QStringList &robots, const QString &name, MotionPlayer::Options options);
    // The app's fleet keeps the guardian process going; null for a private one.
    GuardianWatch *guardianWatch() const { return m_guardian; }

    // Not on the way to the first paint: udev takes a moment to set up. Once.
    void watchDevices();

signals:
    void stoppedChanged(bool stopped);
    // The robot is there, before its views hear of it (robotAdded).
    void robotJoined(RobotStation *robot);
    void robotAdded(RobotStation *robot);
    // The robot is about to go, with its release: its views go first.
    void robotRemoving(RobotStation *robot);
    // After its views, before its release.
    void robotLeaving(RobotStation *robot);
    // The robot is already gone.
    void robotRemoved(const QString &name);
    // Once the robot answers to its new name.
    void robotRenamed(const QString &from, const QString &to);
    // Its name or colour changed.
    void robotChanged(RobotStation *robot);
    void identifyRequested(RobotStation *robot);
    // The match clock as it is after each change (not each tick of the round).
    void matchChanged(const QJsonObject &state);
    // First thing as the fleet ends, its robots all still there.
    void ending();
    // robotsFileProblems() changed.
    void robotsFileChanged();
    // After the robots have heard of it.
    void deviceAdded(const QString &device);
    void deviceRemoved(const QString &device);

private:
    // Every robot's common wiring: the STOP ALL gate, one port a robot.
    void join(RobotStation *robot);
    RobotStation *makeRobot(const RobotsFile::Entry &entry);
    QString nextName() const;
    QString nextColour() const;

    RobotStation *m_robot;
    QList<RobotStation *> m_robots; // the first first
    RobotStore *m_store;
    bool m_stopped = false;
    std::function<QString(const RobotStation *)> m_matchGate;
    QPointer<DeviceWatch> m_watch;
    GuardianWatch *m_guardian = nullptr;
};
