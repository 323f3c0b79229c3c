/*
 * Builds one dispatcher and a desk for each robot of a fleet, then follows the fleet's signals so
 * that both keep up as robots join, leave or get new names. Requests come down through the
 * dispatcher to a desk, or through the fleet methods here, which hand them on to the fleet. News
 * goes up the other way: traffic, match changes, stops and identify calls reach the dispatcher,
 * which signals them to watchers. Ownership decides the order of ending: the first desk belongs to
 * this object and owns the dispatcher, while the other desks belong to their robots.
 */
#include "control/ControlCore.h"

#include "control/ControlDispatcher.h"
#include "control/ControlRemote.h"
#include "control/LocalControlServer.h"
#include "control/RobotDesk.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "robot/RobotTraffic.h"
#include "robot/UserNotices.h"
#include "serial/GuardianWatch.h"
#include "settings/AppFiles.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>

#include <cstdio>

ControlCore *ControlCore::of(RobotFleet &fleet)
{
    // The constructor makes the core a child of the fleet, so a second call finds the first one's
    // core here and a fleet does not get two.
    if (ControlCore *core = find(fleet))
        return core;
    return new ControlCore(fleet);
}

ControlCore *ControlCore::find(const RobotFleet &fleet)
{
    return fleet.findChild<ControlCore *>(QString(), Qt::FindDirectChildrenOnly);
}

