#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class MqttClient;
class MqttRoom;
struct MqttMessage;

// The room as the broker shows it to this desk's user: every desk it may read (from
// their status and retained robot states), each robot's last state, the desks gone
// offline, the room's match clock; and the room's stop with each desk's answer. It
// uses the desk's own connection, or a connection of its own (RoomDashboard): with
// a dashboard's account it only watches, with the teacher's it may stop the room.
class RoomWatch : public QObject
{
    Q_OBJECT
public:
    // How long a desk has to answer a stop before it is shown as not confirmed.
    static constexpr int ConfirmMs = 200;
    // More desks or robots than this are not kept: the broker's word is bounded.
    static constexpr int MaxDesks = 500;
    static constexpr int MaxRobotsPerDesk = 64;

    struct Desk
    {
        QString status; // "online", "offline" or empty (not heard)
        QMap<QString, QJsonObject> robots; // by name, decoded
        qint64 stoppedAt = 0; // the answer's release time (ms since the epoch); 0: none
    };

    explicit RoomWatch(MqttRoom &room, QObject *parent = nullptr);
    // On a connection that is no desk's: `stopTopic` gives the room's stop topic.
    RoomWatch(MqttClient &client, std::function<QString()> stopTopic, QObject *parent = nullptr);

    // By prefix.
    const QMap<QString, Desk> &desks() const { return m_desks; }
    // The room's match clock as last heard; empty when none.
    QJsonObject match() const { return m_match; }

    // Publishes the room's stop; false when not connected. The desks then answer.
    bool stopRoom();
    bool stopAsked() const { return !m_stopId.isEmpty(); }
    // The desks that have not answered the last stop, once ConfirmMs have passed
    // (before that: empty), in prefix order.
    QStringList unconfirmed() const;
    bool confirmDue() const { return m_confirmDue; }
    // Why the last stop could not go, in the user's language (only a window shows it), or empty.
    QString stopWords() const { return m_stopWords; }

    void receive(const MqttMessage &message);

signals:
    void changed();

private:
    void subscribe();
    Desk *desk(const QString &prefix);

    QPointer<MqttClient> m_client;
    std::function<QString()> m_stopTopic;
    QString m_root;
    QMap<QString, Desk> m_desks;
    QJsonObject m_match;
    QString m_stopId;
    int m_stopMid = -1;
    QString m_stopWords;
    bool m_confirmDue = false;
    QTimer m_confirm;
};
