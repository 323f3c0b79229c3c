#include "control/ControlDispatcher.h"

#include "control/ControlDesk.h"
#include "control/ControlFleet.h"
#include "control/ControlPads.h"
#include "pad/PadHold.h"
#include "serial/LineSettings.h"

#include <QJsonArray>
#include <QMetaMethod>
#include <QTimer>

using Protocol::Command;

namespace {

PadSource sourceOf(int client)
{
    return {PadSource::Client, client};
}

} // namespace

ControlDispatcher::ControlDispatcher(PadHold &hold, ControlDesk &desk, QObject *parent)
    : QObject(parent)
{
    addRobot(QStringLiteral("1"), hold, desk);
}

ControlDispatcher::~ControlDispatcher()
{
    // Timed presses end with their dispatcher: nothing would release them later.
    for (auto it = m_presses.begin(); it != m_presses.end(); ++it) {
        if (it->hold)
            it->hold->endSource(sourceOf(clientOf(it.key())));
    }
}

void ControlDispatcher::addRobot(const QString &name, PadHold &hold, ControlDesk &desk)
{
    auto robot = std::make_unique<Target>(
        Target{++m_lastKey, name, &hold, &desk, new QObject(this), desk.isConnected(), desk.portName()});
    Target *t = robot.get();
    connect(&hold, &PadHold::heldChanged, t->context,
            [this, t](int button) { emit eventLine(Protocol::heldEvent(button, t->name), t->name); });
    connect(&hold, &PadHold::allEnded, t->context, [this, t] { forgetAll(t->hold); });
    connect(&desk, &ControlDesk::connectionShown, t->context,
            [this, t](bool connected, const QString &port) { connectionShown(*t, connected, port); });
    m_robots.push_back(std::move(robot));
    emit robotsChanged();
}

void ControlDispatcher::removeRobot(const QString &name)
{
    for (auto it = m_robots.begin() + 1; it < m_robots.end(); ++it) {
        if ((*it)->name != name)
            continue;
        const PadHold *hold = (*it)->hold;
        const QList<quint64> keys = m_presses.keys();
        for (const quint64 key : keys) {
            if (m_presses.value(key).hold == hold)
                endPress(key);
        }
        // Its phones' pages hear why nothing they send is taken any more.
        emit eventLine(Protocol::robotEvent("removed", name), name);
        delete (*it)->context;
        m_robots.erase(it);
        emit robotRemoved(name);
        emit robotsChanged();
        return;
    }
}

void ControlDispatcher::renameRobot(const QString &from, const QString &to)
{
    Target *robot = target(from);
    if (!robot || from.isEmpty() || to.isEmpty() || from == to || target(to))
        return;
    robot->name = to;
    for (Pin &pin : m_pins) {
        if (pin.key == robot->key)
            pin.name = to;
    }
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
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ControlDispatcher::trafficLine);
    return isSignalConnected(signal);
}

QString ControlDispatcher::watchedBy(int client, const QString &name) const
{
    const auto pin = m_pins.constFind(client);
    if (pin == m_pins.cend())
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
    const auto pin = m_pins.constFind(client);
    if (pin == m_pins.cend()) {
        Target *robot = target(request.target);
        if (!robot)
            error = Protocol::errorReply(request.id,
                                         QStringLiteral("no robot named \"%1\"; the robots are: %2")
                                             .arg(request.target, robotNames().join(QLatin1String(", "))));
        return robot;
    }
    // A pinned client learns nothing of the other robots, not even their names.
    Target *robot = targetByKey(pin->key);
    const QString only = m_clients.value(client) == Owner::Device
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
    if (name.isEmpty())
        return m_robots.front().get();
    for (const auto &robot : m_robots) {
        if (robot->name == name)
            return robot.get();
    }
    return nullptr;
}

int ControlDispatcher::newClient(Owner owner, const QString &robot)
{
    m_clients.insert(++m_lastClient, owner);
    if (owner == Owner::Device || !robot.isEmpty()) {
        const Target *pinned = target(robot);
        m_pins.insert(m_lastClient, {pinned ? pinned->key : 0, robot.isEmpty() && pinned ? pinned->name : robot});
    }
    return m_lastClient;
}

