#include "robot/RobotFleet.h"

#include "motion/MotionPlayer.h"
#include "pad/ButtonNames.h"
#include "pad/PadHold.h"
#include "robot/RobotStation.h"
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

RobotFleet *appFleet = nullptr;

// Six that tell robots apart at a glance, on a light or a dark theme.
const char *const palette[] = {"#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4", "#42d4f4"};

} // namespace

RobotFleet::RobotFleet(Scope scope, QObject *parent)
    : QObject(parent)
    , m_robot(new RobotStation(this))
{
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
    robot->setName(entry.name);
    robot->setColour(entry.colour);
    robot->setModel(entry.model);
    robot->setChosenPort(entry.port);
    // Its own line from the start: the file's, else the first robot's stored one.
    const LineSettings line = entry.line.value_or(firstStoredLine());
    robot->setLineSettings(line);
    m_storedLines.insert(robot, line);
    robot->setDeviceWatch(m_watch);
    join(robot);
    m_robots << robot;
    emit robotJoined(robot);
    connect(robot, &RobotStation::modelChanged, this, [this, robot] { save(robot); });
    connect(robot, &RobotStation::chosenPortChanged, this, [this, robot] { save(robot); });
    return robot;
}

LineSettings RobotFleet::firstStoredLine() const
{
    return Module1::gPref ? Module1::gPref->lineSettings() : m_robot->lineSettings();
}

LineSettings RobotFleet::storedLine(const RobotStation *robot) const
{
    return robot == m_robot ? firstStoredLine() : m_storedLines.value(robot, firstStoredLine());
}

RobotsFile::Entry RobotFleet::entryOf(const RobotStation *robot) const
{
    return {robot->name(), robot->colour(), robot->model(), robot->chosenPort(), storedLine(robot)};
}

UserText RobotFleet::write(const std::function<UserText(RobotsFile::Contents &)> &change)
{
    if (m_file.isEmpty())
        return {};
    RobotsFile::Contents now;
    UserText refused;
    const QString error = RobotsFile::update(
        m_file, {m_robot->name()},
        [&](RobotsFile::Contents &file) {
            refused = change(file);
            return refused.english();
        },
        &now);
    if (!error.isEmpty())
        return refused.isEmpty() ? UserText(error) : refused;
    bool same = m_fileProblem.isEmpty() && now.unreadable.size() == m_unreadable.size();
    for (int i = 0; same && i < now.unreadable.size(); ++i)
        same = now.unreadable[i].line == m_unreadable[i].line
            && now.unreadable[i].why.english() == m_unreadable[i].why.english();
    if (!same) {
        m_unreadable = now.unreadable;
        m_fileProblem = {};
        emit robotsFileChanged();
    }
    return {};
}

void RobotFleet::loadRobots(const QString &path)
{
    m_file = path;
    if (path.isEmpty())
        return;
    QString error;
    const std::optional<RobotsFile::Contents> contents = RobotsFile::read(path, {m_robot->name()}, &error);
    if (!contents) {
        // Refused whole, and moved out of the way of the next write, never cut to fit.
        QString why;
        const QString aside = RobotsFile::setAside(path, &why);
        m_fileProblem = aside.isEmpty()
            ? UserText::translate("RobotFleet", "%1, so no robot was read from it, and it is left as it is (%2)")
                  .arg(error, why)
            : UserText::translate("RobotFleet", "%1, so no robot was read from it; it is kept as %2").arg(error, aside);
        std::fprintf(stderr, "quorvel: %s\n", qPrintable(m_fileProblem.english()));
        emit robotsFileChanged();
        return;
    }
    m_unreadable = contents->unreadable;
    for (const UserText &line : robotsFileProblems())
        std::fprintf(stderr, "quorvel: %s\n", qPrintable(line.english()));
    for (const RobotsFile::Entry &e : contents->robots)
        emit robotAdded(makeRobot(e));
    if (!m_unreadable.isEmpty())
        emit robotsFileChanged();
}

QList<UserText> RobotFleet::robotsFileProblems() const
{
    if (!m_fileProblem.isEmpty())
        return {m_fileProblem};
    QList<UserText> lines;
    // A thousand lines past the limit are said in a few.
    constexpr int most = 10;
    for (const RobotsFile::Unreadable &u : m_unreadable.mid(0, most))
        lines << UserText::translate("RobotFleet", "%1, line %2, is kept as it is but not used: %3")
                     .arg(m_file, QString::number(u.line), u.why);
    if (m_unreadable.size() > most)
        lines << UserText::translate("RobotFleet", "%1: %2 more lines are kept as they are but not used")
                     .arg(m_file, QString::number(m_unreadable.size() - most));
    return lines;
}

