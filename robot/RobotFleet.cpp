#include "robot/RobotFleet.h"

#include "control/ControlDispatcher.h"
#include "control/ListenAddress.h"
#include "control/LocalControlServer.h"
#include "control/Protocol.h"
#include "motion/MotionPlayer.h"
#include "pad/PadHold.h"
#include "remote/RemoteHost.h"
#include "robot/RobotDesk.h"
#include "robot/RobotStation.h"
#include "robot/RobotsFile.h"
#include "robot/UserNotices.h"
#include "serial/DeviceWatch.h"
#include "serial/SerialLink.h"
#include "settings/AppFiles.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cstdio>
#include <iterator>

namespace {

RobotFleet *appFleet = nullptr;

// Six that tell robots apart at a glance, on a light or a dark theme.
const char *const palette[] = {"#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4", "#42d4f4"};

} // namespace

RobotFleet::RobotFleet(Scope scope, QObject *parent)
    : QObject(parent)
    , m_robot(new RobotStation(this))
    , m_desk(new RobotDesk(*m_robot, this))
    , m_dispatcher(new ControlDispatcher(m_robot->hold(), *m_desk, m_desk))
    , m_remote(new RemoteHost(*m_dispatcher, m_dispatcher))
{
    m_robot->setColour(QLatin1String(palette[0]));
    m_robots << m_robot;
    m_desks << m_desk;
    join(m_robot);
    m_dispatcher->setFleet(this);
    m_desk->setRemoteHost(m_remote);
    // Clients pinned to a robot, phones among them, keep it under its new name.
    connect(this, &RobotFleet::robotRenamed, m_dispatcher, &ControlDispatcher::renameRobot);
    if (scope == App && !appFleet)
        appFleet = this;
}

RobotFleet::~RobotFleet()
{
    if (appFleet == this)
        appFleet = nullptr;
    // Phones and clients first: their holds end while the robots are still there.
    delete m_desk;
    // The others, each with its release, before the fleet's own children go.
    for (RobotStation *robot : m_robots.mid(1))
        delete robot;
}

void RobotFleet::join(RobotStation *robot)
{
    robot->hold().setStopGate([this] { return m_stopped; });
    QPointer<RobotStation> self(robot);
    robot->setPortUser([this, self](const QString &port) {
        for (RobotStation *other : std::as_const(m_robots)) {
            if (other != self && (other->isConnected() || other->isConnecting()) && other->link()->deviceName() == port)
                return other->name();
        }
        return QString();
    });
}

RobotStation *RobotFleet::robot(const QString &name) const
{
    for (RobotStation *robot : m_robots) {
        if (robot->name() == name)
            return robot;
    }
    return nullptr;
}

RobotStation *RobotFleet::makeRobot(const QString &name, const QString &colour, Robot model, const QString &port)
{
    auto *robot = new RobotStation(this);
    robot->setName(name);
    robot->setColour(colour);
    robot->setModel(model);
    robot->setChosenPort(port);
    robot->setDeviceWatch(m_watch);
    join(robot);
    auto *desk = new RobotDesk(*robot, robot);
    // Until it has a window of its own: the robots of one room run their lines alike.
    desk->followLineOf(m_robot);
    desk->setRemoteHost(m_remote);
    m_robots << robot;
    m_desks << desk;
    m_dispatcher->addRobot(name, robot->hold(), *desk);
    connect(robot, &RobotStation::modelChanged, this, &RobotFleet::save);
    connect(robot, &RobotStation::chosenPortChanged, this, &RobotFleet::save);
    return robot;
}

void RobotFleet::loadRobots(const QString &path)
{
    m_file = path;
    if (path.isEmpty())
        return;
    QStringList taken;
    for (RobotStation *robot : std::as_const(m_robots))
        taken << robot->name();
    for (const RobotsFile::Entry &e : RobotsFile::read(path, taken)) {
        if (m_robots.size() > RobotsFile::MaxRobots)
            break;
        emit robotAdded(makeRobot(e.name, e.colour, e.model, e.port));
    }
}