void ControlDispatcher::run(int client, const Protocol::Request &request, std::function<void(const QByteArray &)> reply)
{
    const QJsonValue id = request.id;
    // A command that waited (in a stalled broker, in a stalled app's socket) is not
    // taken as new; a late press still ends the client's press on its robot.
    if (const QString late = Protocol::lateness(request); !late.isEmpty()) {
        QByteArray ignored;
        if (request.command == Command::Press) {
            if (Target *robot = targetFor(client, request, ignored))
                endPress(client, *robot);
        }
        reply(Protocol::errorReply(id, late));
        return;
    }
    switch (request.command) {
    case Command::Robots:
    case Command::AddRobot:
    case Command::RemoveRobot:
    case Command::StopAll:
    case Command::Resume:
    case Command::Match: reply(fleetCommand(request)); return;
    case Command::Pads:
    case Command::Profile: reply(padCommand(client, request)); return;
    default: break;
    }
    if (request.command == Command::Play && !request.robots.isEmpty()) {
        // A play on several robots is the desk's: a paired device drives its one robot.
        if (m_clients.value(client, Owner::Device) == Owner::Device) {
            reply(Protocol::errorReply(id, QStringLiteral("a phone drives only the robot it was paired for")));
            return;
        }
        reply(playTogether(client, request));
        return;
    }
    QByteArray refusal;
    Target *robot = targetFor(client, request, refusal);
    if (!robot) {
        reply(refusal);
        return;
    }
    if (!robot->hold || !robot->desk) {
        reply(Protocol::errorReply(id, QStringLiteral("Quorvel is closing")));
        return;
    }
    PadHold &hold = *robot->hold;
    ControlDesk &desk = *robot->desk;
    switch (request.command) {
    case Command::Press: reply(press(client, *robot, request)); return;
    case Command::Release:
        endPress(client, *robot);
        if (m_clients.value(client, Owner::Device) == Owner::User) {
            endLeftPresses(*robot);
            // The desk's word: the robot's presses end whoever made them, a phone's
            // or a broker's too.
            const QList<quint64> keys = m_presses.keys();
            for (const quint64 key : keys) {
                if (m_presses.value(key).hold == &hold)
                    endPress(key);
            }
        }
        break;
    case Command::Ping: renewLease(client, *robot); break;
    case Command::Neutral:
        if (!desk.isConnected()) {
            reply(Protocol::errorReply(id, QStringLiteral("not connected")));
            return;
        }
        hold.neutral(desk.robot());
        break;
    case Command::Status:
        reply(Protocol::okReply(id, status(*robot)));
        return;
    case Command::Connect: {
        QPointer<QObject> context = robot->context;
        QPointer<ControlDispatcher> self(this);
        desk.connectPort(request.port, [self, robot, context, id, reply](const QString &error) {
            if (!error.isEmpty())
                reply(Protocol::errorReply(id, error));
            else if (!self || !context || !robot->desk)
                reply(Protocol::errorReply(id, QStringLiteral("the robot was removed")));
            else
                reply(Protocol::okReply(id, self->status(*robot)));
        });
        return;
    }
    case Command::Disconnect: desk.disconnectPort(); break;
    case Command::Remote: reply(remote(desk, request)); return;
    case Command::Robot: desk.setRobot(request.robot); break;
    case Command::Play: {
        const QByteArray answer = motionCommand(desk, request);
        playedBy(client, *robot);
        reply(answer);
        return;
    }
    case Command::Stop:
    case Command::Record:
    case Command::Motions: reply(motionCommand(desk, request)); return;
    default: break;
    }
    reply(Protocol::okReply(id));
}

