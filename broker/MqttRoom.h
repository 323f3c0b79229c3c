#pragma once

#include "broker/MqttClient.h"
#include "broker/MqttSettings.h"
#include "pad/UserText.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <memory>

class ClientSession;
class RobotFleet;
class RobotStation;

// The fleet on a broker. It publishes each robot's state (retained, at every change)
// and PREFIX/status; it takes any message on the room-wide stop topic as STOP ALL;
// with driving allowed, PREFIX/ROBOT/cmd carries protocol lines to that robot through
// a ClientSession of its own (its lease, one a robot), replies going to the request's
// response topic or PREFIX/ROBOT/reply. This side only moves bytes: it bounds each
// payload and the rate of work a topic can cause, and when the broker is lost every
// hold the broker gave ends at once.
class MqttRoom : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxPayloadBytes = 4096;
    // A robot's commands a second; pings that keep a lease need a few.
    static constexpr int MaxCommandsPerSecond = 50;
    // Refusals answered a second, over every topic; the others are dropped unanswered.
    static constexpr int MaxRefusalsPerSecond = 20;

    explicit MqttRoom(RobotFleet &fleet, QObject *parent = nullptr);
    ~MqttRoom() override;

    // Switches on (again) with these settings, or off.
    void apply(const MqttSettings &settings);
    MqttSettings settings() const { return m_settings; }
    MqttClient &client() { return m_client; }

    // "off", "connecting", "connected", "waiting" (to try again) or "refused".
    QString stateName() const;
    // What went wrong last, in words.
    QString words() const { return m_client.words(); }
    // What the desk cannot do on the broker though connected, in words: the room's
    // stop it cannot hear, publishes the broker refuses, another desk on its prefix.
    // Empty when none.
    QString problem() const;
    // The same in both languages: a window shows its shown().
    UserText problemWords() const;
    // The status reply's "mqtt" member: undefined while off.
    QJsonValue status() const;
    // The room of this fleet; null when none.
    static MqttRoom *of(const RobotFleet &fleet);
    // Messages that came from the broker together (the client's, or a fuzzer's):
    // each robot's commands among them are one go for its session.
    void receive(const QList<MqttMessage> &messages);

signals:
    void changed();

private:
    struct Lease;
    void connected();
    void lost(const QString &words);
    struct Waiting;
    // The robot's lease when the message may go to it, else null (refused).
    Lease *command(const MqttMessage &message, const QString &level);
    QString replyTopic(const MqttMessage &message, const QString &robot) const;
    bool refusalAllowed();
    void refuse(const MqttMessage &message, const QString &robot, const QString &words);
    void join(RobotStation *robot);
    void publishState(RobotStation *robot);
    void publishAll();
    void endLeases();
    void subscribed(int mid, const QList<int> &codes);
    void published(int mid, int reasonCode);
    void presence(const MqttMessage &message);
    void roomStop(const MqttMessage &message);
    void publishMatch();
    void followMatch(const MqttMessage &message);
    void setProblem(const QString &kind, const UserText &words);
    UserText reasonWords(int code) const;
    // A retained state lasts as long as the broker would wait for a silent desk.
    int stateExpirySeconds() const { return m_settings.keepaliveSeconds * 3 / 2; }

    QPointer<RobotFleet> m_fleet;
    MqttClient m_client;
    MqttSettings m_settings;
    QString m_prefix;
    QString m_stopTopic;
    QHash<QString, std::shared_ptr<Lease>> m_leases; // by robot name
    QHash<QString, QByteArray> m_published; // each robot's last state sent
    QString m_said; // the trouble last told on stderr
    QString m_deskId; // this run's, to tell another desk on the prefix from ourselves
    QString m_otherDesk; // another desk heard on the prefix
    int m_stopMid = -1;
    QString m_matchTopic;
    QString m_matchSent; // the phase of the match clock last published
    QByteArray m_matchKept; // the match message kept on the broker, renewed with the states
    QByteArray m_matchHeard; // another desk's last match message: heard again, it changes nothing
    QHash<int, QString> m_awaited; // QoS 1 publishes not yet answered: their topics
    QMap<QString, UserText> m_problems; // by kind
    QTimer m_refresh; // the retained states, anew before they expire
    QElapsedTimer m_clock;
    double m_refusalTokens = MaxRefusalsPerSecond;
    qint64 m_refusalAt = 0;
};
