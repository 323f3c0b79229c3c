#pragma once

#include "broker/MqttClient.h"
#include "broker/MqttSettings.h"

#include <QObject>
#include <QString>

// The room's connection of its own (a RoomWatch watches on it), with an account that need not be
// any desk's: the read-only dashboard's (it watches), or the teacher's (it may stop
// the room too). It drives no robot and publishes nothing but the room's stop, when
// asked: no status, no will, no presence.
class RoomDashboard : public QObject
{
    Q_OBJECT
public:
    explicit RoomDashboard(QObject *parent = nullptr);
    ~RoomDashboard() override;

    // Connects with the address, user, password, CA file, stop topic and keepalive
    // of `settings` (its prefix and drive are a desk's, unused). Empty words when it
    // is trying, else why not.
    QString start(const MqttSettings &settings);
    void stop();

    MqttClient &client() { return m_client; }
    // The room's stop topic, as the settings name it.
    QString stopTopic() const { return m_settings.effectiveStopTopic(); }
    // On the broker now; else the words of the last trouble.
    bool isConnected() const { return m_client.state() == MqttClient::State::Connected; }
    QString words() const { return m_client.words(); }
    // Who watches, where: "USER at mqtt://HOST:PORT", without the password.
    QString shown() const;

private:
    MqttClient m_client;
    MqttSettings m_settings;
};
