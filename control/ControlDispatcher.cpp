/*
 * Takes each client's request through a fixed line of checks and then to the handler that the
 * command table names. The checks are the owner's right to the command, its lateness, and the
 * robot it is for, where a pin overrides the default robot. Robots are found by name for requests
 * but remembered by a key that stays the same through renames; pins, plays and the default robot
 * all use it. Signals from each robot's hold and desk come back as event lines under the robot's
 * current name. When a client or robot goes, the presses tied to it are ended or forgotten here.
 */
#include "control/ControlDispatcher.h"

#include "control/CommandHandlers.h"
#include "control/CommandTable.h"
#include "control/ControlDesk.h"
#include "control/ControlFleet.h"
#include "control/ControlPads.h"
#include "pad/PadHold.h"
#include "serial/LineSettings.h"

#include <QJsonArray>
#include <QMetaMethod>

#include <utility>

using Protocol::Command;

namespace {

PadSource sourceOf(int client)
{
    return {PadSource::Client, client};
}

} // namespace

ControlDispatcher::ControlDispatcher(PadHold &hold, ControlDesk &desk, QObject *parent)
    : QObject(parent)
    , m_presses(new PressLeases(this))
    , m_handlers(std::make_unique<CommandHandlers>(*this))
{
    // m_lastKey starts at 0 and is raised before use, so this robot gets key 1. Key 0 therefore
    // belongs to no robot, which newClient relies on.
    addRobot(QStringLiteral("1"), hold, desk);
    m_defaultKey = m_robots.front()->key;
}

// The exchange makes m_presses null before the delete runs, so an allEnded signal raised meanwhile
// meets the null check in addRobot's handler and not a half-destroyed object.
ControlDispatcher::~ControlDispatcher()
{
    // Timed presses end with their dispatcher: nothing would release them later.
    delete std::exchange(m_presses, nullptr);
}

void ControlDispatcher::addRobot(const QString &name, PadHold &hold, ControlDesk &desk)
{
    // The context object is the receiver of this robot's three connections, so deleting it cuts
    // them all at once. The connection state taken from the desk now is what connectionShown
    // compares with later.
    auto robot = std::make_unique<Target>(
        Target{++m_lastKey, name, &hold, &desk, new QObject(this), desk.isConnected(), desk.portName()});
    // The robot lives on the heap behind a unique_ptr, so this pointer, which the handlers
    // capture, stays good when m_robots grows or shifts.
    Target *t = robot.get();
    // Every press and release passes here: no JSON is made while nobody watches.
    connect(&hold, &PadHold::heldChanged, t->context, [this, t](int button) {
        static const QMetaMethod signal = QMetaMethod::fromSignal(&ControlDispatcher::eventLine);
        if (isSignalConnected(signal))
            emit eventLine(Protocol::heldEvent(button, t->name), t->name);
    });
    // The hold ended every source's press (NEUTRAL, a disconnect): none on it is ours now.
    connect(&hold, &PadHold::allEnded, t->context, [this, t] {
        // Forgotten and not ended, since the hold has already let go. Presses whose hold is null
        // are cleared out along the way.
        const PadHold *ended = t->hold;
        if (m_presses)
            m_presses->forgetWhere([ended](int, const PressLeases::Press &p) { return !p.hold || p.hold == ended; });
    });
    connect(&desk, &ControlDesk::connectionShown, t->context,
            [this, t](bool connected, const QString &port) { connectionShown(*t, connected, port); });
    m_robots.push_back(std::move(robot));
    emit robotsChanged();
}

void ControlDispatcher::removeRobot(const QString &name)
{
    // Starts after the first robot, which cannot be removed: m_robots.front() is used as the
    // fallback throughout and needs the list never to be empty. The first robot's name, or an
    // unknown one, changes nothing.
    for (auto it = m_robots.begin() + 1; it < m_robots.end(); ++it) {
        if ((*it)->name != name)
            continue;
        const PadHold *hold = (*it)->hold;
        // Before the context is deleted, so the releases still go out to watchers as held events.
        m_presses->endWhere([hold](int, const PressLeases::Press &p) { return p.hold == hold; });
        // Its phones' pages hear why nothing they send is taken any more.
        emit eventLine(Protocol::robotEvent("removed", name), name);
        if ((*it)->key == m_defaultKey)
            m_defaultKey = m_robots.front()->key;
        // Before the erase, because the handlers tied to the context hold a pointer to this robot.
        delete (*it)->context;
        m_robots.erase(it);
        // After the erase, so that a listener asking for robotNames() no longer finds the robot.
        emit robotRemoved(name);
        emit robotsChanged();
        return;
    }
}

