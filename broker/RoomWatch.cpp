/*
 * Follows what the desks under one root topic publish, and asks them all to stop. On each connect
 * subscribe() asks for their topics, receive() sorts the messages by level into m_desks and
 * m_match, and changed() tells whoever shows them. stopRoom() sends a fresh id; the answers carry
 * it back to receive(), and once the timer has run out unconfirmed() lists the desks whose answer
 * is still lacking.
 */
#include "broker/RoomWatch.h"

#include "broker/MqttClient.h"
#include "broker/MqttRoom.h"
#include "broker/MqttTopics.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrl>
#include <QUuid>

namespace {

QString decoded(const QString &level)
{
    return QUrl::fromPercentEncoding(level.toUtf8());
}

} // namespace

// The stop topic is looked up at each use, so changed settings count from then on; with the room
// gone it is empty, and subscribe() does nothing.
RoomWatch::RoomWatch(MqttRoom &room, QObject *parent)
    : RoomWatch(
        room.client(),
        [room = QPointer<MqttRoom>(&room)] { return room ? room->settings().effectiveStopTopic() : QString(); }, parent)
{
    connect(&room, &MqttRoom::changed, this, &RoomWatch::changed);
}

RoomWatch::RoomWatch(MqttClient &client, std::function<QString()> stopTopic, QObject *parent)
    : QObject(parent)
    , m_client(&client)
    , m_stopTopic(std::move(stopTopic))
{
    m_confirm.setSingleShot(true);
    m_confirm.setTimerType(Qt::PreciseTimer);
    connect(&m_confirm, &QTimer::timeout, this, [this] {
        m_confirmDue = true;
        emit changed();
    });
    connect(&client, &MqttClient::connected, this, &RoomWatch::subscribe);
    connect(&client, &MqttClient::message, this, &RoomWatch::receive);
    connect(&client, &MqttClient::published, this, [this](int mid, int code) {
        // In MQTT 5, reason codes from 0x80 up are failures. The message id is compared because
        // the client may publish other things than the stop.
        if (mid == m_stopMid && code >= 0x80) {
            m_stopWords = QCoreApplication::translate("RoomWatch", "the broker refused the room's stop to this desk's user (reason code 0x%1)")
                              .arg(code, 2, 16, QLatin1Char('0'));
            emit changed();
        }
    });
    connect(&client, &MqttClient::stateChanged, this, &RoomWatch::changed);
    // The client may have connected before this object listened, and that signal does not come
    // again.
    if (client.state() == MqttClient::State::Connected)
        subscribe();
}

void RoomWatch::subscribe()
{
    const QString stop = m_stopTopic();
    if (!m_client || stop.isEmpty())
        return;
    m_root = MqttTopics::root(stop);
    MqttClient &client = *m_client;
    client.subscribe(m_root + QStringLiteral("/+/status"), 1);
    client.subscribe(m_root + QStringLiteral("/+/+/state"), 1);
    client.subscribe(m_root + QStringLiteral("/+/stopped"), 1);
    client.subscribe(MqttTopics::match(stop), 1);
}

// Finds or adds the desk; null when it is a new one and MaxDesks are kept already, so callers must
// check.
RoomWatch::Desk *RoomWatch::desk(const QString &prefix)
{
    auto it = m_desks.find(prefix);
    if (it != m_desks.end())
        return &*it;
    if (m_desks.size() >= MaxDesks)
        return nullptr;
    return &*m_desks.insert(prefix, Desk());
}

void RoomWatch::receive(const MqttMessage &message)
{
    if (!m_client || m_root.isEmpty() || message.payload.size() > MqttRoom::MaxPayloadBytes)
        return;
    const QString stop = m_stopTopic();
    if (message.topic == MqttTopics::match(stop)) {
        m_match = QJsonDocument::fromJson(message.payload).object();
        emit changed();
        return;
    }
    const QStringList levels = message.topic.split(QLatin1Char('/'));
    // The level after the root tells the desks apart, and the stop topic's own is none of them:
    // with quorvel/all/stop, whatever gets this far under quorvel/all is passed over.
    if (levels.value(0) != m_root || levels.size() < 3 || levels.value(1) == stop.section(QLatin1Char('/'), 1, 1))
        return;
    const QString prefix = levels[0] + QLatin1Char('/') + levels[1];
    if (levels.size() == 3 && levels[2] == QLatin1String("status")) {
        if (Desk *d = desk(prefix)) {
            d->status = QString::fromUtf8(message.payload.left(16));
            emit changed();
        }
    } else if (levels.size() == 4 && levels[3] == QLatin1String("state")) {
        Desk *d = desk(prefix);
        if (!d)
            return;
        const QString robot = decoded(levels[2]);
        // An empty payload is how a retained message is cleared: the robot is gone. At the limit a
        // known robot is still updated, and only a new one is left out.
        if (message.payload.isEmpty())
            d->robots.remove(robot);
        else if (d->robots.contains(robot) || d->robots.size() < MaxRobotsPerDesk)
            d->robots.insert(robot, QJsonDocument::fromJson(message.payload).object());
        emit changed();
    } else if (levels.size() == 3 && levels[2] == QLatin1String("stopped")) {
        const QJsonObject answer = QJsonDocument::fromJson(message.payload).object();
        // An answer to someone else's stop, or to an older one, confirms nothing.
        if (m_stopId.isEmpty() || answer.value(QLatin1String("stop")).toString() != m_stopId)
            return;
        if (Desk *d = desk(prefix)) {
            // An answer without a release time counts as 1, since 0 would mean no answer.
            d->stoppedAt = qint64(answer.value(QLatin1String("released_at")).toDouble(1));
            emit changed();
        }
    }
}

bool RoomWatch::stopRoom()
{
    if (!m_client)
        return false;
    MqttClient &client = *m_client;
    m_stopId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_stopWords.clear();
    // Each stop starts with no answers, so that those to the last one cannot pass for answers to
    // this one.
    for (Desk &d : m_desks)
        d.stoppedAt = 0;
    m_confirmDue = false;
    const QByteArray payload = QJsonDocument(QJsonObject{{QLatin1String("stop"), m_stopId}}).toJson(QJsonDocument::Compact);
    if (!client.publish(m_stopTopic(), payload, 1, false, QByteArray(), &m_stopMid)) {
        m_stopWords = QCoreApplication::translate("RoomWatch", "not connected to the broker: the room's stop did not go");
        m_stopId.clear();
        emit changed();
        return false;
    }
    m_confirm.start(ConfirmMs);
    emit changed();
    return true;
}

QStringList RoomWatch::unconfirmed() const
{
    QStringList out;
    if (!m_confirmDue)
        return out;
    // A desk with no answer is listed whatever its status says, even one first heard after the
    // stop. A late answer still takes it off.
    for (auto it = m_desks.cbegin(); it != m_desks.cend(); ++it) {
        if (it->stoppedAt == 0)
            out << it.key();
    }
    return out;
}
