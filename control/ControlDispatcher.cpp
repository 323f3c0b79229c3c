#include "control/ControlDispatcher.h"

#include "control/ControlDesk.h"
#include "pad/PadHold.h"

#include <QJsonArray>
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
    , m_hold(&hold)
    , m_desk(&desk)
    , m_connected(desk.isConnected())
    , m_port(desk.portName())
{
    connect(&hold, &PadHold::heldChanged, this, [this](int button) { emit eventLine(Protocol::heldEvent(button)); });
    connect(&hold, &PadHold::allEnded, this, &ControlDispatcher::forgetAll);
    connect(&desk, &ControlDesk::connectionShown, this, &ControlDispatcher::connectionShown);
}

ControlDispatcher::~ControlDispatcher()
{
    // Timed presses end with their dispatcher: nothing would release them later.
    for (auto it = m_presses.begin(); it != m_presses.end(); ++it) {
        if (m_hold)
            m_hold->endSource(sourceOf(it.key()));
    }
}

int ControlDispatcher::newClient(Owner owner)
{
    m_clients.insert(++m_lastClient, owner);
    return m_lastClient;
}

void ControlDispatcher::run(int client, const Protocol::Request &request, std::function<void(const QByteArray &)> reply)
{
    const QJsonValue id = request.id;
    if (!m_hold || !m_desk) {
        reply(Protocol::errorReply(id, QStringLiteral("Quorvel is closing")));
        return;
    }
    switch (request.command) {
    case Command::Press: reply(press(client, request)); return;
    case Command::Release:
        endPress(client);
        if (m_clients.value(client, Owner::Device) == Owner::User)
            endLeftPresses();
        break;
    case Command::Neutral:
        if (!m_desk->isConnected()) {
            reply(Protocol::errorReply(id, QStringLiteral("not connected")));
            return;
        }
        m_hold->neutral(m_desk->robot());
        break;
    case Command::Status: reply(Protocol::okReply(id, status())); return;
    case Command::Connect:
        m_desk->connectPort(request.port, [this, id, reply](const QString &error) {
            if (!error.isEmpty())
                reply(Protocol::errorReply(id, error));
            else
                reply(Protocol::okReply(id, status()));
        });
        return;
    case Command::Disconnect: m_desk->disconnectPort(); break;
    case Command::Remote: reply(remote(request)); return;
    case Command::Robot: m_desk->setRobot(request.robot); break;
    case Command::Play:
    case Command::Stop:
    case Command::Record:
    case Command::Motions: reply(motionCommand(request)); return;
    case Command::Ping:
    case Command::Watch: break;
    }
    reply(Protocol::okReply(id));
}

QByteArray ControlDispatcher::press(int client, const Protocol::Request &request)
{
    const auto it = m_presses.constFind(client);
    if (it != m_presses.cend() && it->button != request.button)
        endPress(client); // the client's last press ends, even if this one is refused
    forget(client);
    if (!m_desk->isConnected() || !m_hold->down(request.button, sourceOf(client), m_desk->robot())) {
        m_hold->endSource(sourceOf(client));
        return Protocol::errorReply(request.id, QStringLiteral("not connected"));
    }
    QTimer *timer = nullptr;
    if (request.ms > 0) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, client] { timeUp(client); });
        timer->start(request.ms);
    }
    m_presses.insert(client, {request.button, timer});
    return Protocol::okReply(request.id);
}

QByteArray ControlDispatcher::remote(const Protocol::Request &request)
{
    if (request.remote == Protocol::RemoteSwitch::Ask) {
        QString error;
        const QString address = m_desk->pairingAddress(error);
        if (address.isEmpty())
            return Protocol::errorReply(request.id, error);
        return Protocol::okReply(request.id, {{QLatin1String("pairing"), address}});
    }
    const bool on = request.remote == Protocol::RemoteSwitch::On;
    if (on) {
        const QString serving = m_desk->remoteServing(request.listenHost, request.listenPort);
        if (!serving.isEmpty())
            return Protocol::okReply(request.id,
                                     {{QLatin1String("note"), QStringLiteral("already on at %1").arg(serving)}});
    }
    const QString error = m_desk->switchRemote(on, request.listenHost, request.listenPort);
    if (!error.isEmpty())
        return Protocol::errorReply(request.id, error);
    return Protocol::okReply(request.id);
}

bool ControlDispatcher::holdsOpen(int client) const
{
    const auto it = m_presses.constFind(client);
    return it != m_presses.cend() && !it->timer;
}

void ControlDispatcher::endLease(int client)
{
    if (holdsOpen(client))
        endPress(client);
}

void ControlDispatcher::clientGone(int client)
{
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    const Owner owner = it.value();
    m_clients.erase(it);
    if (owner == Owner::Device || holdsOpen(client))
        endPress(client);
}

void ControlDispatcher::endLeftPresses()
{
    const QList<int> clients = m_presses.keys();
    for (const int client : clients) {
        if (!m_clients.contains(client))
            endPress(client);
    }
}

void ControlDispatcher::endPress(int client)
{
    forget(client);
    if (m_hold)
        m_hold->endSource(sourceOf(client));
}

void ControlDispatcher::forget(int client)
{
    const auto it = m_presses.find(client);
    if (it == m_presses.end())
        return;
    delete it->timer;
    m_presses.erase(it);
}

void ControlDispatcher::forgetAll()
{
    for (const Press &p : std::as_const(m_presses))
        delete p.timer;
    m_presses.clear();
}

void ControlDispatcher::timeUp(int client)
{
    const auto it = m_presses.find(client);
    if (it == m_presses.end())
        return;
    const int button = it->button;
    it->timer->deleteLater(); // its own timeout is running
    m_presses.erase(it);
    if (m_hold)
        m_hold->up(button, sourceOf(client));
}

QJsonObject ControlDispatcher::status() const
{
    const QString motion = m_desk->playingMotion();
    return {{QLatin1String("connected"), m_desk->isConnected()},
            {QLatin1String("port"), Protocol::portValue(m_desk->portName())},
            {QLatin1String("robot"), Protocol::robotName(m_desk->robot())},
            {QLatin1String("held"), Protocol::buttonValue(m_hold ? m_hold->heldButton() : -1)},
            {QLatin1String("motion"), motion.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(motion)}};
}

QByteArray ControlDispatcher::motionCommand(const Protocol::Request &request)
{
    const QJsonValue id = request.id;
    QString error;
    QJsonObject fields;
    switch (request.command) {
    case Command::Play:
        error = m_desk->playMotion(request.name, {request.loops, request.speed});
        fields.insert(QLatin1String("motion"), request.name);
        break;
    case Command::Stop: m_desk->stopMotion(); break;
    case Command::Record:
        if (request.start) {
            error = m_desk->startRecording(request.name);
        } else {
            QString name;
            error = m_desk->stopRecording(&name);
            fields.insert(QLatin1String("name"), name);
        }
        break;
    case Command::Motions: fields.insert(QLatin1String("motions"), motionList()); break;
    default: break;
    }
    return error.isEmpty() ? Protocol::okReply(id, fields) : Protocol::errorReply(id, error);
}

QJsonArray ControlDispatcher::motionList() const
{
    QJsonArray list;
    for (const MotionLibrary::Entry &e : m_desk->motions()) {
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

void ControlDispatcher::connectionShown(bool connected, const QString &port)
{
    if (connected == m_connected && port == m_port)
        return;
    m_connected = connected;
    m_port = port;
    emit eventLine(Protocol::connectionEvent(connected, port));
}