void ControlDispatcher::renameRobot(const QString &from, const QString &to)
{
    // An empty name would find the default robot here, so the check below turns it away, as it
    // does an empty or unchanged new name and one that another robot has. Nothing is signalled
    // then.
    Target *robot = target(from);
    if (!robot || from.isEmpty() || to.isEmpty() || from == to || target(to))
        return;
    robot->name = to;
    // Pins find their robot by key and would work without this; it only keeps the name they quote
    // if the robot is removed later.
    m_clients.renamed(robot->key, to);
    // Watchers follow the name first, so that they hear the event under it.
    emit robotRenamed(from, to);
    emit eventLine(Protocol::renamedEvent(from, to), to);
    emit robotsChanged();
}

bool ControlDispatcher::identify(const QString &robot)
{
    const Target *t = target(robot);
    if (!t)
        return false;
    emit eventLine(Protocol::robotEvent("identify", t->name), t->name);
    return true;
}

QStringList ControlDispatcher::robotNames() const
{
    QStringList names;
    for (const auto &robot : m_robots)
        names << robot->name;
    return names;
}

QString ControlDispatcher::defaultRobot() const
{
    const Target *robot = targetByKey(m_defaultKey);
    return robot ? robot->name : m_robots.front()->name;
}

QString ControlDispatcher::setDefaultRobot(const QString &name)
{
    // Unlike in a request, an empty name does not mean the current default here: it is refused as
    // unknown.
    const Target *robot = name.isEmpty() ? nullptr : target(name);
    if (!robot)
        return unknownRobots({name});
    // Choosing the present default again succeeds without a signal.
    if (robot->key != m_defaultKey) {
        m_defaultKey = robot->key;
        emit robotsChanged();
    }
    return {};
}

void ControlDispatcher::stoppedChanged(bool stopped)
{
    emit eventLine(Protocol::stoppedEvent(stopped), QString());
}

QString ControlDispatcher::robotNamed(const QString &name) const
{
    const Target *robot = target(name);
    return robot ? robot->name : QString();
}

bool ControlDispatcher::hasTrafficWatchers() const
{
    // A connection to trafficLine is what counts as a watcher, so a transport should connect only
    // while a client of its wants traffic.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ControlDispatcher::trafficLine);
    return isSignalConnected(signal);
}

QString ControlDispatcher::watchedBy(int client, const QString &name) const
{
    // Follows the same rule as targetFor, without the words. A client pinned to "2" gets "2" for
    // an empty name or for "2", and an empty string for "1".
    const ControlClients::Pin *pin = m_clients.pinOf(client);
    if (!pin)
        return robotNamed(name);
    const Target *robot = targetByKey(pin->key);
    return robot && (name.isEmpty() || name == robot->name) ? robot->name : QString();
}

ControlDispatcher::Target *ControlDispatcher::targetByKey(int key) const
{
    for (const auto &robot : m_robots) {
        if (robot->key == key)
            return robot.get();
    }
    return nullptr;
}

ControlDispatcher::Target *ControlDispatcher::targetFor(int client, const Protocol::Request &request,
                                                        QByteArray &error) const
{
    // A pin replaces the default robot: a client pinned to "2" that names none gets "2" even while
    // the default is "1". Exactly one of the result and `error` is filled.
    const ControlClients::Pin *pin = m_clients.pinOf(client);
    if (!pin) {
        Target *robot = target(request.target);
        if (!robot)
            error = Protocol::errorReply(request.id, unknownRobots({request.target}));
        return robot;
    }
    // A pinned client learns nothing of the other robots, not even their names.
    Target *robot = targetByKey(pin->key);
    // Built before the null check because both refusals below use it; for a removed robot the pin
    // still has the last name.
    const QString only = m_clients.ownerOf(client, Owner::User) == Owner::Device
        ? QStringLiteral("a phone drives only the robot it was paired for")
        : QStringLiteral("this topic drives the robot \"%1\" only").arg(robot ? robot->name : pin->name);
    if (!robot) {
        error = Protocol::errorReply(request.id,
                                     QStringLiteral("the robot \"%1\" was removed, and %2").arg(pin->name, only));
        return nullptr;
    }
    if (!request.target.isEmpty() && request.target != robot->name) {
        error = Protocol::errorReply(request.id, only);
        return nullptr;
    }
    return robot;
}