QString RobotFleet::nextName() const
{
    for (int n = 2;; ++n) {
        if (!robot(QString::number(n)))
            return QString::number(n);
    }
}

QString RobotFleet::nextColour() const
{
    for (const char *colour : palette) {
        bool used = false;
        for (RobotStation *robot : m_robots)
            used = used || robot->colour() == QLatin1String(colour);
        if (!used)
            return QLatin1String(colour);
    }
    return QLatin1String(palette[m_robots.size() % std::size(palette)]);
}

QString RobotFleet::addRobot(const QString &name, const QString &port, Robot model)
{
    const QString chosen = name.isEmpty() ? nextName() : name;
    if (const QString problem = RobotsFile::nameProblem(chosen); !problem.isEmpty())
        return problem;
    if (robot(chosen))
        return QStringLiteral("there is already a robot named \"%1\"").arg(chosen);
    if (m_robots.size() > RobotsFile::MaxRobots)
        return QStringLiteral("Quorvel drives at most %1 robots").arg(RobotsFile::MaxRobots + 1);
    RobotStation *robot = makeRobot(chosen, nextColour(), model, port);
    save();
    emit robotAdded(robot);
    return {};
}

QString RobotFleet::removeRobot(const QString &name)
{
    RobotStation *gone = robot(name);
    if (!gone)
        return QStringLiteral("no robot named \"%1\"").arg(name);
    if (gone == m_robot)
        return QStringLiteral("the first robot cannot be removed");
    emit robotRemoving(gone);
    // Its clients' presses end, then the robot itself with its release.
    m_dispatcher->removeRobot(name);
    const int index = m_robots.indexOf(gone);
    m_robots.removeAt(index);
    m_desks.removeAt(index);
    gone->standDown();
    delete gone;
    save();
    emit robotRemoved(name);
    return {};
}

bool RobotFleet::saveRobots() const
{
    if (m_file.isEmpty())
        return true;
    QList<RobotsFile::Entry> entries;
    for (RobotStation *robot : m_robots.mid(1))
        entries << RobotsFile::Entry{robot->name(), robot->colour(), robot->model(), robot->chosenPort()};
    if (RobotsFile::write(m_file, entries))
        return true;
    std::fprintf(stderr, "quorvel: could not write %s\n", qPrintable(m_file));
    UserNotices::post(UserNotices::Robots,
                      QCoreApplication::translate("RobotFleet", "Quorvel could not write the robots file %1, so the "
                                                                "robots as they are now will not be there at the next "
                                                                "start. Make room on the disk or let Quorvel write "
                                                                "that folder, then change any robot to save them.")
                          .arg(m_file));
    return false;
}

RobotDesk *RobotFleet::deskOf(const RobotStation *robot) const
{
    const int index = m_robots.indexOf(const_cast<RobotStation *>(robot));
    return index < 0 ? nullptr : m_desks[index];
}

QString RobotFleet::renameRobot(RobotStation *robot, const QString &name)
{
    if (!m_robots.contains(robot))
        return QStringLiteral("no such robot");
    const QString from = robot->name();
    if (name == from)
        return {};
    if (robot == m_robot)
        return QStringLiteral("the first robot keeps its name");
    if (const QString problem = RobotsFile::nameProblem(name); !problem.isEmpty())
        return problem;
    if (this->robot(name))
        return QStringLiteral("there is already a robot named \"%1\"").arg(name);
    robot->setName(name);
    save();
    emit robotRenamed(from, name);
    emit robotChanged(robot);
    return {};
}

QString RobotFleet::recolourRobot(RobotStation *robot, const QString &colour)
{
    if (!m_robots.contains(robot))
        return QStringLiteral("no such robot");
    if (robot == m_robot)
        return QStringLiteral("the first robot keeps its colour");
    if (!RobotsFile::isColour(colour))
        return QStringLiteral("a colour is #rrggbb");
    robot->setColour(colour.toLower());
    save();
    emit robotChanged(robot);
    return {};
}