QByteArray ControlDispatcher::fleetCommand(const Protocol::Request &request)
{
    if (!m_fleet)
        return Protocol::errorReply(
            request.id, QStringLiteral("%1 needs the app's robots").arg(Protocol::commandName(request.command)));
    QString error;
    switch (request.command) {
    case Command::Robots: {
        QJsonObject fields{{QLatin1String("robots"), m_fleet->robotList()}};
        // What the robots file holds that no robot came from, for the user to mend.
        if (const QJsonArray unreadable = m_fleet->unreadableLines(); !unreadable.isEmpty())
            fields.insert(QLatin1String("unreadable"), unreadable);
        return Protocol::okReply(request.id, fields);
    }
    case Command::AddRobot:
        error = m_fleet->addRobot(request.name, request.port, request.robot, request.baudRow);
        break;
    case Command::RemoveRobot: error = m_fleet->removeRobot(request.target); break;
    case Command::StopAll: m_fleet->stopAll(); break;
    case Command::Resume: m_fleet->resume(); break;
    case Command::Match: {
        QJsonObject arguments = request.match;
        if (!request.robots.isEmpty())
            arguments.insert(QLatin1String("robots"), QJsonArray::fromStringList(request.robots));
        QJsonObject state;
        error = m_fleet->match(request.match.value(QLatin1String("action")).toString(QStringLiteral("state")),
                               arguments, &state);
        if (error.isEmpty())
            return Protocol::okReply(request.id, {{QLatin1String("match"), state}});
        break;
    }
    default: break;
    }
    return error.isEmpty() ? Protocol::okReply(request.id) : Protocol::errorReply(request.id, error);
}

QByteArray ControlDispatcher::padCommand(int client, const Protocol::Request &request)
{
    // The desk's own pads are the desk's: a phone or a broker's client has no say.
    if (m_clients.value(client, Owner::Device) != Owner::User)
        return Protocol::errorReply(request.id, QStringLiteral("only the desk's own clients reach its pads"));
    if (!m_pads)
        return Protocol::errorReply(
            request.id, QStringLiteral("%1 needs the app's pads").arg(Protocol::commandName(request.command)));
    if (request.command == Command::Pads)
        return Protocol::okReply(request.id, {{QLatin1String("pads"), m_pads->padList()}});
    const QString error = m_pads->choosePadProfile(request.pad, request.padNumber, request.name);
    return error.isEmpty() ? Protocol::okReply(request.id) : Protocol::errorReply(request.id, error);
}

QString ControlDispatcher::unknownRobots(const QStringList &unknown) const
{
    QStringList names;
    for (const auto &r : m_robots)
        names << r->name;
    return QStringLiteral("no robot named \"%1\"; the robots are: %2")
        .arg(unknown.join(QLatin1String("\", \"")), names.join(QLatin1String(", ")));
}

QByteArray ControlDispatcher::playTogether(int client, const Protocol::Request &request)
{
    QStringList unknown;
    QStringList names;
    bool others = false;
    for (const QString &name : request.robots) {
        const Target *robot = target(name);
        if (!robot)
            unknown << name;
        else if (!names.contains(robot->name))
            names << robot->name;
        others = others || (robot && robot != m_robots.front().get());
    }
    if (!unknown.isEmpty())
        return Protocol::errorReply(request.id, unknownRobots(unknown));
    if (others && m_clients.value(client, Owner::Device) == Owner::Device)
        return Protocol::errorReply(request.id, QStringLiteral("a phone drives only the robot it was paired for"));
    if (!m_fleet)
        return Protocol::errorReply(request.id, QStringLiteral("play on several robots needs the app's robots"));
    const QString error = m_fleet->playTogether(names, request.name, {request.loops, request.speed});
    if (!error.isEmpty())
        return Protocol::errorReply(request.id, error);
    for (const QString &name : std::as_const(names)) {
        if (const Target *robot = target(name))
            playedBy(client, *robot);
    }
    return Protocol::okReply(request.id, {{QLatin1String("motion"), request.name}});
}