ControlDispatcher::Target *ControlDispatcher::target(const QString &name) const
{
    // Only an empty name falls back to the default robot. A wrong one gives null, so a misspelt
    // request cannot move another robot.
    if (name.isEmpty()) {
        Target *chosen = targetByKey(m_defaultKey);
        return chosen ? chosen : m_robots.front().get();
    }
    for (const auto &robot : m_robots) {
        if (robot->name == name)
            return robot.get();
    }
    return nullptr;
}

int ControlDispatcher::newClient(Owner owner, const QString &robot)
{
    const int client = m_clients.add(owner);
    // A device is pinned even when no robot is named, to the default of this moment; a later
    // change of the default does not move it.
    if (owner == Owner::Device || !robot.isEmpty()) {
        const Target *pinned = target(robot);
        // An unknown name is pinned to key 0, which no robot has, so targetFor refuses each of the
        // client's requests instead of letting it loose on all robots. The name is kept for those
        // words.
        m_clients.pin(client, pinned ? pinned->key : 0, robot.isEmpty() && pinned ? pinned->name : robot);
    }
    return client;
}

void ControlDispatcher::run(int client, const Protocol::Request &request, std::function<void(const QByteArray &)> reply)
{
    // The order of the checks matters: the owner's right comes first, so a late press from an
    // owner who may not press ends nothing.
    const CommandTable::Entry &entry = CommandTable::entry(request.command);
    // A client gone has no say any more; one still there says only what its owner may.
    const Owner owner = m_clients.ownerOf(client, Owner::Device);
    if (const QString refusal = CommandTable::refusalFor(request.command, owner); !refusal.isEmpty()) {
        reply(Protocol::errorReply(request.id, refusal));
        return;
    }
    // A command that waited (in a stalled broker, in a stalled app's socket) is not
    // taken as new; a late press still ends the client's press on its robot.
    if (const QString late = Protocol::lateness(request); !late.isEmpty()) {
        // Filled when the late press names a robot the client cannot use, and dropped: the client
        // hears about the lateness instead.
        QByteArray ignored;
        if (request.command == Command::Press) {
            if (Target *robot = targetFor(client, request, ignored))
                endPress(client, *robot);
        }
        reply(Protocol::errorReply(request.id, late));
        return;
    }
    // The reply function moves into the call, so from here on only call.reply may be used.
    CommandCall call{client, owner, request, std::move(reply)};
    // For a fleet command call.robot is not set here; its handler finds the robots it needs.
    if (entry.scope == CommandTable::Scope::Robot) {
        QByteArray refusal;
        call.robot = targetFor(client, request, refusal);
        if (!call.robot) {
            call.reply(refusal);
            return;
        }
        if (!call.robot->hold || !call.robot->desk) {
            call.reply(Protocol::errorReply(request.id, QStringLiteral("Quorvel is closing")));
            return;
        }
    }
    (m_handlers.get()->*entry.handler)(call);
}

QString ControlDispatcher::unknownRobots(const QStringList &unknown) const
{
    // Unknown "8" and "9" beside robots 1 and 2 give: no robot named "8", "9"; the robots are: 1,
    // 2. Both texts go into one arg call, so a robot name containing "%2" is not replaced in turn.
    return QStringLiteral("no robot named \"%1\"; the robots are: %2")
        .arg(unknown.join(QLatin1String("\", \"")), robotNames().join(QLatin1String(", ")));
}

void ControlDispatcher::clientGone(int client)
{
    Owner owner;
    // A second call for the same client stops here, so a transport may report a loss twice.
    if (!m_clients.remove(client, owner))
        return;
    // A user's timed press runs on to its own end, so a script may send one and quit. Open holds
    // end for every owner, and so do the timed presses of devices, brokers and referees.
    m_presses->endWhere([client, owner](int c, const PressLeases::Press &p) {
        return c == client && (owner != Owner::User || !p.timed);
    });
    endPlays(client);
}

