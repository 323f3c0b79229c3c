#pragma once

#include "broker/MqttSettings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <mutex>

class QSocketNotifier;
struct mosquitto;

struct MqttMessage
{
    QString topic;
    QByteArray payload;
    bool retained = false; // kept by the broker from before we subscribed
    QString responseTopic; // MQTT 5
    QByteArray correlation; // MQTT 5
};

// One connection to a broker through libmosquitto, on the Qt event loop: its socket
// is watched by QSocketNotifiers and the keepalive is a timer; no thread of its own.
// MQTT 5, or 3.1.1 where the broker speaks no 5. A clean session: the broker keeps
// nothing for us while we are away. A lost connection is tried again with growing
// pauses (at most MaxPauseMs); a broker that refuses our password or whose
// certificate fails the check is not tried again until start() is called anew.
// The connect itself (the name's lookup, which a silent name server can hold for
// seconds) runs on a thread of its own, with the name as given: the library checks
// the broker's certificate against that name. The loop never waits for it.
class MqttClient : public QObject
{
    Q_OBJECT
public:
    enum class State { Off, Connecting, Connected, Waiting, Refused };
    static constexpr int MaxPauseMs = 10000;
    // Packets taken in one turn of the event loop.
    static constexpr int MaxPacketsAtOnce = 256;

    struct Will
    {
        QString topic;
        QByteArray payload;
    };

    explicit MqttClient(QObject *parent = nullptr);
    ~MqttClient() override;

    // Connects (again) to `address`, with its user and password when given.
    void start(const MqttAddress &address, const QString &caFile, int keepaliveSeconds, const Will &will);
    // Says goodbye to the broker (no will then) and stays off.
    void stop();

    State state() const { return m_state; }
    // What went wrong last, in words; empty while connected.
    QString words() const { return m_words; }
    int protocolVersion() const { return m_version; }

    // False when not connected: nothing is kept to be sent later. `mid`, when given,
    // gets the message's id for published(); `expirySeconds` (MQTT 5) has the broker
    // drop it, a retained one too, that long after.
    bool publish(const QString &topic, const QByteArray &payload, int qos, bool retain,
                 const QByteArray &correlation = QByteArray(), int *mid = nullptr, int expirySeconds = 0);
    // MQTT 5: a retained message keeps its retain flag when it is delivered live.
    static constexpr int RetainAsPublished = 0x08;
    bool subscribe(const QString &filter, int qos, int options = 0, int *mid = nullptr);
    // MQTT 5's words for a reason code in a broker's answer.
    static QString reasonString(int code);

signals:
    void stateChanged(State state, const QString &words);
    void connected();
    // The connection broke or was refused; `words` says how.
    void lost(const QString &words);
    void message(const MqttMessage &message);
    // The messages that arrived together (everything one read of the socket held),
    // each also told by message().
    void delivered(const QList<MqttMessage> &messages);
    // The broker's answer to a subscription: a code of 0x80 or more for each filter it
    // refused (MQTT 5 says why by the code).
    void subscribed(int mid, const QList<int> &codes);
    // The broker's answer to a publish of QoS 1: 0x80 or more when it refused it (MQTT
    // 5; 3.1.1 brokers never say).
    void published(int mid, int reasonCode);

private:
    friend struct MqttCallbacks; // libmosquitto's callbacks, in the source file
    void connectAnswered(int rc);
    void disconnected(int rc);

    struct Connecting; // a connect under way on its thread
    void make();
    void connectNow();
    void connectDone(const std::shared_ptr<Connecting> &job, int rc);
    void abandonConnect();
    void setLastLog(const QString &text);
    QString lastLog() const;
    QString tlsHint(const QString &log) const;
    void attach();
    void detach();
    void readReady();
    void writeReady();
    void misc();
    void afterLoop(int rc);
    void broke(const QString &words);
    void refused(const QString &words);
    void setState(State state, const QString &words);
    QString wordsFor(int rc) const;

    mosquitto *m_mosq = nullptr;
    MqttAddress m_address;
    QString m_caFile;
    int m_keepalive = MqttSettings::DefaultKeepaliveSeconds;
    Will m_will;
    int m_version = 5;
    State m_state = State::Off;
    QString m_words;
    mutable std::mutex m_logLock; // the connect's thread logs too
    QString m_lastLog; // libmosquitto's last error line: TLS says why only there
    QString m_verifyWords; // why the broker's certificate failed the check, from OpenSSL
    bool m_everAnswered = false; // this attempt got the broker's CONNACK
    std::shared_ptr<Connecting> m_connecting;
    QSocketNotifier *m_read = nullptr;
    QSocketNotifier *m_write = nullptr;
    QTimer m_misc;
    QTimer m_retry;
    int m_pauseMs = 0;
    bool m_reading = false;
    QList<MqttMessage> m_arrived; // while reading
};