ControlCore::ControlCore(RobotFleet &fleet)
    : QObject(&fleet)
    , m_fleet(fleet)
{
    RobotStation *first = fleet.robot();
    // This desk is the core's child, not its robot's as the later ones are, and it is the
    // dispatcher's parent: deleting it ends both.
    auto *desk = new RobotDesk(*first, this);
    m_dispatcher = new ControlDispatcher(first->hold(), *desk, desk);
    m_desks << desk;
    // Comes after m_dispatcher is set, because join connects to it and hands it to the robot's
    // source namer.
    join(first, desk);
    m_dispatcher->setFleet(this);
    // The dispatcher's constructor has already taken the first robot, under the name "1", so the
    // loop starts at the second.
    for (RobotStation *robot : fleet.robots().mid(1)) {
        auto *own = new RobotDesk(*robot, robot);
        m_desks << own;
        m_dispatcher->addRobot(robot->name(), robot->hold(), *own);
        join(robot, own);
    }
    // Clients pinned to a robot, phones among them, keep it under its new name.
    connect(&fleet, &RobotFleet::robotRenamed, m_dispatcher, &ControlDispatcher::renameRobot);
    connect(&fleet, &RobotFleet::robotJoined, this, [this](RobotStation *robot) {
        auto *own = new RobotDesk(*robot, robot);
        // setRemote reaches only the desks listed at the time, so a robot that joins later gets
        // the remembered remote here; it is null until one was set.
        own->setRemote(m_remote);
        m_desks << own;
        m_dispatcher->addRobot(robot->name(), robot->hold(), *own);
        join(robot, own);
    });
    // Its clients' presses end, then the robot itself with its release.
    connect(&fleet, &RobotFleet::robotLeaving, this, [this](RobotStation *robot) {
        // While the robot's hold and desk still exist: the dispatcher ends the presses on that
        // hold and drops its connections to both.
        m_dispatcher->removeRobot(robot->name());
        // Only takes the desk off the list. It is the robot's child and is deleted with it, and
        // setRemote must not reach it after that.
        m_desks.removeOne(deskOf(robot));
    });
    connect(&fleet, &RobotFleet::stoppedChanged, m_dispatcher, &ControlDispatcher::stoppedChanged);
    // Its phones hear it as an event.
    connect(&fleet, &RobotFleet::identifyRequested, m_dispatcher,
            [this](RobotStation *robot) { m_dispatcher->identify(robot->name()); });
    // Watchers hear each change of the match clock (not each tick of the round).
    connect(&fleet, &RobotFleet::matchChanged, m_dispatcher, [this](QJsonObject event) {
        // The event is taken by value, so this member goes into a copy of the fleet's object. The
        // empty robot name below sends the line to every watcher.
        event.insert(QStringLiteral("event"), QStringLiteral("match"));
        emit m_dispatcher->eventLine(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n', QString());
    });
    // Phones and clients first: their holds end while the robots are still there.
    connect(&fleet, &RobotFleet::ending, this, [this] { delete this; });
    // Whatever happens to the guardian, the robots stay guarded; clients see whether they are.
    if (GuardianWatch *guardian = fleet.guardianWatch()) {
        // The function is asked again for each status reply, so a reply shows the guardian's state
        // at that moment and not the state at start.
        m_dispatcher->setStatusMember(QStringLiteral("guardian"), [guardian]() -> QJsonValue {
            return QJsonObject{{QLatin1String("running"), guardian->isRunning()},
                               {QLatin1String("restarts"), guardian->restarts()}};
        });
    }
}

// Waiting for QObject to delete the children would also work through the first desk, but only
// after this class's own members are gone. Deleting it here ends the dispatcher, its child, while
// m_desks and m_fleet can still be used; the desk leaves the parent's child list, so it is not
// deleted twice.
ControlCore::~ControlCore()
{
    // The first desk, and with it the dispatcher, before the robots.
    delete m_desks.first();
}

void ControlCore::join(RobotStation *robot, RobotDesk *desk)
{
    Q_UNUSED(desk)
    // Scripts that watch a robot's traffic hear each line; nothing is made for nobody.
    connect(robot->traffic(), &RobotTraffic::lineAppended, m_dispatcher, [this, robot](const TrafficLine &line) {
        // Asked for each line, so watching may start or stop at any time without a change to this
        // connection.
        if (m_dispatcher->hasTrafficWatchers())
            emit m_dispatcher->trafficLine(line.event(robot->name()) + '\n', robot->name());
    });
    // The robot keeps this function and may outlive the dispatcher, so it holds a QPointer, which
    // turns null by itself; from then on the answer is an empty name.
    robot->setSourceNamer([dispatcher = QPointer<ControlDispatcher>(m_dispatcher)](const PadSource &source) {
        if (source.kind != PadSource::Client || !dispatcher)
            return QString();
        // A client that has already gone counts as a user's here, so its source is called
        // "client".
        switch (dispatcher->ownerOf(source.id)) {
        case ControlDispatcher::Owner::Device: return QStringLiteral("phone");
        case ControlDispatcher::Owner::Broker: return QStringLiteral("broker");
        case ControlDispatcher::Owner::Referee: return QStringLiteral("referee");
        case ControlDispatcher::Owner::User: break;
        }
        return QStringLiteral("client");
    });
}

RobotDesk *ControlCore::deskOf(const RobotStation *robot) const
{
    // Compares stations and not names, so a rename does not matter. Null when no desk on the list
    // serves the robot.
    for (RobotDesk *desk : m_desks) {
        if (desk->station() == robot)
            return desk;
    }
    return nullptr;
}

void ControlCore::setRemote(ControlRemote *remote)
{
    // Remembered for the desks of robots that join later.
    m_remote = remote;
    for (RobotDesk *desk : std::as_const(m_desks))
        desk->setRemote(remote);
}

QJsonObject ControlCore::robotState(RobotStation &robot) const
{
    return m_dispatcher->describe(robot.name());
}

QJsonArray ControlCore::robotList() const
{
    QJsonArray list;
    for (RobotStation *robot : m_fleet.robots())
        list.append(robotState(*robot));
    return list;
}

QString ControlCore::addRobot(const QString &name, const QString &port, RobotModel model, int baudRow)
{
    return m_fleet.addRobot(name, port, model, baudRow);
}

QJsonArray ControlCore::unreadableLines() const
{
    return m_fleet.unreadableLines();
}

QString ControlCore::removeRobot(const QString &name)
{
    return m_fleet.removeRobot(name);
}

void ControlCore::stopAll()
{
    m_fleet.stopAll();
}

void ControlCore::resume()
{
    m_fleet.resume();
}

QString ControlCore::playTogether(const QStringList &robots, const QString &name, MotionPlayer::Options options)
{
    return m_fleet.playTogether(robots, name, options).english();
}

QString ControlCore::match(const QString &action, const QJsonObject &arguments, QJsonObject *state)
{
    return m_fleet.match(action, arguments, state);
}

void ControlCore::listen(const QString &path)
{
    // A child of the dispatcher, so a server that listens ends with it and needs no pointer here.
    auto *server = new LocalControlServer(*m_dispatcher, m_dispatcher);
    if (!server->listen(path.isEmpty() ? AppFiles::controlSocket() : path)) {
        std::fprintf(stderr, "quorvel: no control socket: %s\n", qPrintable(server->failure()));
        UserNotices::post(UserNotices::Desk,
                          QCoreApplication::translate("RobotFleet", "No control socket: %1. Scripts (quorvel-ctl) "
                                                                    "cannot reach this window. If another Quorvel is "
                                                                    "running, use that one, or quit it and start "
                                                                    "this one again.")
                              .arg(server->failureWords().shown()));
        // Last, because both messages above read the reason from the server.
        delete server;
    }
}