void ControlDispatcher::playedBy(int client, const Target &robot)
{
    // A user's play is not recorded, so it goes on after the client has left.
    if (m_clients.ownerOf(client, Owner::User) == Owner::User || !robot.desk)
        return;
    const quint64 run = robot.desk->motionRun();
    // Plays that have ended since are no one's any more.
    for (auto it = m_plays.begin(); it != m_plays.end();) {
        const Target *t = targetByKey(it->key);
        // Also drops this client's earlier entry for the same robot, so it has at most one play on
        // each.
        if (!t || !t->desk || t->desk->motionRun() != it->run || (t == &robot && it.key() == client))
            it = m_plays.erase(it);
        else
            ++it;
    }
    // Run 0 means nothing plays, so there is nothing to end later.
    if (run != 0)
        m_plays.insert(client, {robot.key, run});
}

void ControlDispatcher::endPlays(int client)
{
    // Copied and taken out first, so the loop does not depend on m_plays while stopMotion runs.
    const QList<Play> plays = m_plays.values(client);
    m_plays.remove(client);
    for (const Play &play : plays) {
        // Only the play it started: one started since by anyone else plays on.
        const Target *robot = targetByKey(play.key);
        // If the client started run 5 and someone else has since started run 6, the numbers differ
        // and run 6 is left alone.
        if (robot && robot->desk && robot->desk->motionRun() == play.run)
            robot->desk->stopMotion();
    }
}

void ControlDispatcher::endPress(int client, const Target &robot)
{
    // Forgotten first, so the lease clock has nothing left to end for this press; the next step
    // then releases it at the hold.
    m_presses->forget(client, robot.key);
    if (robot.hold)
        robot.hold->endSource(sourceOf(client));
}

void ControlDispatcher::setStatusMember(const QString &key, std::function<QJsonValue()> value)
{
    // An existing key gets the new function in place of the old.
    if (value)
        m_statusMembers[key] = std::move(value);
    else
        m_statusMembers.erase(key);
}

QJsonObject ControlDispatcher::describe(const Target &robot) const
{
    // The desk must not be null here, which run and the public describe check first. The hold may
    // be: the robot is then shown as holding nothing and not stopped.
    const QString motion = robot.desk->playingMotion();
    const bool connected = robot.desk->isConnected();
    QJsonObject fields{
        {QLatin1String("name"), robot.name},
        {QLatin1String("colour"), robot.desk->colour()},
        {QLatin1String("connected"), connected},
        // The open port while connected, else the one the next connect takes.
        {QLatin1String("port"), Protocol::portValue(connected ? robot.desk->portName() : robot.desk->chosenPort())},
        {QLatin1String("model"), Protocol::robotName(robot.desk->robot())},
        {QLatin1String("held"), Protocol::buttonValue(robot.hold ? robot.hold->heldButton() : -1)},
        {QLatin1String("motion"), motion.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(motion)},
        {QLatin1String("stopped"), robot.hold && robot.hold->isStopped()},
    };
    if (LineSettings line; robot.desk->lineSettings(line))
        fields.insert(QLatin1String("line"), Protocol::lineValue(line));
    return fields;
}

QJsonObject ControlDispatcher::describe(const QString &name) const
{
    // An empty name describes the default robot, as in a request.
    const Target *robot = target(name);
    return robot && robot->desk ? describe(*robot) : QJsonObject();
}

QJsonObject ControlDispatcher::status(const Target &robot) const
{
    QJsonObject fields = describe(robot);
    // The model's older name, which scripts read.
    fields.insert(QLatin1String("robot"), fields.value(QLatin1String("model")));
    // Where a request naming no robot goes, once the user chose another than the first.
    if (m_defaultKey != m_robots.front()->key)
        fields.insert(QLatin1String("default"), defaultRobot());
    // Added last, so a member with the key of one of the robot's own fields replaces it.
    for (const auto &[key, value] : m_statusMembers) {
        if (const QJsonValue extra = value(); !extra.isUndefined())
            fields.insert(key, extra);
    }
    return fields;
}

void ControlDispatcher::connectionShown(Target &robot, bool connected, const QString &port)
{
    // The desk signals each time it shows its state, changed or not. Only a real change gets
    // through, such as the same connection on another port, so watchers hear no repeats.
    if (connected == robot.connected && port == robot.port)
        return;
    robot.connected = connected;
    robot.port = port;
    emit eventLine(Protocol::connectionEvent(connected, port, robot.name), robot.name);
}
