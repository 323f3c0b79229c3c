#include "robot/RobotFleet.h"

#include "motion/MotionPlayer.h"
#include "pad/ButtonNames.h"
#include "pad/PadHold.h"
#include "robot/RobotStation.h"
#include "robot/RobotStore.h"
#include "robot/RobotTraffic.h"
#include "robot/RobotsFile.h"
#include "robot/UserNotices.h"
#include "serial/DeviceWatch.h"
#include "serial/GuardianWatch.h"
#include "serial/NetworkAddress.h"
#include "serial/PortIdentity.h"
#include "serial/SerialLink.h"
#include "settings/AppFiles.h"
#include "settings/Module1.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <iterator>

namespace {

// Set by the first fleet made with scope App and kept until that one is destroyed; a later App
// fleet does not replace it.
RobotFleet *appFleet = nullptr;

// Six that tell robots apart at a glance, on a light or a dark theme.
const char *const palette[] = {"#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4", "#42d4f4"};

} // namespace

RobotFleet::RobotFleet(Scope scope, QObject *parent)
    : QObject(parent)
    , m_robot(new RobotStation(this))
{
    m_store = new RobotStore(*m_robot, this);
    connect(m_store, &RobotStore::problemsChanged, this, &RobotFleet::robotsFileChanged);
    m_robot->setColour(QLatin1String(palette[0]));
    m_robots << m_robot;
    join(m_robot);
    if (scope == App && !appFleet) {
        appFleet = this;
        // Whatever happens to the guardian, the robots stay guarded; clients see whether they are.
        m_guardian = new GuardianWatch(this);
    }
}

RobotFleet::~RobotFleet()
{
    if (appFleet == this)
        appFleet = nullptr;
    // Phones and clients first: their holds end while the robots are still there.
    emit ending();
    // The others, each with its release, before the fleet's own children go.
    for (RobotStation *robot : m_robots.mid(1))
        delete robot;
}