QByteArray ControlDispatcher::press(int client, Target &robot, const Protocol::Request &request)
{
    PadHold &hold = *robot.hold;
    const quint64 key = pressKey(client, robot.key);
    const auto it = m_presses.constFind(key);
    if (it != m_presses.cend() && it->button != request.button)
        endPress(client, robot); // the client's last press here ends, even if this one is refused
    forget(key);
    if (hold.isStopped()) {
        hold.endSource(sourceOf(client));
        return Protocol::errorReply(request.id, hold.stopWords());
    }
    if (!robot.desk->isConnected() || !hold.down(request.button, sourceOf(client), robot.desk->robot())) {
        hold.endSource(sourceOf(client));
        return Protocol::errorReply(request.id, QStringLiteral("not connected"));
    }
    // A timed press ends on time; an open one when its lease lapses. A coarse timer
    // may fire 5 % late: the lease would outlive its promise.
    const bool timed = request.ms > 0;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, key, timed] { timed ? timeUp(key) : endPress(key); });
    timer->start(timed ? request.ms : LeaseMs);
    m_presses.insert(key, {request.button, timer, timed, &hold});
    return Protocol::okReply(request.id);
}

QByteArray ControlDispatcher::remote(ControlDesk &desk, const Protocol::Request &request)
{
    if (request.remote == Protocol::RemoteSwitch::Ask) {
        QString error;
        const QString address = request.referee ? desk.refereeAddress(error) : desk.pairingAddress(error);
        if (address.isEmpty())
            return Protocol::errorReply(request.id, error);
        return Protocol::okReply(request.id, {{QLatin1String("pairing"), address}});
    }
    const bool on = request.remote == Protocol::RemoteSwitch::On;
    if (on) {
        const QString serving = desk.remoteServing(request.listenHost, request.listenPort);
        if (!serving.isEmpty())
            return Protocol::okReply(request.id,
                                     {{QLatin1String("note"), QStringLiteral("already on at %1").arg(serving)}});
    }
    const QString error = desk.switchRemote(on, request.listenHost, request.listenPort);
    if (!error.isEmpty())
        return Protocol::errorReply(request.id, error);
    return Protocol::okReply(request.id);
}

void ControlDispatcher::renewLease(int client, const Target &robot)
{
    const auto it = m_presses.find(pressKey(client, robot.key));
    if (it != m_presses.end() && !it->timed)
        it->timer->start(LeaseMs);
}

void ControlDispatcher::clientGone(int client)
{
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    const Owner owner = it.value();
    m_clients.erase(it);
    m_pins.remove(client);
    const QList<quint64> keys = m_presses.keys();
    for (const quint64 key : keys) {
        if (clientOf(key) == client && (owner != Owner::User || !m_presses.value(key).timed))
            endPress(key);
    }
    endPlays(client);
}

void ControlDispatcher::playedBy(int client, const Target &robot)
{
    if (m_clients.value(client, Owner::User) == Owner::User || !robot.desk)
        return;
    const quint64 run = robot.desk->motionRun();
    // Plays that have ended since are no one's any more.
    for (auto it = m_plays.begin(); it != m_plays.end();) {
        const Target *t = targetByKey(it->key);
        if (!t || !t->desk || t->desk->motionRun() != it->run || (t == &robot && it.key() == client))
            it = m_plays.erase(it);
        else
            ++it;
    }
    if (run != 0)
        m_plays.insert(client, {robot.key, run});
}

void ControlDispatcher::endPlays(int client)
{
    const QList<Play> plays = m_plays.values(client);
    m_plays.remove(client);
    for (const Play &play : plays) {
        // Only the play it started: one started since by anyone else plays on.
        const Target *robot = targetByKey(play.key);
        if (robot && robot->desk && robot->desk->motionRun() == play.run)
            robot->desk->stopMotion();
    }
}

void ControlDispatcher::endLeftPresses(const Target &robot)
{
    const QList<quint64> keys = m_presses.keys();
    for (const quint64 key : keys) {
        if (m_presses.value(key).hold == robot.hold && !m_clients.contains(clientOf(key)))
            endPress(key);
    }
}

void ControlDispatcher::endPress(int client, const Target &robot)
{
    forget(pressKey(client, robot.key));
    if (robot.hold)
        robot.hold->endSource(sourceOf(client));
}