void RobotFleet::identify(RobotStation *robot)
{
    if (!m_robots.contains(robot))
        return;
    // Its phones hear it as an event; its pads and its window from the signal.
    m_dispatcher->identify(robot->name());
    emit identifyRequested(robot);
}

void RobotFleet::giveOwnLine(RobotStation *robot)
{
    if (RobotDesk *desk = deskOf(robot))
        desk->followLineOf(nullptr);
}

QJsonObject RobotFleet::robotState(RobotStation &robot) const
{
    const QString motion = robot.player()->name();
    return QJsonObject{
        {QLatin1String("connected"), robot.isConnected()},
        {QLatin1String("port"), Protocol::portValue(robot.isConnected() ? robot.portName() : robot.chosenPort())},
        {QLatin1String("model"), Protocol::robotName(robot.model())},
        {QLatin1String("held"), Protocol::buttonValue(robot.hold().heldButton())},
        {QLatin1String("motion"), motion.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(motion)},
    };
}

QJsonArray RobotFleet::robotList() const
{
    QJsonArray list;
    for (RobotStation *robot : m_robots) {
        QJsonObject state = robotState(*robot);
        state.insert(QLatin1String("name"), robot->name());
        state.insert(QLatin1String("colour"), robot->colour());
        list.append(state);
    }
    return list;
}

void RobotFleet::stopAll()
{
    const bool was = m_stopped;
    m_stopped = true;
    // Every robot's release at once, before anything else can press again.
    for (RobotStation *robot : std::as_const(m_robots)) {
        robot->player()->stop();
        robot->hold().end();
    }
    if (!was) {
        m_dispatcher->stoppedChanged(true);
        emit stoppedChanged(true);
    }
}

void RobotFleet::resume()
{
    if (!m_stopped)
        return;
    m_stopped = false;
    m_dispatcher->stoppedChanged(false);
    emit stoppedChanged(false);
}

RobotFleet *RobotFleet::app()
{
    return appFleet;
}

void RobotFleet::watchDevices()
{
    if (m_watch)
        return;
    m_watch = new DeviceWatch(this);
    m_watch->setObjectName(QStringLiteral("DeviceWatch"));
    for (RobotStation *robot : std::as_const(m_robots))
        robot->setDeviceWatch(m_watch);
    connect(m_watch, &DeviceWatch::deviceAdded, this, [this](const QString &device) {
        for (RobotStation *robot : std::as_const(m_robots))
            robot->deviceAdded(device);
        emit deviceAdded(device);
    });
    connect(m_watch, &DeviceWatch::deviceRemoved, this, &RobotFleet::deviceRemoved);
}

void RobotFleet::listen(const QString &path, const QString &remote)
{
    auto *server = new LocalControlServer(*m_dispatcher, m_dispatcher);
    if (!server->listen(path.isEmpty() ? AppFiles::controlSocket() : path)) {
        std::fprintf(stderr, "quorvel: no control socket: %s\n", qPrintable(server->failure()));
        UserNotices::post(UserNotices::Desk,
                          QCoreApplication::translate("RobotFleet", "No control socket: %1. Scripts (quorvel-ctl) "
                                                                    "cannot reach this window. If another Quorvel is "
                                                                    "running, use that one, or quit it and start "
                                                                    "this one again.")
                              .arg(server->failure()));
        delete server;
    }
    if (remote.isEmpty())
        return;
    const std::optional<ListenAddress> where = ListenAddress::parse(remote);
    const QString error =
        where ? m_remote->switchOn(where->host, where->port) : QStringLiteral("%1 is not [ADDRESS:]PORT").arg(remote);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "quorvel: no phone remote: %s\n", qPrintable(error));
        UserNotices::post(UserNotices::Desk,
                          QCoreApplication::translate("RobotFleet", "No phone remote: %1. Choose another port in "
                                                                    "the phone remote's window (Ctrl+P).")
                              .arg(error));
    }
}