QJsonArray RobotFleet::unreadableLines() const
{
    QJsonArray list;
    if (!m_fileProblem.isEmpty())
        list.append(QJsonObject{{QLatin1String("why"), m_fileProblem.english()}});
    // Bounded, as a reply should be.
    constexpr int most = 100;
    for (const RobotsFile::Unreadable &u : m_unreadable.mid(0, most))
        list.append(QJsonObject{{QLatin1String("line"), u.line}, {QLatin1String("why"), u.why.english()}});
    if (m_unreadable.size() > most)
        list.append(QJsonObject{
            {QLatin1String("line"), m_unreadable[most].line},
            {QLatin1String("why"), QStringLiteral("and %1 more lines from here on").arg(m_unreadable.size() - most)}});
    return list;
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

QString RobotFleet::addRobot(const QString &name, const QString &port, Robot model, int baudRow)
{
    return tryAddRobot(name, port, model, baudRow).english();
}

UserText RobotFleet::tryAddRobot(const QString &name, const QString &port, Robot model, int baudRow)
{
    const QString chosen = name.isEmpty() ? nextName() : name;
    if (const UserText problem = RobotsFile::checkNewName(chosen); !problem.isEmpty())
        return problem;
    if (robot(chosen))
        return UserText::translate("RobotFleet", "there is already a robot named \"%1\"").arg(chosen);
    if (m_robots.size() > RobotsFile::MaxRobots)
        return UserText::translate("RobotFleet", "Quorvel drives at most %1 robots")
            .arg(QString::number(RobotsFile::MaxRobots + 1));
    LineSettings line = firstStoredLine();
    if (baudRow >= 0)
        line.baudRow = baudRow;
    const RobotsFile::Entry entry{chosen, nextColour(), model, port, line};
    // Kept first: a robot the file cannot keep is not added.
    const UserText error = write([&](RobotsFile::Contents &file) -> UserText {
        if (file.indexOf(chosen) >= 0)
            return UserText::translate("RobotFleet",
                                       "the robots file already keeps a robot named \"%1\" (another Quorvel added it)")
                .arg(chosen);
        if (file.robots.size() >= RobotsFile::MaxRobots)
            return UserText::translate("RobotFleet", "the robots file already keeps %1 robots")
                .arg(QString::number(RobotsFile::MaxRobots));
        file.robots << entry;
        return {};
    });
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
    const UserText error = write([&](RobotsFile::Contents &file) -> UserText {
        if (const int i = file.indexOf(name); i >= 0)
            file.robots.removeAt(i);
        return {};
    });
    if (!error.isEmpty())
        return UserText::translate("RobotFleet", "robot \"%1\" not removed: %2").arg(name, error);
    emit robotRemoving(gone);
    // Its clients' presses end, then the robot itself with its release.
    emit robotLeaving(gone);
    m_robots.removeAll(gone);
    m_storedLines.remove(gone);
    gone->standDown();
    delete gone;
    emit robotRemoved(name);
    return {};
}

UserText RobotFleet::keep(const RobotsFile::Entry &entry)
{
    return write([&](RobotsFile::Contents &file) -> UserText {
        if (const int i = file.indexOf(entry.name); i >= 0)
            file.robots[i] = entry;
        else
            file.robots << entry;
        return {};
    });
}

void RobotFleet::save(RobotStation *robot)
{
    if (const UserText error = keep(entryOf(robot)); !error.isEmpty()) {
        std::fprintf(stderr, "quorvel: robot \"%s\" is not kept: %s\n", qPrintable(robot->name()),
                     qPrintable(error.english()));
        UserNotices::post(UserNotices::Robots,
                          QCoreApplication::translate("RobotFleet",
                                                      "Robot \"%1\" as it is now will not be there at "
                                                      "the next start: %2. Make room on the disk or let "
                                                      "Quorvel write that folder, then change the robot "
                                                      "again to keep it.")
                              .arg(robot->name(), error.shown()));
    }
}

QString RobotFleet::saveRobot(RobotStation *robot, const LineSettings &line)
{
    if (!m_robots.contains(robot) || robot == m_robot)
        return QStringLiteral("no such robot");
    RobotsFile::Entry entry = entryOf(robot);
    entry.line = line;
    const QString error = keep(entry).english();
    if (error.isEmpty())
        m_storedLines.insert(robot, line);
    return error;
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
    RobotsFile::Entry entry = entryOf(robot);
    entry.name = name;
    const UserText error = write([&](RobotsFile::Contents &file) -> UserText {
        if (file.indexOf(name) >= 0)
            return UserText::translate("RobotFleet", "the robots file already keeps a robot named \"%1\"").arg(name);
        if (const int i = file.indexOf(from); i >= 0)
            file.robots[i].name = name;
        else
            file.robots << entry;
        return {};
    });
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
    RobotsFile::Entry entry = entryOf(robot);
    entry.colour = colour.toLower();
    const UserText error = write([&](RobotsFile::Contents &file) -> UserText {
        if (const int i = file.indexOf(entry.name); i >= 0)
            file.robots[i].colour = entry.colour;
        else
            file.robots << entry;
        return {};
    });
    if (!error.isEmpty())
        return error;
    robot->setColour(entry.colour);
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