void ControlDispatcher::endPress(quint64 key)
{
    const auto it = m_presses.constFind(key);
    if (it == m_presses.cend())
        return;
    const QPointer<PadHold> hold = it->hold;
    forget(key);
    if (hold)
        hold->endSource(sourceOf(clientOf(key)));
}

void ControlDispatcher::forget(quint64 key)
{
    const auto it = m_presses.find(key);
    if (it == m_presses.end())
        return;
    // Its own timeout may be running.
    it->timer->stop();
    it->timer->disconnect(this);
    it->timer->deleteLater();
    m_presses.erase(it);
}

void ControlDispatcher::forgetAll(const PadHold *hold)
{
    const QList<quint64> keys = m_presses.keys();
    for (const quint64 key : keys) {
        const QPointer<PadHold> of = m_presses.value(key).hold;
        if (of == hold || !of)
            forget(key);
    }
}

void ControlDispatcher::timeUp(quint64 key)
{
    const auto it = m_presses.constFind(key);
    if (it == m_presses.cend())
        return;
    const int button = it->button;
    const QPointer<PadHold> hold = it->hold;
    forget(key);
    if (hold)
        hold->up(button, sourceOf(clientOf(key)));
}

void ControlDispatcher::setStatusMember(const QString &key, std::function<QJsonValue()> value)
{
    if (value)
        m_statusMembers[key] = std::move(value);
    else
        m_statusMembers.erase(key);
}

QJsonObject ControlDispatcher::describe(const Target &robot) const
{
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
    const Target *robot = target(name);
    return robot && robot->desk ? describe(*robot) : QJsonObject();
}

QJsonObject ControlDispatcher::status(const Target &robot) const
{
    QJsonObject fields = describe(robot);
    // The model's older name, which scripts read.
    fields.insert(QLatin1String("robot"), fields.value(QLatin1String("model")));
    for (const auto &[key, value] : m_statusMembers) {
        if (const QJsonValue extra = value(); !extra.isUndefined())
            fields.insert(key, extra);
    }
    return fields;
}

QByteArray ControlDispatcher::motionCommand(ControlDesk &desk, const Protocol::Request &request)
{
    const QJsonValue id = request.id;
    QString error;
    QJsonObject fields;
    switch (request.command) {
    case Command::Play:
        error = desk.playMotion(request.name, {request.loops, request.speed});
        fields.insert(QLatin1String("motion"), request.name);
        break;
    case Command::Stop: desk.stopMotion(); break;
    case Command::Record:
        if (request.start) {
            error = desk.startRecording(request.name);
        } else {
            QString name;
            error = desk.stopRecording(&name);
            fields.insert(QLatin1String("name"), name);
        }
        break;
    case Command::Motions: fields.insert(QLatin1String("motions"), motionList(desk)); break;
    default: break;
    }
    return error.isEmpty() ? Protocol::okReply(id, fields) : Protocol::errorReply(id, error);
}

QJsonArray ControlDispatcher::motionList(ControlDesk &desk)
{
    QJsonArray list;
    for (const MotionLibrary::Entry &e : desk.motions()) {
        const bool good = e.error.isEmpty();
        list.append(QJsonObject{
            {QLatin1String("name"), e.name},
            {QLatin1String("ms"), good ? QJsonValue(double(e.motion.lengthMs())) : QJsonValue(QJsonValue::Null)},
            {QLatin1String("steps"), good ? QJsonValue(e.motion.eventCount()) : QJsonValue(QJsonValue::Null)},
            {QLatin1String("key"),
             e.motion.hotkey.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.motion.hotkey)},
            {QLatin1String("error"), good ? QJsonValue(QJsonValue::Null) : QJsonValue(e.error)},
        });
    }
    return list;
}

void ControlDispatcher::connectionShown(Target &robot, bool connected, const QString &port)
{
    if (connected == robot.connected && port == robot.port)
        return;
    robot.connected = connected;
    robot.port = port;
    emit eventLine(Protocol::connectionEvent(connected, port, robot.name), robot.name);
}