void RobotFleet::join(RobotStation *robot)
{
    const auto matchWords = [this, robot] { return m_matchGate ? m_matchGate(robot) : QString(); };
    robot->hold().setStopGate([this, matchWords] { return m_stopped || !matchWords().isEmpty(); },
                              [this, matchWords] { return m_stopped ? QString() : matchWords(); });
    QPointer<RobotStation> self(robot);
    // A port is the device itself: a link, a by-id path or another spelling of the
    // same path names the same one. What a network name leads to is known only once it
    // is looked up, so the link itself asks, with what it reached, on every way it opens.
    robot->setPortUser([this, self](const QString &port) {
        const QString identity = NetworkAddress::isNetworkName(port) ? QString() : PortIdentity::ofPath(port);
        for (RobotStation *other : std::as_const(m_robots)) {
            if (other == self || !(other->isConnected() || other->isConnecting()))
                continue;
            if (other->link()->deviceName() == port
                || (!identity.isEmpty() && other->link()->portIdentity() == identity))
                return other->name();
        }
        return QString();
    });
    robot->link()->setClaimCheck([this, self](const QString &identity) {
        for (RobotStation *other : std::as_const(m_robots)) {
            if (other != self && other->link()->portIdentity() == identity)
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

RobotStation *RobotFleet::makeRobot(const RobotsFile::Entry &entry)
{
    auto *robot = new RobotStation(this);
    // Its own settings from the start, kept from then on.
    m_store->give(*robot, entry);
    robot->setDeviceWatch(m_watch);
    join(robot);
    m_robots << robot;
    emit robotJoined(robot);
    return robot;
}

void RobotFleet::loadRobots(const QString &path)
{
    // Once: a later load must not put the file's older values over the robot's.
    if (!m_store->firstLoaded())
        m_store->loadFirst(*m_robot);
    for (const RobotsFile::Entry &e : m_store->load(path))
        emit robotAdded(makeRobot(e));
}

QList<UserText> RobotFleet::robotsFileProblems() const
{
    return m_store->problems();
}

QJsonArray RobotFleet::unreadableLines() const
{
    return m_store->unreadableLines();
}

// Starts at 2 because the first robot is named "1" by default, and fills gaps: with 1, 2 and 4
// taken it gives 3.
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
        // A removed robot's colour becomes free again, and the earliest free one in the palette is
        // taken.
        if (!used)
            return QLatin1String(colour);
    }
    // Reached when all six are in use, so colours repeat: seven robots give 7 % 6 = 1, the second
    // colour.
    return QLatin1String(palette[m_robots.size() % std::size(palette)]);
}

QString RobotFleet::addRobot(const QString &name, const QString &port, RobotModel model, int baudRow)
{
    return tryAddRobot(name, port, model, baudRow).english();
}

UserText RobotFleet::tryAddRobot(const QString &name, const QString &port, RobotModel model, int baudRow)
{
    const QString chosen = name.isEmpty() ? nextName() : name;
    if (const UserText problem = RobotsFile::checkNewName(chosen); !problem.isEmpty())
        return problem;
    if (robot(chosen))
        return UserText::translate("RobotFleet", "there is already a robot named \"%1\"").arg(chosen);
    if (m_robots.size() > RobotsFile::MaxRobots)
        return UserText::translate("RobotFleet", "Quorvel drives at most %1 robots")
            .arg(QString::number(RobotsFile::MaxRobots + 1));
    LineSettings line = m_store->firstStoredLine();
    if (baudRow >= 0)
        line.baudRow = baudRow;
    const RobotsFile::Entry entry{chosen, nextColour(), model, port, line};
    // Kept first: a robot the file cannot keep is not added.
    const UserText error = m_store->add(entry);
    if (!error.isEmpty())
        return UserText::translate("RobotFleet", "robot \"%1\" not added: %2").arg(chosen, error);
    RobotStation *robot = makeRobot(entry);
    emit robotAdded(robot);
    return {};
}

QString RobotFleet::removeRobot(const QString &name)
{
    return tryRemoveRobot(name).english();
}

UserText RobotFleet::tryRemoveRobot(const QString &name)
{
    RobotStation *gone = robot(name);
    if (!gone)
        return UserText::translate("RobotFleet", "no robot named \"%1\"").arg(name);
    if (gone == m_robot)
        return UserText::translate("RobotFleet", "the first robot cannot be removed");
    // Gone from the file first: a robot that would come back at the next start stays.
    const UserText error = m_store->remove(name);
    if (!error.isEmpty())
        return UserText::translate("RobotFleet", "robot \"%1\" not removed: %2").arg(name, error);
    emit robotRemoving(gone);
    // Its clients' presses end, then the robot itself with its release.
    emit robotLeaving(gone);
    m_robots.removeAll(gone);
    m_store->forget(gone);
    gone->standDown();
    delete gone;
    emit robotRemoved(name);
    return {};
}

UserText RobotFleet::renameRobot(RobotStation *robot, const QString &name)
{
    if (!m_robots.contains(robot))
        return UserText::translate("RobotFleet", "no such robot");
    const QString from = robot->name();
    if (name == from)
        return {};
    if (robot == m_robot)
        return UserText::translate("RobotFleet", "the first robot keeps its name");
    if (const UserText problem = RobotsFile::checkNewName(name); !problem.isEmpty())
        return problem;
    if (this->robot(name))
        return UserText::translate("RobotFleet", "there is already a robot named \"%1\"").arg(name);
    const UserText error = m_store->rename(*robot, name);
    if (!error.isEmpty())
        return error;
    robot->setName(name);
    emit robotRenamed(from, name);
    emit robotChanged(robot);
    return {};
}

UserText RobotFleet::recolourRobot(RobotStation *robot, const QString &colour)
{
    if (!m_robots.contains(robot))
        return UserText::translate("RobotFleet", "no such robot");
    if (robot == m_robot)
        return UserText::translate("RobotFleet", "the first robot keeps its colour");
    if (!RobotsFile::isColour(colour))
        return UserText::translate("RobotFleet", "a colour is #rrggbb");
    const QString lower = colour.toLower();
    const UserText error = m_store->recolour(*robot, lower);
    if (!error.isEmpty())
        return error;
    robot->setColour(lower);
    emit robotChanged(robot);
    return {};
}

void RobotFleet::identify(RobotStation *robot)
{
    if (!m_robots.contains(robot))
        return;
    // Its phones, its pads and its window hear it from the signal.
    emit identifyRequested(robot);
}

void RobotFleet::stopAll()
{
    const bool was = m_stopped;
    m_stopped = true;
    // Every robot's release at once, before anything else can press again.
    for (RobotStation *robot : std::as_const(m_robots)) {
        const PadHold::Because why(robot->hold(), PadHold::Cause::StopAll);
        robot->player()->stop();
        robot->hold().end();
    }
    if (!was)
        emit stoppedChanged(true);
}

void RobotFleet::resume()
{
    if (!m_stopped)
        return;
    m_stopped = false;
    emit stoppedChanged(false);
}

RobotFleet *RobotFleet::app()
{
    return appFleet;
}

void RobotFleet::watchDevices()
{
    // A second watch would report each device twice, so later calls do nothing.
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
